// Drawing of slices: the coloured grid, contour lines by marching squares,
// the frame, the unit grid and the selection pass.
#include "core/surfaces/Slice.h"

#include "core/storage/Preferences.h"
#include "core/surfaces/SurfaceDrawing.h"

#include <cmath>

namespace {

constexpr double kTwelfthTurn = 0.5236; // 30 degrees
constexpr int kStyleSeeThrough = 4;
constexpr int kStyleContours = 5;

// Points are packed as three floats each; the pointer is good until the vector is resized.
const float* Point(const std::vector<float>& points, size_t index)
{
    return &points[3 * index];
}

// Widens to size_t before multiplying, so large grids do not overflow 32-bit integers. Column 2 of
// row 3 in a layer of 60 columns is 2 + 60 * 3 = 182.
size_t GridIndex(const CSlice& slice, int32_t column, int32_t row, int32_t layer)
{
    return static_cast<size_t>(column) +
           static_cast<size_t>(slice.m_columns) *
               (static_cast<size_t>(row) + static_cast<size_t>(slice.m_rows) * layer);
}

// Calls visit(q) with the grid index of the first corner of every cell.
template <class TVisit> void ForEachCell(const CSlice& slice, TVisit&& visit)
{
    // Stops one short of the last row and column, so the corners q + 1, q + C and q + C + 1 (C
    // columns) exist for every q visited. Layers are not joined to each other. A 60 x 60 layer has
    // 59 * 59 = 3481 cells.
    for (int32_t layer = 0; layer < slice.m_layers; ++layer)
        for (int32_t row = 0; row + 1 < slice.m_rows; ++row)
            for (int32_t column = 0; column + 1 < slice.m_columns; ++column)
                visit(GridIndex(slice, column, row, layer));
}

// One triangle strip per pair of rows: each column gives the next row's
// point, then this row's.
template <class TEmit> void DrawRowStrips(const CSlice& slice, TEmit&& emit)
{
    const auto columns = static_cast<size_t>(slice.m_columns);
    for (int32_t layer = 0; layer < slice.m_layers; ++layer)
        for (int32_t row = 0; row + 1 < slice.m_rows; ++row) {
            const size_t start = GridIndex(slice, 0, row, layer);
            glBegin(GL_TRIANGLE_STRIP);
            // Both rows are emitted at every column, so 60 columns give 120 vertices and 118
            // triangles in one strip.
            for (size_t i = start; i < start + columns; ++i) {
                emit(i + columns);
                emit(i);
            }
            glEnd();
        }
}

void DrawContours(const CSlice& slice, const std::vector<float>& points)
{
    // Arrays that do not match the grid, such as lifted positions that have not been filled, draw
    // nothing instead of being read past their end.
    if (points.size() != 3 * slice.GridPointCount())
        return;
    const int32_t levels = slice.m_contours;
    // Needs at least one level because of the two divisions; Draw checks m_contours before it
    // comes here.
    const int32_t colorStep = 255 / levels;
    const float step = (slice.m_rangeMax - slice.m_rangeMin) / static_cast<float>(levels);
    const auto columns = static_cast<size_t>(slice.m_columns);
    for (int32_t k = 0; k < levels; ++k) {
        // Each level lies in the middle of its band, so no line falls on the limits themselves.
        // For a range of 0 to 100 and five levels these are 10, 30, 50, 70 and 90, with ramp
        // entries 25, 76, 127, 178 and 229.
        const float level = slice.m_rangeMin + step / 2.0f + static_cast<float>(k) * step;
        const CRampEntry& color = RampEntry(colorStep / 2 + k * colorStep);
        glColor3ub(color.m_bytes[0], color.m_bytes[1], color.m_bytes[2]);
        ForEachCell(slice, [&](size_t q) {
            const size_t corner[4] = {q, q + 1, q + columns, q + columns + 1};
            const float* const positions[4] = {Point(points, corner[0]), Point(points, corner[1]),
                                               Point(points, corner[2]), Point(points, corner[3])};
            const float values[4] = {slice.m_values[corner[0]], slice.m_values[corner[1]],
                                     slice.m_values[corner[2]], slice.m_values[corner[3]]};
            DrawContourCell(level, positions, values);
        });
    }
}

void DrawContourLines(const CSlice& slice)
{
    // Without this the glColor3ub of each level would have no direct effect, since lit vertices
    // take their colour from the material.
    glDisable(GL_LIGHTING);
    if (slice.m_seeThrough) {
        DrawContours(slice, slice.m_vertices);
        return;
    }
    // The lines are drawn on both lifted copies so that they show from either side; on the grid
    // itself they would compete in depth with the opaque fill.
    for (const std::vector<float>& points : slice.m_contourVertices)
        DrawContours(slice, points);
    // The opaque slice under its lines, in the no-value colour.
    glEnable(GL_LIGHTING);
    CTwoSidedLighting twoSided;
    glCallList(g_pCurrentGLContext->m_generalSurfaceMaterial);
    // The mode is chosen before GL_COLOR_MATERIAL is enabled, because enabling copies the current
    // colour at once into whichever material property is then selected.
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glColor4dv(RampEntry(kRampNoValue).m_drawRgba);
    DrawRowStrips(slice, [&slice](size_t i) {
        glNormal3fv(Point(slice.m_normals, i));
        glVertex3fv(Point(slice.m_vertices, i));
    });
    glDisable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
}

void DrawColoredGrid(const CSlice& slice)
{
    // HasGrid does not look at the colour indexes, so their count is checked here before they are
    // read by grid point.
    if (slice.m_colorIndex.size() != slice.GridPointCount())
        return;
    glEnable(GL_LIGHTING);
    {
        // The inner block ends the lifetime of the two helper objects before stippling and
        // lighting are switched off below.
        CTwoSidedLighting twoSided;
        if (slice.m_seeThrough) {
            glPolygonStipple(g_stipplePatterns[kSelectionStipple].data());
            glEnable(GL_POLYGON_STIPPLE);
        }
        CPropertyColors colors;
        DrawRowStrips(slice, [&slice](size_t i) {
            RampColor(slice.m_colorIndex[i]);
            glNormal3fv(Point(slice.m_normals, i));
            glVertex3fv(Point(slice.m_vertices, i));
        });
    }
    glDisable(GL_POLYGON_STIPPLE);
    glDisable(GL_LIGHTING);
}

void DrawFrameStrips(const CSlice& slice)
{
    glEnable(GL_LIGHTING);
    glCallList(slice.m_pick ? g_pCurrentGLContext->m_pickMaterial
                            : g_pCurrentGLContext->m_generalSurfaceMaterial);
    // Takes the shorter of the two arrays, so that a point is read only if it has both a position
    // and a normal.
    const size_t points = std::min(slice.m_frameVertices.size(), slice.m_frameNormals.size()) / 3;
    size_t start = 0;
    for (int32_t length : slice.m_frameStrips) {
        // A length of 0 ends the list, and a strip longer than the points left stops the drawing.
        // The subtraction cannot wrap, since start never passes points. Lengths {4, 4, 0} draw
        // points 0 to 3 and 4 to 7.
        if (length <= 0 || static_cast<size_t>(length) > points - start)
            break;
        glBegin(GL_TRIANGLE_STRIP);
        for (size_t i = start; i < start + static_cast<size_t>(length); ++i) {
            glNormal3fv(Point(slice.m_frameNormals, i));
            glVertex3fv(Point(slice.m_frameVertices, i));
        }
        glEnd();
        start += static_cast<size_t>(length);
    }
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
}

void Line(double x0, double y0, double z0, double x1, double y1, double z1)
{
    glVertex3d(x0, y0, z0);
    glVertex3d(x1, y1, z1);
}

// Calls visit(u) for u = -1, -2, ... while above -limit, then 0, 1, 2, ...
// while below limit.
template <class TVisit> void ForEachUnitStep(double limit, TVisit&& visit)
{
    // The limit itself is left out on both sides: 2.5 gives -1, -2, 0, 1, 2, while 2 gives -1, 0,
    // 1.
    for (double u = -1.0; u > -limit; u -= 1.0)
        visit(u);
    for (double u = 0.0; u < limit; u += 1.0)
        visit(u);
}

void DrawPlaneGrid(double d)
{
    glBegin(GL_LINES);
    ForEachUnitStep(d, [d](double y) { Line(-d, y, 0.0, d, y, 0.0); });
    ForEachUnitStep(d, [d](double x) { Line(x, -d, 0.0, x, d, 0.0); });
    glEnd();
}

void DrawSphereGrid(double d)
{
    COpenGLContext* pContext = g_pCurrentGLContext;
    // The six rotation axes lie 30 degrees apart in the xy plane and cover half a turn; the other
    // half would repeat the same circles.
    for (int i = 0; i < 6; ++i) {
        CGlMatrixScope scope;
        glRotated(90.0, std::cos(i * kTwelfthTurn), std::sin(i * kTwelfthTurn), 0.0);
        DrawCircle(pContext, d);
    }
    // Circles of latitude at -60, -30, 0, 30 and 60 degrees. Height d * sin and radius d * cos
    // keep them on the sphere: for d = 2 the top one is about 1.73 high with radius 1.
    for (int i = -2; i <= 2; ++i) {
        CGlMatrixScope scope;
        glTranslated(0.0, 0.0, d * std::sin(i * kTwelfthTurn));
        DrawCircle(pContext, d * std::cos(i * kTwelfthTurn));
    }
}

void DrawCylinderGrid(double d, double halfLength)
{
    ForEachUnitStep(halfLength, [d](double z) {
        CGlMatrixScope scope;
        glTranslated(0.0, 0.0, z);
        DrawCircle(g_pCurrentGLContext, d);
    });
    glBegin(GL_LINES);
    // Twelve straight lines, 30 degrees apart, join the two ends of the cylinder.
    for (int i = 0; i < 12; ++i) {
        const double x = d * std::cos(i * kTwelfthTurn);
        const double y = d * std::sin(i * kTwelfthTurn);
        Line(x, y, -halfLength, x, y, halfLength);
    }
    glEnd();
}

// The crossing of the level on the edge from corner a to corner b.
void EmitCrossing(float level, const float* const corners[4], const float values[4], int a, int b)
{
    // The caller passes edges with one end above the level and the other at or below it, so the
    // divisor is not zero and t stays within 0 to 1. Level 35 between values 20 and 40 gives t =
    // 0.75.
    const float t = (level - values[a]) / (values[b] - values[a]);
    glVertex3f(corners[a][0] + t * (corners[b][0] - corners[a][0]),
               corners[a][1] + t * (corners[b][1] - corners[a][1]),
               corners[a][2] + t * (corners[b][2] - corners[a][2]));
}

} // namespace

