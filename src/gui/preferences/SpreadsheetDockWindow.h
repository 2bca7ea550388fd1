#pragma once

// A spreadsheet window on a document; every Spreadsheet command opens a new
// one.  Deleted when closed.
#include <QDockWidget>

class CQuorDoc;
class CSpreadsheetWidget;

class CSpreadsheetDockWindow : public QDockWidget
{
    Q_OBJECT

public:
    CSpreadsheetDockWindow(const CQuorDoc& document, QWidget* pMainWindow);

    CSpreadsheetWidget* Widget() const { return m_pWidget; }

private:
    CSpreadsheetWidget* m_pWidget = nullptr;
};
