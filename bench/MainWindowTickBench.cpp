// The main window's animation tick under a real GL driver (run it under
// Xvfb): a document of 100 molecules of 80 atoms animating at Governor 30.
// A plain main printing the median tick (UpdateMenus with UpdateStatus, the
// mode-bar refresh and one paint) against its goal of 33 ms, and how many
// name-index and tautomer answers, and SMILES texts, a second pass over the
// unchanged molecules asked for again (goal: none).
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/view/GLWorkspace.h"
#include "gui/window/MainWindow.h"

#include "UnattendedBench.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMolecules = 100;
constexpr int kAtoms = 80;
// Forward to the last molecule and back: every molecule is the focus once.
constexpr int kTicksPerPass = 2 * kMolecules;

// A zig-zag chain of carbons with one oxygen whose place depends on the
// molecule, so that the molecules differ.
std::string ChainXyz(int oxygenAt)
{
    std::string text = std::to_string(kAtoms) + "\nchain\n";
    for (int i = 0; i < kAtoms; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%s %.3f %.3f 0\n", i == oxygenAt ? "O" : "C", 1.25 * i,
                      (i % 2) * 0.85);
        text += line;
    }
    return text;
}

void FillDocument(CQuorDoc& document)
{
    for (int m = 0; m < kMolecules; ++m) {
        CMolecule* pMolecule = document.NewMolecule(-1, "", m == 0);
        CStream text;
        CMsgStack messages;
        if (!text.OpenMemory() || !text.WriteText(ChainXyz(m % kAtoms)))
            continue;
        text.Rewind();
        if (!pMolecule->ReadXYZ(text, messages))
            std::printf("molecule %d could not be read\n", m);
    }
}

int MissingSmiles(const CQuorDoc& document)
{
    int missing = 0;
    for (int m = 0; m < document.MoleculeCount(); ++m)
        missing += document.GetMolecule(m)->m_geometry.m_smiles.empty() ? 1 : 0;
    return missing;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR, 0);
    // Settings and home of this run only.
    const CUnattendedBench unattended("bench-main-window-tick");
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName("QuorvatBench");
    QCoreApplication::setApplicationName("MainWindowTick");
    CQuorSession session;
    g_pSession = &session;
    {
        CMainWindow window;
        window.show();
        QApplication::processEvents();
        GetPreferences().m_animationRate = 30;
        CQuorDoc* pDocument = session.NewEmptyDocument();
        FillDocument(*pDocument);
        pDocument->m_animating = 1;
        window.StopAnimationTimer();
        CGLWorkspace& view = *window.GLWorkspace();
        // The paint is taken by reading the frame back, which renders it at
        // once: a little more than the paint itself.
        auto tick = [&]() {
            window.AnimateTimeout();
            (void)view.grabFramebuffer();
        };
        for (int i = 0; i < kTicksPerPass; ++i)
            tick();
        const int answersBefore = window.StatusAnswers().Computations();
        std::vector<double> times;
        for (int i = 0; i < kTicksPerPass; ++i) {
            const Clock::time_point start = Clock::now();
            tick();
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        std::printf("tick of %d molecules of %d atoms  median: %6.2f ms (goal < 33)  "
                    "slowest: %6.2f ms\n",
                    kMolecules, kAtoms, times[times.size() / 2] * 1e3, times.back() * 1e3);
        std::printf("second pass: %d name and tautomer answers asked again, %d molecules "
                    "without a kept SMILES (goal 0 and 0)\n",
                    window.StatusAnswers().Computations() - answersBefore,
                    MissingSmiles(*pDocument));
        (void)session.CloseAll();
    }
    g_pSession = nullptr;
    return 0;
}