size_t CSlice::GridPointCount() const
{
    // A size below one in any direction means no points, and HasGrid then reports no grid.
    if (m_columns < 1 || m_rows < 1 || m_layers < 1)
        return 0;
    return static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows) *
           static_cast<size_t>(m_layers);
}

// The check that drawing and picking rely on before they index the arrays. It leaves out the
// colour indexes, which only the coloured grid needs.
bool CSlice::HasGrid() const
{
    const size_t n = GridPointCount();
    return n > 0 && m_vertices.size() == 3 * n && m_normals.size() == 3 * n && m_values.size() == n;
}

double CSlice::Size() const
{
    return std::sqrt(m_placement[0] * m_placement[0] + m_placement[1] * m_placement[1] +
                     m_placement[2] * m_placement[2]);
}

void CSlice::ColorMesh()
{
    // Lets SetPropertyRange be called before there is a grid; the range is kept and nothing is
    // coloured yet.
    if (m_values.empty() || m_colorIndex.empty())
        return;
    const size_t n = std::min(m_values.size(), m_colorIndex.size());
    for (size_t i = 0; i < n; ++i)
        m_colorIndex[i] = RampIndex(m_values[i], m_rangeMin, m_rangeMax, kSliceRampSpan);
}

void CSlice::Draw(uint32_t drawOptions, uint64_t /*displayWord*/)
{
    if (!m_display)
        return;
    // Sampling waits until the slice is drawn, so several moves between two frames do not each
    // sample the volume. It comes before HasGrid and before any OpenGL state is changed.
    if (m_rebuild)
        BuildMesh();
    if (!HasGrid())
        return;
    CGlMatrixScope matrix;
    glMultMatrixd(m_placement.data());
    PushClassNames();
    PushName(SelectionHandle());
    if (drawOptions & kSelectionFlag) {
        DrawSlicePickTriangles(*this);
    } else {
        // Both drawing flags are derived anew from m_style on each normal pass, so values set
        // elsewhere do not last. Contour style means see-through without a fill.
        m_seeThrough = m_style == kStyleSeeThrough || m_style == kStyleContours ? 1 : 0;
        m_fillMode = m_style == kStyleContours ? 0 : 1;
        if (m_fillMode == 0 && m_contours > 0)
            DrawContourLines(*this);
        else if (m_fillMode == 1)
            DrawColoredGrid(*this);
        if (m_showFrame)
            DrawFrameStrips(*this);
        if (m_showGrid)
            DrawSliceFrame(*this);
        // Infinity stands for no pick. A NaN value passes this test, so a point picked where the
        // volume has no value still gets its marker.
        if (!std::isinf(m_pickedValue) && m_pick) {
            const double segment[6] = {m_pickedPoint[0],     m_pickedPoint[1],
                                       m_pickedPoint[2],     m_pickedNormalTip[0],
                                       m_pickedNormalTip[1], m_pickedNormalTip[2]};
            DrawFacingMarker(g_pCurrentGLContext, segment);
        }
    }
    PopName();
    PopClassNames();
}

