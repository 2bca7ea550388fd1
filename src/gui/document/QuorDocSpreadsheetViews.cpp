#include "gui/document/QuorDoc.h"

#include "gui/common/SpreadsheetWidget.h"
#include "gui/document/OutputBrowserLink.h"

#include <algorithm>

void CQuorDoc::AddSpreadsheetView(CSpreadsheetWidget* pWidget)
{
    if (pWidget == nullptr)
        return;
    m_spreadsheetViews.push_back(pWidget);
    pWidget->SetDocument(this);
    // The widget tells while it still has this document; removal (also by
    // this document's destructor) disconnects, so the call never outlives it.
    QObject::connect(pWidget, &CSpreadsheetWidget::unregistering,
                     [this](CSpreadsheetWidget* pGone) { RemoveSpreadsheetView(pGone); });
}

void CQuorDoc::RemoveSpreadsheetView(CSpreadsheetWidget* pWidget)
{
    const auto found = std::find(m_spreadsheetViews.begin(), m_spreadsheetViews.end(), pWidget);
    if (found == m_spreadsheetViews.end())
        return;
    m_spreadsheetViews.erase(found);
    QObject::disconnect(pWidget, &CSpreadsheetWidget::unregistering, nullptr, nullptr);
    if (pWidget->GetDocument() == this)
        pWidget->SetDocument(nullptr);
}

void CQuorDoc::AddOutputBrowser(COutputBrowserLink* pBrowser)
{
    if (pBrowser != nullptr)
        m_outputBrowsers.push_back(pBrowser);
}

void CQuorDoc::RemoveOutputBrowser(COutputBrowserLink* pBrowser)
{
    const auto found = std::find(m_outputBrowsers.begin(), m_outputBrowsers.end(), pBrowser);
    if (found != m_outputBrowsers.end())
        m_outputBrowsers.erase(found);
}

void CQuorDoc::ResetSpreadsheetModels()
{
    for (CSpreadsheetWidget* pWidget : m_spreadsheetViews)
        pWidget->ResetModel();
}

void CQuorDoc::RefreshSpreadsheetWidgets()
{
    for (CSpreadsheetWidget* pWidget : m_spreadsheetViews)
        pWidget->Refresh();
}

void CQuorDoc::SetColumnWidth(int column, int width)
{
    const int columns = m_sheet.m_titles.Count();
    if (column == -1)
        column = columns;
    if (column < 0 || column > columns || width < 0)
        return;
    for (CSpreadsheetWidget* pWidget : m_spreadsheetViews)
        pWidget->SetColumnWidth(column, width);
}
