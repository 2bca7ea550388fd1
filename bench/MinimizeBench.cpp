// Minimisation in the main window and duplicate removal: a plain main printing
// times and their ratios (each against its own baseline in this run).
//   the stand-in minimiser, 20,000 atoms for 1,000 steps, with the main
//   window shown: at most one step event waits at a time, and the run takes
//   within 1.2x of the same run without the GUI
//   RemoveDuplicateMolecules: per molecule at 10,000 within 1.5x of 1,000
//   the force-field library, alkane chains of 1,000 and 5,000 atoms for 200
//   iterations of MMFF94 through the bridge (library, step callback, copy
//   back into the geometry at every step) within 1.2x of RDKit's
//   MMFFOptimizeMolecule called directly; the copy per step is reported (the
//   5,000-atom chain with --full or QUORVAT_BENCH_FULL=1 only)
// Needs an X display (xvfb-run) for the window.  "--force-field-only [atoms]"
// runs the last case alone (at one size when given).
#include "core/compute/MinLibrary.h"
#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/MsgStack.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/view/GLWorkspace.h"
#include "gui/window/MainWindow.h"
#include "gui/window/Startup.h"

#include "BenchSize.h"
#include "UnattendedBench.h"

// RDKit's MMFF header needs the molecule classes before it.
#include <GraphMol/RWMol.h>
#include <GraphMol/Conformer.h>
#include <GraphMol/ForceFieldHelpers/MMFF/MMFF.h>
#include <GraphMol/MolOps.h>

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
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
        minimizer.Finish();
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
// last events; `frame` is the time of one still frame of the cube before
// the run.
double RunInWindow(CMainWindow& window, int& events, double& drained, double& frame)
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
    // One still frame of the cube, drawn at once.
    const Clock::time_point frameStart = Clock::now();
    window.GLWorkspace()->repaint();
    frame = Seconds(frameStart);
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
        // Wakes the GUI thread's wait below, as any posted event would.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    // The GUI thread sleeps between events as the application's own event
    // loop does (processEvents with a time limit would poll without a pause,
    // taking the core from the minimiser).
    while (!released.load() || counter.m_events == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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

constexpr int kForceFieldIterations = 200;

double CpuSeconds(std::clock_t start)
{
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// RDKit's molecule of the geometry's atoms, bonds and positions.
std::unique_ptr<RDKit::RWMol> RdkitMolecule(const CGeometry& geometry)
{
    auto pMolecule = std::make_unique<RDKit::RWMol>();
    auto pConformer = std::make_unique<RDKit::Conformer>(geometry.m_atoms.size());
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i) {
        auto pAtom = std::make_unique<RDKit::Atom>(geometry.m_atoms[i]->m_element);
        pAtom->setNoImplicit(true);
        pMolecule->addAtom(pAtom.release(), true, true);
        double p[3];
        geometry.m_atoms[i]->GetPosition(p);
        pConformer->setAtomPos(static_cast<unsigned>(i), RDGeom::Point3D(p[0], p[1], p[2]));
        geometry.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    }
    for (const auto& pLink : geometry.m_links)
        pMolecule->addBond(static_cast<unsigned>(pLink->AtomA()->m_serial),
                           static_cast<unsigned>(pLink->AtomB()->m_serial),
                           RDKit::Bond::SINGLE);
    pMolecule->addConformer(pConformer.release(), true);
    RDKit::MolOps::sanitizeMol(*pMolecule);
    return pMolecule;
}

// The bridge's run of the geometry on the force-field library, copying every
// step back into the geometry as the window does.
struct CBridgeRun
{
    CMinLibrary* m_pBridge = nullptr;
    CGeometry* m_pGeometry = nullptr;
    int m_steps = 0;
    int m_iterations = 0;
    double m_copySeconds = 0.0;
};
CBridgeRun g_bridgeRun;

void StoreAndCopy(const double* pXyz, const double* pEnergy, const double* pGradient,
                  const int* pCount)
{
    g_bridgeRun.m_pBridge->StoreStep(pXyz, pEnergy, pGradient, pCount);
    const Clock::time_point start = Clock::now();
    g_bridgeRun.m_pBridge->CopyMinimizerCoordinates(*g_bridgeRun.m_pGeometry,
                                                    g_bridgeRun.m_pGeometry);
    g_bridgeRun.m_copySeconds += Seconds(start);
    ++g_bridgeRun.m_steps;
    g_bridgeRun.m_iterations = *pCount;
}

// An alkane chain of about `atoms` atoms (3 per carbon, 2 more at the ends).
void FillChain(CGeometry& geometry, int atoms)
{
    CSmilesReader reader;
    if (reader.ReadSmiles(geometry, std::string(static_cast<size_t>((atoms - 2) / 3), 'C')) != 0) {
        std::fprintf(stderr, "force field: the chain could not be read\n");
        std::exit(1);
    }
}

struct CForceFieldTimes
{
    double m_wall = 0.0;
    double m_processor = 0.0;
};

CForceFieldTimes BridgeRun(CMinLibrary& bridge, int atoms)
{
    CGeometry geometry;
    FillChain(geometry, atoms);
    CMsgStack messages;
    g_bridgeRun = CBridgeRun{&bridge, &geometry, 0, 0, 0.0};
    const Clock::time_point start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    if (!bridge.Setup(geometry, " MMFF MAXCYCLE=" + std::to_string(kForceFieldIterations) + " ",
                      messages, &geometry)) {
        std::fprintf(stderr, "force field: %s\n", messages.Count() ? messages.Text(0).c_str() : "");
        std::exit(1);
    }
    bridge.SetStepCallback(&StoreAndCopy);
    (void)bridge.Run();
    bridge.Finish();
    return {Seconds(start), CpuSeconds(cpuStart)};
}

CForceFieldTimes DirectRun(int atoms, int& result)
{
    CGeometry geometry;
    FillChain(geometry, atoms);
    const auto pDirect = RdkitMolecule(geometry);
    const Clock::time_point start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    result = RDKit::MMFF::MMFFOptimizeMolecule(*pDirect, kForceFieldIterations, "MMFF94", 100.0)
                 .first;
    return {Seconds(start), CpuSeconds(cpuStart)};
}

// The two forms alternate, so that a passing load on the machine falls on
// both; the medians are compared (one run each for the large molecule).
void ForceFieldCase(CMinLibrary& bridge, int atoms)
{
    const int runs = atoms <= 1000 ? 3 : 1;
    std::vector<double> bridgeWall, bridgeCpu, directWall, directCpu;
    int result = 0;
    for (int run = 0; run < runs; ++run) {
        const CForceFieldTimes viaBridge = BridgeRun(bridge, atoms);
        bridgeWall.push_back(viaBridge.m_wall);
        bridgeCpu.push_back(viaBridge.m_processor);
        const CForceFieldTimes direct = DirectRun(atoms, result);
        directWall.push_back(direct.m_wall);
        directCpu.push_back(direct.m_processor);
    }
    std::printf("Force field, %d atoms, %d iterations, median of %d: %.3f s through the bridge "
                "(%d steps, %.3f ms copy per step), %.3f s RDKit directly (result %d), ratio "
                "%.2f (goal <= 1.2); processor time ratio %.2f\n",
                atoms, g_bridgeRun.m_iterations, runs, Median(bridgeWall), g_bridgeRun.m_steps,
                1e3 * g_bridgeRun.m_copySeconds / std::max(1, g_bridgeRun.m_steps),
                Median(directWall), result, Median(bridgeWall) / Median(directWall),
                Median(bridgeCpu) / Median(directCpu));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--force-field-only") {
        CMinLibrary bridge(QUORVAT_FORCE_FIELD_LIBRARY);
        if (argc > 2) {
            ForceFieldCase(bridge, std::atoi(argv[2]));
            return 0;
        }
        for (const int atoms : {1000, 5000})
            ForceFieldCase(bridge, atoms);
        return 0;
    }
    // The 5,000-atom force-field case alone runs for over ten minutes.
    const bool full = BenchFullSize(argc, argv, "force field at 1,000 atoms",
                                    "force field at 1,000 and 5,000 atoms");
    // The known course of the stand-in minimiser, from its own support directory.
    setenv("QUORVAT_SUPPORT_DIR", QUORVAT_STANDIN_SUPPORT_DIR, 0);
    // Not the job notices of the user's home: those wait for a person.
    const CUnattendedBench unattended("bench-minimize");
    SetDefaultSurfaceFormat();
    QApplication application(argc, argv);
    UseCNumericLocale();
    CQuorSession session;
    g_pSession = &session;

    // Runs alternate between the two forms, so that a passing load on the
    // machine falls on both; the medians are compared.
    constexpr int kRuns = 9;
    std::vector<double> plain, shown, drained, frames;
    int events = 0;
    {
        CMainWindow window;
        window.show();
        for (int run = 0; run < kRuns; ++run) {
            plain.push_back(RunWithoutWindow());
            double drawn = 0.0, frame = 0.0;
            int runEvents = 0;
            shown.push_back(RunInWindow(window, runEvents, drawn, frame));
            drained.push_back(drawn);
            frames.push_back(frame);
            events = std::max(events, runEvents);
            session.CloseAll();
        }
    }
    const double plainMedian = Median(plain), shownMedian = Median(shown);
    std::printf("Minimiser, %d atoms x 1000 steps, median of %d runs: %.3f s without the GUI, "
                "%.3f s with the window shown, ratio %.2f (goal <= 1.2); the window took at "
                "most %d step events for 1001 notes and was done drawing after %.3f s; one "
                "still frame of the cube took %.3f s\n",
                kAtoms, kRuns, plainMedian, shownMedian, shownMedian / plainMedian, events,
                Median(drained), Median(frames));

    for (const bool distinct : {false, true}) {
        const double small = DuplicateSecondsPerMolecule(1000, distinct);
        const double large = DuplicateSecondsPerMolecule(10000, distinct);
        std::printf("RemoveDuplicateMolecules per molecule%s, 10,000 against 1,000: ratio %.2f "
                    "(goal <= 1.5)\n",
                    distinct ? " (none repeated)" : " (half repeated)", large / small);
    }
    g_pSession = nullptr;
    CMinLibrary bridge(QUORVAT_FORCE_FIELD_LIBRARY);
    ForceFieldCase(bridge, 1000);
    if (full)
        ForceFieldCase(bridge, 5000);
    return 0;
}
