// A factor-4 capture of a 1280 x 1024 view (what Copy and the JPEG and PNG
// exports render) beside a plain grab of the view's frame buffer: time per
// picture and the growth of the peak resident memory of each.  A plain main
// printing both and their ratio; run it on a display with GL (xvfb-run -s
// "-screen 0 1280x1024x24").
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/view/GLWorkspace.h"

#include <QApplication>
#include <QImage>
#include <QSurfaceFormat>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A zig-zag chain of 40 carbons across the view.
std::string ChainXyz()
{
    std::string text = "40\nchain\n";
    for (int i = 0; i < 40; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "C %.3f %.3f 0.0\n", 0.3 * i - 6.0, (i % 2) * 0.85);
        text += line;
    }
    return text;
}

struct CRun
{
    double m_seconds = 0.0;
    long m_peakGrowthKb = 0;
    QSize m_size;
};

template <class Capture> CRun Measure(int repeats, Capture capture)
{
    CRun run;
    const long peakBefore = PeakKilobytes();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < repeats; ++i)
        run.m_size = capture().size();
    run.m_seconds = std::chrono::duration<double>(Clock::now() - start).count() / repeats;
    run.m_peakGrowthKb = PeakKilobytes() - peakBefore;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication application(argc, argv);
    CQuorSession session;
    g_pSession = &session;
    CQuorDoc* pDocument = session.NewEmptyDocument();
    CMolecule* pMolecule = pDocument->NewMolecule(-1, "", true);
    CStream text;
    if (!text.OpenMemory() || !text.WriteText(ChainXyz()))
        return 1;
    text.Rewind();
    CMsgStack messages;
    if (!pMolecule->ReadXYZ(text, messages))
        return 1;

    CGLWorkspace view;
    view.resize(1280, 1024);
    view.show();
    QApplication::processEvents();
    const QImage warm = view.grabFramebuffer();
    std::printf("view %d x %d\n", view.width(), view.height());

    constexpr int kRepeats = 5;
    // The grab goes first: the peak memory only grows, so the smaller use is
    // measured before the larger one.
    const CRun grab = Measure(kRepeats, [&] { return view.grabFramebuffer(); });
    const CRun capture = Measure(kRepeats, [&] { return view.GetHighRezImage(4); });
    std::printf("grabFramebuffer:     %8.2f ms per picture, peak memory +%ld kB (%d x %d)\n",
                grab.m_seconds * 1e3, grab.m_peakGrowthKb, grab.m_size.width(),
                grab.m_size.height());
    std::printf("GetHighRezImage(4):  %8.2f ms per picture, peak memory +%ld kB (%d x %d)\n",
                capture.m_seconds * 1e3, capture.m_peakGrowthKb, capture.m_size.width(),
                capture.m_size.height());
    std::printf("time ratio capture / grab: %.1f\n", capture.m_seconds / grab.m_seconds);
    session.CloseAll();
    g_pSession = nullptr;
    return warm.isNull() ? 1 : 0;
}
