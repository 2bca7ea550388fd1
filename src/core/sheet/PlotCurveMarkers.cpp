// A curve's markers, error bars, point labels and legend markers, its
// broadened spectra and its smooth surfaces.
#include "core/sheet/PlotCurve.h"

#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/sheet/ScatterInterpolator.h"
#include "util/MatrixMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr double kDegree = 0.017453293;
// In mapped plot units, so caps keep their length whatever the axis ranges are.
constexpr double kCapHalfLength = 0.05;
// Spread over the whole x axis with both ends included, hence the division by one less when the
// step is computed.
constexpr int kBandSamples = 4000;
// In the units of the x data, not of the plot.
constexpr double kStickMerge = 0.02;
// A marker-value row of equal numbers colours every marker from the ramp's middle.
constexpr double kConstantRampIndex = 127.0;
// One past the 0 to 255 that real values are clamped to, so a missing value never shares an entry
// with a real one.
constexpr int kMissingRampIndex = 256;

// Sets the plain colour and the material together, so that the same colour holds whether lighting
// is on or off.
void SetColorAndMaterial(uint32_t color)
{
    SetPackedColor(color);
    SetMaterial(color, nullptr);
}

// The corners must come in strip order, as two opposite edges running the same way; listed round
// the outline they would make a bow tie. One normal serves the whole face.
void Quad(const std::array<double, 3>& n, const std::array<std::array<double, 3>, 4>& v)
{
    glNormal3dv(n.data());
    glBegin(GL_TRIANGLE_STRIP);
    for (const auto& p : v)
        glVertex3dv(p.data());
    glEnd();
}

void Triangle(const std::array<double, 3>& n, const std::array<std::array<double, 3>, 3>& v)
{
    glNormal3dv(n.data());
    glBegin(GL_TRIANGLE_STRIP);
    for (const auto& p : v)
        glVertex3dv(p.data());
    glEnd();
}

// One triangle for each combination of signs. The winding flips from one octant to the next, so
// the explicit normal, not the vertex order, tells which way a face looks.
void Octahedron(double r)
{
    constexpr double k = 0.57735;
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            for (int sz : {-1, 1})
                Triangle({sx * k, sy * k, sz * k},
                         {{{sx * r, 0, 0}, {0, sy * r, 0}, {0, 0, sz * r}}});
}

// Edge length 1 with the centroid at the origin, so the apex is three times as far from the centre
// (0.6124) as the base (0.2041).
void Tetrahedron()
{
    const std::array<double, 3> a{-0.5, -0.2887, -0.2041}, b{0.5, -0.2887, -0.2041},
        c{0, 0.5774, -0.2041}, apex{0, 0, 0.6124};
    Triangle({0, 0, -1}, {{a, c, b}});
    Triangle({0, -0.9428, 0.3334}, {{a, b, apex}});
    Triangle({0.6667, 0.6667, 0.3334}, {{b, c, apex}});
    Triangle({-0.6667, 0.6667, 0.3334}, {{c, a, apex}});
}

// A three-dimensional cross: on each of the six half-axes an arm whose end
// square (half-width `half`) stands at `end`, joined to the corners
// (+-core, +-core, +-core) of the central cube.
void Cross(double end, double half, double core)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int s : {-1, 1}) {
            // (u along the arm, v, w across) to x, y, z.
            const auto at = [axis](double u, double v, double w) {
                std::array<double, 3> p{};
                // The axes are permuted cyclically: for axis 1, u goes to y, v to z and w to x.
                // One description of an arm thus serves all three directions.
                p[axis] = u;
                p[(axis + 1) % 3] = v;
                p[(axis + 2) % 3] = w;
                return p;
            };
            Quad(at(s, 0, 0), {{at(s * end, -half, -half), at(s * end, half, -half),
                                at(s * end, -half, half), at(s * end, half, half)}});
            // The four sides of the arm, running from the end square down to the matching edges of
            // the central cube.
            for (int side : {-1, 1}) {
                Quad(at(0, side, 0), {{at(s * end, side * half, -half),
                                       at(s * end, side * half, half),
                                       at(s * core, side * core, -core),
                                       at(s * core, side * core, core)}});
                Quad(at(0, 0, side), {{at(s * end, -half, side * half),
                                       at(s * end, half, side * half),
                                       at(s * core, -core, side * core),
                                       at(s * core, core, side * core)}});
            }
        }
}

// The loop closes itself, so the first point must not be repeated at the end. The normal faces +z
// because the outlines may be drawn with lighting on.
void LineLoop(const double (*points)[2], int count, double z)
{
    glNormal3d(0.0, 0.0, 1.0);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < count; ++i)
        glVertex3d(points[i][0], points[i][1], z);
    glEnd();
}

void LineStrip(std::initializer_list<std::array<double, 3>> points)
{
    glBegin(GL_LINE_STRIP);
    for (const auto& p : points)
        glVertex3dv(p.data());
    glEnd();
}

// Keeps the points with a * x + b * y >= 0. OpenGL transforms the plane by the modelview matrix in
// force at this call, so it must be set once the marker's position is in place.
void SetClipPlane(GLenum plane, double a, double b)
{
    const double equation[4] = {a, b, 0.0, 0.0};
    glClipPlane(plane, equation);
}

