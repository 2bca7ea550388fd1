#pragma once

// What a searcher reports about its table and status (a new search, the
// count, each hit, the progress, the end), queued in order for the databases
// panel from whichever thread reported it.  A worker streaming hits would
// otherwise post one event a hit, and the GUI thread delivers every event
// posted so far in one pass: the inbox holds the reports instead, wakes the
// GUI thread once per burst, and the panel takes them as time allows.
//
// Reports are added without a lock (a worker adding in a tight loop would
// keep a lock from the GUI thread) and taken on the GUI thread only; taking
// and dropping cost a little per report, so that no step of the GUI thread
// grows with the size of a burst.
#include "gui/databases/DBInterface.h"

#include <QObject>

#include <atomic>

// One report of a searcher.
struct CSearchReport
{
    enum class Kind
    {
        Clear,
        Count,
        Hit,
        Progress,
        Complete
    };
    Kind m_kind = Kind::Clear;
    // The count, the percentage; for Complete, 1 when the search stopped early.
    int m_value = 0;
    CSearchHit m_hit;
};

class CSearchReportInbox : public QObject
{
    Q_OBJECT

public:
    // Connects itself directly to the searcher's clearHits, hitsChanged,
    // hitAdded, progressChanged and complete, and becomes the searcher's
    // child: it lives as long as the searcher, whose worker ends before the
    // searcher goes.
    explicit CSearchReportInbox(QObject& searcher);
    ~CSearchReportInbox() override;
    CSearchReportInbox(const CSearchReportInbox&) = delete;
    CSearchReportInbox& operator=(const CSearchReportInbox&) = delete;

    // Any thread.
    void Add(CSearchReport report);

    // GUI thread.  The oldest report not taken yet; null when none waits.
    // The reports before a Clear go unseen: they are of the search before.
    CSearchReport* Oldest();
    // Drops the oldest report; there must be one.
    void DropOldest();
    bool IsEmpty() const;
    // Drops the waiting hits, keeping the other reports.
    void DropHits();

signals:
    // Queued to the GUI thread when a report arrives after the reports
    // added before were taken.
    void reportsWaiting();

public slots:
    void clearHits() { Add({CSearchReport::Kind::Clear, 0, {}}); }
    void hitsChanged(int hits) { Add({CSearchReport::Kind::Count, hits, {}}); }
    void hitAdded(CSearchHit hit) { Add({CSearchReport::Kind::Hit, 0, std::move(hit)}); }
    void progressChanged(int percent) { Add({CSearchReport::Kind::Progress, percent, {}}); }
    void complete(bool stopped) { Add({CSearchReport::Kind::Complete, stopped ? 1 : 0, {}}); }

private:
    struct CNode
    {
        CSearchReport m_report;
        CNode* m_pNext = nullptr;
    };

    // Moves the added reports behind those taken, oldest first.
    void TakeAdded();

    // Added and not taken, newest first, each linking the one added before.
    std::atomic<CNode*> m_pAdded{nullptr};
    // Taken, oldest first, each linking the one after; GUI thread only.
    CNode* m_pOldest = nullptr;
    CNode* m_pNewest = nullptr;
};
