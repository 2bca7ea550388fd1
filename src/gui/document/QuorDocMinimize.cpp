// The document's side of a minimisation: the focus molecule goes to the
// minimiser library, and a detached worker thread runs it while the library's
// steps are published to the GUI thread as events 1001.
#include "gui/document/QuorDoc.h"

#include "core/compute/MinLibrary.h"
#include "core/molecule/Molecule.h"
#include "gui/dialogs/MsgBox.h"
#include "platform/WorkerPriority.h"

#include <pthread.h>
#include <sched.h>

namespace {

// The library's step callback, on the worker thread: the step's values and
// coordinates go into the bridge's buffer, then the GUI hears of it.
void MinimizerStepCallback(const double* pCoordinates, const double* pEnergy,
                           const double* pConvergence, const int* pCount)
{
    CMinLibrary& minimizer = CMinLibrary::Instance();
    minimizer.StoreStep(pCoordinates, pEnergy, pConvergence, pCount);
    minimizer.NotifyStep();
}

// The worker: runs the prepared minimisation, finishes it and tells the GUI
// once more.  Nobody joins it.
void* MinimizerThreadMain(void*)
{
    CMinLibrary& minimizer = CMinLibrary::Instance();
    (void)minimizer.Run();
    minimizer.Finish();
    minimizer.NotifyEnd();
    return nullptr;
}

// Attributes of the detached worker, at a quarter of the way from the lowest
// to the highest priority of the default policy; freed on every path.
class CWorkerAttributes
{
public:
    CWorkerAttributes()
    {
        m_valid = pthread_attr_init(&m_attributes) == 0;
        if (!m_valid)
            return;
        pthread_attr_setdetachstate(&m_attributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setinheritsched(&m_attributes, PTHREAD_EXPLICIT_SCHED);
        int policy = SCHED_OTHER;
        pthread_attr_getschedpolicy(&m_attributes, &policy);
        sched_param parameter{};
        parameter.sched_priority = WorkerPriority(policy);
        pthread_attr_setschedparam(&m_attributes, &parameter);
    }
    ~CWorkerAttributes()
    {
        if (m_valid)
            pthread_attr_destroy(&m_attributes);
    }
    CWorkerAttributes(const CWorkerAttributes&) = delete;
    CWorkerAttributes& operator=(const CWorkerAttributes&) = delete;

    const pthread_attr_t* Get() const { return m_valid ? &m_attributes : nullptr; }

private:
    pthread_attr_t m_attributes{};
    bool m_valid = false;
};

bool StartMinimizerThread()
{
    CWorkerAttributes attributes;
    pthread_t thread{};
    return attributes.Get() != nullptr &&
           pthread_create(&thread, attributes.Get(), &MinimizerThreadMain, nullptr) == 0;
}

} // namespace

void CQuorDoc::Minimize(const std::string& keywords)
{
    CMinLibrary& minimizer = CMinLibrary::Instance();
    CMsgBox messages;
    if (!minimizer.CheckLibrary(messages)) {
        messages.Display();
        return;
    }
    if (m_pFocus == nullptr || !m_pFocus->PrepareMinimization(keywords))
        return;
    minimizer.SetStepCallback(&MinimizerStepCallback);
    if (!StartMinimizerThread()) {
        // Without a worker the run can never end on its own.
        minimizer.Cancel();
        minimizer.Finish();
        return;
    }
    m_workers.HoldForMinimizer();
    m_pFocus->MarkStructureChanged();
    UpdateViews(false);
}

void CQuorDoc::MinimizerEnded()
{
    m_workers.ReleaseMinimizer(CMinLibrary::AnyActive());
}
