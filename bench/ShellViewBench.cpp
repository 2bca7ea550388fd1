// The 3-D view under a real GL driver (run it under Xvfb): a plain main
// printing times and their ratios, each against a paint of the same scene in
// this run, so the ratios hold on any machine.
//   click pick (selection pass and hit test) on 10,000 atoms in ball and
//   spoke: within 1.5x of one paint
//   rectangle over 5,000 of those atoms: selects all of them, within 3x of
//   one paint
//   500 labels of 8 characters: frame time within 2x of the same frame
//   without labels (glyphs are tessellated once per face, not per frame)
#include "core/model/Center.h"
#include "core/model/DrawLabels.h"
#include "core/molecule/Molecule.h"
#include "core/render/GL.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"
#include "gui/view/GLWorkspace.h"
#include "gui/view/TextFace.h"

#include "UnattendedBench.h"

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 15;
constexpr uint32_t kLeftButton = 0x01;
constexpr uint32_t kBallAndSpoke = 0x8;
constexpr uint32_t kLabelsShown = 0x80;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MedianSeconds(const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return Median(times);
}

// A flat grid of carbons 1.5 apart in x and y, facing the viewer, its
// columns running along x.
CMolecule* GridMolecule(CQuorDoc& document, int columns, int rows)
{
    std::string text = std::to_string(columns * rows) + "\ngrid\n";
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row) {
            char line[64];
            std::snprintf(line, sizeof line, "C %.3f %.3f 0\n", 1.5 * column, 1.5 * row);
            text += line;
        }
    CMolecule* pMolecule = document.NewMolecule(-1, "grid", true);
    CStream stream;
    CMsgStack messages;
    if (!stream.OpenMemory() || !stream.WriteText(text))
        return pMolecule;
    stream.Rewind();
    if (!pMolecule->ReadXYZ(stream, messages))
        std::printf("the grid could not be read\n");
    pMolecule->m_rotation = CMolecule::kIdentity;
    pMolecule->SetModel(kBallAndSpoke, 0);
    return pMolecule;
}

int WhitePixels(const QImage& image)
{
    int white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            white += image.pixel(x, y) == 0xFFFFFFFFu ? 1 : 0;
    return white;
}

// The view with its paint callable at once, rendered and finished by the
// driver, without waiting for the window system to expose it.
class CBenchView : public CGLWorkspace
{
public:
    void PaintNow()
    {
        makeCurrent();
        paintGL();
        glFinish();
    }
};

void Paint(CBenchView& view)
{
    view.PaintNow();
}

void BenchPicks(CBenchView& view)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pGrid = GridMolecule(*pDocument, 100, 100);
    // 150 units of grid inside the 12 or so the view shows across.
    view.m_viewScale = 0.075;
    const double paint = MedianSeconds([&]() { Paint(view); });
    const QPoint centre(view.width() / 2, view.height() / 2);
    const double click = MedianSeconds([&]() { (void)view.Pick(kLeftButton, centre, false); });
    // The left half of the view holds the left 50 columns, the centre falls
    // between two columns.
    const double rectangle = MedianSeconds([&]() {
        view.m_rubberBand = QRect(0, 0, centre.x(), view.height() - 1);
        view.PickRectangle();
    });
    int atomsPicked = 0;
    for (int i = 0; i < pGrid->NumberOfAtoms(); ++i)
        atomsPicked += pGrid->GetAtom(i)->m_pick != 0 ? 1 : 0;
    std::printf("click hits: %d (goal > 0)\n", view.m_hitCount);
    std::printf("10000 atoms  paint: %7.2f ms  click pick: %7.2f ms  ratio %.2f (goal <= 1.5)\n",
                paint * 1e3, click * 1e3, click / paint);
    std::printf("             rectangle: %7.2f ms  ratio %.2f (goal <= 3)  atoms picked %d "
                "(goal 5000)\n",
                rectangle * 1e3, rectangle / paint, atomsPicked);
    pDocument->DeleteMolecule(-1, false);
}

void BenchLabels(CBenchView& view)
{
    CQuorDoc* pDocument = CQuorSession::CurrentDocument();
    CMolecule* pGrid = GridMolecule(*pDocument, 25, 20);
    for (int i = 0; i < pGrid->NumberOfAtoms(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Atom%04d", i);
        pGrid->GetAtom(i)->m_name = name;
    }
    pGrid->m_geometry.SetOptions(kLabelAtomName, 0);
    view.m_viewScale = 0.3;
    Paint(view);
    const double plain = MedianSeconds([&]() { Paint(view); });
    pGrid->AddModelBits(kLabelsShown, 0);
    Paint(view); // the glyphs are tessellated here, once
    const double labelled = MedianSeconds([&]() { Paint(view); });
    const int labelPixels = WhitePixels(view.grabFramebuffer());
    pGrid->ClearModelBits(kLabelsShown, 0);
    const int plainPixels = WhitePixels(view.grabFramebuffer());
    std::printf("white pixels without labels: %d  with: %d\n", plainPixels, labelPixels);
    std::printf("500 labels   without: %7.2f ms  with: %7.2f ms  ratio %.2f (goal <= 2)\n",
                plain * 1e3, labelled * 1e3, labelled / plain);
}

} // namespace

int main(int argc, char** argv)
{
    // The fonts of the build's support directory unless told otherwise.
    setenv("QUORVAT_SUPPORT_DIR", QUORVAT_SUPPORT_DIR, 0);
    const CUnattendedBench unattended("bench-shell-view");
    QApplication application(argc, argv);
    CreateTextFaces();
    CQuorSession session;
    g_pSession = &session;
    session.NewEmptyDocument();
    {
        CBenchView view;
        view.resize(800, 600);
        view.show();
        QApplication::processEvents();
        BenchPicks(view);
        BenchLabels(view);
    }
    (void)session.CloseAll();
    g_pSession = nullptr;
    return 0;
}
