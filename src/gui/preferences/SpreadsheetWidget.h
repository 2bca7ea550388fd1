#pragma once

// The spreadsheet of a document: one row per molecule in a table view, with
// copy and paste of rectangular cell blocks as tab-separated text.
#include <QWidget>

class CQuorDoc;
class QStandardItemModel;
class QTableView;

class CSpreadsheetWidget : public QWidget
{
    Q_OBJECT

public:
    CSpreadsheetWidget(const CQuorDoc& document, QWidget* pParent);

    QTableView* TableView() const { return m_pTable; }
    // The selection is one rectangle of cells.
    bool CanCopy() const;
    // CanCopy and the clipboard offers text.
    bool CanPaste() const;
    // The selected cells as rows of tab-separated text on the clipboard.
    void Copy();
    // Clipboard text, rows by line and columns by tab, written from the
    // current cell on; cells beyond the table are dropped.
    void Paste();

private:
    QTableView* m_pTable = nullptr;
    QStandardItemModel* m_pModel = nullptr;
};
