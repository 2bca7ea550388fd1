/*
 * Keeps a data series tied to its plot, routes its axis settings to the axis that governs them,
 * and saves and restores it as a card record. Governing picks that axis anew at each call, so a
 * changed flag or parent takes effect at once. Write and GetFields must keep the same field order,
 * in which a serialized copy of the base axis follows its byte count. Reading goes through the
 * basic fields first and hands over to GetLaterFields when the record goes on. PrepareRange
 * settles the value range before drawing.
 */
#include "core/sheet/PlotCurve.h"

#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "core/sheet/Plot.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kCurveRecord = 0xBD000120;
constexpr int kCurveSets = 7;

int16_t GetSignedShort(CCard& card)
{
    int16_t value = 0;
    card.GetShort(value);
    return value;
}

// "Curve0" to "Curve6" give their number; any other symbol 0.
int16_t NumberOfSymbol(const std::string& symbol)
{
    for (int n = 0; n < kCurveSets; ++n)
        if (symbol == "Curve" + std::to_string(n))
            return static_cast<int16_t>(n);
    return 0;
}

} // namespace

// The forced sign lets the fits join terms without writing operators: 2 and -3 give "+2x -3".
std::string FormatSignedTerm(double value)
{
    std::array<char, 32> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%+.2g", value);
    return buffer.data();
}

CPlotCurve::CPlotCurve(const std::string& name, CEntity* pParent, const std::string& dataName,
                       int number, int32_t pick)
    : CPlotAxis(name, pick)
{
    // The parent receives the curve before its data name, number and class are set, so during
    // AddChild m_class is still what the base constructor left.
    if (pParent != nullptr)
        pParent->AddChild(this);
    m_data.m_name = dataName;
    SetIndex(number);
    m_class = QV_CURVE;
}

CPlot* CPlotCurve::GetPlot() const
{
    for (CEntity* pParent : Parents())
        if (pParent->IsClass(QV_PLOT))
            return static_cast<CPlot*>(pParent);
    return nullptr;
}

void CPlotCurve::SetIndex(int number)
{
    // The sign test is needed because % keeps the sign in C++: -1 % 7 is -1, which would be no
    // valid colour index. 9 becomes 2.
    m_index = static_cast<int16_t>(number >= 0 ? number % kCurveSets : 0);
}

void CPlotCurve::ShiftOffset(double drag)
{
    const CPlot* pPlot = GetPlot();
    if (pPlot == nullptr)
        return;
    // The first three entries give the image of the x direction, so their length times the axis
    // length is the axis as displayed. With (2, 0, 0), axis length 1 and a range of 10, a drag of
    // 0.4 shifts the offset by 10 / 2 * 0.4 = 2.
    const auto& t = pPlot->m_transform;
    const double length =
        std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]) * pPlot->m_xAxis.m_length;
    if (length == 0.0)
        return;
    const double range = std::fabs(pPlot->m_xAxis.GetMinimum() - pPlot->m_xAxis.GetMaximum());
    // A mirrored plot runs its x the other way on the screen.
    const double step = t[0] < 0.0 ? -range / length : range / length;
    m_xOffset += step * drag;
}

void CPlotCurve::PrepareRange(int row, int count, const double* pX, const double* pY,
                              const double* /*pErrors*/, CPlotAxis& xAxis)
{
    // This must come first: the peak is compared below with the data maximum as it stands after
    // this call.
    ComputeRange(row, nullptr, nullptr);
    if (m_fitType != 11)
        return;
    // A Lorentzian band rises above its sticks where peaks overlap: the axis
    // must reach the band's top.  The band is measured, not drawn, so that no
    // hidden line reaches a selection pass.
    const double peak = LorentzianPeak(count, pX, pY, xAxis);
    if (peak > GetDataMaximum())
        ComputeRange(row, nullptr, &peak);
}

CPlotAxis& CPlotCurve::Governing()
{
    CPlot* pPlot = m_useXAxis != 0 ? GetPlot() : nullptr;
    return pPlot != nullptr ? pPlot->m_xAxis : *this;
}

const CPlotAxis& CPlotCurve::Governing() const
{
    const CPlot* pPlot = m_useXAxis != 0 ? GetPlot() : nullptr;
    return pPlot != nullptr ? pPlot->m_xAxis : *this;
}

void CPlotCurve::ResetRange()
{
    // The qualified name bypasses virtual dispatch. Governing may return this same curve, and a
    // plain call would then enter this override again without end. The forwarding methods below
    // depend on the same form.
    Governing().CPlotAxis::ResetRange();
}

double CPlotCurve::GetMinimum() const
{
    return Governing().CPlotAxis::GetMinimum();
}

double CPlotCurve::GetMaximum() const
{
    return Governing().CPlotAxis::GetMaximum();
}

// With the X axis governing, this changes the range shared by the whole plot, not just this
// curve's.
void CPlotCurve::SetMinimum(double value)
{
    Governing().CPlotAxis::SetMinimum(value);
}

void CPlotCurve::SetMaximum(double value)
{
    Governing().CPlotAxis::SetMaximum(value);
}

void CPlotCurve::SetTics(int tics)
{
    Governing().CPlotAxis::SetTics(tics);
}

