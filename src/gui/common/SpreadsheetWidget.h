#pragma once

// The table of a document's spreadsheet window.  The window registers it with
// its document, which resets, refreshes and sizes the columns of every
// registered widget; the widget leaves the document's list when destroyed.
// What the table shows comes with the spreadsheet window itself.
#include <QTableView>

#include <map>

class CQuorDoc;

class CSpreadsheetWidget : public QTableView
{
    Q_OBJECT

public:
    explicit CSpreadsheetWidget(CQuorDoc* pDocument, QWidget* pParent = nullptr);
    ~CSpreadsheetWidget() override;
    CSpreadsheetWidget(const CSpreadsheetWidget&) = delete;
    CSpreadsheetWidget& operator=(const CSpreadsheetWidget&) = delete;

    // Null once the document is gone.
    CQuorDoc* GetDocument() const { return m_pDocument; }
    // The document clears it when it closes before the widget.
    void SetDocument(CQuorDoc* pDocument) { m_pDocument = pDocument; }

    void ResetModel();
    void Refresh();
    // Widget columns: 0 is the molecule name column, sheet column c is c + 1.
    void SetColumnWidth(int column, int width);
    // The width last set for the column; -1 when none was set.
    int ColumnWidth(int column) const;

    // Copy and paste of cells as tab-separated text (SpreadsheetWidgetClipboard.cpp).
    // The selection is one rectangle of cells.
    bool CanCopy() const;
    // CanCopy and the clipboard offers text.
    bool CanPaste() const;
    // The selected cells as rows of tab-separated text on the clipboard.
    void Copy();
    // Clipboard text, rows by line and columns by tab, written from the
    // current cell on; cells beyond the table are dropped.
    void Paste();

signals:
    // Sent from the destructor while the widget still has its document.
    void unregistering(CSpreadsheetWidget* pWidget);

private:
    CQuorDoc* m_pDocument = nullptr;   // not owned
    std::map<int, int> m_columnWidths; // kept until the model holds the columns
};
