// A plot drawn into the 3-D view: frame, axes, curves with their fits,
// markers, labels and own axes, the highlighted row and the fit texts.
#include "core/sheet/Plot.h"

#include "core/render/DrawPrimitives.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/sheet/ChartText.h"
#include "core/sheet/PlotCurve.h"
#include "core/storage/DebugLog.h"
#include "core/storage/EntityClass.h"
#include "util/VectorMath.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// OpenGL's eye sits at the origin and looks along negative z, so this shift puts the whole scene
// 28 units in front of it.
constexpr double kEyeDistance = -28.0;
// Used with either sign. Negative pulls the clip planes inside the box faces for fits and error
// bars, positive pushes them outside for markers and labels. With a half width of 1 the x planes
// stand at 0.975 and then at 1.025.
constexpr double kClipMargin = 0.025;
constexpr double kFirstAxisGap = 0.03;
// The text whose ascent spaces the curve axes: an A with ring and a g (ISO 8859-1).
const char* const kAxisSpacingText = "\xC5g";

// The box's unit x, y and z directions and its scale, from its transform.
struct CBoxDirections
{
    double m_r[3];
    double m_u[3];
    double m_f[3];
    double m_scale;
};

// The matrix is stored by columns, as OpenGL expects: elements 0 to 2 are the image of the box's x
// direction, 4 to 6 that of y and 8 to 10 that of z. The scale must be taken before the vectors
// are normalized. It is measured on x alone, so it describes the box only if the transform scales
// all directions equally.
CBoxDirections DirectionsOf(const std::array<double, 16>& t)
{
    CBoxDirections d{{t[0], t[1], t[2]}, {t[4], t[5], t[6]}, {t[8], t[9], t[10]}, 0.0};
    d.m_scale = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    normalizeVector3d(d.m_r);
    normalizeVector3d(d.m_u);
    normalizeVector3d(d.m_f);
    return d;
}

// The label orientation that keeps an axis readable: `a` decides between the
// upright pair and the flipped pair (NaN counts as negative), `b` between the
// two members (NaN counts as negative).  `turnedFirst` picks the code used
// when b is negative: 8 and 7, else 3 and 4.
int32_t Orientation(double a, double b, bool turnedFirst)
{
    const bool bNegative = !(b >= 0.0);
    const bool useTurned = turnedFirst ? bNegative : !bNegative;
    if (a >= 0.0)
        return useTurned ? 8 : 3;
    return useTurned ? 7 : 4;
}

// Replaces the current matrix instead of multiplying onto it, so callers open a CGlMatrixScope
// first to get the earlier matrix back.
void EnterEyeFrame()
{
    glLoadIdentity();
    glTranslated(0.0, 0.0, kEyeDistance);
}

// The planes that keep a curve inside the box, `margin` outside its faces.
void SetClipPlanes(double halfWidth, double halfHeight, double halfDepth, double margin,
                   int planes)
{
    // A plane keeps the points where ax + by + cz + d is not negative, so the first row keeps y >=
    // -(halfHeight + margin). The order matters: a caller asking for 4 planes gets the y and x
    // faces and leaves the depth unclipped. glClipPlane converts the equation with the matrix
    // current at the call, so the box transform must already be loaded.
    const double equations[6][4] = {{0, 1, 0, halfHeight + margin},  {0, -1, 0, halfHeight + margin},
                                    {1, 0, 0, halfWidth + margin},   {-1, 0, 0, halfWidth + margin},
                                    {0, 0, 1, halfDepth + margin},   {0, 0, -1, halfDepth + margin}};
    for (int i = 0; i < planes; ++i)
        glClipPlane(static_cast<GLenum>(GL_CLIP_PLANE0 + i), equations[i]);
}

void EnableClipPlanes(int planes, bool enable)
{
    for (int i = 0; i < planes; ++i) {
        const auto plane = static_cast<GLenum>(GL_CLIP_PLANE0 + i);
        enable ? glEnable(plane) : glDisable(plane);
    }
}

// A 64-bit class word takes two entries on the name stack, low half first. It must be matched by
// PopClassWord, not by a single PopName, or every later name sits at the wrong depth.
void PushClassWord(uint64_t word)
{
    PushName(static_cast<uint32_t>(word));
    PushName(static_cast<uint32_t>(word >> 32));
}

void PopClassWord()
{
    PopName();
    PopName();
}