void CPlotCurve::SetPrecision(int precision)
{
    Governing().CPlotAxis::SetPrecision(precision);
}

void CPlotCurve::SetLabelSize(double size)
{
    Governing().CPlotAxis::SetLabelSize(size);
}

int CPlotCurve::GetTics() const
{
    return Governing().CPlotAxis::GetTics();
}

int CPlotCurve::GetPrecision() const
{
    return Governing().CPlotAxis::GetPrecision();
}

double CPlotCurve::GetLabelSize() const
{
    return Governing().CPlotAxis::GetLabelSize();
}

void CPlotCurve::SetScale(int scale)
{
    Governing().CPlotAxis::SetScale(scale);
}

int CPlotCurve::GetScale() const
{
    return Governing().CPlotAxis::GetScale();
}

void CPlotCurve::SetReversed(int reversed)
{
    Governing().CPlotAxis::SetReversed(reversed);
}

int CPlotCurve::IsReversed() const
{
    return Governing().CPlotAxis::IsReversed();
}

bool CPlotCurve::Write(CStream& stream) const
{
    // The axis goes to memory first because its length has to stand in the record ahead of its
    // bytes.
    CStream axis;
    if (!axis.OpenMemory() || !CPlotAxis::Write(axis))
        return false;
    const int32_t axisBytes = axis.GetSize();

    CCard card;
    card.BeginRecord(kCurveRecord);
    card.PutString(m_name);
    card.PutString(m_data.m_name);
    card.PutString(m_errorData.m_name);
    card.PutDouble(GetUserMinimum());
    card.PutDouble(GetUserMaximum());
    card.PutShort(static_cast<int16_t>(m_fitType));
    card.PutShort(static_cast<int16_t>(m_lineWidth));
    card.PutShort(static_cast<int16_t>(m_markerStyle));
    card.PutShort(static_cast<int16_t>(m_showLabels));
    card.PutShort(static_cast<int16_t>(m_showSphere));
    card.PutUInt(m_color);
    CPlotAxis::PutFields(card);
    g_colorTable.m_curveColors[m_index].Write(card);
    card.PutShort(static_cast<int16_t>(m_labelPlacement));
    card.PutDouble(m_fwhh);
    card.PutShort(static_cast<int16_t>(GetScale()));
    card.PutShort(static_cast<int16_t>(m_hidden));
    card.PutShort(static_cast<int16_t>(m_clip));
    card.PutString(m_title);
    card.PutString(m_markerData.m_name);
    card.PutInt(axisBytes);
    card.PutBytes(axis.GetData(), axisBytes);
    card.PutShort(static_cast<int16_t>(m_useXAxis));
    card.PutShort(static_cast<int16_t>(m_markerMode));
    card.PutDouble(m_markerSize);
    return card.WriteRecord(&stream);
}

bool CPlotCurve::GetFields(CCard& card)
{
    GetNameField(card);
    card.GetString(m_data.m_name);
    card.GetString(m_errorData.m_name);
    double limit = 0.0;
    card.GetDouble(limit);
    SetMinimum(limit);
    card.GetDouble(limit);
    SetMaximum(limit);
    m_fitType = GetSignedShort(card);
    m_lineWidth = GetSignedShort(card);
    m_markerStyle = GetSignedShort(card);
    m_showLabels = GetSignedShort(card);
    m_showSphere = GetSignedShort(card);
    // Read into a local, so that a record ending here leaves m_color untouched.
    uint32_t color = 0;
    if (!card.GetUInt(color)) {
        // An older, shorter record: the rest keeps its defaults.
        m_index = 0;
        return true;
    }
    m_color = color;
    return GetLaterFields(card);
}

bool CPlotCurve::GetLaterFields(CCard& card)
{
    CPlotAxis::GetFields(card);
    CColorEntry colorSet; // the colours are the table's; only the symbol counts
    colorSet.Read(card);
    m_labelPlacement = GetSignedShort(card);
    card.GetDouble(m_fwhh);
    SetScale(GetSignedShort(card));
    m_hidden = GetSignedShort(card);
    m_clip = GetSignedShort(card);
    card.GetString(m_title);
    card.GetString(m_markerData.m_name);
    int32_t axisBytes = 0;
    card.GetInt(axisBytes);
    // Checked before the buffer is allocated: a negative count would turn into a huge size. Fields
    // read up to here keep their new values even though the answer is false.
    if (axisBytes < 0 || axisBytes > card.RemainingBytes())
        return false;
    if (axisBytes > 0) {
        // Declared before the stream that reads from it, so the bytes outlive the stream.
        std::vector<uint8_t> bytes(static_cast<size_t>(axisBytes));
        card.GetBytes(bytes.data(), axisBytes);
        CStream axis;
        if (axis.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(axisBytes)))
            CPlotAxis::Read(axis);
    }
    // Set after SetMinimum, SetMaximum and SetScale have run. On a fresh curve the flag is still 0
    // during those calls, so they reach the curve's own axis; set earlier, it would send them to
    // the plot's X axis.
    m_useXAxis = GetSignedShort(card);
    m_markerMode = GetSignedShort(card);
    double markerSize = 0.0;
    if (card.GetDouble(markerSize))
        m_markerSize = markerSize;
    m_index = NumberOfSymbol(colorSet.m_symbol);
    return true;
}