// A curve's own colour, else its curve set's; the pick colour plays no part.
uint32_t BaseColor(uint32_t ownColor, int index)
{
    return ownColor != 0 ? ownColor : g_colorTable.m_curveColors[index].m_color;
}

// The band's value at each sample: the baseline plus every peak's share.
// The shape is chosen outside the sums, so that the inner loops stay plain.
void BandSums(int count, const double* pX, const double* pY, double xmin, double step,
              double factor, bool lorentzian, double base, double* pValues)
{
    for (int k = 0; k < kBandSamples; ++k) {
        const double v = xmin + k * step;
        double f = base;
        if (lorentzian)
            for (int i = 0; i < count; ++i)
                f += pY[i] / (1.0 + factor * (v - pX[i]) * (v - pX[i]));
        else
            for (int i = 0; i < count; ++i)
                f += pY[i] * std::exp(-(v - pX[i]) * (v - pX[i]) * factor);
        pValues[k] = f;
    }
}

// The band or the merged sticks of a broadened spectrum; the highest value drawn.
double DrawSpectrum(const CPlotCurve& curve, int count, const double* pX, const double* pY,
                    const CPlotAxis& xAxis, bool lorentzian, bool draw = true)
{
    // Works in data values and maps only when a vertex is emitted, so the result can be compared
    // with the curve's own values. With `draw` false no OpenGL call is made and only the maximum
    // is found.
    const double xmin = xAxis.GetMinimum();
    const double xmax = xAxis.GetMaximum();
    const double base = curve.GetMinimum();
    // Starting at the baseline means that a spectrum without points, or with negative ones only,
    // returns the baseline.
    double highest = base;
    const double width = curve.m_fwhh;
    // A width of zero, below zero or NaN selects the sticks, and so does one so large that its
    // square overflows to infinity, which would flatten every peak.
    if (width > 0.0 && 1.0 / (width * width) != 0.0) {
        const double step = (xmax - xmin) / (kBandSamples - 1);
        // Both factors make the width the full width at half height. At a distance of width / 2
        // the Gaussian exponent is -ln 2 and the Lorentzian denominator is 2, so either shape
        // gives half the peak.
        const double gaussian = 4.0 * std::log(2.0) / (width * width);
        const double lorentz = 4.0 / (width * width);
        std::vector<double> values(kBandSamples);
        BandSums(count, pX, pY, xmin, step, lorentzian ? lorentz : gaussian, lorentzian, base,
                 values.data());
        if (draw)
            glBegin(GL_LINE_STRIP);
        for (int k = 0; k < kBandSamples; ++k) {
            const double v = xmin + k * step;
            const double f = values[static_cast<size_t>(k)];
            // Only the samples count: a peak outside the axis range adds no more than its tail,
            // and a narrow one between two samples is slightly underrated.
            highest = std::max(highest, f);
            if (draw)
                glVertex3d(xAxis.MapValue(v), curve.MapValue(f), 0.0);
        }
        if (draw)
            glEnd();
        return highest;
    }
    std::vector<std::pair<double, double>> sticks; // position, height
    // A point joins the first stick closer than the merge distance, and that stick keeps its
    // original position. Points at 1.00, 1.015 and 1.03 therefore give two sticks: the second
    // joins the first, but the third is 0.03 away from 1.00 and starts its own.
    for (int i = 0; i < count; ++i) {
        auto near = std::find_if(sticks.begin(), sticks.end(), [&](const auto& stick) {
            return std::fabs(pX[i] - stick.first) < kStickMerge;
        });
        if (near != sticks.end())
            near->second += pY[i];
        else
            sticks.emplace_back(pX[i], pY[i]);
    }
    for (const auto& stick : sticks)
        highest = std::max(highest, stick.second);
    if (!draw)
        return highest;
    glBegin(GL_LINES);
    for (const auto& [position, height] : sticks) {
        glVertex3d(xAxis.MapValue(position), curve.MapValue(base), 0.0);
        glVertex3d(xAxis.MapValue(position), curve.MapValue(height), 0.0);
    }
    glEnd();
    return highest;
}

