// Frame times of the model drawing in a headless 1280 x 1024 OSMesa context,
// each beside a floor drawn in the same run: a plain loop calling the same
// sphere and bond lists at the same places.  Prints medians and ratios.
#include "BenchGLContext.h"
#include "core/model/Center.h"
#include "core/model/DrawModel.h"
#include "core/model/Fragment.h"
#include "core/model/Geometry.h"
#include "core/model/HitTest.h"
#include "core/model/Link.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/Preferences.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
// With 100 samples the value kept is the one at index 50 in sorted order, the upper of the two
// middle times.
constexpr int kFrames = 100;
constexpr double kSpacing = 1.5;

// A square grid of carbons with a bond to each right-hand neighbour.
void BuildGrid(CGeometry& model, int atoms, uint64_t style)
{
    // Needs a current GL context, since the projection set below is what both the model and the
    // floor are later drawn with.
    model.m_displayModel = style;
    // Rounding up makes the grid wide enough for every atom: 10,000 atoms give a side of 100, and
    // 100,000 give 317 with the last row only partly filled.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(atoms))));
    CFragment& fragment = model;
    for (int i = 0; i < atoms; ++i)
        fragment.AddAtom(6, 4, 0, (i % side) * kSpacing, (i / side) * kSpacing, 0.0);
    // Atoms are numbered row by row, so the test skips the last one of each row; otherwise a bond
    // would run from the right edge back to the start of the next row.
    for (int i = 0; i + 1 < atoms; ++i)
        if ((i + 1) % side != 0)
            fragment.AddLink(fragment.m_atoms[i].get(), fragment.m_atoms[i + 1].get(), 1);
    const double extent = side * kSpacing;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, extent, -1.0, extent, -50.0, 50.0);
    // The modelview matrix is left current, because DrawFloor pushes and transforms without
    // choosing a matrix mode.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

double MedianMilliseconds(const std::function<void()>& draw)
{
    std::vector<double> times;
    for (int i = 0; i < kFrames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        // Waits until the frame is fully drawn, so the sample covers the rendering and not just
        // the issuing of commands.
        glFinish();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::nth_element(times.begin(), times.begin() + kFrames / 2, times.end());
    return times[kFrames / 2];
}

// The same lists at the same places, with no model walk around them.
void DrawFloor(COpenGLContext& context, CFragment& fragment, bool balls)
{
    // Set again on each call because the wire branch below leaves lighting off.
    glEnable(GL_LIGHTING);
    if (balls) {
        for (const auto& pAtom : fragment.m_atoms) {
            const double radius = pAtom->DisplayRadius(0, kModelBallAndSpoke);
            double p[3];
            pAtom->GetPosition(p);
            glPushMatrix();
            glTranslated(p[0], p[1], p[2]);
            glScaled(radius, radius, radius);
            glCallList(context.m_sphere[0]);
            glPopMatrix();
        }
    }
    const double tube = GetPreferences().m_bondRadius;
    for (const auto& pBond : fragment.m_links) {
        double a[3];
        pBond->AtomA()->GetPosition(a);
        glPushMatrix();
        glTranslated(a[0], a[1], a[2]);
        // Transforms apply to vertices in reverse order: a bond is scaled first, then turned by
        // its frame, then moved to its first atom. Its length therefore always lies along local z.
        glMultMatrixd(pBond->Frame().data());
        if (balls) {
            glScaled(tube, tube, pBond->m_length);
            glCallList(context.m_bondShape[1]);
        } else {
            glDisable(GL_LIGHTING);
            glBegin(GL_LINES);
            glVertex3d(0.0, 0.0, 0.0);
            glVertex3d(0.0, 0.0, pBond->m_length);
            glEnd();
        }
        glPopMatrix();
    }
}

void Report(const char* name, double model, double floor)
{
    std::printf("%-28s model %8.2f ms  floor %8.2f ms  ratio %5.2f\n", name, model, floor,
                floor > 0.0 ? model / floor : 0.0);
}

void RunStyle(COpenGLContext& context, const char* name, int atoms, uint64_t style, bool balls,
              bool pick)
{
    CGeometry model;
    BuildGrid(model, atoms, style);
    const double drawn =
        MedianMilliseconds([&] { DrawModel(model, false, MODE_VIEW, "", nullptr); });
    // Must follow BuildGrid, whose projection and atoms it reuses.
    const double floor = MedianMilliseconds([&] { DrawFloor(context, model, balls); });
    Report(name, drawn, floor);
    if (!pick)
        return;
    // A 5 x 5 pick pass at the view's centre and the hit test on its records.
    PickBuffer buffer{};
    int found = 0;
    const double picked = MedianMilliseconds([&] {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        // Selection records start after the header words, and the size is cut by the same amount
        // so GL cannot write past the end. The buffer has to be set before entering selection
        // mode.
        glSelectBuffer(kPickBufferWords - kPickHeaderWords, buffer.data() + kPickHeaderWords);
        glRenderMode(GL_SELECT);
        glInitNames();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        double projection[16];
        // The pick matrix must come before the projection in the product, so the projection is
        // read, replaced by the identity and multiplied back afterwards.
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glLoadIdentity();
        // For 100,000 atoms the centre falls at 237.25 in both x and y, and a pixel spans about
        // 0.37 by 0.47 units, so the region takes in the atom at (237, 237).
        gluPickMatrix(kWidth / 2.0, kHeight / 2.0, 5.0, 5.0, viewport);
        glMultMatrixd(projection);
        glMatrixMode(GL_MODELVIEW);
        // the names the document and the molecule push: 0, document, molecule
        PushName(0);
        PushName(0);
        PushName(1);
        DrawModel(model, false, MODE_VIEW, "", nullptr);
        glInitNames();
        glMatrixMode(GL_PROJECTION);
        // Without this the next frame would multiply a second pick matrix onto the first.
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        // Leaving selection mode returns the number of hit records, or a negative value if the
        // buffer overflowed.
        const GLint hits = glRenderMode(GL_RENDER);
        HitRecord hit{};
        if (FindNearestHit(buffer, hits, static_cast<uint32_t>(QV_ATOM | QV_BOND), 0, hit) >= 0 &&
            HitEntity(hit))
            ++found;
    });
    // The count runs over all frames, so the message appears only when not one of them gave a hit.
    if (found == 0)
        std::printf("  the pick pass hit nothing\n");
    // Here the second figure is the ordinary model frame, not the floor, so the ratio tells what a
    // pick costs relative to a redraw.
    Report("  5x5 pick pass", picked, drawn);
}

} // namespace

int main()
{
    CBenchGLContext gl(kWidth, kHeight);
    if (!gl.IsReady())
        return 1;
    RunStyle(gl.Context(), "10000 atoms ball and spoke", 10000, kModelBallAndSpoke, true, false);
    RunStyle(gl.Context(), "100000 atoms wire", 100000, kModelWire, false, true);
    return 0;
}
