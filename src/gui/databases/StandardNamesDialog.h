#pragma once

// The standard-names popup of the status bar: what the molecular database
// holds for the focus molecule, one item per calculation method with its
// conformers, a tumbling preview of the chosen structure, and Replace and
// ReplaceAll, which put database structures into the document.
#include "gui/common/IndexEntry.h"

#include <QTimer>
#include <QWidget>

class CGLWidget;
class CMolecule;
class CMsgStack;
class CNameDatabase;
class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CStandardNamesDialog : public QWidget
{
    Q_OBJECT

public:
    // Ticks of the tumble timer after which tumbling stops by itself.
    static constexpr int kMaxTumbleTicks = 6000;

    explicit CStandardNamesDialog(QWidget* pMainWindow);
    // The index whose entries and records the dialog is given.
    CStandardNamesDialog(QWidget* pMainWindow, CNameDatabase& index);

    // Binds the focus molecule's index entry (either may be null).  The same
    // entry again keeps the tree as it is; another one rebuilds it and shows
    // its first method.
    void SetEntry(const CMolecule* pMolecule, const CIndexEntry* pEntry);
    // Forgets the bound entry and its records, whose handles go stale when
    // the index reloads.
    void ForgetEntry();
    QSize sizeHint() const override;

    // Replaces the molecule's structure, properties and keyword line by the
    // group of record i of the sorted records (the records of its method and
    // topology within 0.001 kcal/mol of it), keeping its entry name, tool mode
    // and spreadsheet cells.  False, the molecule untouched and the failure in
    // the messages, when the group cannot be read.
    static bool ReplaceMolecule(CMolecule& molecule, const CNameDatabase& index,
                                const CIndexRecordList& records, int i, CMsgStack& messages);

    // For tests and the status bar.
    QTreeWidget* Tree() const { return m_pTree; }
    QCheckBox* TumbleBox() const { return m_pTumble; }
    QPushButton* ReplaceButton() const { return m_pReplace; }
    QPushButton* ReplaceAllButton() const { return m_pReplaceAll; }
    CGLWidget* Preview() const { return m_pPreview; }
    bool IsTumbling() const { return m_timer.isActive(); }
    int TickCount() const { return m_ticks; }
    const CIndexEntry* Entry() const { return m_pEntry; }

public slots:
    void treeCurrentItemChanged(QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious);
    void treeItemCollapsed(QTreeWidgetItem* pItem);
    void tumbleStateChanged(int state);
    void replaceClicked();
    void replaceAllClicked();
    void startTimer();
    void stopTimer();
    void tumbleTimeout();

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    void BuildWidgets();
    void FillTree();
    QTreeWidgetItem* NewItem(const QString& text, int record);
    QTreeWidgetItem* FindMethodItem(const QString& label) const;
    void ShowRecord(int i);
    void EmptyPreview();
    void EnableButtons(bool enabled);
    // The record index of the current tree item; -1 without one.
    int CurrentRecord() const;

    CNameDatabase& m_index;
    CGLWidget* m_pPreview = nullptr;
    QTreeWidget* m_pTree = nullptr;
    QCheckBox* m_pTumble = nullptr;
    QPushButton* m_pReplaceAll = nullptr;
    QPushButton* m_pReplace = nullptr;
    QTimer m_timer;
    int m_ticks = 0;
    const CIndexEntry* m_pEntry = nullptr;
    CIndexRecordList m_records; // the bound entry's records, sorted
};