// The ascending distinct values.
std::vector<double> DistinctValues(int count, const double* pValues)
{
    std::vector<double> values(pValues, pValues + count);
    // Sorting must come first, because std::unique drops only neighbouring duplicates. Equality is
    // exact: values that differ in the last digit make two separate lines.
    std::qsort(values.data(), values.size(), sizeof(double), CompareDoubles);
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// The points whose three coordinates are all finite: one infinite or NaN
// value would otherwise stretch the surface's grid lines to infinity and
// leave no cell to draw.
struct CFinitePoints
{
    std::vector<double> m_x, m_y, m_z;
    int Count() const { return static_cast<int>(m_x.size()); }
};

// The three vectors are filled in step, so one index still addresses the same point in each of
// them.
CFinitePoints FinitePoints(int count, const double* pX, const double* pY, const double* pZ)
{
    CFinitePoints points;
    for (int i : CScatterInterpolator::FiniteIndices(pX, pY, pZ, count)) {
        points.m_x.push_back(pX[i]);
        points.m_y.push_back(pY[i]);
        points.m_z.push_back(pZ[i]);
    }
    return points;
}

// A lit surface through the points over the grid of the given x and y lines.
void DrawSurfaceOver(const CPlotCurve& curve, const CFinitePoints& finite,
                     const std::vector<double>& xLines, const std::vector<double>& yLines)
{
    const int count = finite.Count();
    const double* pX = finite.m_x.data();
    const double* pY = finite.m_y.data();
    const double* pZ = finite.m_z.data();
    const int columns = static_cast<int>(xLines.size());
    const int rows = static_cast<int>(yLines.size());
    // At least one cell is needed: if all points share one x or one y there is only a single line
    // that way and no surface is drawn.
    if (columns < 2 || rows < 2)
        return;
    CScatterInterpolator interpolator;
    if (!interpolator.SetData(pX, pY, pZ, count))
        return;
    const size_t nodes = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    // Three numbers per node, row after row. The NaN in z marks a node as not reached until the
    // interpolation writes a value there; x and y are filled in below.
    std::vector<double> points(3 * nodes, std::numeric_limits<double>::quiet_NaN());
    // Six numbers per node: the tangent along y in the first three, the one along x in the last
    // three.
    std::vector<double> tangents(6 * nodes, 0.0);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            // With 4 columns, the node in row 1, column 2 has index 1 * 4 + 2 = 6.
            const size_t k = static_cast<size_t>(j) * columns + i;
            points[3 * k] = xLines[i];
            points[3 * k + 1] = yLines[j];
        }
    interpolator.EvaluatePoints(points.data(), tangents.data(), columns, rows);

    glEnable(GL_LIGHTING);
    // A surface is open and can be seen from below, so both sides are lit; this is switched back
    // at the end, as markers are drawn with one-sided light.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    SetColorAndMaterial(curve.GetColor());
    const auto node = [&](int row, int column) { return static_cast<size_t>(row) * columns + column; };
    for (int i = 0; i + 1 < rows; ++i)
        for (int j = 0; j + 1 < columns; ++j) {
            // The order DrawPatch expects: the first two corners follow each other in y, the first
            // and third in x.
            const size_t n[4] = {node(i, j), node(i + 1, j), node(i, j + 1), node(i + 1, j + 1)};
            if (!std::all_of(std::begin(n), std::end(n),
                             [&](size_t k) { return std::isfinite(points[3 * k + 2]); }))
                continue; // a node the interpolation did not reach
            const auto ty = [&](size_t k, double sign) {
                return std::array<double, 3>{sign * tangents[6 * k], sign * tangents[6 * k + 1],
                                             sign * tangents[6 * k + 2]};
            };
            const auto tx = [&](size_t k, double sign) {
                return std::array<double, 3>{sign * tangents[6 * k + 3],
                                             sign * tangents[6 * k + 4],
                                             sign * tangents[6 * k + 5]};
            };
            // DrawPatch multiplies tangents by a negative length, so each one must point out of
            // the cell. At the low end of a direction the sign is -1, at the high end 1; both then
            // pull the control points inwards.
            const std::array<std::array<double, 3>, 8> t = {ty(n[0], -1), tx(n[0], -1),
                                                            ty(n[1], 1),  tx(n[1], -1),
                                                            ty(n[2], -1), tx(n[2], 1),
                                                            ty(n[3], 1),  tx(n[3], 1)};
            const double* corners[4] = {&points[3 * n[0]], &points[3 * n[1]], &points[3 * n[2]],
                                        &points[3 * n[3]]};
            const double* tangentPointers[8];
            for (int k = 0; k < 8; ++k)
                tangentPointers[k] = t[k].data();
            CPlotCurve::DrawPatch(corners, tangentPointers);
        }
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glDisable(GL_LIGHTING);
}

} // namespace

// A comparison for qsort that gives a consistent order even with NaN: NaN comes after every
// number, and two NaN are equal. The difference a - b would not do, since 0.2 - 0.1 turned into an
// int is 0.
int CompareDoubles(const void* pFirst, const void* pSecond)
{
    const double a = *static_cast<const double*>(pFirst);
    const double b = *static_cast<const double*>(pSecond);
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) - std::isnan(b);
    return (a > b) - (a < b);
}

