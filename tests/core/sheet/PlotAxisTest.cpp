/*
 * Tests how a CPlotAxis turns a row of data into a display range, maps values onto its length,
 * places ticks and survives storage. SetRow fills the data, ComputeRange derives the minimum,
 * maximum and map from it, and MapValue and MapValues then use that map. Limits set by the user
 * take the place of the automatic ones, with NaN standing for unset. StyledAxis and
 * ExpectSameStyle supply and compare the filled axis that the record tests write and read back.
 */
#include "core/sheet/PlotAxis.h"

#include "MemoryStreamBytes.h"
#include "core/records/Card.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSmallestNormal = 2.2250738585072014e-308;

// The values become row 0, the one ComputeRange(0) reads. An empty vector gives a matrix of size
// 0, and the loop then writes nothing.
void SetRow(CPlotAxis& axis, const std::vector<double>& values)
{
    double* pValues = axis.m_data.SetSize(static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        pValues[i] = values[i];
}

// Every case's range, and the map sending it to the tick span.
TEST(CPlotAxis, AutomaticRangeRoundsTheDataOutward)
{
    struct Case
    {
        const char* what;
        std::vector<double> values;
        int scale;
        // Linear ends go outward to a step taken from the span: 12.34 to 56.78 uses step 1 and
        // gives 12 and 57. A constant is widened, 5 to 4 and 6, and a value as small as 1e-101
        // counts as 0. Log ends go outward to powers of ten, so 20 to 500 gives 10 and 1000.
        double minimum;
        double maximum;
    };
    const Case cases[] = {
        {"step 1", {3, 50, 97}, 0, 3, 97},
        {"rounded out", {12.34, 56.78}, 0, 12, 57},
        {"step 0.01", {0.87, 0.13}, 0, 0.13, 0.87},
        {"constant 5", {5, 5}, 0, 4, 6},
        {"constant 0.5", {0.5}, 0, 0.4, 0.6},
        {"constant 0", {0, 0}, 0, -1, 1},
        {"tiny", {1e-101}, 0, -1, 1},
        {"all NaN", {kNaN, kNaN}, 0, 0, 1},
        {"no values", {}, 0, 0, 1},
        {"NaN skipped", {kNaN, 3, kNaN, 97}, 0, 3, 97},
        {"log 5..7", {5, 7}, 1, 1, 10},
        {"log 20..500", {20, 500}, 1, 10, 1000},
        {"log 20..300", {300, 20}, 1, 10, 1000},
        {"log decade", {100, 1000}, 1, 100, 1000},
        {"log non-positive", {0, 50}, 1, 1e-308, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPlotAxis axis("");
        SetRow(axis, c.values);
        axis.SetScale(c.scale);
        axis.ComputeRange(0, nullptr, nullptr);
        EXPECT_NEAR(axis.GetMinimum(), c.minimum, 1e-12 * std::fabs(c.minimum) + 1e-320);
        EXPECT_NEAR(axis.GetMaximum(), c.maximum, 1e-12 * std::fabs(c.maximum));
        // The map leaves 0.025 free at each end: a length of 2 maps the range to -0.975 .. 0.975.
        const double end = (axis.m_length - 0.05) / 2;
        if (c.minimum != c.maximum) {
            EXPECT_NEAR(axis.MapValue(axis.GetMinimum()), -end, 1e-12);
            EXPECT_NEAR(axis.MapValue(axis.GetMaximum()), end, 1e-12);
        }
    }
}

TEST(CPlotAxis, ComputeRangeTakesOverridesAndKeepsUserLimits)
{
    CPlotAxis axis("");
    SetRow(axis, {3, 50, 97});
    const double top = 200;
    // The override replaces only the data's maximum of 97; the lower end still comes from the
    // data, 3 rounded down to 0.
    axis.ComputeRange(0, nullptr, &top);
    // 3 .. 200 rounds to a step of 10.
    EXPECT_EQ(axis.GetMinimum(), 0.0);
    EXPECT_EQ(axis.GetMaximum(), 200.0);
    // A row the matrix does not hold spans nothing.
    axis.ComputeRange(1, nullptr, nullptr);
    EXPECT_EQ(axis.GetMinimum(), 0.0);
    EXPECT_EQ(axis.GetMaximum(), 1.0);

    axis.ComputeRange(0, nullptr, nullptr);
    axis.SetMinimum(-10);
    axis.SetMaximum(10);
    // Limits set by the user are taken as given: reversing does not swap -10 and 10, and the map
    // keeps rising.
    axis.SetReversed(1);
    axis.ComputeRange(0, nullptr, nullptr);
    EXPECT_EQ(axis.GetMinimum(), -10.0);
    EXPECT_GT(axis.m_mapScale, 0.0);
    // NaN releases the minimum. The axis is reversed, so its automatic start is the larger data
    // end 97, while the user's maximum of 10 still holds.
    axis.SetMinimum(kNaN);
    EXPECT_EQ(axis.GetMinimum(), 97.0);
    EXPECT_EQ(axis.GetMaximum(), 10.0);
    EXPECT_EQ(axis.GetUserMaximum(), 10.0);
    axis.ResetRange();
    EXPECT_TRUE(std::isnan(axis.GetUserMaximum()));
}

TEST(CPlotAxis, ReversedRangeRunsFromTheLargerEnd)
{
    CPlotAxis axis("");
    SetRow(axis, {3, 50, 97});
    axis.SetReversed(1);
    axis.ComputeRange(0, nullptr, nullptr);
    EXPECT_EQ(axis.GetMinimum(), 97.0);
    EXPECT_EQ(axis.GetMaximum(), 3.0);
    // The start maps to the low end of the axis, so with 97 first the factor has to be negative.
    EXPECT_LT(axis.m_mapScale, 0.0);
    EXPECT_EQ(axis.TickValue(0), 97.0);
    EXPECT_LT(axis.MapValue(97), axis.MapValue(3));
}

TEST(CPlotAxis, TicksSpanTheRangeWithExactEnds)
{
    CPlotAxis axis("");
    axis.SetMinimum(0.1);
    axis.SetMaximum(0.7);
    axis.SetTics(2);
    // The ends are compared exactly, so the last tick has to be the maximum itself; adding 0.2
    // three times to 0.1 could miss 0.7 by rounding.
    EXPECT_EQ(axis.TickValue(0), 0.1);
    EXPECT_EQ(axis.TickValue(1), 0.7);
    axis.SetTics(4);
    EXPECT_NEAR(axis.TickValue(1), 0.3, 1e-15);
    EXPECT_NEAR(axis.TickValue(2), 0.5, 1e-15);
    EXPECT_EQ(axis.TickValue(3), 0.7);

    axis.SetScale(1);
    axis.SetMinimum(1);
    axis.SetMaximum(1000);
    EXPECT_NEAR(axis.TickValue(1), 10, 1e-12);
    EXPECT_NEAR(axis.TickValue(2), 100, 1e-12);
    // Tick i lies where the map puts its value.
    axis.ComputeRange(0, nullptr, nullptr);
    // The range was mapped to -0.975 .. 0.975, so four ticks lie 1.95 / 3 = 0.65 apart although
    // their values grow tenfold.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(axis.MapValue(axis.TickValue(i)), -1.0 + 0.025 + i * 1.95 / 3, 1e-12);
}

TEST(CPlotAxis, LogMapClampsValuesNotAboveTheSmallestNormal)
{
    CPlotAxis axis("");
    SetRow(axis, {5, 7});
    axis.SetScale(1);
    axis.ComputeRange(0, nullptr, nullptr);
    // Zero and negative numbers have no logarithm; they share the finite position of the smallest
    // normal number.
    const double floor = axis.MapValue(kSmallestNormal);
    EXPECT_TRUE(std::isfinite(floor));
    EXPECT_EQ(axis.MapValue(0), floor);
    EXPECT_EQ(axis.MapValue(-1), floor);
    const double in[] = {0, -1, 1, 10, 5};
    double out[5];
    axis.MapValues(5, in, out);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i], axis.MapValue(in[i]));
    }
    axis.SetScale(0);
    axis.ComputeRange(0, nullptr, nullptr);
    axis.MapValues(5, in, out);
    EXPECT_EQ(out[1], axis.MapValue(-1));
}

