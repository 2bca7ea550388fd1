// Drawing of an axis in its own frame: line, ticks, grid, labels and titles.
#include "core/sheet/PlotAxis.h"

#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/sheet/ChartText.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMargin = 0.025; // ticks stop this far from the axis ends
constexpr int kLabelFont = 1;

// Names the way text runs from its anchor: along x, up, down or back along x. The label and title
// offsets depend on this rather than on the angles.
enum class Placement { Upright, LeftTurned, RightTurned, Flipped };

struct COrientation
{
    double m_aboutZ;
    double m_aboutX;
    Placement m_placement;
};

const COrientation& OrientationOf(int code)
{
    // A half turn about X turns the glyphs over but keeps the run direction, so code 8 (0, 180)
    // counts as Upright, while code 7 (180, 180) still runs backwards and counts as Flipped.
    static const COrientation table[9] = {
        {0, 0, Placement::Upright},        {90, 0, Placement::LeftTurned},
        {-90, 0, Placement::RightTurned},  {0, 0, Placement::Upright},
        {180, 0, Placement::Flipped},      {90, 180, Placement::LeftTurned},
        {-90, 180, Placement::RightTurned}, {180, 180, Placement::Flipped},
        {0, 180, Placement::Upright}};
    return table[code >= 0 && code <= 8 ? code : 3];
}

enum class LabelSlot { First, Middle, Last };

double Metric(double (COpenGLContext::*metric)(const std::string&, int), const std::string& text,
              double size)
{
    if (g_pCurrentGLContext == nullptr)
        return 0.0;
    // The factor must be the size DrawLabelAt scales by, or the offsets no longer match the drawn
    // text.
    return (g_pCurrentGLContext->*metric)(text, kLabelFont) * size;
}

} // namespace

double CPlotAxis::LabelAscent(const std::string& text) const
{
    return Metric(&COpenGLContext::TextAscent, text, GetLabelSize());
}

double CPlotAxis::LabelWidth(const std::string& text) const
{
    return Metric(&COpenGLContext::TextWidth, text, GetLabelSize());
}

double CPlotAxis::LabelLeftBearing(const std::string& text) const
{
    return Metric(&COpenGLContext::TextLeftBearing, text, GetLabelSize());
}

double CPlotAxis::LabelDescent(const std::string& text) const
{
    return Metric(&COpenGLContext::TextDescent, text, GetLabelSize());
}

// Spreads the ticks evenly between the two margins, counting from the left. With length 1 and 5
// ticks the step is 0.95 / 4 = 0.2375, so index 0 lies at -0.475 and index 4 at 0.475.
double CPlotAxis::TickPosition(int index) const
{
    // At least two ticks are assumed, as one would divide by zero; a single tick then stands at
    // the left margin.
    const int tics = std::max(GetTics(), 2);
    const double step = (m_length - 2.0 * kMargin) / (tics - 1);
    return -m_length / 2.0 + kMargin + index * step;
}

std::string CPlotAxis::TickLabel(int index) const
{
    const int precision = std::clamp(GetPrecision(), 1, 17);
    const std::string format = "%." + std::to_string(precision) + "g";
    return FormatDouble(format.c_str(), TickValue(index));
}

std::string CPlotAxis::TitleText(const std::string& suffix) const
{
    if (!m_title.empty())
        return m_title + suffix;
    if (!m_data.m_name.empty())
        return m_data.m_name + suffix;
    return "Molecules" + suffix;
}

void CPlotAxis::DrawLineAndTicks() const
{
    const double h = m_length / 2.0;
    glBegin(GL_LINE_STRIP);
    glVertex3d(-h, 0.0, 0.0);
    glVertex3d(h, 0.0, 0.0);
    glEnd();
    glBegin(GL_LINES);
    for (int i = 0; i < GetTics(); ++i) {
        const double x = TickPosition(i);
        glVertex3d(x, 0.0, 0.0);
        glVertex3d(x, -kMargin, 0.0);
    }
    glEnd();
}

