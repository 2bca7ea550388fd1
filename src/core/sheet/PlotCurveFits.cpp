// A curve's fits: the dispatchers, the least-squares fits with their formula
// texts, and the drawing of those texts.
#include "core/sheet/PlotCurve.h"

#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/sheet/ChartText.h"
#include "core/sheet/CurveFitMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr double kSlopeThreshold = 1e-10;
constexpr double kStepFraction = 0.01;
// The fit texts are 8-bit: superscript two and three of ISO 8859-1.
constexpr const char* kSquared = "\xB2";
constexpr const char* kCubed = "\xB3";

struct CRange
{
    double m_min = 0.0;
    double m_max = 0.0;
    bool IsFlat() const { return m_min == m_max; }
};

CRange RangeOf(int count, const double* pValues)
{
    // Reads the first value unconditionally, so callers must rule out a count of 0 beforehand.
    CRange range{pValues[0], pValues[0]};
    for (int i = 1; i < count; ++i) {
        range.m_min = std::min(range.m_min, pValues[i]);
        range.m_max = std::max(range.m_max, pValues[i]);
    }
    return range;
}

std::string NameOr(const std::string& title)
{
    return title.empty() ? "Molecule" : title;
}

// One line strip over x from the minimum in hundredths of the range, the last
// vertex on the maximum (or, with `halfStepPast` false, the last below it).
void DrawSampled(const CRange& x, bool halfStepPast, const CPlotAxis& xAxis,
                 const CPlotAxis& yAxis, const std::function<double(double)>& y)
{
    // For x from 0 to 10 the step is 0.1. With the end at 10.05 the strip has 101 vertices, the
    // last at 10; with the end at 10 it stops at 9.9. The half step keeps rounding in k * step
    // from losing the last vertex.
    const double step = (x.m_max - x.m_min) * kStepFraction;
    const double end = halfStepPast ? x.m_max + step / 2.0 : x.m_max;
    glBegin(GL_LINE_STRIP);
    for (int k = 0;; ++k) {
        const double t = x.m_min + k * step;
        // Written as a negated "less than" so that a NaN also ends the loop, which has no other
        // exit.
        if (!(t < end))
            break;
        // The function is evaluated in data units and mapped afterwards, so a straight fit is
        // drawn correctly even where an axis maps values nonlinearly.
        glVertex3d(xAxis.MapValue(t), yAxis.MapValue(y(t)), 0.0);
    }
    glEnd();
}

void DrawVerticalSegment(double x, const CRange& y, const CPlotAxis& xAxis, const CPlotAxis& yAxis)
{
    glBegin(GL_LINE_STRIP);
    glVertex3d(xAxis.MapValue(x), yAxis.MapValue(y.m_max), 0.0);
    glVertex3d(xAxis.MapValue(x), yAxis.MapValue(y.m_min), 0.0);
    glEnd();
}

std::string VerticalLineText(double x)
{
    return "x = " + FormatSignedTerm(x);
}

// The opening the curve fits share. Fewer than two points fit nothing. When
// every x is the same the points lie on the vertical line x = c, which gets
// the fit text (and, where asked, its segment) unless y is flat as well.
// Answers whether a real fit should follow over the x range it leaves.
bool StartFit(int count, const double* pX, const double* pY, bool drawVertical,
              const CPlotAxis& xAxis, const CPlotAxis& yAxis, std::string& fitText, CRange& x)
{
    if (count < 2)
        return false;
    x = RangeOf(count, pX);
    if (!x.IsFlat())
        return true;
    const CRange y = RangeOf(count, pY);
    if (y.IsFlat())
        return false;
    fitText = VerticalLineText(x.m_min);
    if (drawVertical)
        DrawVerticalSegment(x.m_min, y, xAxis, yAxis);
    return false;
}

// The warning under a surface that had to leave points out.
std::string LeftOutText(int leftOut)
{
    // An empty text makes DrawFitText draw nothing, so a complete surface gets no warning.
    if (leftOut <= 0)
        return {};
    return std::to_string(leftOut) + (leftOut == 1 ? " point" : " points") +
           " without a finite value left out of the surface";
}

} // namespace

