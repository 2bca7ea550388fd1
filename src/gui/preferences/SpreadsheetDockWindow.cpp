/*
 * Ties the registration of a spreadsheet view with its document to the life of the window that
 * holds it: made in the constructor, undone in the destructor.
 */
#include "gui/preferences/SpreadsheetDockWindow.h"

#include "gui/document/QuorDoc.h"
#include "gui/preferences/SpreadsheetWidget.h"

#include <QVBoxLayout>

CSpreadsheetDockWindow::CSpreadsheetDockWindow(CQuorDoc& document, QWidget* pParent)
    : QDialog(pParent, Qt::Tool)
{
    setObjectName("SpreadsheetDockWindow");
    setAttribute(Qt::WA_DeleteOnClose);
    m_pView = new CSpreadsheetView(&document, this);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pView);
    // The name at the time the window opens; it is not followed later.
    setWindowTitle(QString::fromStdString(document.m_name));
    document.AddSpreadsheetView(m_pView);
}

CSpreadsheetDockWindow::~CSpreadsheetDockWindow()
{
    // The view is a child widget and is destroyed only after this body, so it can still be asked
    // for its document.
    if (CQuorDoc* pDocument = m_pView->GetDocument())
        pDocument->RemoveSpreadsheetView(m_pView);
}
