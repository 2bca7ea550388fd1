/*
 * Turns a row of data into a shown range, a linear map to positions along the axis, and tick
 * values, and stores the axis settings in records. ComputeRange rounds the data outward to an
 * automatic range, lets user limits prevail through GetMinimum and GetMaximum, and has SetMap
 * derive the factor and offset that MapValue and MapValues apply. The setters do not touch that
 * map, so ComputeRange has to run again after a change of limits, scale or length. The writing and
 * reading methods come in pairs that must keep the same field order.
 */
#include "core/sheet/PlotAxis.h"

#include "core/records/Card.h"
#include "core/storage/Stream.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kAxisRecord = 0xBD000135;
// The tick positions leave this much of the axis free at each end.
constexpr double kEndMargin = 0.025;
constexpr int kMostPrecision = 17; // significant digits a double can show

// log10 with values not above the smallest normal double taken as that double,
// so a zero or negative value on a logarithmic axis stays finite.
double ClampedLog10(double value)
{
    return value > DBL_MIN ? std::log10(value) : std::log10(DBL_MIN);
}

double Pow10(double exponent)
{
    return std::pow(10.0, exponent);
}

// The automatic linear range: lo and hi rounded outward to a step one decade
// below the spread, or around a nearly constant value.
void RoundRange(double lo, double hi, double& low, double& high)
{
    const double spread = hi != 0.0 ? std::fabs((hi - lo) / hi) : std::fabs(hi - lo);
    // Nearly constant data is rounded at the decade of the value itself: 250 alone gives 200 to
    // 300. For 300 both ends round to 300, so a step is added on each side, giving 200 to 400.
    if (spread < 1e-6) {
        // The logarithm below needs a value clearly different from zero.
        if (std::fabs(hi) < 1e-100) {
            low = -1.0;
            high = 1.0;
            return;
        }
        const double step = Pow10(std::floor(std::log10(std::fabs(hi))));
        low = step * std::floor(lo / step);
        high = step * std::ceil(hi / step);
        if (low == high) {
            low -= step;
            high += step;
        }
        return;
    }
    // For 2.3 to 47.6 the spread 45.3 lies in the tens, so the step is 1 and the range 2 to 48.
    const double step = Pow10(std::floor(std::log10(hi - lo)) - 1.0);
    low = step * std::floor(lo / step);
    high = step * std::ceil(hi / step);
}

} // namespace