// Turning smoothing off also switches blending off outright, without restoring an earlier state,
// so pairs of calls cannot be nested.
void SmoothLines(bool on)
{
    if (on) {
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_BLEND);
    }
}

// Turns the frame of an axis at the box's left edge upright: the axis runs up
// the box (its smallest value at the bottom) and what lies below it in its own
// frame (ticks, labels, titles) stands outside the box.  The frame looks at
// the box from behind, which the label orientation turns back.
void TurnUpLeftEdge()
{
    // The last rotation acts first on a point: the quarter turn takes x to y and y to -x, then the
    // half turn leaves y alone and takes -x to +x. The frame's own y therefore points into the
    // box, and negative y points out of it to the left.
    glRotated(180.0, 0.0, 1.0, 0.0);
    glRotated(90.0, 0.0, 0.0, 1.0);
}

void AxisLine(double length)
{
    glBegin(GL_LINE_STRIP);
    glVertex3d(-length / 2.0, 0.0, 0.0);
    glVertex3d(length / 2.0, 0.0, 0.0);
    glEnd();
}

// A child that is not a curve keeps its place as a null entry, so an index here is also an index
// into Children(). Callers must test each entry before using it.
std::vector<CPlotCurve*> CurvesOf(const CPlot& plot)
{
    std::vector<CPlotCurve*> curves;
    for (CEntity* pChild : plot.Children())
        curves.push_back(pChild->GetClass() == QV_CURVE ? static_cast<CPlotCurve*>(pChild)
                                                     : nullptr);
    return curves;
}

// The suffix of a curve axis's title from its x scale and offset.
std::string ScaleSuffix(double scale, double offset)
{
    // The comparisons are exact, so a scale of 1.001 still gets a suffix, shown rounded as S=1.00.
    // A scale of 2 with an offset of 0.5 gives " (T=0.50,S=2.00)".
    if (scale != 1.0 && offset != 0.0)
        return " (T=" + FormatDouble("%.2f", offset) + ",S=" + FormatDouble("%.2f", scale) + ")";
    if (scale != 1.0)
        return " (S=" + FormatDouble("%.2f", scale) + ")";
    if (offset != 0.0)
        return " (T=" + FormatDouble("%.2f", offset) + ")";
    return {};
}

// The points one curve shows, gathered from the matrices for one drawing.
struct CCurvePoints
{
    // Entry i of every filled vector belongs to the same point. Vectors that do not apply stay
    // empty: m_z for 2-D curves, m_markers for 3-D ones, and m_errors and m_labels for a curve
    // that brings its own x values.
    std::vector<double> m_x, m_y, m_z, m_errors, m_markers;
    std::vector<std::string> m_labels;
    int Count() const { return static_cast<int>(m_x.size()); }
    // A null result tells the drawing methods that the curve has no errors. Testing the name alone
    // would not do, because a curve with its own x row may name an error column while no errors
    // were gathered for it.
    const double* Errors(const CPlotCurve& curve) const
    {
        return curve.m_errorData.m_name.empty() || m_errors.empty() ? nullptr : m_errors.data();
    }
    const double* Markers(const CPlotCurve& curve) const
    {
        return curve.m_markerData.m_name.empty() ? nullptr : m_markers.data();
    }
};

bool RowShown(const CPlot& plot, int row)
{
    return plot.m_filter.GetValue(row) != 0.0 && !std::isnan(plot.m_xAxis.m_data.GetValue(row));
}

// Two-dimensional points: paired with the spreadsheet rows through the
// filter, or the curve's own x and y rows taken as they are.  Answers the
// data row the curve's range comes from.
int Gather2D(const CPlot& plot, const CPlotCurve& curve, int rows, CCurvePoints& points)
{
    const CDataMatrix& data = curve.m_data;
    const bool withMarkers = !curve.m_markerData.m_name.empty();
    // The values lie row after row, so with 3 columns point 1 has its x at index 1 and its y at
    // index 4. Neither the plot's filter nor its x column is consulted here, and NaN values are
    // passed on.
    if (data.Rows() >= 2) {
        for (int i = 0; i < data.Columns(); ++i) {
            points.m_x.push_back(data.GetValue(i));
            points.m_y.push_back(data.GetValue(data.Columns() + i));
            points.m_markers.push_back(withMarkers ? curve.m_markerData.GetValue(i) : 0.0);
        }
        return 1;
    }
    if (data.Rows() == 0)
        return 0;
    // Rows that are hidden or incomplete are left out rather than kept as gaps, so a point's index
    // is not its row number. With filter values 1, 0, 1 and complete data, rows 0 and 2 become
    // points 0 and 1.
    for (int j = 0; j < rows; ++j) {
        if (!RowShown(plot, j) || std::isnan(data.GetValue(j)))
            continue;
        points.m_x.push_back(plot.m_xAxis.m_data.GetValue(j));
        points.m_y.push_back(data.GetValue(j));
        points.m_errors.push_back(curve.m_errorData.GetValue(j));
        points.m_markers.push_back(withMarkers ? curve.m_markerData.GetValue(j) : 0.0);
        points.m_labels.push_back(curve.GetLabel(j));
    }
    return 0;
}