void CPlotAxis::DrawGrid(double extent) const
{
    // Stipple bits are used from the lowest up, so the pattern starts with a gap: 4 pixels off,
    // then 4 on.
    glLineStipple(2, 0xCCCC);
    glEnable(GL_LINE_STIPPLE);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    for (int i = 0; i < GetTics(); ++i) {
        const double x = TickPosition(i);
        glVertex3d(x, extent - kMargin, 0.0);
        glVertex3d(x, kMargin, 0.0);
    }
    glEnd();
    glLineStipple(2, 0xFFFF);
    glDisable(GL_LINE_STIPPLE);
    // The width stays at 3 afterwards, whatever it was before the call.
    glLineWidth(3.0f);
}

void CPlotAxis::DrawLabelAt(const std::string& text, double x, double y, double z) const
{
    if (g_pCurrentGLContext == nullptr)
        return;
    const COrientation& turn = OrientationOf(m_labelOrientation);
    const double size = GetLabelSize();
    CGlMatrixScope matrix;
    // GL applies the last transform first: the text is turned about X, then about Z, scaled and
    // moved, so x, y and z stay in the axis frame whatever the turn.
    glTranslated(x, y, z);
    glScaled(size, size, size);
    glRotated(turn.m_aboutZ, 0.0, 0.0, 1.0);
    glRotated(turn.m_aboutX, 1.0, 0.0, 0.0);
    // Size 1, because the matrix already scales. The drop of 0.25 is scaled and turned with the
    // text: at label size 0.04 it comes to 0.01.
    g_pCurrentGLContext->DrawText(text.c_str(), 0.0, -0.25, 0.0, 1.0);
}

namespace {

// Where a tick or end label goes, from its slot, its tick position, its own
// metrics and the placement class; `rowY` is the upright and flipped row.
void PlaceLabel(Placement placement, LabelSlot slot, double tick, double start, double a,
                double w, double b, double rowY, double& x, double& y)
{
    switch (placement) {
    case Placement::Upright:
        // The first label is centred unless that would start it left of `start`: with length 1,
        // tick -0.475 and width 0.2, -0.575 becomes -0.525.
        x = slot == LabelSlot::First    ? std::max(tick - w / 2.0, start)
            : slot == LabelSlot::Middle ? tick - w / 2.0 - b
                                        : tick - w / 2.0;
        y = rowY;
        return;
    case Placement::Flipped:
        // Text runs towards smaller x from its anchor here, so the anchor is its right end and the
        // limit moves by the width too.
        x = slot == LabelSlot::First    ? std::max(tick + w / 2.0, start + w)
            : slot == LabelSlot::Middle ? tick + w / 2.0 - b
                                        : tick + w / 2.0;
        y = rowY;
        return;
    case Placement::LeftTurned:
    case Placement::RightTurned:
        // Turned text takes up its ascent along x. With ascent 0.12 at tick -0.475, half of it
        // would reach -0.535, past a start of -0.525, so the label moves to -0.465.
        x = slot == LabelSlot::First && tick - a / 2.0 < start ? start + a / 2.0 : tick;
        // Text running down can start just below the axis; text running up must start a full width
        // lower. With width 0.2 and ascent 0.06 a first or last label starts at -0.285 and ends at
        // -0.085.
        if (placement == Placement::RightTurned)
            y = -a / 2.0 - kMargin;
        else
            y = slot == LabelSlot::Middle ? -w - a - b - kMargin : -w - a - kMargin;
        return;
    }
}

} // namespace

void CPlotAxis::DrawTickLabels() const
{
    const Placement placement = OrientationOf(m_labelOrientation).m_placement;
    const double start = -m_length / 2.0 - kMargin;
    const int tics = GetTics();
    for (int i = 0; i < tics; ++i) {
        const std::string text = TickLabel(i);
        const double a = LabelAscent(text);
        const LabelSlot slot = i == 0           ? LabelSlot::First
                               : i == tics - 1 ? LabelSlot::Last
                                               : LabelSlot::Middle;
        double x = 0.0;
        double y = 0.0;
        PlaceLabel(placement, slot, TickPosition(i), start, a, LabelWidth(text),
                   LabelLeftBearing(text), -0.7 * a - kMargin, x, y);
        DrawLabelAt(text, x, y, 0.0);
    }
}