void CPlotCurve::DrawFit(int count, const double* pX, const double* pY, const double* pSigma,
                         const CPlotAxis& xAxis)
{
    // Kinds that write no formula would otherwise show the text of the fit drawn before.
    m_fitText.clear();
    switch (m_fitType) {
    case 1:
        DrawSpline2D(count, pX, pY, xAxis);
        break;
    case 2:
        DrawSteps2D(count, pX, pY, xAxis);
        break;
    case 3:
        DrawPolyline2D(count, pX, pY, xAxis);
        break;
    case 4:
        FitLinear(count, pX, pY, pSigma, xAxis);
        break;
    case 5:
        FitQuadratic(count, pX, pY, pSigma, xAxis);
        break;
    case 6:
        FitCubic(count, pX, pY, pSigma, xAxis);
        break;
    case 7:
        FitFourier(count, pX, pY, pSigma, xAxis);
        break;
    case 8:
        FitPotential612(count, pX, pY, pSigma, xAxis);
        break;
    case 11:
        DrawLorentzianSpectrum(count, pX, pY, xAxis);
        break;
    case 12:
        DrawGaussianSpectrum(count, pX, pY, xAxis);
        break;
    // Kinds 0, 9 and 10 end here; 9 and 10 are surfaces, which DrawFit3D draws.
    default:
        break;
    }
}

void CPlotCurve::DrawFit3D(int count, const double* pX, const double* pY, const double* pZ,
                           const double* pSigma, const CPlotAxis& xAxis, const CPlotAxis& yAxis)
{
    if (count <= 1)
        return;
    m_fitText.clear();
    const size_t n = static_cast<size_t>(count);
    // Mapped copies serve the splines, polylines and surfaces. The steps and the plane get the raw
    // arrays along with the axes, because they need data units; FitPlane, for one, does its own
    // mapping.
    std::vector<double> x(n), y(n), z(n);
    xAxis.MapValues(count, pX, x.data());
    yAxis.MapValues(count, pY, y.data());
    MapValues(count, pZ, z.data());
    switch (m_fitType) {
    case 1:
        DrawSpline3D(count, x.data(), y.data(), z.data());
        break;
    case 2:
        DrawSteps3D(count, pX, pY, pZ, xAxis, yAxis);
        break;
    case 3:
        DrawPolyline3D(count, x.data(), y.data(), z.data());
        break;
    case 4:
        FitPlane(count, pX, pY, pZ, pSigma, xAxis, yAxis);
        break;
    case 9:
        // The surface is drawn while the argument is evaluated; the count it answers becomes the
        // warning.
        m_fitText = LeftOutText(DrawGridSurface(count, x.data(), y.data(), z.data()));
        break;
    case 10:
        m_fitText = LeftOutText(DrawCoarseSurface(count, x.data(), y.data(), z.data()));
        break;
    default:
        break;
    }
}

void CPlotCurve::FitLinear(int count, const double* pX, const double* pY, const double* pSigma,
                           const CPlotAxis& xAxis)
{
    CRange x;
    if (!StartFit(count, pX, pY, true, xAxis, *this, m_fitText, x))
        return;
    const auto c = SolveLinearFit(count, pX, pY, pSigma);
    if (!c)
        return;
    const double a = (*c)[0];
    const double b = (*c)[1];
    m_fitText = NameOr(m_title) + " = ";
    // A slope of practically zero is left out of the text: a = -3 and b = 2 give "Molecule = +2x
    // -3" for an untitled curve, b = 0 gives "Molecule = -3".
    if (std::fabs(b) > kSlopeThreshold)
        m_fitText += FormatSignedTerm(b) + "x ";
    m_fitText += FormatSignedTerm(a);
    // The line is interpolated between its two end values. The division is sound because StartFit
    // has turned away a flat x range.
    const double y0 = a + b * x.m_min;
    const double y1 = a + b * x.m_max;
    DrawSampled(x, true, xAxis, *this, [&](double t) {
        return y0 + (t - x.m_min) * (y1 - y0) / (x.m_max - x.m_min);
    });
}

void CPlotCurve::FitQuadratic(int count, const double* pX, const double* pY,
                              const double* pSigma, const CPlotAxis& xAxis)
{
    CRange x;
    if (!StartFit(count, pX, pY, true, xAxis, *this, m_fitText, x))
        return;
    const auto c = SolveQuadraticFit(count, pX, pY, pSigma);
    if (!c)
        return;
    // Coefficients are stored from the constant up but printed from the highest power down: 1, -2
    // and 0.5 read as +0.5, -2 and +1.
    m_fitText = NameOr(m_title) + " = " + FormatSignedTerm((*c)[2]) + "x" + kSquared + " " +
                FormatSignedTerm((*c)[1]) + "x " + FormatSignedTerm((*c)[0]);
    DrawSampled(x, true, xAxis, *this,
                [&](double t) { return (*c)[0] + (*c)[1] * t + (*c)[2] * t * t; });
}

void CPlotCurve::FitCubic(int count, const double* pX, const double* pY, const double* pSigma,
                          const CPlotAxis& xAxis)
{
    CRange x;
    // Passing false means that points on a vertical line get the text "x = ..." but no segment.
    if (!StartFit(count, pX, pY, false, xAxis, *this, m_fitText, x))
        return;
    const auto c = SolveCubicFit(count, pX, pY, pSigma);
    if (!c)
        return;
    m_fitText = NameOr(m_title) + " = " + FormatSignedTerm((*c)[3]) + "x" + kCubed + " " +
                FormatSignedTerm((*c)[2]) + "x" + kSquared + " " + FormatSignedTerm((*c)[1]) +
                "x " + FormatSignedTerm((*c)[0]);
    DrawSampled(x, true, xAxis, *this, [&](double t) {
        return (((*c)[3] * t + (*c)[2]) * t + (*c)[1]) * t + (*c)[0];
    });
}