TEST(CPlotAxis, LabelsShiftAndNewAxis)
{
    CPlotAxis axis("");
    EXPECT_TRUE(std::isnan(axis.GetMinimum()));
    EXPECT_TRUE(std::isnan(axis.GetMaximum()));
    EXPECT_EQ(axis.GetTics(), 4);
    EXPECT_EQ(axis.GetPrecision(), 4);
    EXPECT_EQ(axis.GetLabelSize(), 0.1);
    EXPECT_EQ(axis.GetScale(), 0);
    EXPECT_EQ(axis.IsReversed(), 0);
    EXPECT_EQ(axis.GetLabel(0), "<0>");
    EXPECT_EQ(axis.GetLabel(-1), "<-1>");
    axis.m_labels = {"a", "b"};
    EXPECT_EQ(axis.GetLabel(1), "b");
    EXPECT_EQ(axis.GetLabel(2), "<2>");

    SetRow(axis, {0, 10});
    axis.ComputeRange(0, nullptr, nullptr);
    // Shift turns the automatic range 0 .. 10 into user limits moved by 1.
    axis.Shift(1);
    EXPECT_EQ(axis.GetUserMinimum(), 1.0);
    EXPECT_EQ(axis.GetUserMaximum(), 11.0);
}

// The values differ from a new axis's defaults so that a field lost in storage shows. m_userMin
// stays unset to cover NaN as well.
CPlotAxis StyledAxis()
{
    CPlotAxis axis("");
    axis.m_data.m_name = "Energy";
    axis.m_errorData.m_name = "Err";
    axis.m_markerData.m_name = "Mark";
    axis.m_hidden = 1;
    axis.m_reversed = 1;
    axis.m_scale = 1;
    axis.m_userMax = 12.5;
    axis.m_length = 3.5;
    axis.m_labelSize = 0.2;
    axis.m_precision = 6;
    axis.m_tics = 7;
    axis.m_title = "E / kcal";
    return axis;
}

