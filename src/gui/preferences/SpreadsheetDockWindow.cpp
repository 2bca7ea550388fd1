#include "gui/preferences/SpreadsheetDockWindow.h"

#include "gui/preferences/SpreadsheetWidget.h"
#include "gui/shell/QuorDoc.h"

CSpreadsheetDockWindow::CSpreadsheetDockWindow(const CQuorDoc& document, QWidget* pMainWindow)
    : QDockWidget(QString::fromStdString(document.m_name), pMainWindow)
{
    setObjectName("SpreadsheetDockWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    m_pWidget = new CSpreadsheetWidget(document, this);
    setWidget(m_pWidget);
}