double CPlotAxis::UnsetValue()
{
    const uint64_t bits = 0x7FFF000000000000ULL;
    double value = 0.0;
    // Copying the bytes keeps the exact bit pattern, which a numeric conversion would not.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

CPlotAxis::CPlotAxis(std::string name, int32_t pick) : CEntity(std::move(name), pick) {}

void CPlotAxis::CopyFrom(const CPlotAxis& other)
{
    m_data = other.m_data;
    m_errorData = other.m_errorData;
    m_labels = other.m_labels;
    m_length = other.m_length;
    m_dataMin = other.m_dataMin;
    m_dataMax = other.m_dataMax;
    m_userMin = other.m_userMin;
    m_userMax = other.m_userMax;
    m_precision = other.m_precision;
    m_labelOrientation = other.m_labelOrientation;
    m_tics = other.m_tics;
    m_labelSize = other.m_labelSize;
    m_mapScale = other.m_mapScale;
    m_mapOffset = other.m_mapOffset;
    m_scale = other.m_scale;
    m_reversed = other.m_reversed;
    m_hidden = other.m_hidden;
}

void CPlotAxis::ResetRange()
{
    m_userMin = UnsetValue();
    m_userMax = UnsetValue();
}

double CPlotAxis::GetMinimum() const
{
    // NaN never compares equal, so isnan is the test needed. Each limit is decided alone, which
    // allows a fixed minimum with an automatic maximum.
    return std::isnan(m_userMin) ? m_dataMin : m_userMin;
}

double CPlotAxis::GetMaximum() const
{
    return std::isnan(m_userMax) ? m_dataMax : m_userMax;
}

void CPlotAxis::SetMinimum(double value)
{
    m_userMin = value;
}

void CPlotAxis::SetMaximum(double value)
{
    m_userMax = value;
}

void CPlotAxis::SetTics(int tics)
{
    m_tics = tics;
}

void CPlotAxis::SetPrecision(int precision)
{
    m_precision = precision;
}

void CPlotAxis::SetLabelSize(double size)
{
    m_labelSize = size;
}

int CPlotAxis::GetTics() const
{
    return m_tics;
}

int CPlotAxis::GetPrecision() const
{
    return m_precision;
}

double CPlotAxis::GetLabelSize() const
{
    return m_labelSize;
}

void CPlotAxis::SetScale(int scale)
{
    m_scale = scale;
}

int CPlotAxis::GetScale() const
{
    return m_scale;
}

void CPlotAxis::SetReversed(int reversed)
{
    m_reversed = reversed;
}

int CPlotAxis::IsReversed() const
{
    return m_reversed;
}

// Without a usable row the range starts as 0 to 1. The overrides replace the extremes before
// rounding, so they are rounded outward too.
void CPlotAxis::ComputeRange(int row, const double* pMinimum, const double* pMaximum)
{
    double lo = 0.0;
    double hi = 1.0;
    // A row the matrix does not hold has no values, like a row of NaN.
    if (row >= 0 && row < m_data.Rows())
        m_data.GetRowRange(row, lo, hi);
    if (pMinimum != nullptr)
        lo = *pMinimum;
    if (pMaximum != nullptr)
        hi = *pMaximum;

    double low = 0.0;
    double high = 0.0;
    if (GetScale() == 1) {
        // Whole decades that hold every value: the upper end rounds up, so
        // no value above the nearest decade is cut off.
        low = Pow10(std::floor(ClampedLog10(lo)));
        // Values from 3 to 450 give 1 to 1000.
        high = Pow10(std::ceil(ClampedLog10(hi)));
    } else {
        RoundRange(lo, hi, low, high);
    }
    // Only the automatic limits are swapped; user limits are taken in the order they were set.
    if (IsReversed() != 0)
        std::swap(low, high);
    m_dataMin = low;
    m_dataMax = high;

    // MapValue takes the logarithm before applying the map, so the map of a logarithmic axis must
    // be built from logarithms as well.
    if (GetScale() == 1)
        SetMap(ClampedLog10(GetMinimum()), ClampedLog10(GetMaximum()));
    else
        SetMap(GetMinimum(), GetMaximum());
}

void CPlotAxis::SetMap(double low, double high)
{
    // Equal limits would divide by zero; instead the single value lands at the centre with unit
    // scale.
    if (low == high) {
        m_mapScale = 1.0;
        m_mapOffset = -low;
        return;
    }
    // Centres the range on the origin. Length 2 and limits 0 to 10 give 1.95 / 10 = 0.195 and
    // offset -0.975, so the ends map to -0.975 and 0.975. A reversed range makes the factor
    // negative.
    m_mapScale = (m_length - 2.0 * kEndMargin) / (high - low);
    m_mapOffset = -m_mapScale * (low + high) / 2.0;
}

double CPlotAxis::MapValue(double value) const
{
    if (GetScale() == 1)
        value = ClampedLog10(value);
    return value * m_mapScale + m_mapOffset;
}

// The same mapping as MapValue, applied to count values.
void CPlotAxis::MapValues(int count, const double* pIn, double* pOut) const
{
    const double scale = m_mapScale;
    const double offset = m_mapOffset;
    if (GetScale() == 1) {
        for (int i = 0; i < count; ++i)
            pOut[i] = ClampedLog10(pIn[i]) * scale + offset;
        return;
    }
    for (int i = 0; i < count; ++i)
        pOut[i] = pIn[i] * scale + offset;
}

// The end tests return the limits without rounding error and also keep the division valid, since
// only counts of 3 or more get past them. On a logarithmic axis the steps are even in the
// exponent: 1 to 1000 with 4 ticks gives 1, 10, 100, 1000.
double CPlotAxis::TickValue(int index) const
{
    const double minimum = GetMinimum();
    const double maximum = GetMaximum();
    const int tics = GetTics();
    if (index <= 0)
        return minimum;
    if (index >= tics - 1)
        return maximum;
    const double fraction = static_cast<double>(index) / (tics - 1);
    if (GetScale() == 1) {
        const double a = ClampedLog10(minimum);
        return Pow10(a + fraction * (ClampedLog10(maximum) - a));
    }
    return minimum + fraction * (maximum - minimum);
}

// The delta is added to the values themselves, on a logarithmic axis too. Automatic limits become
// fixed until ResetRange.
void CPlotAxis::Shift(double delta)
{
    const double minimum = GetMinimum();
    const double maximum = GetMaximum();
    SetMinimum(minimum + delta);
    SetMaximum(maximum + delta);
}

std::string CPlotAxis::GetLabel(int index) const
{
    if (index >= 0 && index < static_cast<int>(m_labels.size()))
        return m_labels[static_cast<size_t>(index)];
    return "<" + std::to_string(index) + ">";
}

bool CPlotAxis::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kAxisRecord);
    card.PutString(m_data.m_name);
    card.PutString(m_errorData.m_name);
    card.PutString(m_markerData.m_name);
    card.PutInt(m_hidden);
    card.PutInt(m_reversed);
    card.PutInt(m_scale);
    // The maximum goes before the minimum here and in PutFields; an automatic limit is stored as
    // its NaN.
    card.PutDouble(m_userMax);
    card.PutDouble(m_userMin);
    card.PutDouble(m_length);
    card.PutDouble(m_labelSize);
    card.PutInt(m_precision);
    card.PutInt(m_tics);
    card.PutString(m_title);
    return card.WriteRecord(&stream);
}

