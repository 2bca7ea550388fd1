/*
 * Keeps two lists of borrowed view pointers, one for spreadsheet views and one for output
 * browsers, and passes document events on to them. Nothing here deletes a view. Resets and
 * refreshes loop over a copy of the list, while closing empties each list before calling its
 * views. A second closing, such as the destructor's after an explicit one, therefore finds nothing
 * left to tell.
 */
#include "gui/document/RegisteredViews.h"

#include "gui/document/OutputBrowserLink.h"
#include "gui/document/SpreadsheetViewLink.h"

#include <algorithm>

CRegisteredViews::~CRegisteredViews()
{
    DocumentClosed();
}

void CRegisteredViews::AddSpreadsheetView(CSpreadsheetViewLink* pView)
{
    if (pView != nullptr && std::find(m_spreadsheetViews.begin(), m_spreadsheetViews.end(),
                                      pView) == m_spreadsheetViews.end())
        m_spreadsheetViews.push_back(pView);
}

void CRegisteredViews::RemoveSpreadsheetView(CSpreadsheetViewLink* pView)
{
    const auto found = std::find(m_spreadsheetViews.begin(), m_spreadsheetViews.end(), pView);
    if (found != m_spreadsheetViews.end())
        m_spreadsheetViews.erase(found);
}

void CRegisteredViews::AddOutputBrowser(COutputBrowserLink* pBrowser)
{
    // There is no duplicate test here: a browser added twice is shown twice per Update and needs
    // two removals.
    if (pBrowser != nullptr)
        m_outputBrowsers.push_back(pBrowser);
}

void CRegisteredViews::RemoveOutputBrowser(COutputBrowserLink* pBrowser)
{
    const auto found = std::find(m_outputBrowsers.begin(), m_outputBrowsers.end(), pBrowser);
    if (found != m_outputBrowsers.end())
        m_outputBrowsers.erase(found);
}

// Over copies: a view may close its window, and so leave the list, meanwhile.
void CRegisteredViews::ResetSpreadsheetModels()
{
    const std::vector<CSpreadsheetViewLink*> views = m_spreadsheetViews;
    for (CSpreadsheetViewLink* pView : views)
        pView->ResetModel();
}

void CRegisteredViews::RefreshSpreadsheetWidgets()
{
    const std::vector<CSpreadsheetViewLink*> views = m_spreadsheetViews;
    for (CSpreadsheetViewLink* pView : views)
        pView->Refresh();
}

void CRegisteredViews::SetColumnWidth(int column, int width)
{
    // This loop walks the live list, so a view must not register or unregister from inside
    // SetColumnWidth.
    for (CSpreadsheetViewLink* pView : m_spreadsheetViews)
        pView->SetColumnWidth(column, width);
}

void CRegisteredViews::Update(bool resetModels)
{
    const std::vector<COutputBrowserLink*> browsers = m_outputBrowsers;
    for (COutputBrowserLink* pBrowser : browsers)
        pBrowser->ShowText(true);
    if (resetModels)
        ResetSpreadsheetModels();
    else
        RefreshSpreadsheetWidgets();
}

void CRegisteredViews::DocumentClosed()
{
    const std::vector<CSpreadsheetViewLink*> views = std::move(m_spreadsheetViews);
    // A moved-from vector has no guaranteed content; clear() makes it empty for certain.
    m_spreadsheetViews.clear();
    for (CSpreadsheetViewLink* pView : views)
        pView->DocumentClosed();
    // Taken only after the first loop, so a browser removed during that loop is not called.
    const std::vector<COutputBrowserLink*> browsers = std::move(m_outputBrowsers);
    m_outputBrowsers.clear();
    for (COutputBrowserLink* pBrowser : browsers)
        pBrowser->DocumentClosed();
}
