/*
 * Places a chart box in the 3-D view, measures it, and saves and restores it as card records.
 * Placement is one column-major matrix that Scale, Rotate, Translate and ShrinkToWidth change by
 * multiplying from the left, while the half extents come from the plot's own axes and its first
 * curve child. Write picks a record layout by plot style, and Read and ReadSingleAxis take the
 * layouts back field by field, so writer and readers must change together. The curves have to be
 * read before the plot, because child references are resolved by serial into their list.
 */
#include "core/sheet/Plot.h"

#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "core/render/OpenGLContext.h"
#include "core/sheet/PlotCurve.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"

#include <cmath>

namespace {

constexpr uint32_t kSingleAxisRecord = 0xBD000130;
constexpr uint32_t kTwoAxisRecord = 0xBD000131;
constexpr int kCurveSets = 7;

using Matrix = std::array<double, 16>;

// a . b of two column-major matrices.
Matrix Product(const double* a, const double* b)
{
    Matrix out{};
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            out[column * 4 + row] = sum;
        }
    return out;
}

Matrix Translation(double x, double y, double z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

double Length3(const double* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

int16_t GetSignedShort(CCard& card)
{
    int16_t value = 0;
    card.GetShort(value);
    return value;
}

// The axis goes to a memory stream first, because its byte count has to stand before its bytes in
// the card.
bool PutEmbeddedAxis(CCard& card, const CPlotAxis& axis)
{
    CStream stream;
    if (!stream.OpenMemory() || !axis.Write(stream))
        return false;
    const int32_t size = stream.GetSize();
    card.PutInt(size);
    card.PutBytes(stream.GetData(), size);
    return true;
}

// The byte count and a complete axis record; false when the count does not
// fit what the record still holds.
bool GetEmbeddedAxis(CCard& card, CPlotAxis& axis)
{
    int32_t size = 0;
    card.GetInt(size);
    // Checked before the buffer is allocated, so a corrupt count cannot ask for more than the
    // record holds.
    if (size < 0 || size > card.RemainingBytes())
        return false;
    // A zero count means no embedded axis; the values already read from the short fields stay.
    if (size == 0)
        return true;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    card.GetBytes(bytes.data(), size);
    CStream stream;
    if (stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(size)))
        axis.Read(stream);
    return true;
}

} // namespace

CPlot::CPlot(const std::string& name, int32_t pick) : CEntity(name, pick)
{
    m_class = QV_PLOT;
    // Longer than the 2.0 of a plain axis, so a new plot has a half width of 1.25.
    m_xAxis.m_length = 2.5;
}

CPlot::CPlot(const CPlot& other)
    : CEntity(other), m_transform(other.m_transform), m_plotStyle(other.m_plotStyle),
      m_axisSide(other.m_axisSide), m_showGrid(other.m_showGrid), m_filter(other.m_filter),
      m_highlightRow(other.m_highlightRow)
{
    // CopyFrom leaves titles and marker data alone, so the copy's axes keep their constructed
    // ones; m_rotationAllowed likewise starts at 0.
    m_xAxis.CopyFrom(other.m_xAxis);
    m_yAxis.CopyFrom(other.m_yAxis);
}

// The class check makes the downcast valid. Null when there is no curve child, which the half
// extents answer with 1.0.
const CPlotAxis* CPlot::FirstCurveAxis() const
{
    for (CEntity* pChild : Children())
        if (pChild->IsClass(QV_CURVE))
            return static_cast<const CPlotCurve*>(pChild);
    return nullptr;
}

double CPlot::GetHalfHeight() const
{
    if (m_plotStyle == 1)
        return m_yAxis.m_length / 2.0;
    const CPlotAxis* pCurve = FirstCurveAxis();
    return pCurve != nullptr ? pCurve->m_length / 2.0 : 1.0;
}

// In a three-dimensional plot the length of the first curve's value axis gives the depth; a flat
// plot is a thin slab.
double CPlot::GetHalfDepth() const
{
    if (m_plotStyle != 1)
        return 0.01;
    const CPlotAxis* pCurve = FirstCurveAxis();
    return pCurve != nullptr ? pCurve->m_length / 2.0 : 1.0;
}

uint32_t CPlot::GetColor() const
{
    if (m_pick != 0)
        return g_colorTable.m_entries[CColorTable::kPickColor].m_color;
    if (m_color != 0)
        return m_color;
    return g_colorTable.m_entries[CColorTable::kPlot].m_color;
}

