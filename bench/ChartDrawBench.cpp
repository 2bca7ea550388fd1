// Chart drawing in a headless 1024 x 768 OSMesa context, each beside a floor
// run in the same process: a 1,000-peak Lorentzian band beside a plain loop
// of the same sums and vertices, and ten plots of five curves of 1,000
// points with their fits beside one line strip per curve.  Also prints the
// seconds of the gridding of 1,000 points on 100 x 100 and of a cubic fit of
// 100,000 points (gridding_seconds=, cubic_seconds=) for scripts/bench to set
// beside SciPy and numpy.
#include "BenchGLContext.h"
#include "core/render/OpenGLContext.h"
#include "core/sheet/CurveFitMath.h"
#include "core/sheet/Plot.h"
#include "core/sheet/PlotCurve.h"
#include "core/sheet/ScatterInterpolator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kRepeats = 15;
// Untimed runs before the timed ones.  The software GL driver's first frames
// of a new kind of drawing are several times slower (its per-frame buffers
// are still being mapped and returned to the system), and would otherwise
// be charged to whichever of a pair is measured first.
constexpr int kWarmUps = 15;

double MedianSeconds(const std::function<void()>& work)
{
    for (int i = 0; i < kWarmUps; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        work();
        glFinish();
    }
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        work();
        glFinish();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + kRepeats / 2, times.end());
    return times[kRepeats / 2];
}

void Report(const char* name, double ours, double floor, double goal)
{
    std::printf("%-44s ours %9.3f ms  floor %9.3f ms  ratio %5.2f (goal within %.1fx)\n", name,
                ours * 1e3, floor * 1e3, ours / floor, goal);
}

void View()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -0.75, 0.75, 2.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void BenchLorentzianBand()
{
    CPlotAxis xAxis("X");
    xAxis.SetMinimum(0.0);
    xAxis.SetMaximum(4000.0);
    xAxis.ComputeRange(0, nullptr, nullptr);
    CPlotCurve curve("band", nullptr, "", 0, 0);
    curve.SetMinimum(0.0);
    curve.SetMaximum(50.0);
    curve.ComputeRange(0, nullptr, nullptr);
    std::vector<double> x, y;
    for (int i = 0; i < 1000; ++i) {
        x.push_back(4.0 * i + 0.5);
        y.push_back(1.0 + (i % 7));
    }
    glLoadIdentity();
    glTranslated(0.0, 0.0, -5.0);
    const double ours =
        MedianSeconds([&] { curve.DrawLorentzianSpectrum(1000, x.data(), y.data(), xAxis); });
    const double floor = MedianSeconds([&] {
        const double step = 4000.0 / 3999.0;
        const double k = 4.0 / (curve.m_fwhh * curve.m_fwhh);
        glBegin(GL_LINE_STRIP);
        for (int s = 0; s < 4000; ++s) {
            const double v = s * step;
                double f = curve.GetMinimum();
            for (int i = 0; i < 1000; ++i)
                f += y[i] / (1.0 + k * (v - x[i]) * (v - x[i]));
            glVertex3d(xAxis.MapValue(v), curve.MapValue(f), 0.0);
        }
        glEnd();
    });
    Report("1000-peak Lorentzian band, 4000 samples", ours, floor, 1.5);
}

void BenchPlots()
{
    std::vector<std::unique_ptr<CPlot>> plots;
    std::vector<std::unique_ptr<CPlotCurve>> curves;
    // The least-squares fits: line, parabola, cubic, cosine series, 6-12 potential.
    const int fits[] = {4, 5, 6, 7, 8};
    for (int p = 0; p < 10; ++p) {
        auto pPlot = std::make_unique<CPlot>("Plot" + std::to_string(p));
        pPlot->m_transform = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0,
                              -4.0 + (p % 5) * 2.0, p < 5 ? 1.5 : -1.5, 0, 1};
        double* pX = pPlot->m_xAxis.m_data.SetSize(1000);
        for (int i = 0; i < 1000; ++i)
            pX[i] = 1.0 + i * 0.36;
        pPlot->m_xAxis.m_data.m_name = "X";
        for (int c = 0; c < 5; ++c) {
            auto pCurve = std::make_unique<CPlotCurve>("C", pPlot.get(), "Y", c, 0);
            pCurve->m_fitType = fits[c];
            pCurve->m_markerStyle = 0;
            double* pY = pCurve->m_data.SetSize(1000);
            for (int i = 0; i < 1000; ++i)
                pY[i] = std::cos(pX[i] * 0.017453293 * (c + 1)) + 0.001 * (i % 13);
            curves.push_back(std::move(pCurve));
        }
        plots.push_back(std::move(pPlot));
    }
    const double ours = MedianSeconds([&] {
        for (auto& pPlot : plots)
            pPlot->Draw(-1);
    });
    const double floor = MedianSeconds([&] {
        for (auto& pPlot : plots) {
            glPushMatrix();
            glLoadIdentity();
            glTranslated(0.0, 0.0, -28.0);
            glMultMatrixd(pPlot->m_transform.data());
            const double* pX = pPlot->m_xAxis.m_data.Data(0);
            for (CEntity* pChild : pPlot->Children()) {
                const auto& curve = *static_cast<CPlotCurve*>(pChild);
                glLineWidth(static_cast<float>(curve.m_lineWidth));
                const double* pY = curve.m_data.Data(0);
                glBegin(GL_LINE_STRIP);
                for (int i = 0; i < 1000; ++i)
                    glVertex3d(pPlot->m_xAxis.MapValue(pX[i]), curve.MapValue(pY[i]), 0.0);
                glEnd();
            }
            glPopMatrix();
        }
    });
    Report("10 plots x 5 curves x 1000 points with fits", ours, floor, 5.0);
}

void TimeMaths()
{
    std::vector<double> x, y, z;
    for (int i = 0; i < 1000; ++i) {
        const double a = std::fmod(i * 0.618033988749895, 1.0) * 10.0;
        const double b = std::fmod(i * 0.754877666246693, 1.0) * 10.0;
        x.push_back(a);
        y.push_back(b);
        z.push_back(std::sin(a) * std::cos(b));
    }
    std::vector<double> points(3 * 100 * 100), tangents(6 * 100 * 100);
    const auto start = std::chrono::steady_clock::now();
    CScatterInterpolator interpolator;
    if (interpolator.SetData(x.data(), y.data(), z.data(), 1000))
        interpolator.EvaluateGrid(points.data(), tangents.data(), 100, 100);
    const double gridding =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("gridding_seconds=%.6f\n", gridding);

    std::vector<double> cx(100000), cy(100000);
    for (int i = 0; i < 100000; ++i) {
        cx[i] = i * 1e-4;
        cy[i] = ((0.5 * cx[i] - 2.0) * cx[i] + 1.0) * cx[i] + 3.0 + 0.01 * (i % 7);
    }
    double best = 1e30;
    for (int r = 0; r < 7; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto c = SolveCubicFit(100000, cx.data(), cy.data(), nullptr);
        best = std::min(best,
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (!c)
            std::printf("the cubic fit failed\n");
    }
    std::printf("cubic_seconds=%.6f\n", best);
}

} // namespace

int main()
{
    const CBenchGLContext context(kWidth, kHeight);
    if (!context.IsReady())
        return 1;
    View();
    BenchLorentzianBand();
    BenchPlots();
    TimeMaths();
    return 0;
}