void CPlotCurve::FitFourier(int count, const double* pX, const double* pY, const double* pSigma,
                            const CPlotAxis& xAxis)
{
    CRange x;
    if (!StartFit(count, pX, pY, false, xAxis, *this, m_fitText, x))
        return;
    const auto c = SolveFourierFit(count, pX, pY, pSigma);
    if (!c)
        return;
    // a[0] is the constant, a[1] to a[3] belong to the cosines and a[4] to a[6] to the sines. For
    // 1 + 2cos(x) the text starts with +3 and -2(1-cos(x)), so its constant is the sum of the
    // first four. The curve itself is drawn from the unconverted coefficients.
    const auto& a = *c;
    // a cos = a - a (1 - cos): a constant and negated cosine terms.
    m_fitText = NameOr(m_title) + " = " + FormatSignedTerm(a[0] + a[1] + a[2] + a[3]) + " " +
                FormatSignedTerm(-a[1]) + "(1-cos(x)) " + FormatSignedTerm(-a[2]) +
                "(1-cos(2x)) " + FormatSignedTerm(-a[3]) + "(1-cos(3x))\n" +
                FormatSignedTerm(a[4]) + "sin(x) " + FormatSignedTerm(a[5]) + "sin(2x) " +
                FormatSignedTerm(a[6]) + "sin(3x)\n";
    DrawSampled(x, true, xAxis, *this, [&](double t) { return FourierValue(a, t); });
}

void CPlotCurve::FitPotential612(int count, const double* pX, const double* pY,
                                 const double* pSigma, const CPlotAxis& xAxis)
{
    if (count < 2)
        return;
    const CRange x = RangeOf(count, pX);
    const CRange y = RangeOf(count, pY);
    // Unlike the fits that open with StartFit, this one gives no text for points on a vertical
    // line, and it also declines a flat y.
    if (x.IsFlat() || y.IsFlat())
        return;
    const auto c = SolvePotential612Fit(count, pX, pY, pSigma);
    if (!c)
        return;
    const double a = (*c)[0];
    const double b = (*c)[1];
    const std::string xName = NameOr(xAxis.m_title);
    // The second format forces a sign, which serves as the operator between the terms: a = -2 and
    // b = 3 with an x title of "r" give "-2/r^6+3/r^12".
    m_fitText = NameOr(m_title) + " = " + FormatDouble("%g", a) + "/" + xName + "^6" +
                FormatDouble("%+g", b) + "/" + xName + "^12";
    DrawSampled(x, false, xAxis, *this, [&](double t) {
        return a / std::pow(t, 6.0) + b / std::pow(t, 12.0);
    });
}

