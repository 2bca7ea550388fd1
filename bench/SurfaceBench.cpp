// Iso-surface drawing frame times in a headless OSMesa context, each beside a
// floor drawn in the same run by a plain loop over the same strips, and the
// scaling of the colour mapping and the area and volume measure.  Prints
// medians and ratios.
#include "BenchGLContext.h"
#include "core/render/ColorTable.h"
#include "core/render/OpenGLContext.h"
#include "core/surfaces/IsoSurface.h"

#include "SurfaceMeshes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 512;
constexpr int kFrames = 7;

double Milliseconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double MedianMilliseconds(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(Milliseconds(work));
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<size_t>(runs / 2)];
}

double FrameMilliseconds(const std::function<void()>& draw)
{
    draw(); // warm the caches and the driver first
    return MedianMilliseconds(kFrames, [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        glFinish();
    });
}

// The strips with normals (and ramp colours), nothing else.
void DrawFloor(const CIsoSurface& surface, bool colored)
{
    glEnable(GL_LIGHTING);
    size_t start = 0;
    for (int32_t length : surface.m_posIndex) {
        glBegin(GL_TRIANGLE_STRIP);
        for (size_t i = start; i < start + static_cast<size_t>(length); ++i) {
            if (colored)
                glColor4dv(g_colorTable.m_propertyRamp[static_cast<size_t>(surface.m_meshColor[i])]
                               .m_drawRgba);
            glNormal3fv(&surface.m_posMesh[6 * i + 3]);
            glVertex3fv(&surface.m_posMesh[6 * i]);
        }
        glEnd();
        start += static_cast<size_t>(length);
    }
    glDisable(GL_LIGHTING);
}

void Report(const char* name, double measured, double floor)
{
    std::printf("%-36s %10.2f ms  floor %10.2f ms  ratio %5.2f\n", name, measured, floor,
                floor > 0.0 ? measured / floor : 0.0);
}

// Surfaces own their decoded data and are not copied: filled in place.
void FillSphere(CIsoSurface& surface, int bands)
{
    SetFirstMesh(surface, SphereMesh(2.0, bands, bands));
    surface.m_display = true;
    const size_t count = surface.m_posMesh.size() / 6;
    surface.m_potential.resize(count);
    for (size_t i = 0; i < count; ++i)
        surface.m_potential[i] = surface.m_posMesh[6 * i + 2];
    surface.m_rangeMin = -2.0f;
    surface.m_rangeMax = 2.0f;
    surface.ColorMesh();
}

void RunDrawing(int bands)
{
    CIsoSurface surface("Surface1");
    FillSphere(surface, bands);
    const size_t triangles = static_cast<size_t>(2 * bands) * static_cast<size_t>(bands);
    std::printf("sphere of %zu triangles\n", triangles);
    const double plainFloor = FrameMilliseconds([&] { DrawFloor(surface, false); });
    const double coloredFloor = FrameMilliseconds([&] { DrawFloor(surface, true); });
    // The mesh style against the same strips drawn as wire frames.
    const double wireFloor = FrameMilliseconds([&] {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        DrawFloor(surface, false);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    });
    surface.m_style = 3;
    surface.m_property = -1;
    Report("  solid", FrameMilliseconds([&] { surface.Draw(0, 0); }), plainFloor);
    surface.m_style = 2;
    Report("  mesh", FrameMilliseconds([&] { surface.Draw(0, 0); }), wireFloor);
    surface.m_style = 3;
    surface.m_property = 1;
    Report("  property-coloured solid", FrameMilliseconds([&] { surface.Draw(0, 0); }),
           coloredFloor);
}

void RunScaling()
{
    CIsoSurface small("Surface1"); // 0.5 million triangles
    FillSphere(small, 500);
    CIsoSurface large("Surface1"); // 2 million triangles
    FillSphere(large, 1000);
    auto measure = [](CIsoSurface& surface) {
        return MedianMilliseconds(5, [&] {
            double area = 0.0;
            double volume = 0.0;
            surface.ComputeAreaVolume(&area, &volume, nullptr, nullptr, nullptr, nullptr);
        });
    };
    Report("ComputeAreaVolume 2M / 0.5M", measure(large), measure(small));
    // About a million vertices against a quarter of that.
    CIsoSurface quarter("Surface1");
    FillSphere(quarter, 350);
    CIsoSurface million("Surface1");
    FillSphere(million, 700);
    auto color = [](CIsoSurface& surface) {
        return MedianMilliseconds(21, [&] { surface.ColorMesh(); });
    };
    std::printf("ColorMesh on %zu vertices\n", million.m_posMesh.size() / 6);
    Report("ColorMesh 4x vertices / 1x", color(million), color(quarter));
}

} // namespace

int main()
{
    {
        const CBenchGLContext context(kWidth, kHeight);
        if (!context.IsReady())
            return 1;
        glMatrixMode(GL_PROJECTION);
        glOrtho(-2.5, 2.5, -2.0, 2.0, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_DEPTH_TEST);
        RunDrawing(500);  // 0.5 million triangles
        RunDrawing(1000); // 2 million triangles
    }
    RunScaling();
    return 0;
}
