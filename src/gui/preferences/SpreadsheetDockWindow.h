#pragma once

// A spreadsheet window on a document; every Spreadsheet command opens a new
// one.  Its table is registered with the document, which leaves it when
// either goes; the window is deleted when closed.
#include <QDockWidget>

class CQuorDoc;
class CSpreadsheetWidget;
class QStandardItemModel;

class CSpreadsheetDockWindow : public QDockWidget
{
    Q_OBJECT

public:
    CSpreadsheetDockWindow(CQuorDoc& document, QWidget* pMainWindow);

    CSpreadsheetWidget* Widget() const { return m_pWidget; }

private:
    CSpreadsheetWidget* m_pWidget = nullptr;
    // The table's rows: one per molecule, its label and name.
    QStandardItemModel* m_pModel = nullptr;
};
