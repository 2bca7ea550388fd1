// The inbox of a searcher's reports: in order across takes, drops and new
// searches, and nothing lost while a worker adds as the GUI thread takes.
#include "gui/databases/SearchReportInbox.h"

#include "FakeSearcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

CSearchHit Hit(const char* name)
{
    CSearchHit hit;
    hit.m_text3 = QString::fromLatin1(name);
    return hit;
}

std::string Describe(const CSearchReport& report)
{
    switch (report.m_kind) {
    case CSearchReport::Kind::Clear:
        return "clear";
    case CSearchReport::Kind::Count:
        return "count " + std::to_string(report.m_value);
    case CSearchReport::Kind::Hit:
        return "hit " + report.m_hit.m_text3.toStdString();
    case CSearchReport::Kind::Progress:
        return "progress " + std::to_string(report.m_value);
    case CSearchReport::Kind::Complete:
        return "complete " + std::to_string(report.m_value);
    }
    return "?";
}

// Takes up to limit reports (all by default).
std::vector<std::string> Take(CSearchReportInbox& inbox, size_t limit = SIZE_MAX)
{
    std::vector<std::string> taken;
    while (taken.size() < limit && inbox.Oldest() != nullptr) {
        taken.push_back(Describe(*inbox.Oldest()));
        inbox.DropOldest();
    }
    return taken;
}

using Texts = std::vector<std::string>;

} // namespace

TEST(CSearchReportInboxTest, ReportsComeInOrderAcrossTakesDropsAndNewSearches)
{
    CFakeSearcher searcher;
    auto* pInbox = new CSearchReportInbox(searcher); // the searcher's child
    CSearchReportInbox& inbox = *pInbox;
    searcher.ReportHit("a");
    searcher.ReportHit("b");
    EXPECT_EQ(Take(inbox, 1), Texts{"count 1"});
    // Added while the rest of the first take waits: behind it.
    searcher.ReportHit("c");
    searcher.ReportProgress(50);
    EXPECT_EQ(Take(inbox, 2), (Texts{"hit a", "count 2"}));
    searcher.Finish(false);
    // A stop drops the hits, taken or not; the rest keeps its order, and
    // hits reported after it stay.
    inbox.DropHits();
    searcher.ReportHit("d");
    EXPECT_FALSE(inbox.IsEmpty());
    EXPECT_EQ(Take(inbox), (Texts{"count 3", "progress 50", "complete 0", "count 4", "hit d"}));
    EXPECT_TRUE(inbox.IsEmpty());
    // A new search drops what was reported before it, taken or not.
    searcher.ReportHit("e");
    searcher.ReportHit("f");
    EXPECT_EQ(Take(inbox, 1), Texts{"count 5"});
    searcher.Finish(true);
    (void)searcher.Search(nullptr);
    searcher.ReportHit("g");
    EXPECT_EQ(Take(inbox), (Texts{"clear", "count 1", "hit g"}));
}

TEST(CSearchReportInboxTest, NothingIsLostWhileAWorkerAddsAsTheGuiThreadTakes)
{
    constexpr int kHits = 20000;
    CFakeSearcher searcher;
    auto* pInbox = new CSearchReportInbox(searcher);
    std::atomic<bool> done{false};
    std::thread worker([&searcher, &done]() {
        for (int i = 0; i < kHits; ++i)
            searcher.ReportHit(QString::number(i));
        done = true;
    });
    int expected = 0;
    bool inOrder = true;
    while (!done || !pInbox->IsEmpty()) {
        const CSearchReport* pReport = pInbox->Oldest();
        if (pReport == nullptr)
            continue;
        if (pReport->m_kind == CSearchReport::Kind::Hit)
            inOrder &= pReport->m_hit.m_text3 == QString::number(expected++);
        pInbox->DropOldest();
    }
    worker.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected, kHits);
}
