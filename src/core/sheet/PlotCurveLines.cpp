// Lines through a curve's points (smooth, straight, steps), its colour and
// its flat legend marker.
#include "core/sheet/PlotCurve.h"

#include "core/render/ColorTable.h"
#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"

#include <vector>

namespace {

// Just under 1/20, so that the last sample stays below the last knot.
constexpr double kSplineStep = 0.049999;
// Spans times samples, plus one for the end point: 4 points give 61 samples, the last at t = 60 *
// 0.049999 = 2.99994, which still falls in span 2.
constexpr int kSamplesPerSpan = 20;

// A natural spline of each coordinate over the point index.
class CSplineSet
{
public:
    // Keeps the coordinate pointers without copying the numbers, so the arrays must outlive the
    // set. A failure in one coordinate fails the whole set, and the callers then draw nothing.
    CSplineSet(int count, std::initializer_list<const double*> coordinates) : m_count(count)
    {
        for (const double* pValues : coordinates) {
            m_values.push_back(pValues);
            m_second.emplace_back(static_cast<size_t>(count));
            if (SplineSecondDerivatives(count, pValues, m_second.back().data()) != 0)
                m_ok = false;
        }
    }
    bool IsOk() const { return m_ok && m_count >= 2; }
    int Samples() const { return kSamplesPerSpan * (m_count - 1) + 1; }
    double Value(size_t coordinate, int sample) const
    {
        return SplineValue(m_values[coordinate], m_second[coordinate].data(),
                           sample * kSplineStep);
    }

private:
    int m_count;
    bool m_ok = true;
    std::vector<const double*> m_values;
    std::vector<std::vector<double>> m_second;
};

// Points go in zigzag order, as a triangle strip needs: two on one side, then two on the other,
// not round the outline.
void DrawStrip(const double (*shape)[2], int count)
{
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < count; ++i)
        glVertex3d(shape[i][0], shape[i][1], 0.0);
    glEnd();
}

} // namespace

// Solves the tridiagonal system of a natural spline with knots one apart and zero curvature at
// both ends. Returns 0, or 1 for fewer than two points, before pSecond is touched. For the values
// 0, 1, 0 the loop gives p = 2 and u[1] = -3, so the second derivatives come out as 0, -3, 0.
int SplineSecondDerivatives(int count, const double* pValues, double* pSecond)
{
    if (count < 2)
        return 1;
    std::vector<double> u(static_cast<size_t>(count), 0.0);
    pSecond[0] = 0.0;
    // In this forward sweep pSecond holds elimination factors for the time being; the backward
    // loop turns them into the derivatives, so it must run from the end down.
    for (int i = 1; i < count - 1; ++i) {
        const double p = 0.5 * pSecond[i - 1] + 2.0;
        pSecond[i] = -0.5 / p;
        u[i] = (3.0 * (pValues[i + 1] - 2.0 * pValues[i] + pValues[i - 1]) - 0.5 * u[i - 1]) / p;
    }
    pSecond[count - 1] = 0.0;
    for (int k = count - 2; k >= 0; --k)
        pSecond[k] = pSecond[k] * pSecond[k + 1] + u[k];
    return 0;
}

// Needs 0 <= t < count - 1, since knot k + 1 is read as well. With the values 0, 1, 0 and
// derivatives 0, -3, 0, t = 0.5 gives 0.5 + 1.125 / 6 = 0.6875.
double SplineValue(const double* pValues, const double* pSecond, double t)
{
    const int k = static_cast<int>(t);
    const double a = t - k;
    const double c = k + 1 - t;
    return c * pValues[k] + a * pValues[k + 1] +
           ((c * c * c - c) * pSecond[k] + (a * a * a - a) * pSecond[k + 1]) / 6.0;
}

// The pick colour wins over everything; an own colour of 0 means none is set, and the entry for
// m_index is used.
uint32_t CPlotCurve::GetColor() const
{
    if (m_pick != 0)
        return g_colorTable.m_entries[CColorTable::kPickColor].m_color;
    if (m_color != 0)
        return m_color;
    return g_colorTable.m_curveColors[m_index].m_color;
}

// The spline runs over the point index, so x need not ascend and the line may turn back. Samples
// are taken in data values and mapped to the axes afterwards.
void CPlotCurve::DrawSpline2D(int count, const double* pX, const double* pY,
                              const CPlotAxis& xAxis) const
{
    const CSplineSet spline(count, {pX, pY});
    if (!spline.IsOk())
        return;
    glBegin(GL_LINE_STRIP);
    for (int j = 0; j < spline.Samples(); ++j)
        glVertex3d(xAxis.MapValue(spline.Value(0, j)), MapValue(spline.Value(1, j)), 0.0);
    glEnd();
}

// Coordinates go to OpenGL unmapped, unlike in the 2D version.
void CPlotCurve::DrawSpline3D(int count, const double* pX, const double* pY,
                              const double* pZ) const
{
    const CSplineSet spline(count, {pX, pY, pZ});
    if (!spline.IsOk())
        return;
    glBegin(GL_LINE_STRIP);
    for (int j = 0; j < spline.Samples(); ++j)
        glVertex3d(spline.Value(0, j), spline.Value(1, j), spline.Value(2, j));
    glEnd();
}