// A point needs all three coordinates: x from the plot's x axis, y from its y axis and z from the
// curve. One NaN among them drops the row from every vector, which keeps the vectors aligned.
void Gather3D(const CPlot& plot, const CPlotCurve& curve, int rows, CCurvePoints& points)
{
    for (int j = 0; j < rows; ++j) {
        const double y = plot.m_yAxis.m_data.GetValue(j);
        const double z = curve.m_data.GetValue(j);
        if (!RowShown(plot, j) || std::isnan(y) || std::isnan(z))
            continue;
        points.m_x.push_back(plot.m_xAxis.m_data.GetValue(j));
        points.m_y.push_back(y);
        points.m_z.push_back(z);
        points.m_errors.push_back(curve.m_errorData.GetValue(j));
        points.m_labels.push_back(curve.GetLabel(j));
    }
}

// The six clip planes of a 3-D curve; false (reported once) when OpenGL
// refuses them, and the curve is then drawn unclipped.
bool EnableBoxClip3D(double halfWidth, double halfHeight, double halfDepth)
{
    // Shared by all plots and curves, so the message is logged once per run however often drawing
    // repeats.
    static bool s_reported = false;
    // Errors left by earlier drawing are not this set-up's; a context in
    // trouble may report some forever, so the clearing is bounded.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
    SetClipPlanes(halfWidth, halfHeight, halfDepth, -kClipMargin, 6);
    EnableClipPlanes(6, true);
    if (glGetError() == GL_NO_ERROR)
        return true;
    // All six are switched off again, since some may have been accepted before the error, and a
    // partial set would cut the curve on some sides only.
    EnableClipPlanes(6, false);
    if (!s_reported) {
        s_reported = true;
        DebugLog("plot clip planes refused by OpenGL; curves drawn unclipped\n");
    }
    return false;
}

} // namespace

// Any style other than 0 and 1 draws nothing. A negative row means that no row is highlighted.
void CPlot::Draw(int row)
{
    if (m_plotStyle == 0)
        Draw2D(row);
    else if (m_plotStyle == 1)
        Draw3D(row);
}

// Lighting is switched on for the sphere only and is off on return, which is the state Draw2D and
// Draw3D set for the lines and text that follow. Without a current context nothing is drawn.
void CPlot::DrawMarker(double x, double y, double z) const
{
    if (g_pCurrentGLContext == nullptr)
        return;
    glEnable(GL_LIGHTING);
    glCallList(g_pCurrentGLContext->m_pickMaterial);
    DrawSphereXYZ(g_pCurrentGLContext, 0, x, y, z, 0.05);
    glDisable(GL_LIGHTING);
}

namespace {

// The fit text of a curve in a frame that keeps the plot's centre and scale
// but not its turn.
void DrawFitTextFrame(const CPlot& plot, CPlotCurve& curve, double dy, double dz, double& textY)
{
    // Only the position and the scale are taken over from the box transform. Leaving out its
    // rotation keeps the text facing the viewer while the plot is turned.
    const CBoxDirections d = DirectionsOf(plot.m_transform);
    CGlMatrixScope matrix;
    EnterEyeFrame();
    glTranslated(plot.m_transform[12], plot.m_transform[13], plot.m_transform[14]);
    glScaled(d.m_scale, d.m_scale, d.m_scale);
    // This shift comes after the scaling, so dy and dz are in box units: with a scale of 2, a dy
    // of -1 moves the text 2 units down in eye space.
    glTranslated(0.0, dy, dz);
    curve.DrawFitText(textY);
}

} // namespace