double CPlot::GetViewRadius() const
{
    // The z direction's length stands for the scale of the whole box. With the initial matrix and
    // an X axis of 2.5 this gives 0 + 5 * 2.5 = 12.5.
    const double reach = Length3(&m_transform[12]) + Length3(&m_transform[8]) * m_xAxis.m_length;
    const double viewScale =
        g_pCurrentGLContext != nullptr ? g_pCurrentGLContext->m_viewScale : 1.0;
    return viewScale != 0.0 ? reach / viewScale : reach;
}

// Counts the curves per number and takes the smallest count; the strict comparison keeps the
// lowest number on a tie. Curves numbered 0, 0 and 1 give counts 2, 1, 0, ... and so the answer 2.
int CPlot::NextCurveIndex() const
{
    int counts[kCurveSets] = {};
    for (CEntity* pChild : Children())
        if (pChild->IsClass(QV_CURVE))
            ++counts[static_cast<const CPlotCurve*>(pChild)->GetIndex()];
    int least = 0;
    for (int n = 1; n < kCurveSets; ++n)
        if (counts[n] < counts[least])
            least = n;
    return least;
}

// Moves the centre to the origin, applies the change and moves it back, so a change without a
// translation part leaves elements 12-14 as they were, up to rounding.
void CPlot::ApplyAboutCentre(const double change[16])
{
    const Matrix there = Translation(m_transform[12], m_transform[13], m_transform[14]);
    const Matrix back = Translation(-m_transform[12], -m_transform[13], -m_transform[14]);
    const Matrix about = Product(Product(there.data(), change).data(), back.data());
    m_transform = Product(about.data(), m_transform.data());
}

void CPlot::Scale(double factor)
{
    const Matrix scale{factor, 0, 0, 0, 0, factor, 0, 0, 0, 0, factor, 0, 0, 0, 0, 1};
    ApplyAboutCentre(scale.data());
}

void CPlot::Rotate(const double rotation[16])
{
    // A flat plot faces the viewer unless its placement turns it on purpose.
    if (m_plotStyle == 0 && m_rotationAllowed != 1)
        return;
    ApplyAboutCentre(rotation);
}

void CPlot::Translate(double dx, double dy)
{
    // Multiplied from the left, the move is along the view's axes and not scaled by the box: dx =
    // 1 adds 1 to element 12 even at scale 5.
    const Matrix move = Translation(dx, dy, 0.0);
    m_transform = Product(move.data(), m_transform.data());
}

// The margin is in plot units and shrinks with the box, so one scaling by room / reach makes the
// fit exact. An unturned flat plot at scale 5 with half width 1.25 and margin 0.25 reaches 7.5;
// centred at x = 2.5 with halfWidth 7.5 it has room 5 and is scaled by 2/3.
bool CPlot::ShrinkToWidth(double halfWidth, double margin)
{
    const auto& t = m_transform;
    // The box's reach across the view from its centre: the across-view part
    // of each of its directions, whatever its turn.
    const double reach = std::fabs(t[0]) * (GetHalfWidth() + margin) +
                         std::fabs(t[4]) * (GetHalfHeight() + margin) +
                         std::fabs(t[8]) * (GetHalfDepth() + margin);
    const double room = halfWidth - std::fabs(t[12]);
    // The negated comparisons also turn away NaN, and a zero reach never becomes a divisor.
    if (!(reach > 0.0) || !(room > 0.0) || reach <= room)
        return false;
    Scale(room / reach);
    return true;
}

void CPlot::ShiftXRange(double v)
{
    m_xAxis.Shift(100.0 * v);
}

void CPlot::PutChildRefs(CCard& card) const
{
    // Gathered first because the count precedes the references; children that are not curves are
    // left out.
    std::vector<const CEntity*> curves;
    for (const CEntity* pChild : Children())
        if (pChild->IsClass(QV_CURVE))
            curves.push_back(pChild);
    card.PutShort(static_cast<int16_t>(curves.size()));
    for (const CEntity* pCurve : curves)
        card.PutEntityRef(QV_CURVE, pCurve->m_serial);
}

// Running out of references early is accepted, but a reference of another class or outside the
// list is an error. Curves added before the error remain children, and ownership stays with the
// list.
bool CPlot::ReadChildRefs(CCard& card, const std::vector<std::unique_ptr<CPlotCurve>>& curves)
{
    const int count = GetSignedShort(card);
    for (int i = 0; i < count; ++i) {
        uint8_t code = 0;
        int32_t serial = 0;
        if (!card.GetEntityRef(code, serial))
            return true;
        if (code != EntityRefCode(QV_CURVE) || serial < 0 ||
            serial >= static_cast<int32_t>(curves.size()))
            return false;
        AddChild(curves[static_cast<size_t>(serial)].get());
    }
    return true;
}

