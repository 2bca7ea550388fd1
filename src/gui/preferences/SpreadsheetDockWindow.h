#pragma once

// A spreadsheet window on a document: a tool window holding one view of the
// document's table.  Every Spreadsheet command opens a new one; the view is
// registered with the document until the window goes (it is deleted when
// closed) or the document goes first (which closes the window).
#include <QDialog>

class CQuorDoc;
class CSpreadsheetView;

class CSpreadsheetDockWindow : public QDialog
{
    Q_OBJECT

public:
    CSpreadsheetDockWindow(CQuorDoc& document, QWidget* pParent);
    ~CSpreadsheetDockWindow() override;
    CSpreadsheetDockWindow(const CSpreadsheetDockWindow&) = delete;
    CSpreadsheetDockWindow& operator=(const CSpreadsheetDockWindow&) = delete;

    CSpreadsheetView* View() const { return m_pView; }

private:
    CSpreadsheetView* m_pView = nullptr;
};
