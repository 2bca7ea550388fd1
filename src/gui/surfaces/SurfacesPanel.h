#pragma once

// The tool window "Surfaces": the surfaces and slices of the current
// document's focus molecule, one row each, with switches for the finished
// ones, adding, deleting and the document's global-surfaces flag.  It holds
// no copy of the surfaces: every refresh reads the focus molecule again.
#include <QDialog>

class QCheckBox;
class QHideEvent;
class QPushButton;
class QShowEvent;
class QTreeWidget;
class QTreeWidgetItem;

class CSurfacesPanel : public QDialog
{
    Q_OBJECT

public:
    explicit CSurfacesPanel(QWidget* pParent);

    // Rows are rewritten in place, so the current row and the scroll
    // position survive while the number of surfaces stays.
    void Refresh();
    void UpdateDeleteButton();

    QTreeWidget* List() const { return m_pList; }
    QPushButton* AddButton() const { return m_pAddButton; }
    QPushButton* DeleteButton() const { return m_pDeleteButton; }
    QCheckBox* GlobalCheckBox() const { return m_pGlobalCheckBox; }

signals:
    void hidden();
    void shown();

public slots:
    void listItemClicked(QTreeWidgetItem* pItem, int column);
    void listCurrentItemChanged(QTreeWidgetItem* pCurrent, QTreeWidgetItem* pPrevious);
    void addClicked();
    void deleteClicked();
    void globalStateChanged(int state);

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    QTreeWidget* m_pList = nullptr;
    QPushButton* m_pAddButton = nullptr;
    QPushButton* m_pDeleteButton = nullptr;
    QCheckBox* m_pGlobalCheckBox = nullptr;
};
