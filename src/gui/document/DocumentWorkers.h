#pragma once

// The worker threads that change a document's molecules (alignment,
// minimisation).  While any runs the document counts as locked: no edit and
// no reload until every worker has ended.  The count is atomic because a
// worker may end its run on its own thread.
#include <atomic>

class CDocumentWorkers
{
public:
    void Begin() { m_count.fetch_add(1); }
    void End() { m_count.fetch_sub(1); }
    bool IsBusy() const { return m_count.load() > 0; }

    // The minimiser's detached worker is never joined: the document holds
    // one mark for it from its start until the run has been released, and
    // starting it again while held adds none.
    void HoldForMinimizer();
    // Lets the minimiser's hold go unless the minimiser is still active.
    void ReleaseMinimizer(bool minimizerActive);

private:
    std::atomic<int> m_count{0};
    bool m_minimizerHeld = false; // read and written on the GUI thread only
};

// The busy mark of one worker on a document, from the worker's start until
// it has been joined.
class CDocumentWorkerMark
{
public:
    explicit CDocumentWorkerMark(CDocumentWorkers& workers) : m_workers(workers)
    {
        m_workers.Begin();
    }
    ~CDocumentWorkerMark() { m_workers.End(); }
    CDocumentWorkerMark(const CDocumentWorkerMark&) = delete;
    CDocumentWorkerMark& operator=(const CDocumentWorkerMark&) = delete;

private:
    CDocumentWorkers& m_workers;
};
