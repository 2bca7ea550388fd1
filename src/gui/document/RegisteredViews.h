#pragma once

// The windows that show a document without belonging to it: spreadsheet views
// and output views register here, not owned, and leave when destroyed.  The
// document refreshes them through this list and, when it goes, tells each to
// let it go, so that no window keeps the address of a destroyed document.
#include <vector>

class COutputBrowserLink;
class CSpreadsheetViewLink;

class CRegisteredViews
{
public:
    CRegisteredViews() = default;
    // Tells every view still registered that the document is gone.
    ~CRegisteredViews();
    CRegisteredViews(const CRegisteredViews&) = delete;
    CRegisteredViews& operator=(const CRegisteredViews&) = delete;

    // A view registered twice is kept once; null is ignored.
    void AddSpreadsheetView(CSpreadsheetViewLink* pView);
    void RemoveSpreadsheetView(CSpreadsheetViewLink* pView);
    void AddOutputBrowser(COutputBrowserLink* pBrowser);
    void RemoveOutputBrowser(COutputBrowserLink* pBrowser);
    const std::vector<CSpreadsheetViewLink*>& SpreadsheetViews() const
    {
        return m_spreadsheetViews;
    }

    // After a change of the table's shape.
    void ResetSpreadsheetModels();
    // After a change of values.
    void RefreshSpreadsheetWidgets();
    // Table column: 0 is the label column, sheet title c is column c + 1.
    void SetColumnWidth(int column, int width);
    // Every output view shows its text again, then the spreadsheet views
    // reset their models or repaint.
    void Update(bool resetModels);
    // Each view forgets the document before its window closes, so its own
    // unregistering finds nothing to do; the lists are empty afterwards.
    void DocumentClosed();

private:
    std::vector<CSpreadsheetViewLink*> m_spreadsheetViews;
    std::vector<COutputBrowserLink*> m_outputBrowsers;
};
