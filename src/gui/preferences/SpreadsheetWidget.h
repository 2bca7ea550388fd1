#pragma once

// The table of a document's spreadsheet window with its command buttons
// ("f(x)", "Add...", "Delete", "Sort") and context menu.  The document drives
// every registered widget: it resets the model after a change of shape, asks
// for a repaint after a change of values and sizes new columns.  A widget
// leaves its document's list when destroyed, and forgets the document when
// the document goes first.
#include "gui/document/SpreadsheetViewLink.h"

#include <QWidget>

#include <map>

class CQuorDoc;
class CSpreadsheetAddColumnDialog;
class CSpreadsheetModel;
class QMenu;
class QModelIndex;
class QPushButton;
class QTableView;

class CSpreadsheetWidget : public QWidget, public CSpreadsheetViewLink
{
    Q_OBJECT

public:
    explicit CSpreadsheetWidget(CQuorDoc* pDocument, QWidget* pParent = nullptr);
    ~CSpreadsheetWidget() override;
    CSpreadsheetWidget(const CSpreadsheetWidget&) = delete;
    CSpreadsheetWidget& operator=(const CSpreadsheetWidget&) = delete;

    // Null once the document is gone.
    CQuorDoc* GetDocument() const { return m_pDocument; }
    QTableView* Table() const { return m_pTable; }
    CSpreadsheetModel* Model() const { return m_pModel; }
    QPushButton* FormulaButton() const { return m_pFormulaButton; }
    // Null until the first Add.
    CSpreadsheetAddColumnDialog* AddColumnDialog() const { return m_pAddDialog; }

    // What the document calls on its registered views.
    void ResetModel() override;
    void Refresh() override;
    void SetColumnWidth(int column, int width) override;
    void DocumentClosed() override;
    // The width last set for the table column; -1 when none was set.
    int ColumnWidth(int column) const;

    // Copy and paste (SpreadsheetWidgetClipboard.cpp).
    // At least one cell is selected and the selected cells fill the rectangle
    // from the smallest to the largest selected row and column.
    bool IsRectangularSelection() const;
    // The clipboard holds molecules ("Quorvat Molecule List R3") or text.
    bool CanPaste() const;
    // The selected rectangle as lines of tab-separated display texts, each
    // ending in "\n"; with the label column, also the molecules of its rows
    // (asking first when there are more than ten).
    void Copy();
    // Molecules from the clipboard go after the molecule of the top selected
    // row (before the first for the title row, after the last from a
    // property column or a summary row); text fills the cells from the
    // top-left selected cell.  When the clipboard holds both, the user chooses.
    void Paste();

    // Sorts the document's molecules by the values of a table column (0: the
    // labels), stably; descending with the larger numbers first.  Values
    // that are neither numbers nor strings come first, then strings, then
    // numbers, in both directions (SpreadsheetWidgetSort.cpp).
    void SortByColumn(int column, bool descending);

    // The context menu's entries: "Copy", "Paste", "Add...", "Sort",
    // "Delete Selected", a separator and the main window's Properties.
    void FillContextMenu(QMenu& menu);

public slots:
    void contextMenuRequested(const QPoint& position);
    void showFormulasClicked();
    void addClicked();
    void deleteClicked();
    // Sorts by the one selected column, descending while Shift is held.
    void sortClicked();
    void itemClicked(const QModelIndex& index);

private:
    void BuildLayout();
    // The bottom-right corner of the selection; the blank row and column
    // where nothing is selected.
    void InsertionPoint(int& row, int& column) const;
    // Removes what the delete sets name, from the largest index down.
    void DeleteColumns(std::vector<int> columns, int titleCount);
    void DeleteRows(std::vector<int> rows, int molecules, int labels, int fits);

    CQuorDoc* m_pDocument = nullptr; // not owned
    CSpreadsheetModel* m_pModel = nullptr;
    QTableView* m_pTable = nullptr;
    QPushButton* m_pFormulaButton = nullptr;
    QPushButton* m_pAddButton = nullptr;
    QPushButton* m_pDeleteButton = nullptr;
    QPushButton* m_pSortButton = nullptr;
    CSpreadsheetAddColumnDialog* m_pAddDialog = nullptr;
    // A model reset forgets the table's column widths; these are set again.
    std::map<int, int> m_columnWidths;
};

// The widget as a spreadsheet window shows it: registered with its document
// by the window, and leaving the document's list when destroyed.
class CSpreadsheetView : public CSpreadsheetWidget
{
    Q_OBJECT

public:
    explicit CSpreadsheetView(CQuorDoc* pDocument, QWidget* pParent = nullptr);
    ~CSpreadsheetView() override;
};