// Each curve goes through gathering, range, fit, error bars, markers and labels, then its fit text
// and its own axis beside the box. The curve's range has to be prepared before anything is drawn,
// because the drawing maps values through it. The frame comes last here, while Draw3D draws it
// first.
void CPlot::Draw2D(int row)
{
    const int rows = m_xAxis.m_data.Columns();
    const std::string& xName = m_xAxis.m_data.m_name;
    // One running position is passed by reference to every curve's fit text, so a change made for
    // one curve carries over to the next. An unnamed x axis is measured with "X" so that there is
    // a text to take the ascent from.
    double textY = -5.0 * m_xAxis.LabelAscent(xName.empty() ? "X" : xName);
    const double halfWidth = GetHalfWidth();
    const double halfHeight = GetHalfHeight();
    const double halfDepth = GetHalfDepth();
    glDisable(GL_LIGHTING);
    CGlMatrixScope matrix;
    EnterEyeFrame();
    glMultMatrixd(m_transform.data());
    const CBoxDirections d = DirectionsOf(m_transform);
    PushClassWord(QV_CURVE);
    m_xAxis.ComputeRange(0, nullptr, nullptr);
    double gap = kFirstAxisGap;
    const std::vector<CPlotCurve*> curves = CurvesOf(*this);
    for (size_t i = 0; i < curves.size(); ++i) {
        CPlotCurve* pCurve = curves[i];
        if (pCurve == nullptr)
            continue;
        CPlotCurve& curve = *pCurve;
        PushName(curve.SelectionHandle());
        curve.m_markerData.m_missing = std::numeric_limits<double>::max();
        glLineWidth(static_cast<float>(curve.m_lineWidth));
        SetPackedColor(curve.GetColor());

        CCurvePoints points;
        const int rangeRow = Gather2D(*this, curve, rows, points);
        const int n = points.Count();
        curve.PrepareRange(rangeRow, n, points.m_x.data(), points.m_y.data(),
                           points.Errors(curve), m_xAxis);
        // The range above was prepared from the unscaled x values; from here on the points carry
        // the curve's own scale and offset. With scale 3 and offset 1, an x of 2 is drawn at 7.
        for (double& x : points.m_x)
            x = x * curve.m_xScale + curve.m_xOffset;
        if (curve.m_clip != 0) {
            SetClipPlanes(halfWidth, halfHeight, halfDepth, -kClipMargin, 4);
            EnableClipPlanes(4, true);
        }
        curve.DrawFit(n, points.m_x.data(), points.m_y.data(), points.Errors(curve), m_xAxis);
        curve.DrawErrorBars2D(n, points.m_x.data(), points.m_y.data(), points.Errors(curve),
                              m_xAxis);
        // Markers and labels have a size of their own, so the planes move out past the faces; a
        // point on the edge would otherwise lose its marker.
        if (curve.m_clip != 0)
            SetClipPlanes(halfWidth, halfHeight, halfDepth, kClipMargin, 4);
        curve.DrawMarkers2D(n, points.m_x.data(), points.m_y.data(), points.Markers(curve),
                            m_xAxis);
        curve.DrawLabels2D(n, points.m_x.data(), points.m_y.data(), points.m_labels, m_xAxis);
        if (curve.m_showSphere != 0 && row >= 0) {
            const double xv = m_xAxis.m_data.GetValue(row);
            const double yv = curve.m_data.GetValue(row);
            if (m_filter.GetValue(row) != 0.0 && !std::isnan(xv) && !std::isnan(yv))
                DrawMarker(m_xAxis.MapValue(xv), curve.MapValue(yv), 0.0);
        }
        // The fit text and the curve's axis lie outside the box, so the planes must be off before
        // they are drawn.
        if (curve.m_clip != 0)
            EnableClipPlanes(4, false);
        DrawFitTextFrame(*this, curve, -halfHeight, -halfDepth, textY);

        {
            // Each axis starts from the box frame again and stands further out by the gap
            // collected so far. On either side the frame is turned so that its own y points into
            // the box, which leaves ticks and titles on the outside.
            CGlMatrixScope axisFrame;
            const bool rightSide = m_axisSide == 1;
            if (rightSide) {
                glTranslated(halfWidth + gap, 0.0, -halfDepth);
                glRotated(90.0, 0.0, 0.0, 1.0);
            } else {
                glTranslated(-halfWidth - gap, 0.0, -halfDepth);
                TurnUpLeftEdge();
            }
            // For an unturned box m_u[0] is 0 and m_f[2] is 1, which gives code 3 on the right
            // side and 8 on the left. The two sides differ because the left frame has an extra
            // half turn about y.
            curve.m_labelOrientation = Orientation(d.m_u[0], d.m_f[2], rightSide);
            const std::string suffix = ScaleSuffix(curve.m_xScale, curve.m_xOffset);
            if (curve.m_hidden != 0)
                curve.DrawTitleNear(suffix);
            else if (i + 1 >= curves.size())
                curve.DrawTitle(suffix);
            else
                curve.DrawTitleAtEnd(suffix);
            if (curve.m_hidden == 0) {
                curve.DrawLabels();
                curve.DrawLegendMarker2D();
                glLineWidth(2.0f);
                SmoothLines(true);
                curve.DrawLineAndTicks();
                SmoothLines(false);
            }
            // The gap grows for a hidden axis too, since its title is still drawn. A fixed text is
            // measured, so the spacing does not depend on the letters in the curve's name.
            gap += 2.0 * curve.LabelAscent(kAxisSpacingText);
        }
        PopName();
    }
    PopClassWord();
    PushClassWord(QV_PLOT);
    PushName(SelectionHandle());
    DrawFrame();
    PopName();
    PopClassWord();
}