void CPlotCurve::FitPlane(int count, const double* pX, const double* pY, const double* pZ,
                          const double* pSigma, const CPlotAxis& xAxis, const CPlotAxis& yAxis)
{
    if (count < 3)
        return;
    m_fitText.clear();
    const CRange x = RangeOf(count, pX);
    const CRange y = RangeOf(count, pY);
    const CRange z = RangeOf(count, pZ);
    // With x and y both constant the points lie on one vertical line, which determines no plane.
    if (x.IsFlat() && y.IsFlat())
        return;
    std::optional<std::array<double, 3>> plane;
    // Two untitled axes count as the same, since both names become "Molecule". Unless x or y is
    // flat, such a plot gets the wall x = y instead of a fitted plane.
    const bool sameNames = NameOr(xAxis.m_title) == NameOr(yAxis.m_title);
    if (!x.IsFlat() && !y.IsFlat() && !sameNames) {
        // Solved before any GL state is changed, so that a failed fit can return without restoring
        // lighting.
        plane = SolvePlaneFit(count, pX, pY, pZ, pSigma);
        if (!plane)
            return;
    }
    const auto vertex = [&](double vx, double vy, double vz) {
        glVertex3d(xAxis.MapValue(vx), yAxis.MapValue(vy), MapValue(vz));
    };
    glEnable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    SetPackedColor(GetColor());
    SetMaterial(GetColor(), nullptr);
    if (x.IsFlat()) {
        m_fitText = VerticalLineText(x.m_min);
        glNormal3d(-1.0, 0.0, 0.0);
        // The vertices alternate between the z limits because a strip joins each new vertex to the
        // two before it; four of them in this order fill the rectangle.
        glBegin(GL_TRIANGLE_STRIP);
        vertex(x.m_min, y.m_min, z.m_min);
        vertex(x.m_min, y.m_min, z.m_max);
        vertex(x.m_min, y.m_max, z.m_min);
        vertex(x.m_min, y.m_max, z.m_max);
        glEnd();
    } else if (y.IsFlat()) {
        m_fitText = "y = " + FormatSignedTerm(y.m_min);
        glNormal3d(0.0, -1.0, 0.0);
        glBegin(GL_TRIANGLE_STRIP);
        vertex(x.m_min, y.m_min, z.m_min);
        vertex(x.m_max, y.m_min, z.m_min);
        vertex(x.m_min, y.m_min, z.m_max);
        vertex(x.m_max, y.m_min, z.m_max);
        glEnd();
    } else if (sameNames) {
        m_fitText = "x = y";
        // The wall follows the diagonal over the x range, 101 pairs of vertices for 100 steps, and
        // spans z from minimum to maximum. Its normal is perpendicular to x = y and about 1 long.
        const double step = (x.m_max - x.m_min) * kStepFraction;
        glBegin(GL_TRIANGLE_STRIP);
        for (int k = 0; x.m_min + k * step < x.m_max + step / 2.0; ++k) {
            const double t = x.m_min + k * step;
            glNormal3d(-0.707, 0.707, 0.0);
            vertex(t, t, z.m_min);
            vertex(t, t, z.m_max);
        }
        glEnd();
    } else {
        // The plane holds a value here, because the two flat cases and equal names were handled
        // above. Its order differs from the curve fits: x slope, y slope, then the constant.
        const auto& c = *plane;
        m_fitText = NameOr(m_title) + " = " + FormatSignedTerm(c[0]) + "x " +
                    FormatSignedTerm(c[1]) + "y " + FormatSignedTerm(c[2]);
        const auto height = [&c](double vx, double vy) { return c[0] * vx + c[1] * vy + c[2]; };
        // One normal for the whole plane, from its mapped corners.
        const auto mapped = [&](double vx, double vy) {
            return std::array<double, 3>{xAxis.MapValue(vx), yAxis.MapValue(vy),
                                         MapValue(height(vx, vy))};
        };
        const auto p0 = mapped(x.m_min, y.m_min);
        const auto px = mapped(x.m_max, y.m_min);
        const auto py = mapped(x.m_min, y.m_max);
        // Two edges of the mapped plane, whose cross product is the normal. Mapped corners are
        // needed since lighting sees the drawn shape, not data units: edges (1, 0, 0.5) and (0, 1,
        // 0) give (-0.5, 0, 1).
        const double u[3] = {px[0] - p0[0], px[1] - p0[1], px[2] - p0[2]};
        const double v[3] = {py[0] - p0[0], py[1] - p0[1], py[2] - p0[2]};
        glNormal3d(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]);
        const double dx = (x.m_max - x.m_min) * kStepFraction;
        const double dy = (y.m_max - y.m_min) * kStepFraction;
        // Each strip covers x from vx to vx + dx, so i stops half a step short of the maximum, at
        // 99. The inner loop places vertices on both y edges and therefore runs half a step past,
        // to 100.
        for (int i = 0; x.m_min + i * dx < x.m_max - dx / 2.0; ++i) {
            const double vx = x.m_min + i * dx;
            glBegin(GL_TRIANGLE_STRIP);
            for (int j = 0; y.m_min + j * dy < y.m_max + dy / 2.0; ++j) {
                const double vy = y.m_min + j * dy;
                vertex(vx, vy, height(vx, vy));
                vertex(vx + dx, vy, height(vx + dx, vy));
            }
            glEnd();
        }
    }
    // Every path that switched lighting on comes through here; a return added in between would
    // leave it on for later drawing.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glDisable(GL_LIGHTING);
}

void CPlotCurve::DrawFitText(double& y)
{
    std::string rest;
    // Taking the text out of the member means it is drawn once; a second call draws nothing until
    // a fit sets it again.
    rest.swap(m_fitText);
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string line = rest.substr(0, end);
        rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
        // An empty line ends the drawing, and whatever follows it is dropped.
        if (line.empty())
            break;
        // Half the width to the left, corrected by the left bearing: width 0.4 and bearing 0.02
        // give -0.22.
        const double x = -0.5 * LabelWidth(line) - LabelLeftBearing(line);
        // Moved before drawing, so the caller gets back the height of the last line drawn. Ascent
        // 0.06 and descent 0.02 lower it by 0.096; without a context the metrics are 0 and y stays
        // put.
        y -= 1.2 * (LabelAscent(line) + LabelDescent(line));
        if (g_pCurrentGLContext != nullptr)
            g_pCurrentGLContext->DrawText(line.c_str(), x, y, 0.0, GetLabelSize());
    }
}
