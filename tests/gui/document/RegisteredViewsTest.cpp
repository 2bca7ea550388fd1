/*
 * Checks how a list of registered views passes calls on to views that may unregister in the middle
 * of a call, and what is left once the document closes. One view class plays both spreadsheet and
 * output browser and writes each call into a log owned by the test. The tests compare the whole
 * log, so order and count both matter. Log and list are declared before the views, because a
 * view's destructor still unregisters it unless a close has cleared its pointer.
 */
#include "gui/document/RegisteredViews.h"

#include "gui/document/OutputBrowserLink.h"
#include "gui/document/SpreadsheetViewLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A view that records what it was told and, like a window closing, may leave
// the list while it is being told; it leaves when destroyed unless the list
// has told it that the document is gone.
class CRecordingView : public CSpreadsheetViewLink, public COutputBrowserLink
{
public:
    CRecordingView(CRegisteredViews& views, std::vector<std::string>& log, std::string name)
        : m_pViews(&views), m_log(log), m_name(std::move(name))
    {}
    ~CRecordingView() override { Leave(); }
    CRecordingView(const CRecordingView&) = delete;
    CRecordingView& operator=(const CRecordingView&) = delete;
    void ResetModel() override { Told("reset"); }
    void Refresh() override { Told("refresh"); }
    void SetColumnWidth(int column, int width) override
    {
        Told("width " + std::to_string(column) + " " + std::to_string(width));
    }
    void ShowText(bool) override { Told("text"); }
    void DocumentClosed() override
    {
        Told("closed");
        // This one override serves both bases, so a view in both lists comes here twice. From here
        // on Leave does nothing.
        m_pViews = nullptr;
    }

    bool m_leaves = false;

private:
    void Told(const std::string& what)
    {
        // Logged before leaving, so a view that unregisters during a call still shows that it was
        // told.
        m_log.push_back(m_name + " " + what);
        if (m_leaves)
            Leave();
    }
    void Leave()
    {
        if (m_pViews == nullptr)
            return;
        // Both removals run whichever lists hold the view, so removing an unregistered view must
        // be harmless.
        m_pViews->RemoveSpreadsheetView(this);
        m_pViews->RemoveOutputBrowser(this);
    }

    CRegisteredViews* m_pViews;
    std::vector<std::string>& m_log;
    std::string m_name;
};

} // namespace

TEST(CRegisteredViews, EveryViewIsToldOnceEvenWhenOneLeavesMeanwhile)
{
    std::vector<std::string> log;
    CRegisteredViews views;
    CRecordingView a(views, log, "a");
    CRecordingView b(views, log, "b");
    CRecordingView c(views, log, "c");
    for (CRecordingView* pView : {&a, &b, &c, &a}) // a twice: kept once
        views.AddSpreadsheetView(pView);
    views.AddSpreadsheetView(nullptr);
    views.AddOutputBrowser(&b);
    a.m_leaves = true;
    views.Update(false);
    // The output browser comes first. a leaves during its own refresh, and b, the next in line,
    // must not be skipped.
    EXPECT_EQ(log, (std::vector<std::string>{"b text", "a refresh", "b refresh", "c refresh"}));
    ASSERT_EQ(views.SpreadsheetViews().size(), 2u);
    log.clear();
    CRecordingView d(views, log, "d");
    views.AddSpreadsheetView(&d);
    views.RemoveOutputBrowser(&b);
    b.m_leaves = true;
    views.Update(true);
    EXPECT_EQ(log, (std::vector<std::string>{"b reset", "c reset", "d reset"}));
    EXPECT_EQ(views.SpreadsheetViews(), (std::vector<CSpreadsheetViewLink*>{&c, &d}));
}

TEST(CRegisteredViews, ClosingTellsEachViewOnceAndEmptiesTheLists)
{
    std::vector<std::string> log;
    auto pViews = std::make_unique<CRegisteredViews>();
    CRecordingView a(*pViews, log, "a");
    CRecordingView b(*pViews, log, "b");
    pViews->AddSpreadsheetView(&a);
    pViews->AddSpreadsheetView(&b);
    pViews->AddOutputBrowser(&b);
    pViews->SetColumnWidth(2, 40);
    a.m_leaves = true; // unregistering from its close finds nothing to do
    pViews->DocumentClosed();
    EXPECT_TRUE(pViews->SpreadsheetViews().empty());
    pViews->Update(false); // nobody is left to tell
    // a and b outlive the list here; the close cleared their pointers, so their destructors do not
    // reach into it.
    pViews.reset();        // nor when the list goes
    EXPECT_EQ(log, (std::vector<std::string>{"a width 2 40", "b width 2 40", "a closed", "b closed",
                                             "b closed"}));
}
