// The mode bar's refresh on an unchanged state, offscreen: the time of one
// UpdateBar (the goal is under 0.2 ms) and the labels, edit texts and page
// switches it sets, counted in "sets" (the goal is none).
#include "core/model/ToolModes.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/window/AnimateBar.h"

#include "UnattendedBench.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr const char* kWater = "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n";

// A session with one document of five waters, the first in focus in the mode.
class CBarSession
{
public:
    explicit CBarSession(ToolMode mode)
    {
        g_pSession = &m_session;
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        for (int i = 0; i < 5; ++i) {
            CMolecule* pMolecule = pDocument->NewMolecule(-1, "", i == 0);
            CStream text;
            (void)text.OpenMemory();
            (void)text.WriteText(kWater);
            text.Rewind();
            CMsgStack messages;
            (void)pMolecule->ReadXYZ(text, messages);
        }
        pDocument->GetFocus()->m_mode = mode;
    }
    ~CBarSession()
    {
        m_session.CloseAll();
        g_pSession = nullptr;
    }
    CBarSession(const CBarSession&) = delete;
    CBarSession& operator=(const CBarSession&) = delete;

private:
    CQuorSession m_session;
};

void UnchangedRefresh(benchmark::State& state, ToolMode mode)
{
    CBarSession session(mode);
    CAnimateBar bar(nullptr);
    bar.UpdateBar();
    const long before = bar.TextAndPageSets();
    for (auto _ : state)
        bar.UpdateBar();
    state.counters["sets"] = static_cast<double>(bar.TextAndPageSets() - before);
}

BENCHMARK_CAPTURE(UnchangedRefresh, View, MODE_VIEW)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(UnchangedRefresh, Freeze, MODE_FREEZE)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(UnchangedRefresh, Add, MODE_ADD)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(UnchangedRefresh, Tautomers, MODE_TAUTOMERS)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(UnchangedRefresh, Ligands, MODE_LIGANDS)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const CUnattendedBench unattended("bench-animate-bar");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