// Works like Draw2D but with a y axis shared by all curves, and the curve values running along the
// box's depth. Both shared axes need their ranges before DrawFrame and before any point is mapped.
void CPlot::Draw3D(int row)
{
    const int rows = m_xAxis.m_data.Size();
    m_xAxis.ComputeRange(0, nullptr, nullptr);
    double textY = -0.6;
    m_yAxis.ComputeRange(0, nullptr, nullptr);
    const double halfWidth = GetHalfWidth();
    const double halfHeight = GetHalfHeight();
    const double halfDepth = GetHalfDepth();
    glDisable(GL_LIGHTING);
    CGlMatrixScope matrix;
    EnterEyeFrame();
    glMultMatrixd(m_transform.data());
    const CBoxDirections d = DirectionsOf(m_transform);
    PushClassWord(QV_PLOT);
    PushName(SelectionHandle());
    DrawFrame();
    PopName();
    PopClassWord();
    PushClassWord(QV_CURVE);
    double gap = kFirstAxisGap;
    const std::vector<CPlotCurve*> curves = CurvesOf(*this);
    for (size_t i = 0; i < curves.size(); ++i) {
        CPlotCurve* pCurve = curves[i];
        if (pCurve == nullptr)
            continue;
        CPlotCurve& curve = *pCurve;
        PushName(curve.SelectionHandle());
        glLineWidth(static_cast<float>(curve.m_lineWidth));
        curve.ComputeRange(0, nullptr, nullptr);
        SetPackedColor(curve.GetColor());
        CCurvePoints points;
        Gather3D(*this, curve, rows, points);
        const int n = points.Count();
        // Remembers whether the planes are really on, not just whether clipping was asked for. The
        // later steps move and disable them only in that case.
        const bool clipped =
            curve.m_clip != 0 && EnableBoxClip3D(halfWidth, halfHeight, halfDepth);
        curve.DrawFit3D(n, points.m_x.data(), points.m_y.data(), points.m_z.data(),
                        points.Errors(curve), m_xAxis, m_yAxis);
        curve.DrawErrorBars3D(n, points.m_x.data(), points.m_y.data(), points.m_z.data(),
                              points.Errors(curve), m_xAxis, m_yAxis);
        if (clipped)
            SetClipPlanes(halfWidth, halfHeight, halfDepth, kClipMargin, 6);
        curve.DrawMarkers3D(n, points.m_x.data(), points.m_y.data(), points.m_z.data(), m_xAxis,
                            m_yAxis);
        curve.DrawLabels3D(n, points.m_x.data(), points.m_y.data(), points.m_z.data(),
                           points.m_labels, m_xAxis, m_yAxis);
        // The highlighted row is read straight from the matrices, not from the gathered points, so
        // the filter and the NaN tests have to be repeated here.
        if (curve.m_showSphere != 0 && row >= 0) {
            const double xv = m_xAxis.m_data.GetValue(row);
            const double yv = m_yAxis.m_data.GetValue(row);
            const double zv = curve.m_data.GetValue(row);
            if (m_filter.GetValue(row) != 0.0 && !std::isnan(xv) && !std::isnan(yv) &&
                !std::isnan(zv))
                DrawMarker(m_xAxis.MapValue(xv), m_yAxis.MapValue(yv), curve.MapValue(zv));
        }
        if (clipped)
            EnableClipPlanes(6, false);
        {
            CGlMatrixScope axisFrame;
            // The curve axes are stacked downwards below the box's lower left edge. The quarter
            // turn about y takes the frame's x to the box's z, so each axis runs along the depth.
            glTranslated(-halfWidth, -halfHeight - gap, 0.0);
            glRotated(-90.0, 0.0, 1.0, 0.0);
            curve.m_labelOrientation = Orientation(d.m_f[0], d.m_r[2], false);
            if (curve.m_hidden != 0) {
                curve.DrawTitleNear("");
            } else {
                curve.DrawLabels();
                if (i + 1 >= curves.size())
                    curve.DrawTitle("");
                else
                    curve.DrawTitleAtEnd("");
                curve.DrawLegendMarker3D();
            }
            gap += 2.0 * curve.LabelAscent(curve.m_data.m_name);
            glLineWidth(2.0f);
            if (curve.m_hidden == 0) {
                SmoothLines(true);
                curve.DrawLineAndTicks();
                SmoothLines(false);
            }
        }
        SetPackedColor(curve.GetColor());
        // The text frame ignores the box's turn, so the text stays below the centre on the screen:
        // at half height 1 it starts from 1.4 box units down.
        DrawFitTextFrame(*this, curve, -1.4 * halfHeight, 0.0, textY);
        PopName();
    }
    PopClassWord();
}