bool CPlot::Write(CStream& stream) const
{
    if (m_plotStyle != 0 && m_plotStyle != 1)
        return true;
    const bool twoAxes = m_plotStyle == 1;
    CCard card;
    card.BeginRecord(twoAxes ? kTwoAxisRecord : kSingleAxisRecord);
    card.PutString(m_name);
    // Only the single-axis layout carries the X data name and the user limits this early;
    // PutFields writes them again further on.
    if (!twoAxes)
        card.PutString(m_xAxis.m_data.m_name);
    card.PutString(m_filter.m_name);
    if (!twoAxes) {
        card.PutDouble(m_xAxis.GetUserMinimum());
        card.PutDouble(m_xAxis.GetUserMaximum());
    }
    card.PutDoubleArray(m_transform.data(), 16);
    PutChildRefs(card);
    card.PutUInt(m_color);
    card.PutInt(m_axisSide);
    m_xAxis.PutFields(card);
    if (twoAxes)
        m_yAxis.PutFields(card);
    // The readers load this colour entry into a local and drop it, but must still read it to keep
    // the later fields in step.
    g_colorTable.m_entries[CColorTable::kPlot].Write(card);
    card.PutInt(m_showGrid);
    card.PutShort(static_cast<int16_t>(m_xAxis.GetScale()));
    if (twoAxes)
        card.PutShort(static_cast<int16_t>(m_yAxis.GetScale()));
    card.PutString(m_xAxis.m_title);
    if (twoAxes)
        card.PutString(m_yAxis.m_title);
    card.PutShort(static_cast<int16_t>(m_xAxis.m_hidden));
    if (twoAxes)
        card.PutShort(static_cast<int16_t>(m_yAxis.m_hidden));
    // The embedded records come last and also hold what the short fields lack, such as the
    // reversal and the error and marker data names; when read back they override the earlier
    // values.
    if (!PutEmbeddedAxis(card, m_xAxis))
        return false;
    if (twoAxes && !PutEmbeddedAxis(card, m_yAxis))
        return false;
    return card.WriteRecord(&stream);
}

// Takes the fields in the order Write puts them for style 1. On false the plot is left partly
// filled.
bool CPlot::Read(CCard& card, const std::vector<std::unique_ptr<CPlotCurve>>& curves)
{
    m_plotStyle = 1;
    GetNameField(card);
    card.GetString(m_filter.m_name);
    card.GetDoubleArray(m_transform.data(), 16);
    if (!ReadChildRefs(card, curves))
        return false;
    card.GetUInt(m_color);
    card.GetInt(m_axisSide);
    m_xAxis.GetFields(card);
    m_yAxis.GetFields(card);
    CColorEntry stored; // the table's colours stay
    stored.Read(card);
    card.GetInt(m_showGrid);
    m_xAxis.SetScale(GetSignedShort(card));
    m_yAxis.SetScale(GetSignedShort(card));
    card.GetString(m_xAxis.m_title);
    card.GetString(m_yAxis.m_title);
    m_xAxis.m_hidden = GetSignedShort(card);
    m_yAxis.m_hidden = GetSignedShort(card);
    return GetEmbeddedAxis(card, m_xAxis) && GetEmbeddedAxis(card, m_yAxis);
}

bool CPlot::ReadSingleAxis(CCard& card, const std::vector<std::unique_ptr<CPlotCurve>>& curves)
{
    m_plotStyle = 0;
    GetNameField(card);
    card.GetString(m_xAxis.m_data.m_name);
    card.GetString(m_filter.m_name);
    double limit = 0.0;
    card.GetDouble(limit);
    // A stored NaN keeps the limit automatic. Where the record goes on, GetFields below reads both
    // limits again and replaces these.
    m_xAxis.SetMinimum(limit);
    card.GetDouble(limit);
    m_xAxis.SetMaximum(limit);
    card.GetDoubleArray(m_transform.data(), 16);
    if (!ReadChildRefs(card, curves))
        return false;
    uint32_t color = 0;
    if (!card.GetUInt(color))
        return true; // an older record: the rest keeps the constructed values
    m_color = color;
    card.GetInt(m_axisSide);
    m_xAxis.GetFields(card);
    CColorEntry stored; // the table's colours stay
    stored.Read(card);
    card.GetInt(m_showGrid);
    m_xAxis.SetScale(GetSignedShort(card));
    card.GetString(m_xAxis.m_title);
    m_xAxis.m_hidden = GetSignedShort(card);
    return GetEmbeddedAxis(card, m_xAxis);
}

void HighlightPlotPoint(CPlot& plot, int index)
{
    // The plot is drawn from its data on the next frame of the view.
    plot.m_highlightRow = index;
}