void ExpectSameStyle(const CPlotAxis& read, const CPlotAxis& written)
{
    EXPECT_EQ(read.m_data.m_name, written.m_data.m_name);
    EXPECT_EQ(read.m_errorData.m_name, written.m_errorData.m_name);
    EXPECT_EQ(read.m_markerData.m_name, written.m_markerData.m_name);
    EXPECT_EQ(read.m_hidden, written.m_hidden);
    EXPECT_EQ(read.m_reversed, written.m_reversed);
    EXPECT_EQ(read.m_scale, written.m_scale);
    EXPECT_EQ(read.m_userMax, written.m_userMax);
    // NaN never equals itself, so the unset minimum needs its own check.
    EXPECT_TRUE(std::isnan(read.m_userMin));
    EXPECT_EQ(read.m_length, written.m_length);
    EXPECT_EQ(read.m_labelSize, written.m_labelSize);
    EXPECT_EQ(read.m_precision, written.m_precision);
    EXPECT_EQ(read.m_tics, written.m_tics);
    EXPECT_EQ(read.m_title, written.m_title);
}

TEST(CPlotAxis, RecordRoundTripsAfterOtherRecords)
{
    const CPlotAxis written = StyledAxis();
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    CCard other;
    // A foreign record goes first: Write has to append after it, and Read has to skip it to reach
    // 0xBD000135.
    other.BeginRecord(0xBD000120);
    other.PutInt(5);
    ASSERT_TRUE(other.WriteRecord(&stream));
    const int32_t before = stream.GetSize();
    ASSERT_TRUE(written.Write(stream));
    const std::string bytes = MemoryBytes(stream).substr(static_cast<size_t>(before));
    uint32_t header[2];
    std::memcpy(header, bytes.data(), 8);
    EXPECT_EQ(header[0], 0xBD000135u);
    // 60 bytes and the four texts with their NULs.
    EXPECT_EQ(header[1], 60u + 7 + 4 + 5 + 9);
    EXPECT_EQ(bytes.size(), header[1]);
    // The unset minimum is stored as the unset NaN itself.
    uint64_t storedMinimum = 0;
    // The minimum starts at byte 44: 8 of header, 16 of names and 20 before it. The bits are
    // compared as an integer because NaN compares unequal.
    std::memcpy(&storedMinimum, bytes.data() + 8 + 7 + 4 + 5 + 12 + 8, 8);
    EXPECT_EQ(storedMinimum, 0x7FFF000000000000ULL);

    stream.Rewind();
    CPlotAxis read("");
    EXPECT_TRUE(read.Read(stream));
    ExpectSameStyle(read, written);

    CStream empty;
    ASSERT_TRUE(empty.OpenMemory());
    CPlotAxis untouched = StyledAxis();
    EXPECT_FALSE(untouched.Read(empty));
    ExpectSameStyle(untouched, written);
}