// Takes the points as rows of four and draws a spline along each row, then one down each of the
// four columns. Points left over are ignored: 10 points make two rows and the last two are not
// drawn. A single row has no columns to draw.
void CPlotCurve::DrawSplineMesh(int count, const double* pX, const double* pY,
                                const double* pZ) const
{
    const int rows = count / 4;
    for (int r = 0; r < rows; ++r)
        DrawSpline3D(4, pX + 4 * r, pY + 4 * r, pZ + 4 * r);
    if (rows < 2)
        return;
    // One buffer for all three coordinates of a column: first every x, then every y, then every z.
    std::vector<double> column(3 * static_cast<size_t>(rows));
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < rows; ++r) {
            column[r] = pX[4 * r + c];
            column[rows + r] = pY[4 * r + c];
            column[2 * rows + r] = pZ[4 * r + c];
        }
        DrawSpline3D(rows, column.data(), column.data() + rows, column.data() + 2 * rows);
    }
}

void CPlotCurve::DrawPolyline2D(int count, const double* pX, const double* pY,
                                const CPlotAxis& xAxis) const
{
    if (count < 2)
        return;
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < count; ++i)
        glVertex3d(xAxis.MapValue(pX[i]), MapValue(pY[i]), 0.0);
    glEnd();
}

void CPlotCurve::DrawPolyline3D(int count, const double* pX, const double* pY,
                                const double* pZ) const
{
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < count; ++i)
        glVertex3d(pX[i], pY[i], pZ[i]);
    glEnd();
}

// The jump lies halfway between neighbours in data values, and is mapped afterwards. Points (0, 1)
// and (2, 3) give the path (0, 1), (1, 1), (1, 3), (2, 3).
void CPlotCurve::DrawSteps2D(int count, const double* pX, const double* pY,
                             const CPlotAxis& xAxis) const
{
    for (int i = 0; i + 1 < count; ++i) {
        const double middle = xAxis.MapValue((pX[i] + pX[i + 1]) / 2.0);
        glBegin(GL_LINE_STRIP);
        glVertex3d(xAxis.MapValue(pX[i]), MapValue(pY[i]), 0.0);
        glVertex3d(middle, MapValue(pY[i]), 0.0);
        glVertex3d(middle, MapValue(pY[i + 1]), 0.0);
        glVertex3d(xAxis.MapValue(pX[i + 1]), MapValue(pY[i + 1]), 0.0);
        glEnd();
    }
}

// The riser stands over the midpoint in both x and y, so the treads run diagonally when both
// change.
void CPlotCurve::DrawSteps3D(int count, const double* pX, const double* pY, const double* pZ,
                             const CPlotAxis& xAxis, const CPlotAxis& yAxis) const
{
    for (int i = 0; i + 1 < count; ++i) {
        const double mx = xAxis.MapValue((pX[i] + pX[i + 1]) / 2.0);
        const double my = yAxis.MapValue((pY[i] + pY[i + 1]) / 2.0);
        glBegin(GL_LINE_STRIP);
        glVertex3d(xAxis.MapValue(pX[i]), yAxis.MapValue(pY[i]), MapValue(pZ[i]));
        glVertex3d(mx, my, MapValue(pZ[i]));
        glVertex3d(mx, my, MapValue(pZ[i + 1]));
        glVertex3d(xAxis.MapValue(pX[i + 1]), yAxis.MapValue(pY[i + 1]), MapValue(pZ[i + 1]));
        glEnd();
    }
}

void CPlotCurve::DrawMarker() const
{
    static const double square[][2] = {{-0.5, -0.5}, {-0.5, 0.5}, {0.5, -0.5}, {0.5, 0.5}};
    static const double diamond[][2] = {{-0.5, 0}, {0, 0.5}, {0, -0.5}, {0.5, 0}};
    static const double triangle[][2] = {{-0.5, -0.289}, {0, 0.577}, {0.5, -0.289}};
    // The plus is one full-width bar and two stubs that meet it without overlapping. Style 6 draws
    // the bar alone.
    static const double plus[3][4][2] = {{{-0.5, -0.2}, {-0.5, 0.2}, {0.5, -0.2}, {0.5, 0.2}},
                                         {{-0.2, 0.2}, {-0.2, 0.5}, {0.2, 0.2}, {0.2, 0.5}},
                                         {{-0.2, -0.5}, {-0.2, -0.2}, {0.2, -0.5}, {0.2, -0.2}}};
    CGlMatrixScope matrix;
    glScaled(0.75, 0.75, 0.75);
    switch (m_markerStyle) {
    case 1:
        DrawStrip(square, 4);
        break;
    case 2:
        if (g_pCurrentGLContext != nullptr)
            DrawDisk(g_pCurrentGLContext, 0.5);
        break;
    case 3:
        DrawStrip(diamond, 4);
        break;
    case 4:
        DrawStrip(triangle, 3);
        break;
    case 5:
        for (const auto& strip : plus)
            DrawStrip(strip, 4);
        break;
    case 6:
        DrawStrip(plus[0], 4);
        break;
    default:
        break;
    }
}