// Expects the box transform as the current matrix, and axis ranges that are already computed. Each
// edge is drawn in its own CGlMatrixScope, so its shift and turn do not leak into the next one.
void CPlot::DrawFrame()
{
    // The first curve supplies the grid and the length of the edge line. If the first child is not
    // a curve, these parts are left out.
    const CPlotCurve* pFirst = nullptr;
    if (!Children().empty() && Children().front()->GetClass() == QV_CURVE)
        pFirst = static_cast<const CPlotCurve*>(Children().front());
    const CBoxDirections d = DirectionsOf(m_transform);
    const double halfWidth = GetHalfWidth();
    const double halfHeight = GetHalfHeight();
    const double halfDepth = GetHalfDepth();
    glLineWidth(3.0f);
    SmoothLines(true);
    SetPackedColor(GetColor());
    {
        CGlMatrixScope axisFrame;
        glTranslated(0.0, -halfHeight, -halfDepth);
        // Seen from the front, m_r[0] and m_f[2] are positive and the code is 3. After a half turn
        // about y both are negative and it becomes 7, so the labels do not appear mirrored.
        m_xAxis.m_labelOrientation = Orientation(d.m_r[0], d.m_f[2], true);
        m_xAxis.DrawLineAndTicks();
        if (m_showGrid != 0)
            m_xAxis.DrawGrid(2.0 * halfHeight);
        if (m_xAxis.m_hidden == 0)
            m_xAxis.DrawLabels();
        m_xAxis.DrawTitle("");
    }
    // In two dimensions the full vertical axes belong to the curves, so the frame adds only a bare
    // line at the box edge. The grid starts from the left edge on either axis side, because its
    // lines span the full width from there.
    if (m_plotStyle != 1 && pFirst != nullptr) {
        {
            CGlMatrixScope gridFrame;
            glTranslated(-halfWidth, 0.0, -halfDepth);
            TurnUpLeftEdge();
            if (m_showGrid != 0)
                pFirst->DrawGrid(2.0 * halfWidth);
        }
        CGlMatrixScope edgeFrame;
        glTranslated(m_axisSide == 1 ? halfWidth : -halfWidth, 0.0, -halfDepth);
        TurnUpLeftEdge();
        AxisLine(pFirst->m_length);
    }
    if (m_plotStyle == 1) {
        {
            CGlMatrixScope axisFrame;
            glTranslated(-halfWidth, 0.0, -halfDepth);
            TurnUpLeftEdge();
            m_yAxis.m_labelOrientation = Orientation(d.m_u[0], d.m_f[2], false);
            m_yAxis.DrawLineAndTicks();
            if (m_showGrid != 0)
                m_yAxis.DrawGrid(2.0 * halfWidth);
            if (m_yAxis.m_hidden == 0)
                m_yAxis.DrawLabels();
            m_yAxis.DrawTitle("");
        }
        if (pFirst != nullptr) {
            CGlMatrixScope edgeFrame;
            glTranslated(-halfWidth, -halfHeight, 0.0);
            glRotated(-90.0, 0.0, 1.0, 0.0);
            AxisLine(pFirst->m_length);
        }
    }
    SmoothLines(false);
}