// Draws a box with bevelled edges and corners, 26 faces in all. Flat faces reach `a` to each side,
// the outermost x and y are `c`, the upright band ends at height `d` and the caps lie at `e`. With
// 0.4, 0.5, 0.4, 0.5 this is a cube of side 1 with bevels 0.1 deep.
void DrawChamferedBox(double a, double c, double d, double e)
{
    // Normals of the bevelled edges (1 / sqrt 2) and corners (1 / sqrt 3). They fit only bevels of
    // 45 degrees, so c - a must equal e - d, as it does in the calls here.
    constexpr double k2 = 0.707;
    constexpr double k3 = 0.577;
    // The band.
    for (int s : {-1, 1}) {
        Quad({s * 1.0, 0, 0}, {{{s * c, -a, -d}, {s * c, a, -d}, {s * c, -a, d}, {s * c, a, d}}});
        Quad({0, s * 1.0, 0}, {{{-a, s * c, -d}, {a, s * c, -d}, {-a, s * c, d}, {a, s * c, d}}});
    }
    for (int sx : {-1, 1})
        for (int sy : {-1, 1})
            Quad({sx * k2, sy * k2, 0}, {{{sx * c, sy * a, -d},
                                          {sx * a, sy * c, -d},
                                          {sx * c, sy * a, d},
                                          {sx * a, sy * c, d}}});
    // The top and its mirror image, the bottom.
    for (int sz : {1, -1}) {
        const double band = sz * d;
        const double cap = sz * e;
        Quad({0, 0, sz * 1.0}, {{{-a, -a, cap}, {a, -a, cap}, {-a, a, cap}, {a, a, cap}}});
        for (int s : {-1, 1}) {
            Quad({s * k2, 0, sz * k2},
                 {{{s * c, -a, band}, {s * c, a, band}, {s * a, -a, cap}, {s * a, a, cap}}});
            Quad({0, s * k2, sz * k2},
                 {{{-a, s * c, band}, {a, s * c, band}, {-a, s * a, cap}, {a, s * a, cap}}});
        }
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
                Triangle({sx * k3, sy * k3, sz * k3},
                         {{{sx * c, sy * a, band}, {sx * a, sy * c, band}, {sx * a, sy * a, cap}}});
    }
}

// Shapes are about one unit across around the origin before m_markerSize applies; the caller sets
// the position and overall scale. Styles without a case draw nothing.
void CPlotCurve::DrawSolidMarker() const
{
    CGlMatrixScope matrix;
    glScaled(m_markerSize, m_markerSize, m_markerSize);
    switch (m_markerStyle) {
    case 1:
        DrawChamferedBox(0.4, 0.5, 0.4, 0.5);
        break;
    case 2:
        if (g_pCurrentGLContext != nullptr)
            DrawSphereXYZ(g_pCurrentGLContext, 1, 0.0, 0.0, 0.0, 0.5);
        break;
    case 3:
        Octahedron(0.5);
        break;
    case 4:
        Tetrahedron();
        break;
    case 5:
        Cross(0.5, 0.2, 0.25);
        break;
    case 6:
        // Turns the thin direction of the slab from z to y, which gives a bar 1 wide and 0.4 high
        // when seen from the front.
        glRotated(90.0, 1.0, 0.0, 0.0);
        DrawChamferedBox(0.4, 0.5, 0.1, 0.2);
        break;
    default:
        break;
    }
}

// Its cases must follow those of DrawSolidMarker, so that the halo fits the marker it surrounds.
// For style 1 the faces move from 0.5 out to 0.7.
void CPlotCurve::DrawSolidMarkerHalo() const
{
    CGlMatrixScope matrix;
    glScaled(m_markerSize, m_markerSize, m_markerSize);
    switch (m_markerStyle) {
    case 1:
        DrawChamferedBox(0.6, 0.7, 0.6, 0.7);
        break;
    case 2:
        if (g_pCurrentGLContext != nullptr)
            DrawSphereXYZ(g_pCurrentGLContext, 1, 0.0, 0.0, 0.0, 0.7);
        break;
    case 3:
        Octahedron(0.79);
        break;
    case 4:
        Tetrahedron();
        break;
    case 5:
        Cross(0.7, 0.4, 0.4);
        break;
    case 6:
        glRotated(90.0, 1.0, 0.0, 0.0);
        DrawChamferedBox(0.6, 0.7, 0.3, 0.4);
        break;
    default:
        break;
    }
}

// Flat outlines of the same styles, following the silhouette of the solid shapes seen along z,
// with bevelled corners where those have them.
void CPlotCurve::DrawMarkerOutline() const
{
    static const double square[][2] = {{-0.5, -0.4}, {-0.5, 0.4}, {-0.4, 0.5}, {0.4, 0.5},
                                       {0.5, 0.4},   {0.5, -0.4}, {0.4, -0.5}, {-0.4, -0.5}};
    static const double diamond[][2] = {{-0.5, 0}, {0, 0.5}, {0.5, 0}, {0, -0.5}};
    static const double triangle[][2] = {{-0.5, -0.2887}, {0, 0.5774}, {0.5, -0.2887}};
    static const double cross[][2] = {{-0.5, 0.2},   {-0.25, 0.25}, {-0.2, 0.5},  {0.2, 0.5},
                                      {0.25, 0.25},  {0.5, 0.2},    {0.5, -0.2},  {0.25, -0.25},
                                      {0.2, -0.5},   {-0.2, -0.5},  {-0.25, -0.25}, {-0.5, -0.2}};
    static const double bar[][2] = {{-0.5, -0.1}, {-0.5, 0.1}, {-0.4, 0.2}, {0.4, 0.2},
                                    {0.5, 0.1},   {0.5, -0.1}, {0.4, -0.2}, {-0.4, -0.2}};
    CGlMatrixScope matrix;
    glScaled(m_markerSize, m_markerSize, m_markerSize);
    switch (m_markerStyle) {
    case 1:
        LineLoop(square, 8, 0.0);
        break;
    case 2:
        glNormal3d(0.0, 0.0, 1.0);
        if (g_pCurrentGLContext != nullptr)
            DrawCircle(g_pCurrentGLContext, 0.5);
        break;
    case 3:
        LineLoop(diamond, 4, 0.0);
        break;
    case 4:
        // This z is the base plane of the tetrahedron, so the loop runs along the solid's own base
        // edges.
        LineLoop(triangle, 3, -0.2041);
        break;
    case 5:
        LineLoop(cross, 12, 0.0);
        break;
    case 6:
        LineLoop(bar, 8, 0.0);
        break;
    default:
        break;
    }
}

