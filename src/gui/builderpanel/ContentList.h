#pragma once

// The list of the substituents of one attachment point: one row per
// substituent, labelled with its name, a name the molecule name index knows
// for it, or "<Fragment i>".  Rows are copied to and pasted from the
// clipboard ("Quorvat Molecule List R3"), deleted, renamed by editing, and
// dropped documents add their molecules.  The owner attaches the set
// (m_pSuperCenter), chooses m_readOnly and calls Refill; a read-only list
// refuses every change but a drop.
#include <QListWidget>

#include <string>
#include <vector>

class CFragment;
class CStream;
class CSuperCenter;
class QModelIndex;

class CContentList : public QListWidget
{
    Q_OBJECT

public:
    explicit CContentList(QWidget* pParent = nullptr);

    bool m_readOnly = false;
    CSuperCenter* m_pSuperCenter = nullptr; // not owned

    // Rebuilds the rows from the attached set; row 0 current when any.
    void Refill();
    // The substituent of the current row; null without set or current row.
    CFragment* CurrentFragment() const;
    // Not read-only and a current row.
    bool CanDelete() const;
    // Not read-only and the clipboard holds molecule-list data.
    bool CanPaste() const;
    static bool ClipboardHasList();
    // The selected substituents to the clipboard, named by their rows.
    void Copy();
    // Adds the clipboard's molecules to the set; emits pastedItems().
    void Paste();
    // Removes the selected substituents; emits deletedItems().
    void DeleteSelected();
    // Adds every molecule of a molecule-list stream to the set (those
    // without a free valence are left out); reading messages are shown.
    int ReadFragments(CStream& stream);

public slots:
    // The named free valence (the next one for an empty name) becomes the
    // attachment of the current substituent; emits cycledAttachment() when
    // the substituent has one.
    void cycleAttachment(const std::string& name);
    // An edited row label becomes its substituent's name; an empty one is
    // refused.
    void fragmentLabelChanged(const QModelIndex& first, const QModelIndex& last);

signals:
    void pastedItems();
    void deletedItems();
    void editedItem();
    void cycledAttachment();

protected:
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dragMoveEvent(QDragMoveEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    QString RowLabel(int row, const CFragment& fragment) const;
    std::vector<int> SelectedRows() const;
};