bool CPlotAxis::Read(CStream& stream)
{
    CCard card;
    uint32_t id = 0;
    // Records of other kinds are passed over; the end record stops the search.
    while (card.ReadRecord(&stream, id)) {
        if (id == kRecordEnd)
            return false;
        if (id == kAxisRecord) {
            ReadRecordFields(card);
            return true;
        }
    }
    return false;
}

void CPlotAxis::ReadRecordFields(CCard& card)
{
    card.GetString(m_data.m_name);
    card.GetString(m_errorData.m_name);
    card.GetString(m_markerData.m_name);
    card.GetInt(m_hidden);
    card.GetInt(m_reversed);
    card.GetInt(m_scale);
    card.GetDouble(m_userMax);
    card.GetDouble(m_userMin);
    card.GetDouble(m_length);
    card.GetDouble(m_labelSize);
    card.GetInt(m_precision);
    card.GetInt(m_tics);
    card.GetString(m_title);
    ClampStoredStyle();
}

// Leaves out scale, title, hidden flag and reversal: the plot record writes the first three
// itself, and the reversal travels only in the embedded axis record.
void CPlotAxis::PutFields(CCard& card) const
{
    card.PutDouble(m_userMax);
    card.PutDouble(m_userMin);
    card.PutDouble(m_length);
    card.PutDouble(m_labelSize);
    card.PutInt(m_precision);
    card.PutInt(m_tics);
    card.PutString(m_data.m_name);
}

bool CPlotAxis::GetFields(CCard& card)
{
    card.GetDouble(m_userMax);
    card.GetDouble(m_userMin);
    card.GetDouble(m_length);
    card.GetDouble(m_labelSize);
    card.GetInt(m_precision);
    card.GetInt(m_tics);
    card.GetString(m_data.m_name);
    ClampStoredStyle();
    return true;
}

// Both readers call this last, so a stored count of 0 becomes 2 and a precision of 40 becomes 17.
// SetTics and SetPrecision do not pass through here.
void CPlotAxis::ClampStoredStyle()
{
    m_tics = std::max(m_tics, 2);
    m_precision = std::clamp(m_precision, 1, kMostPrecision);
}