// What the result means depends on m_markerMode: a ramp position for 0, a pie angle for 1, a dial
// angle for 2. Other modes give an empty vector, so the caller must check the mode before
// indexing.
std::vector<double> CPlotCurve::ComputeMarkerValues(const double* pValues, int count) const
{
    std::vector<double> converted(static_cast<size_t>(std::max(count, 0)));
    switch (m_markerMode) {
    case 0: {
        double minimum = 0.0;
        double maximum = 1.0;
        m_markerData.GetRowRange(0, minimum, maximum);
        // The range comes from the marker data's row, not from pValues. With a range of 10 to 30,
        // the value 15 becomes 0.25 * 255 = 63.75. NaN passes through the arithmetic by itself but
        // needs its own test when the range is empty, or it would get the middle colour.
        for (int i = 0; i < count; ++i)
            converted[i] = maximum > minimum ? (pValues[i] - minimum) / (maximum - minimum) * 255.0
                           : std::isnan(pValues[i]) ? pValues[i]
                                                    : kConstantRampIndex;
        return converted;
    }
    case 1:
        // Smaller values fill more of the pie: 2.7 gives 270 degrees, 3.2 gives 180, and 4.0 or
        // more gives none. NaN fails every comparison and so also ends at 0.
        for (int i = 0; i < count; ++i) {
            const double v = pValues[i];
            converted[i] = v < 2.5 ? 360.0 : v < 3.0 ? 270.0 : v < 3.5 ? 180.0 : v < 4.0 ? 90.0 : 0.0;
        }
        return converted;
    case 2:
        std::copy(pValues, pValues + count, converted.begin());
        return converted;
    default:
        return {};
    }
}

void CPlotCurve::DrawRampMarker(double value) const
{
    // NaN must be sorted out before the cast, which is undefined for it. Values beyond the range
    // take the colour at the nearer end, and fractions are cut off, so 63.75 uses entry 63.
    const int index = std::isnan(value) ? kMissingRampIndex
                                        : static_cast<int>(std::clamp(value, 0.0, 255.0));
    const CRampEntry& entry = g_colorTable.m_propertyRamp[static_cast<size_t>(index)];
    glColor4dv(entry.m_drawRgba);
    SetMaterial(PackColor(entry.m_bytes[0], entry.m_bytes[1], entry.m_bytes[2], entry.m_bytes[3]),
                nullptr);
    DrawSolidMarker();
}

// Fills the marker clockwise from the top up to the angle by clipping the solid shape. The outline
// comes first and unclipped, so that an empty pie is still visible; the test below treats NaN as
// empty too.
void CPlotCurve::DrawPieMarker(double angle) const
{
    DrawMarkerOutline();
    if (!(angle > 0.0))
        return;
    if (angle >= 360.0) {
        DrawSolidMarker();
        return;
    }
    const double radians = angle * kDegree;
    // Keeps x >= 0, the right half, which is the sector from 0 to 180 degrees.
    SetClipPlane(GL_CLIP_PLANE4, 1.0, 0.0);
    glEnable(GL_CLIP_PLANE4);
    if (angle < 180.0) {
        // The second plane keeps the half turn that ends at the angle, and together with the first
        // it leaves 0 up to the angle. At 90 degrees it keeps y >= 0, so the upper right quarter
        // remains.
        SetClipPlane(GL_CLIP_PLANE5, -std::cos(radians), std::sin(radians));
        glEnable(GL_CLIP_PLANE5);
        DrawSolidMarker();
        glDisable(GL_CLIP_PLANE5);
    } else {
        DrawSolidMarker();
        // Two planes at once would leave only the overlap of the halves, so beyond 180 degrees the
        // halves are drawn one after the other. For 270 the first pass covers 0 to 180, the second
        // 90 to 270.
        if (angle > 180.0) {
            SetClipPlane(GL_CLIP_PLANE4, -std::cos(radians), std::sin(radians));
            DrawSolidMarker();
        }
    }
    glDisable(GL_CLIP_PLANE4);
}

// A clock face with one hand fixed at the top and the other at the angle, counted clockwise: sine
// goes to x and cosine to y, so 90 degrees points right.
void CPlotCurve::DrawDialMarker(double angle) const
{
    CGlMatrixScope matrix;
    glScaled(m_markerSize, m_markerSize, m_markerSize);
    if (g_pCurrentGLContext != nullptr)
        DrawCircle(g_pCurrentGLContext, 0.5);
    // A special value, not two full turns: it draws three hands 120 degrees apart. The exact
    // comparison works because mode 2 copies the values unchanged.
    if (angle == 720.0) {
        LineStrip({{0, 0.5, 0}, {0, 0, 0}, {0.433, -0.25, 0}});
        LineStrip({{0, 0, 0}, {-0.433, -0.25, 0}});
        return;
    }
    const double radians = angle * kDegree;
    LineStrip({{0, 0.5, 0}, {0, 0, 0}, {0.5 * std::sin(radians), 0.5 * std::cos(radians), 0}});
}

