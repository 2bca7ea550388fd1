/*
 * Keeps the document's lists of open spreadsheet views and output browsers, and passes model
 * resets, refreshes and column widths on to the views. The lists hold plain pointers and own
 * nothing: removal erases the pointer and leaves the object alone. A view therefore has to take
 * itself off before it is destroyed, or the next call to the views would go through a dead
 * pointer.
 */
#include "gui/document/QuorDoc.h"

#include "gui/document/OutputBrowserLink.h"
#include "gui/document/SpreadsheetViewLink.h"

#include <algorithm>

void CQuorDoc::AddSpreadsheetView(CSpreadsheetViewLink* pView)
{
    // A second registration is ignored, so one removal is enough and a reset reaches each view
    // once.
    if (pView != nullptr && std::find(m_spreadsheetViews.begin(), m_spreadsheetViews.end(),
                                      pView) == m_spreadsheetViews.end())
        m_spreadsheetViews.push_back(pView);
}

void CQuorDoc::RemoveSpreadsheetView(CSpreadsheetViewLink* pView)
{
    const auto found = std::find(m_spreadsheetViews.begin(), m_spreadsheetViews.end(), pView);
    if (found != m_spreadsheetViews.end())
        m_spreadsheetViews.erase(found);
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

// Over copies: a view may close its window, and so leave the list, meanwhile.
void CQuorDoc::ResetSpreadsheetModels()
{
    const std::vector<CSpreadsheetViewLink*> views = m_spreadsheetViews;
    for (CSpreadsheetViewLink* pView : views)
        pView->ResetModel();
}

void CQuorDoc::RefreshSpreadsheetWidgets()
{
    const std::vector<CSpreadsheetViewLink*> views = m_spreadsheetViews;
    for (CSpreadsheetViewLink* pView : views)
        pView->Refresh();
}

void CQuorDoc::SetColumnWidth(int column, int width)
{
    const int columns = m_sheet.m_titles.Count();
    if (column == -1)
        column = columns;
    // The upper bound is inclusive because -1 stands for the column after the last title. With 5
    // titles, -1 becomes 5, columns 0 to 5 are passed on and 6 is ignored.
    if (column < 0 || column > columns || width < 0)
        return;
    for (CSpreadsheetViewLink* pView : m_spreadsheetViews)
        pView->SetColumnWidth(column, width);
}
