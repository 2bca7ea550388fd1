// Minimisation in the main window and duplicate removal: a plain main printing
// times and their ratios (each against its own baseline in this run).
//   the stand-in minimiser, 20,000 atoms for 1,000 steps, with the main
//   window shown: at most one step event waits at a time, and the run takes
//   within 1.2x of the same run without the GUI
//   RemoveDuplicateMolecules: per molecule at 10,000 within 1.5x of 1,000
// Needs an X display (xvfb-run) for the window.
#include "core/compute/MinLibrary.h"
#include "core/model/Center.h"
#include "core/model/Molecule.h"
#include "core/storage/MsgStack.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/QuorDoc.h"
#include "gui/shell/QuorSession.h"
#include "gui/shell/Startup.h"

#include <QApplication>
#include <QEvent>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

void StoreOnly(const double* pXyz, const double* pEnergy, const double* pConvergence,
               const int* pCount)
{
    CMinLibrary::Instance().StoreStep(pXyz, pEnergy, pConvergence, pCount);
}

double RunWithoutWindow()
{
    CMolecule molecule("cube", "cube");
    FillCube(molecule.m_geometry);
    CMinLibrary& minimizer = CMinLibrary::Instance();
    CMsgStack messages;
    const Clock::time_point start = Clock::now();
    if (!minimizer.Setup(molecule.m_geometry, kKeywords, messages, &molecule)) {
        std::fprintf(stderr, "minimiser: %s\n", messages.Text(0).c_str());
        std::exit(1);
    }
    minimizer.SetStepCallback(&StoreOnly);
    (void)minimizer.Run();
    minimizer.Release();
    return Seconds(start);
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

double RunInWindow(CMainWindow& window, int& events)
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
    const Clock::time_point start = Clock::now();
    pDocument->Minimize(kKeywords);
    CMinLibrary& minimizer = CMinLibrary::Instance();
    while (minimizer.IsActive() || minimizer.GetStep().m_count != 250)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    const double seconds = Seconds(start);
    window.removeEventFilter(&counter);
    events = counter.m_events;
    return seconds;
}

// Seconds per molecule for RemoveDuplicateMolecules over `count` molecules,
// every other one a repeat (or none with `distinct`), with their SMILES
// already known.
double DuplicateSecondsPerMolecule(int count, bool distinct)
{
    CQuorDoc document;
    for (int i = 0; i < count; ++i) {
        CMolecule* pMolecule = document.NewMolecule(-1, "", i == 0);
        const int serial = distinct ? 2 * i : i;
        const int chain = 1 + (serial / 2) % 40;
        const int branch = serial / 80;
        (void)pMolecule->ReadSmiles(std::string(static_cast<size_t>(chain), 'C') + "(" +
                                        std::string(static_cast<size_t>(branch + 1), 'O') + ")",
                                    "");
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

} // namespace

int main(int argc, char** argv)
{
    setenv("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR, 0);
    SetDefaultSurfaceFormat();
    QApplication application(argc, argv);
    UseCNumericLocale();
    CQuorSession session;
    g_pSession = &session;

    const double plain = RunWithoutWindow();
    int events = 0;
    double shown = 0.0;
    {
        CMainWindow window;
        window.show();
        shown = RunInWindow(window, events);
        session.CloseAll();
    }
    std::printf("Minimiser, %d atoms x 1000 steps: %.3f s without the GUI, %.3f s with the "
                "window (%d events for 1001 notes), ratio %.2f (goal <= 1.2)\n",
                kAtoms, plain, shown, events, shown / plain);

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