TEST(CPlotAxis, ShortFieldsRoundTripAndStoredStyleIsClamped)
{
    const CPlotAxis written = StyledAxis();
    CCard out;
    out.BeginRecord(0xBD000130);
    written.PutFields(out);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(out.WriteRecord(&stream));
    // The seven fields: four doubles, two ints, the data name.
    EXPECT_EQ(stream.GetSize(), 8 + 32 + 8 + 7);
    stream.Rewind();
    CCard in;
    uint32_t id = 0;
    ASSERT_TRUE(in.ReadRecord(&stream, id));
    CPlotAxis read("");
    read.GetFields(in);
    EXPECT_EQ(read.m_userMax, 12.5);
    EXPECT_TRUE(std::isnan(read.m_userMin));
    EXPECT_EQ(read.m_length, 3.5);
    EXPECT_EQ(read.m_tics, 7);
    EXPECT_EQ(read.m_data.m_name, "Energy");

    struct Case
    {
        int32_t tics, precision, readTics, readPrecision;
    };
    // After a round trip the tick count is at least 2 and the precision lies in 1 .. 17: -5 and 40
    // come back as 2 and 17.
    const Case cases[] = {{0, 0, 2, 1}, {-5, 40, 2, 17}, {1, 17, 2, 17}, {3, 1, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tics);
        CPlotAxis odd("");
        odd.m_tics = c.tics;
        odd.m_precision = c.precision;
        CStream record;
        ASSERT_TRUE(record.OpenMemory());
        ASSERT_TRUE(odd.Write(record));
        record.Rewind();
        CPlotAxis back("");
        ASSERT_TRUE(back.Read(record));
        EXPECT_EQ(back.m_tics, c.readTics);
        EXPECT_EQ(back.m_precision, c.readPrecision);
    }
}

TEST(CPlotAxis, CopiesOwnTheirDataAndCopyFromKeepsTitleAndMarkers)
{
    CPlotAxis source = StyledAxis();
    SetRow(source, {1, 2, 3});
    source.m_labels = {"x"};
    // A copy has its own matrix, so writing 9 into it leaves the source's 1. CopyFrom takes data,
    // labels and style but leaves the target's title and marker data alone.
    CPlotAxis copy(source);
    *copy.m_data.Data(0) = 9;
    EXPECT_EQ(source.m_data.GetValue(0), 1.0);

    CPlotAxis target("");
    target.m_title = "mine";
    target.m_markerData.m_name = "my markers";
    target.CopyFrom(source);
    EXPECT_EQ(target.m_title, "mine");
    EXPECT_EQ(target.m_markerData.m_name, "my markers");
    EXPECT_EQ(target.m_data.m_name, "Energy");
    EXPECT_EQ(target.m_data.GetValue(2), 3.0);
    EXPECT_EQ(target.m_labels, source.m_labels);
    EXPECT_EQ(target.m_tics, 7);
    EXPECT_EQ(target.m_scale, 1);
}

} // namespace