void CPlotCurve::DrawMarkers2D(int count, const double* pX, const double* pY,
                               const double* pMarkerValues, const CPlotAxis& xAxis) const
{
    if (m_markerStyle == 0)
        return;
    // Leaves the pick colour out on purpose: a picked curve keeps its own marker colours and is
    // shown by the halo instead.
    const uint32_t base = BaseColor(m_color, m_index);
    const uint32_t pick = g_colorTable.m_entries[CColorTable::kPickColor].m_color;
    const std::vector<double> values =
        pMarkerValues != nullptr ? ComputeMarkerValues(pMarkerValues, count) : std::vector<double>();
    const bool withValues = pMarkerValues != nullptr;
    glEnable(GL_LIGHTING);
    glEnable(GL_POLYGON_SMOOTH);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    // Opens one level on the name stack, whose value LoadName then replaces for each point. Names
    // start at 1, so 0 stands for no point. PopName below must balance this call.
    PushName(0);
    for (int i = 0; i < count; ++i) {
        // Set afresh for every point, as the ramp colour or the halo of the previous one has
        // changed it.
        SetColorAndMaterial(base);
        if (m_showSphere != 0)
            LoadName(static_cast<uint32_t>(i + 1));
        CGlMatrixScope matrix;
        glTranslated(xAxis.MapValue(pX[i]), MapValue(pY[i]), 0.0);
        // Brings the unit-sized shape down to a tenth of a plot unit; m_markerSize is applied on
        // top when the shape is drawn.
        glScaled(0.1, 0.1, 0.1);
        if (!withValues)
            DrawSolidMarker();
        else if (m_markerMode == 0)
            DrawRampMarker(values[i]);
        else if (m_markerMode == 1)
            DrawPieMarker(values[i]);
        else if (m_markerMode == 2)
            DrawDialMarker(values[i]);
        // The stipple leaves gaps in the halo through which the marker still shows. A dial is
        // flat, so it gets a disk slightly larger than its circle of 0.5.
        if (m_pick != 0) {
            SetColorAndMaterial(pick);
            glPolygonStipple(g_stipplePatterns[kSelectionStipple].data());
            glEnable(GL_POLYGON_STIPPLE);
            if (withValues && m_markerMode == 2) {
                if (g_pCurrentGLContext != nullptr)
                    DrawDisk(g_pCurrentGLContext, 0.6);
            } else {
                DrawSolidMarkerHalo();
            }
            glDisable(GL_POLYGON_STIPPLE);
        }
    }
    PopName();
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_LIGHTING);
    // Leaves a defined colour for whatever is drawn next, since the loop ends on a marker or halo
    // colour.
    SetPackedColor(m_pick != 0 ? pick : base);
}

// Picking recolours the markers themselves here, through GetColor; there is no halo, and marker
// values are not used.
void CPlotCurve::DrawMarkers3D(int count, const double* pX, const double* pY, const double* pZ,
                               const CPlotAxis& xAxis, const CPlotAxis& yAxis) const
{
    if (m_markerStyle == 0)
        return;
    glEnable(GL_LIGHTING);
    SetColorAndMaterial(GetColor());
    for (int i = 0; i < count; ++i) {
        CGlMatrixScope matrix;
        glTranslated(xAxis.MapValue(pX[i]), yAxis.MapValue(pY[i]), MapValue(pZ[i]));
        glScaled(0.1, 0.1, 0.1);
        DrawSolidMarker();
    }
    glDisable(GL_LIGHTING);
}

// Uses the flat, unlit marker, whereas the 3D legend draws the solid one with lighting.
void CPlotCurve::DrawLegendMarker2D() const
{
    if (m_markerStyle == 0)
        return;
    SetPackedColor(GetColor());
    CGlMatrixScope matrix;
    glTranslated(1.1, 0.0, 0.0);
    glScaled(0.07, 0.07, 0.07);
    DrawMarker();
}

void CPlotCurve::DrawLegendMarker3D() const
{
    if (m_markerStyle == 0)
        return;
    glEnable(GL_LIGHTING);
    SetColorAndMaterial(GetColor());
    {
        CGlMatrixScope matrix;
        glTranslated(1.1, 0.0, 0.0);
        glScaled(0.08, 0.08, 0.08);
        DrawSolidMarker();
    }
    glDisable(GL_LIGHTING);
}

// Draws nothing unless error data is named and values are given. A point with a NaN error gets no
// bar, while a negative error only swaps the two ends.
void CPlotCurve::DrawErrorBars2D(int count, const double* pX, const double* pY,
                                 const double* pErrors, const CPlotAxis& xAxis) const
{
    if (m_errorData.m_name.empty() || pErrors == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        const double e = pErrors[i];
        if (std::isnan(e))
            continue;
        const double x = xAxis.MapValue(pX[i]);
        // Each end is mapped from its data value rather than adding a mapped length, so the bar is
        // right on an axis whose scale is not linear.
        const double top = MapValue(pY[i] + e);
        const double bottom = MapValue(pY[i] - e);
        LineStrip({{x, top, 0}, {x, bottom, 0}});
        LineStrip({{x - kCapHalfLength, top, 0}, {x + kCapHalfLength, top, 0}});
        LineStrip({{x - kCapHalfLength, bottom, 0}, {x + kCapHalfLength, bottom, 0}});
    }
}