void CPlotAxis::DrawEndLabels() const
{
    const Placement placement = OrientationOf(m_labelOrientation).m_placement;
    const double start = -m_length / 2.0 - kMargin;
    // NaN marks a user limit that is not set, and the stored label is taken instead. A set limit
    // is shown as a whole number, 99.6 as "100".
    const std::string first =
        std::isnan(m_userMin) ? GetLabel(0) : FormatDouble("%.0f", m_userMin);
    const std::string last = std::isnan(m_userMax)
                                 ? GetLabel(static_cast<int>(m_labels.size()) - 1)
                                 : FormatDouble("%.0f", m_userMax);
    const struct
    {
        const std::string& m_text;
        LabelSlot m_slot;
        double m_tick;
    } ends[] = {{first, LabelSlot::First, TickPosition(0)},
                {last, LabelSlot::Last, TickPosition(GetTics() - 1)}};
    for (const auto& end : ends) {
        const double a = LabelAscent(end.m_text);
        double x = 0.0;
        double y = 0.0;
        PlaceLabel(placement, end.m_slot, end.m_tick, start, a, LabelWidth(end.m_text),
                   LabelLeftBearing(end.m_text), -1.2 * a - kMargin, x, y);
        DrawLabelAt(end.m_text, x, y, 0.0);
    }
}

void CPlotAxis::DrawLabels() const
{
    if (!m_data.m_name.empty())
        DrawTickLabels();
    else
        DrawEndLabels();
}

// The depth is counted in ascents of the title, to leave room for the labels above it: with ascent
// 0.06 the anchor is 0.163 down, or 0.385 for turned text, whose labels reach down by their width.
void CPlotAxis::DrawTitle(const std::string& suffix) const
{
    const std::string text = TitleText(suffix);
    const double a = LabelAscent(text);
    const double w = LabelWidth(text);
    switch (OrientationOf(m_labelOrientation).m_placement) {
    case Placement::Upright:
        DrawLabelAt(text, -w / 2.0, -(2.3 * a + kMargin), 0.0);
        return;
    case Placement::LeftTurned:
    case Placement::RightTurned:
        DrawLabelAt(text, -w / 2.0, -(6.0 * a + kMargin), 0.0);
        return;
    case Placement::Flipped:
        DrawLabelAt(text, w / 2.0, -(2.3 * a + kMargin), 0.0);
        return;
    }
}

void CPlotAxis::DrawTitleAtEnd(const std::string& suffix) const
{
    const std::string text = TitleText(suffix);
    const double a = LabelAscent(text);
    const double w = LabelWidth(text);
    // The title starts 0.2 beyond the right end; flipped text is anchored a width further, so that
    // its left end still falls there.
    const double x = m_length / 2.0 + 0.2;
    const double y = 0.2 * a - kMargin;
    switch (OrientationOf(m_labelOrientation).m_placement) {
    case Placement::Upright:
        DrawLabelAt(text, x, y, 0.0);
        return;
    case Placement::LeftTurned:
    case Placement::RightTurned:
        DrawLabelAt(text, x - w / 2.0, y, 0.0);
        return;
    case Placement::Flipped:
        DrawLabelAt(text, x + w, y, 0.0);
        return;
    }
}

void CPlotAxis::DrawTitleNear(const std::string& suffix) const
{
    const std::string text = TitleText(suffix);
    const double a = LabelAscent(text);
    const double w = LabelWidth(text);
    const bool flipped = OrientationOf(m_labelOrientation).m_placement == Placement::Flipped;
    DrawLabelAt(text, flipped ? w / 2.0 : -w / 2.0, -(0.5 * a + kMargin), 0.0);
}
