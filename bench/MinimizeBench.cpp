// Minimisation in the main window and duplicate removal: a plain main printing
// times and their ratios (each against its own baseline in this run).
//   the stand-in minimiser, 20,000 atoms for 1,000 steps, with the main
//   window shown: at most one step event waits at a time, and the run takes
//   within 1.2x of the same run without the GUI
//   RemoveDuplicateMolecules: per molecule at 10,000 within 1.5x of 1,000
// Needs an X display (xvfb-run) for the window.
#include "core/compute/MinLibrary.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/window/MainWindow.h"
#include "gui/window/Startup.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAtoms = 20000;
constexpr const char* kKeywords = " SECOND MAXCYCLE=1000 TOLERANCE=0 FRACTION=0.001 ";

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A loose cube of carbon atoms, 1.5 angstrom apart.
void FillCube(CGeometry& geometry)
{
    for (int i = 0; i < kAtoms; ++i) {
        const double x = 1.5 * (i % 28), y = 1.5 * ((i / 28) % 28), z = 1.5 * (i / 784);
        geometry.AddNamedAtom("C" + std::to_string(i + 1), 6, 4, 0, x, y, z);
    }
}

// The document's step callback without a window to tell: the values go
// into the bridge and the note finds no listener.
void StoreAndNotify(const double* pXyz, const double* pEnergy, const double* pConvergence,
                    const int* pCount)
{
    CMinLibrary& minimizer = CMinLibrary::Instance();
    minimizer.StoreStep(pXyz, pEnergy, pConvergence, pCount);
    minimizer.NotifyStep();
}

// The same run as the document's Minimize, without the GUI: the molecule is
// prepared as the document prepares it (library copy and saved geometry),
// a worker thread runs and releases it, and the clock stops at the release.
double RunWithoutWindow()
{
    CMolecule molecule("cube", "cube");
    FillCube(molecule.m_geometry);
    CMinLibrary& minimizer = CMinLibrary::Instance();
    const Clock::time_point start = Clock::now();
    if (!molecule.PrepareMinimization(kKeywords)) {
        std::fprintf(stderr, "minimiser: the run could not be prepared\n");
        std::exit(1);
    }
    minimizer.SetStepCallback(&StoreAndNotify);
    std::thread worker([&minimizer] {
        (void)minimizer.Run();
        minimizer.Release();
        minimizer.NotifyEnd();
    });
    worker.join();
    const double seconds = Seconds(start);
    minimizer.ForgetOwner(&molecule);
    return seconds;
}

// Counts the step events the window receives.
class CStepCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == kMinimizerEventType)
            ++m_events;
        return false;
    }
    int m_events = 0;
};

// The time of the run in the window: from the Minimize call to the release
// of the run, which a watcher sees within a tenth of a millisecond while the
// GUI thread may still be drawing; `drained` adds the GUI's handling of the
// last events.
double RunInWindow(CMainWindow& window, int& events, double& drained)
{
    CQuorDoc* pDocument = g_pSession->NewDocument();
    // The first Minimize makes the window the minimiser's listener; an
    // empty molecule starts nothing.
    window.MinimizeTriggered();
    FillCube(pDocument->GetFocus()->m_geometry);
    // The window is on screen and has drawn the cube before the clock starts.
    pDocument->UpdateMainWindow();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    CStepCounter counter;
    window.installEventFilter(&counter);
    CMinLibrary& minimizer = CMinLibrary::Instance();
    const Clock::time_point start = Clock::now();
    pDocument->Minimize(kKeywords);
    std::atomic<bool> released{false};
    Clock::time_point end;
    // The watcher naps between looks, so that it takes no core from the
    // worker; its lateness is a fraction of a millisecond.
    std::thread watcher([&] {
        while (minimizer.IsActive())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        end = Clock::now();
        released = true;
    });
    while (!released.load() || counter.m_events == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    watcher.join();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    drained = Seconds(start);
    window.removeEventFilter(&counter);
    events = counter.m_events;
    return std::chrono::duration<double>(end - start).count();
}

// A SMILES of one of 10,000 small molecules: a carbon chain with an oxygen
// and a nitrogen branch, drawn evenly from the whole set whatever the count,
// so that both sizes of list hold molecules of the same sizes.
std::string SampleSmiles(int serial)
{
    const int k = static_cast<int>((static_cast<long>(serial) * 7919) % 10000);
    return std::string(static_cast<size_t>(1 + k % 25), 'C') + "(" +
           std::string(static_cast<size_t>(1 + (k / 25) % 20), 'O') + ")" +
           std::string(static_cast<size_t>(1 + k / 500), 'N');
}

// Seconds per molecule for RemoveDuplicateMolecules over `count` molecules,
// every other one a repeat (or none with `distinct`), with their SMILES
// already known.
double DuplicateSecondsPerMolecule(int count, bool distinct)
{
    CQuorDoc document;
    for (int i = 0; i < count; ++i) {
        CMolecule* pMolecule = document.NewMolecule(-1, "", i == 0);
        (void)pMolecule->ReadSmiles(SampleSmiles(distinct ? i : i / 2), "");
        std::string smiles;
        pMolecule->GetSmiles(smiles);
    }
    const Clock::time_point start = Clock::now();
    document.RemoveDuplicateMolecules(0);
    const double seconds = Seconds(start);
    std::printf("  RemoveDuplicateMolecules over %d%s: %d kept, %.3f us per molecule\n", count,
                distinct ? " distinct" : "", document.MoleculeCount(), 1e6 * seconds / count);
    return seconds / count;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR, 0);
    SetDefaultSurfaceFormat();
    QApplication application(argc, argv);
    UseCNumericLocale();
    CQuorSession session;
    g_pSession = &session;

    // Runs alternate between the two forms, so that a passing load on the
    // machine falls on both; the medians are compared.
    constexpr int kRuns = 9;
    std::vector<double> plain, shown, drained;
    int events = 0;
    {
        CMainWindow window;
        window.show();
        for (int run = 0; run < kRuns; ++run) {
            plain.push_back(RunWithoutWindow());
            double drawn = 0.0;
            int runEvents = 0;
            shown.push_back(RunInWindow(window, runEvents, drawn));
            drained.push_back(drawn);
            events = std::max(events, runEvents);
            session.CloseAll();
        }
    }
    const double plainMedian = Median(plain), shownMedian = Median(shown);
    std::printf("Minimiser, %d atoms x 1000 steps, median of %d runs: %.3f s without the GUI, "
                "%.3f s with the window shown, ratio %.2f (goal <= 1.2); the window took at "
                "most %d step events for 1001 notes and was done drawing after %.3f s\n",
                kAtoms, kRuns, plainMedian, shownMedian, shownMedian / plainMedian, events,
                Median(drained));

    for (const bool distinct : {false, true}) {
        const double small = DuplicateSecondsPerMolecule(1000, distinct);
        const double large = DuplicateSecondsPerMolecule(10000, distinct);
        std::printf("RemoveDuplicateMolecules per molecule%s, 10,000 against 1,000: ratio %.2f "
                    "(goal <= 1.5)\n",
                    distinct ? " (none repeated)" : " (half repeated)", large / small);
    }
    g_pSession = nullptr;
    return 0;
}