void CPlotCurve::DrawErrorBars3D(int count, const double* pX, const double* pY, const double* pZ,
                                 const double* pErrors, const CPlotAxis& xAxis,
                                 const CPlotAxis& yAxis) const
{
    if (m_errorData.m_name.empty() || pErrors == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        const double e = pErrors[i];
        if (std::isnan(e))
            continue;
        const double x = xAxis.MapValue(pX[i]);
        const double y = yAxis.MapValue(pY[i]);
        const double top = MapValue(pZ[i] + e);
        const double bottom = MapValue(pZ[i] - e);
        LineStrip({{x, y, top}, {x, y, bottom}});
        // Two caps at right angles on each end, so that one of them can be seen from any side.
        for (double z : {top, bottom}) {
            LineStrip({{x - kCapHalfLength, y, z}, {x + kCapHalfLength, y, z}});
            LineStrip({{x, y - kCapHalfLength, z}, {x, y + kCapHalfLength, z}});
        }
    }
}

namespace {

// Labels facing the viewer at constant size beside their points (plot units).
template <typename PositionOf>
void DrawFacingLabels(const CPlotCurve& curve, int count, const std::vector<std::string>& labels,
                      PositionOf positionOf)
{
    if (g_pCurrentGLContext == nullptr)
        return;
    double modelView[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    // The length of the matrix's first column, that is how much the view scales x. It serves as
    // the scale in all three directions, so labels grow with the plot but do not turn with it.
    const double scale = std::sqrt(modelView[0] * modelView[0] + modelView[1] * modelView[1] +
                                   modelView[2] * modelView[2]);
    CGlMatrixScope matrix;
    // Points without a label text, and labels without a point, are left out.
    const int shown = std::min(count, static_cast<int>(labels.size()));
    for (int i = 0; i < shown; ++i) {
        // Starting from the identity drops the view's rotation, so the text faces the viewer. The
        // point itself is therefore moved by the saved matrix first and the label placed at the
        // result.
        glLoadIdentity();
        const std::array<double, 3> p = positionOf(i);
        double eye[3];
        transformPoint4d(p.data(), modelView, eye);
        glTranslated(eye[0], eye[1], eye[2]);
        glScaled(scale, scale, scale);
        const std::string& label = labels[static_cast<size_t>(i)];
        const double h = curve.LabelAscent(label);
        const double w = curve.LabelWidth(label);
        const bool below = curve.m_labelPlacement == 3;
        // With a width of 1 and an ascent of 0.2, placement 3 starts the text at (-0.5, -0.3),
        // centred under the point; other placements start it at (0.1, 0.1), to the upper right.
        g_pCurrentGLContext->DrawText(label.c_str(), below ? -0.5 * w : 0.5 * h,
                                      below ? -1.5 * h : 0.5 * h, 0.0, h);
    }
}

} // namespace

void CPlotCurve::DrawLabels2D(int count, const double* pX, const double* pY,
                              const std::vector<std::string>& labels,
                              const CPlotAxis& xAxis) const
{
    if (m_showLabels == 0 || labels.empty())
        return;
    DrawFacingLabels(*this, count, labels, [&](int i) {
        return std::array<double, 3>{xAxis.MapValue(pX[i]), MapValue(pY[i]), 0.0};
    });
}

void CPlotCurve::DrawLabels3D(int count, const double* pX, const double* pY, const double* pZ,
                              const std::vector<std::string>& labels, const CPlotAxis& xAxis,
                              const CPlotAxis& yAxis) const
{
    if (m_showLabels == 0)
        return;
    DrawFacingLabels(*this, count, labels, [&](int i) {
        return std::array<double, 3>{xAxis.MapValue(pX[i]), yAxis.MapValue(pY[i]),
                                     MapValue(pZ[i])};
    });
}

// Runs the same calculation as DrawLorentzianSpectrum without drawing, so both return the same
// value for the same input.
double CPlotCurve::LorentzianPeak(int count, const double* pX, const double* pY,
                                  const CPlotAxis& xAxis) const
{
    return DrawSpectrum(*this, count, pX, pY, xAxis, true, false);
}

void CPlotCurve::DrawGaussianSpectrum(int count, const double* pX, const double* pY,
                                      const CPlotAxis& xAxis) const
{
    DrawSpectrum(*this, count, pX, pY, xAxis, false);
}

double CPlotCurve::DrawLorentzianSpectrum(int count, const double* pX, const double* pY,
                                          const CPlotAxis& xAxis) const
{
    return DrawSpectrum(*this, count, pX, pY, xAxis, true);
}

// The grid lines are the points' own x and y values, which suits points already on a grid. For
// scattered points it grows fast: 100 points with no shared coordinate make 100 by 100 nodes.
// Returns how many points were left out as not finite.
int CPlotCurve::DrawGridSurface(int count, const double* pX, const double* pY,
                                const double* pZ) const
{
    const CFinitePoints finite = FinitePoints(count, pX, pY, pZ);
    const int n = finite.Count();
    DrawSurfaceOver(*this, finite, DistinctValues(n, finite.m_x.data()),
                    DistinctValues(n, finite.m_y.data()));
    return std::max(count, 0) - n;
}

// Always uses four lines each way, so the surface has at most nine patches however many points
// there are. Returns the number of points left out, like DrawGridSurface.
int CPlotCurve::DrawCoarseSurface(int count, const double* pX, const double* pY,
                                  const double* pZ) const
{
    const CFinitePoints finite = FinitePoints(count, pX, pY, pZ);
    // Must come before the minimum and maximum are read, as an empty range has no element to refer
    // to.
    if (finite.Count() == 0)
        return std::max(count, 0);
    const auto [xmin, xmax] = std::minmax_element(finite.m_x.begin(), finite.m_x.end());
    const auto [ymin, ymax] = std::minmax_element(finite.m_y.begin(), finite.m_y.end());
    const auto lines = [](double low, double high) {
        const double h = (high - low) / 3.0;
        return std::vector<double>{low, low + h, low + 2.0 * h, high};
    };
    DrawSurfaceOver(*this, finite, lines(*xmin, *xmax), lines(*ymin, *ymax));
    return count - finite.Count();
}

// Draws one cell as a bicubic Bezier patch. Each corner has two tangents: the even one runs along
// the edge P[0]-P[1] or P[2]-P[3], the odd one along P[0]-P[2] or P[1]-P[3]. All must point out of
// the patch.
void CPlotCurve::DrawPatch(const double* const corners[4], const double* const tangents[8])
{
    const auto length = [](const double* a, const double* b) {
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                         (a[2] - b[2]) * (a[2] - b[2]));
    };
    const double* const* P = corners;
    const double* const* t = tangents;
    // About a third of each edge, where the inner control points of a straight edge lie when
    // tangents have length 1. The minus sign turns the outward tangents inwards: on an edge of
    // length 3 the point moves 0.99 into the patch.
    const double kA = -0.33 * length(P[0], P[1]);
    const double kB = -0.33 * length(P[0], P[2]);
    const double kC = -0.33 * length(P[1], P[3]);
    const double kD = -0.33 * length(P[2], P[3]);
    // Corner plus up to two scaled tangents.
    const auto point = [](const double* p, double k1, const double* t1, double k2,
                          const double* t2) {
        std::array<double, 3> out{};
        for (int c = 0; c < 3; ++c)
            out[c] = p[c] + (t1 != nullptr ? k1 * t1[c] : 0.0) + (t2 != nullptr ? k2 * t2[c] : 0.0);
        return out;
    };
    // Four rows of four points, from the edge P[0]-P[1] to the edge P[2]-P[3]. Neighbouring cells
    // compute the same points on a shared edge, so they meet without a gap. The four inner points
    // add both offsets of their corner.
    const std::array<std::array<double, 3>, 16> net = {
        point(P[0], 0, nullptr, 0, nullptr), point(P[0], kA, t[0], 0, nullptr),
        point(P[1], kA, t[2], 0, nullptr),   point(P[1], 0, nullptr, 0, nullptr),
        point(P[0], kB, t[1], 0, nullptr),   point(P[0], kA, t[0], kB, t[1]),
        point(P[1], kC, t[3], kA, t[2]),     point(P[1], kC, t[3], 0, nullptr),
        point(P[2], kB, t[5], 0, nullptr),   point(P[2], kD, t[4], kB, t[5]),
        point(P[3], kD, t[6], kC, t[7]),     point(P[3], kC, t[7], 0, nullptr),
        point(P[2], 0, nullptr, 0, nullptr), point(P[2], kD, t[4], 0, nullptr),
        point(P[3], kD, t[6], 0, nullptr),   point(P[3], 0, nullptr, 0, nullptr)};
    const auto cross = [](const double* a, const double* b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
    };
    // The order of the factors changes from corner to corner to make up for the tangents' signs,
    // so that all four normals point to the same side, towards +z.
    const std::array<std::array<double, 3>, 4> normals = {
        cross(t[1], t[0]), cross(t[2], t[3]), cross(t[4], t[5]), cross(t[7], t[6])};
    // The normals are only blended linearly between the corners (order 2), while the vertices are
    // cubic (order 4). The strides count doubles: 3 to the next point in a row, 6 or 12 to the
    // next row.
    glMap2d(GL_MAP2_NORMAL, 0, 1, 3, 2, 0, 1, 6, 2, normals[0].data());
    glMap2d(GL_MAP2_VERTEX_3, 0, 1, 3, 4, 0, 1, 12, 4, net[0].data());
    glEnable(GL_MAP2_NORMAL);
    glEnable(GL_MAP2_VERTEX_3);
    // Each patch becomes 10 by 10 quads, so the nine patches of a full coarse surface make 900.
    glMapGrid2d(10, 0, 1, 10, 0, 1);
    glEvalMesh2(GL_FILL, 0, 10, 0, 10);
}