void DrawContourCell(float level, const float* const corners[4], const float values[4])
{
    int bits = 0;
    for (int k = 0; k < 4; ++k) {
        if (std::isnan(values[k]))
            return;
        // Bit k is set for a corner strictly above the level; a value equal to the level counts as
        // below. The same rule for all cells makes neighbours agree on whether a shared edge is
        // crossed.
        if (level < values[k])
            bits |= 1 << k;
    }
    // All corners are on one side, so no edge is crossed.
    if (bits == 0 || bits == 15)
        return;
    glBegin(GL_LINES);
    // In the two diagonal cases all four edges are crossed and the crossings must be paired into
    // two lines; consecutive vertices form a pair.
    if (bits == 6) {
        // Corners 1 and 2 above: cut off each of them.
        EmitCrossing(level, corners, values, 2, 0);
        EmitCrossing(level, corners, values, 3, 2);
        EmitCrossing(level, corners, values, 1, 0);
        EmitCrossing(level, corners, values, 3, 1);
    } else if (bits == 9) {
        // Corners 0 and 3 above: the first line cuts off corner 3, the second corner 0. The edge
        // order of the general branch would pair the crossings around corners 1 and 2 instead.
        EmitCrossing(level, corners, values, 3, 2);
        EmitCrossing(level, corners, values, 3, 1);
        EmitCrossing(level, corners, values, 2, 0);
        EmitCrossing(level, corners, values, 1, 0);
    } else {
        // The edges around the cell; exactly two are crossed.
        static constexpr int kEdges[4][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
        // With only corner 0 above, bits is 1 and the edges 0-1 and 2-0 are crossed, which gives
        // the two ends of one line.
        for (const auto& edge : kEdges) {
            const bool aboveA = (bits >> edge[0]) & 1;
            const bool aboveB = (bits >> edge[1]) & 1;
            if (aboveA != aboveB)
                EmitCrossing(level, corners, values, edge[0], edge[1]);
        }
    }
    glEnd();
}

void DrawSliceFrame(const CSlice& slice)
{
    const double d = slice.Size();
    // Written as a negated comparison so that NaN is turned away along with zero, before the
    // division by d below.
    if (!(d > 0.0))
        return;
    glColor3ub(0, 255, 0);
    glLineStipple(2, 0xCCCC);
    glEnable(GL_LINE_STIPPLE);
    glLineWidth(2.0f);
    {
        // The placement already enlarges everything by d, so dividing by d makes one step here one
        // model unit. A plane of size 10 gets lines from -9 to 9 in each direction.
        CGlMatrixScope scope;
        // One unit of the grid is one model length unit.
        glScaled(1.0 / d, 1.0 / d, 1.0 / d);
        switch (slice.m_shape) {
        case 2:
            DrawSphereGrid(d);
            break;
        case 3:
            // The extent is given in slice units, so it is multiplied by d to match the rescaled
            // frame.
            DrawCylinderGrid(d, d * slice.m_extent);
            break;
        default:
            DrawPlaneGrid(d);
            break;
        }
    }
    glLineStipple(2, 0x7777);
    glDisable(GL_LINE_STIPPLE);
    glLineWidth(3.0f);
}

void DrawSlicePickTriangles(const CSlice& slice)
{
    CNameGuard part(slice.m_property < 1 ? kPlainSurface : kColoredSurface);
    // Provides an entry for LoadName to replace for each triangle, so that the part name beneath
    // it stays.
    CNameGuard slot(0);
    const auto columns = static_cast<size_t>(slice.m_columns);
    auto emit = [&slice](size_t i) { glVertex3fv(Point(slice.m_vertices, i)); };
    ForEachCell(slice, [&](size_t q) {
        // OpenGL does not accept a name change between glBegin and glEnd, so each triangle gets
        // its own strip. The names 2q and 2q + 1 and the corner order are what IntersectRay
        // expects; change them together.
        LoadName(static_cast<uint32_t>(2 * q));
        glBegin(GL_TRIANGLE_STRIP);
        emit(q + columns);
        emit(q);
        emit(q + columns + 1);
        glEnd();
        LoadName(static_cast<uint32_t>(2 * q + 1));
        glBegin(GL_TRIANGLE_STRIP);
        emit(q);
        emit(q + 1);
        emit(q + columns + 1);
        glEnd();
    });
}
