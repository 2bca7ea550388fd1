/*
 * Tests CPlot and CPlotCurve together: defaults, the parent link between them, range settings,
 * geometry, placement and records. A curve can pass its range settings to its plot's x axis, and a
 * plot holds its curves as children, so the two classes affect each other. The round-trip tests
 * write to a memory stream, read the record into a CCard and hand that card to a fresh object.
 * Plots refer to curves by serial number, so the curves must exist before a plot is read. Short
 * and damaged records are made by hand to pin down defaults and refusals.
 */
#include "core/sheet/Plot.h"
#include "core/sheet/PlotCurve.h"

#include "core/records/Card.h"
#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Curves = std::vector<std::unique_ptr<CPlotCurve>>;

// Writes with the writer, then reads the record back into a card.
template <class TWrite> bool WriteAndReadCard(TWrite write, CCard& card, uint32_t& id)
{
    // Returns false when opening, writing or reading fails. The stream is rewound because the
    // record lies before the position where writing stopped.
    CStream stream;
    if (!stream.OpenMemory() || !write(stream))
        return false;
    stream.Rewind();
    return card.ReadRecord(&stream, id);
}

TEST(CPlotCurve, NewCurveDefaultsAndCurveNumbers)
{
    CPlot plot("Plot1");
    CPlotCurve curve("Curve1", &plot, "Energy", 9, 0);
    EXPECT_EQ(curve.GetClass(), QV_CURVE);
    EXPECT_EQ(curve.GetPlot(), &plot);
    EXPECT_TRUE(plot.HasChild(&curve));
    EXPECT_EQ(curve.m_data.m_name, "Energy");
    EXPECT_EQ(curve.GetIndex(), 2);
    EXPECT_EQ(curve.m_fitType, 1);
    EXPECT_EQ(curve.m_lineWidth, 2);
    EXPECT_EQ(curve.m_markerStyle, 1);
    EXPECT_EQ(curve.m_fwhh, 4.0);
    EXPECT_EQ(curve.m_markerSize, 0.75);
    EXPECT_EQ(curve.m_showLabels, 0);
    EXPECT_EQ(curve.m_showSphere, 1);
    EXPECT_EQ(curve.m_clip, 1);
    EXPECT_EQ(curve.m_useXAxis, 0);
    EXPECT_EQ(curve.m_xScale, 1.0);
    EXPECT_EQ(curve.m_xOffset, 0.0);

    // Numbers are taken modulo 7, so 9 gives 2 and 7 gives 0; negative ones become 0 rather than
    // wrapping. The constructor and SetIndex must agree.
    const int numbers[][2] = {{9, 2}, {-1, 0}, {6, 6}, {7, 0}, {-8, 0}};
    for (const auto& n : numbers) {
        SCOPED_TRACE(n[0]);
        curve.SetIndex(n[0]);
        EXPECT_EQ(curve.GetIndex(), n[1]);
        EXPECT_EQ(CPlotCurve("", nullptr, "", n[0], 0).GetIndex(), n[1]);
    }
    EXPECT_EQ(CPlotCurve("", nullptr, "", 0, 0).GetPlot(), nullptr);
}

TEST(CPlotCurve, TheSelectorSendsRangeSettingsToThePlotsXAxis)
{
    CPlot plot("Plot1");
    CPlotCurve curve("Curve1", &plot, "", 0, 0);
    // With the selector set, the range calls act on the plot's x axis and the curve's own fields
    // stay as they were: its tick count remains 4.
    curve.m_useXAxis = 1;
    curve.SetTics(7);
    curve.SetMinimum(-3);
    curve.SetScale(1);
    EXPECT_EQ(plot.m_xAxis.m_tics, 7);
    EXPECT_EQ(curve.GetTics(), 7);
    EXPECT_EQ(curve.m_tics, 4);
    EXPECT_EQ(plot.m_xAxis.GetMinimum(), -3.0);
    EXPECT_TRUE(std::isnan(curve.GetUserMinimum()));
    EXPECT_EQ(plot.m_xAxis.m_scale, 1);
    curve.ResetRange();
    EXPECT_TRUE(std::isnan(plot.m_xAxis.GetUserMinimum()));
    curve.m_useXAxis = 0;
    EXPECT_EQ(curve.GetTics(), 4);

    // Without a plot there is no x axis to pass the setting to, so the curve keeps it itself.
    CPlotCurve loose("Loose", nullptr, "", 0, 0);
    loose.m_useXAxis = 1;
    loose.SetTics(5);
    EXPECT_EQ(loose.m_tics, 5);
}

TEST(CPlotCurve, FormatSignedTermShowsTwoDigitsAndTheSign)
{
    // A plus sign is shown for zero too, and two significant digits turn -1500 into exponent form.
    const std::pair<double, const char*> cases[] = {
        {0.032, "+0.032"}, {-1500, "-1.5e+03"}, {2, "+2"}, {0, "+0"}, {-0.25, "-0.25"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(FormatSignedTerm(c.first), c.second);
    }
}

TEST(CPlotCurve, ShiftOffsetFollowsTheXAxisAndItsMirror)
{
    CPlot plot("Plot1");
    CPlotCurve curve("Curve1", &plot, "", 0, 0);
    plot.m_xAxis.SetMinimum(0);
    plot.m_xAxis.SetMaximum(25);
    // L = 5 x 2.5: one plot unit of drag is 25 / 12.5 = 2 x units.
    curve.ShiftOffset(1.5);
    EXPECT_DOUBLE_EQ(curve.m_xOffset, 3.0);
    // A negative x scale mirrors the plot, so the same drag of 1.5 now takes away the 3 units it
    // added before.
    plot.m_transform[0] = -5;
    curve.ShiftOffset(1.5);
    EXPECT_DOUBLE_EQ(curve.m_xOffset, 0.0);
    CPlotCurve loose("Loose", nullptr, "", 0, 0);
    loose.ShiftOffset(1);
    EXPECT_EQ(loose.m_xOffset, 0.0);
    curve.MultiplyScale(2);
    curve.MultiplyScale(1.5);
    EXPECT_EQ(curve.m_xScale, 3.0);
}

// Builds a curve whose settings can be told from the constructor's defaults after a round trip,
// such as fit type 11 against 1 and clip 0 against 1.
std::unique_ptr<CPlotCurve> StyledCurve(CPlot& plot)
{
    auto pCurve = std::make_unique<CPlotCurve>("Curve9", &plot, "Energy", 4, 0);
    CPlotCurve& curve = *pCurve;
    curve.m_errorData.m_name = "Err";
    curve.m_markerData.m_name = "Charge";
    curve.SetMinimum(-2);
    curve.m_fitType = 11;
    curve.m_lineWidth = 3;
    curve.m_markerStyle = 6;
    curve.m_showLabels = 1;
    curve.m_showSphere = 0;
    curve.SetColor(0xFF112233);
    curve.m_tics = 6;
    curve.m_precision = 3;
    curve.m_labelSize = 0.25;
    curve.m_length = 3.0;
    curve.m_labelPlacement = 3;
    curve.m_fwhh = -1.5;
    curve.m_scale = 1;
    curve.m_hidden = 1;
    curve.m_clip = 0;
    curve.m_title = "Energy / eV";
    curve.m_useXAxis = 0;
    curve.m_markerMode = 2;
    curve.m_markerSize = 1.25;
    curve.m_xScale = 3;
    curve.m_xOffset = 4;
    return pCurve;
}

TEST(CPlotCurve, RecordRoundTripsStyleAndColourSet)
{
    CPlot plot("Plot1");
    const std::unique_ptr<CPlotCurve> pWritten = StyledCurve(plot);
    const CPlotCurve& written = *pWritten;
    // Taken before reading: the stored colour belongs to the curve alone, and the shared table's
    // entry for number 4 must not change.
    const CColorEntry before = g_colorTable.m_curveColors[4];
    CCard card;
    uint32_t id = 0;
    ASSERT_TRUE(WriteAndReadCard([&](CStream& s) { return written.Write(s); }, card, id));
    EXPECT_EQ(id, 0xBD000120u);
    CPlotCurve read("", nullptr, "", 0, 0);
    ASSERT_TRUE(read.GetFields(card));
    EXPECT_EQ(read.m_name, "Curve9");
    EXPECT_EQ(read.m_data.m_name, "Energy");
    EXPECT_EQ(read.m_errorData.m_name, "Err");
    EXPECT_EQ(read.m_markerData.m_name, "Charge");
    EXPECT_EQ(read.GetUserMinimum(), -2.0);
    EXPECT_TRUE(std::isnan(read.GetUserMaximum()));
    EXPECT_EQ(read.m_fitType, 11);
    EXPECT_EQ(read.m_lineWidth, 3);
    EXPECT_EQ(read.m_markerStyle, 6);
    EXPECT_EQ(read.m_showLabels, 1);
    EXPECT_EQ(read.m_showSphere, 0);
    EXPECT_EQ(read.GetColor(), 0xFF112233u);
    EXPECT_EQ(read.m_tics, 6);
    EXPECT_EQ(read.m_precision, 3);
    EXPECT_EQ(read.m_labelSize, 0.25);
    EXPECT_EQ(read.m_length, 3.0);
    EXPECT_EQ(read.m_labelPlacement, 3);
    EXPECT_EQ(read.m_fwhh, -1.5);
    EXPECT_EQ(read.m_scale, 1);
    EXPECT_EQ(read.m_hidden, 1);
    EXPECT_EQ(read.m_clip, 0);
    EXPECT_EQ(read.m_title, "Energy / eV");
    EXPECT_EQ(read.m_markerMode, 2);
    EXPECT_EQ(read.m_markerSize, 1.25);
    EXPECT_EQ(read.GetIndex(), 4);
    // Scale and offset are not part of the record, so the 3 and 4 of the written curve come back
    // as 1 and 0.
    EXPECT_EQ(read.m_xScale, 1.0);
    EXPECT_EQ(read.m_xOffset, 0.0);
    EXPECT_EQ(g_colorTable.m_curveColors[4], before);
}

// A curve record cut after field `fields` (1-based), built field by field.
std::string CurveRecordPrefix(int fields, const std::string& symbol)
{
    // The first ten fields are three strings, two doubles and five shorts. A count above 10 adds
    // four more, the axis counting as one, so 10 and 14 are the two lengths this builds.
    CCard card;
    card.BeginRecord(0xBD000120);
    card.PutString("Old");
    card.PutString("Data");
    card.PutString("");
    card.PutDouble(1.0);
    card.PutDouble(2.0);
    for (int16_t v : {3, 4, 5, 1, 0})
        card.PutShort(v);
    if (fields > 10) {
        card.PutUInt(0x00ABCDEF);
        CPlotAxis("").PutFields(card);
        CColorEntry(0x12345678, symbol, "Whatever", 0).Write(card);
        card.PutShort(3);
    }
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(card.WriteRecord(&stream));
    return std::string(reinterpret_cast<const char*>(stream.GetData()),
                       static_cast<size_t>(stream.GetSize()));
}

// The bytes are passed by value to give AttachBuffer a writable buffer that outlives the stream.
bool ReadCurve(std::string bytes, CPlotCurve& curve)
{
    CStream stream;
    if (!stream.AttachBuffer(bytes.data(), "r", static_cast<uint32_t>(bytes.size())))
        return false;
    CCard card;
    uint32_t id = 0;
    return card.ReadRecord(&stream, id) && curve.GetFields(card);
}

TEST(CPlotCurve, ShortRecordsKeepDefaultsBeyondTheirEnd)
{
    CPlotCurve old("", nullptr, "", 5, 0);
    ASSERT_TRUE(ReadCurve(CurveRecordPrefix(10, ""), old));
    EXPECT_EQ(old.m_name, "Old");
    EXPECT_EQ(old.GetUserMaximum(), 2.0);
    EXPECT_EQ(old.m_fitType, 3);
    EXPECT_EQ(old.m_showSphere, 0);
    // The number 5 given to the constructor does not survive: with no colour entry in the record,
    // reading sets 0.
    EXPECT_EQ(old.GetIndex(), 0);
    EXPECT_EQ(old.m_markerSize, 0.75);
    EXPECT_EQ(old.m_fwhh, 4.0);
    EXPECT_EQ(old.m_clip, 1);

    CPlotCurve cut("", nullptr, "", 0, 0);
    ASSERT_TRUE(ReadCurve(CurveRecordPrefix(14, "Curve4"), cut));
    EXPECT_EQ(cut.GetColor(), 0x00ABCDEFu);
    // The number comes from the entry's symbol, Curve4. Curve7 below lies beyond the last number,
    // 6, and falls back to 0.
    EXPECT_EQ(cut.GetIndex(), 4);
    EXPECT_EQ(cut.m_labelPlacement, 3);
    // A missing field can also read as zero: this record ends after the label placement, and
    // m_fwhh and m_clip become 0, whereas the shorter record above left 4.0 and 1. The marker size
    // keeps its default in both.
    EXPECT_EQ(cut.m_fwhh, 0.0);
    EXPECT_EQ(cut.m_clip, 0);
    EXPECT_EQ(cut.m_markerSize, 0.75);

    CPlotCurve other("", nullptr, "", 0, 0);
    ASSERT_TRUE(ReadCurve(CurveRecordPrefix(14, "Curve7"), other));
    EXPECT_EQ(other.GetIndex(), 0);
}

TEST(CPlotCurve, EmbeddedAxisLengthBeyondTheRecordIsRefused)
{
    CPlotCurve written("C", nullptr, "", 0, 0);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(written.Write(stream));
    std::string bytes(reinterpret_cast<const char*>(stream.GetData()),
                      static_cast<size_t>(stream.GetSize()));
    // N sits before the embedded axis record, whose id ends in 0xBD000135.
    const size_t axisAt = bytes.find(std::string("\x35\x01\x00\xBD", 4));
    ASSERT_NE(axisAt, std::string::npos);
    // A length of -1 is impossible and 100000 runs past the end of the record, so reading must
    // refuse both. Each goes into a fresh copy, so the first damage does not carry over.
    for (int32_t n : {-1, 100000}) {
        SCOPED_TRACE(n);
        std::string damaged = bytes;
        std::memcpy(&damaged[axisAt - 4], &n, 4);
        CPlotCurve read("", nullptr, "", 0, 0);
        EXPECT_FALSE(ReadCurve(damaged, read));
    }
}

TEST(CPlot, NewPlotGeometry)
{
    CPlot plot("Plot1");
    EXPECT_EQ(plot.GetClass(), QV_PLOT);
    EXPECT_EQ(plot.m_plotStyle, 0);
    EXPECT_EQ(plot.m_axisSide, 0);
    EXPECT_EQ(plot.m_showGrid, 1);
    const std::array<double, 16> five{5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1};
    EXPECT_EQ(plot.m_transform, five);
    EXPECT_EQ(plot.m_xAxis.m_length, 2.5);
    EXPECT_EQ(plot.m_yAxis.m_length, 2.0);
    // 1.25 is half the x length 2.5, and the view radius 12.5 equals the scale 5 times that
    // length. A flat plot is 0.01 deep each way.
    EXPECT_EQ(plot.GetHalfWidth(), 1.25);
    EXPECT_EQ(plot.GetHalfHeight(), 1.0);
    EXPECT_EQ(plot.GetHalfDepth(), 0.01);
    EXPECT_DOUBLE_EQ(plot.GetViewRadius(), 12.5);
    EXPECT_EQ(plot.GetColor(), g_colorTable.m_entries[CColorTable::kPlot].m_color);
    plot.m_pick = 1;
    EXPECT_EQ(plot.GetColor(), g_colorTable.m_entries[CColorTable::kPickColor].m_color);

    CPlotCurve curve("Curve1", &plot, "", 0, 0);
    // On a flat plot the curve's length sets the height: 3.0 gives 1.5. With style 1 the y axis's
    // 3.0 gives the same 1.5, and the half-depth grows from 0.01 to 1.
    curve.m_length = 3.0;
    EXPECT_EQ(plot.GetHalfHeight(), 1.5);
    plot.m_plotStyle = 1;
    plot.m_yAxis.m_length = 3.0;
    curve.m_length = 2.0;
    EXPECT_EQ(plot.GetHalfHeight(), 1.5);
    EXPECT_EQ(plot.GetHalfDepth(), 1.0);
}

TEST(CPlot, PlacementActsAboutTheBoxCentre)
{
    CPlot plot("Plot1");
    plot.Translate(1, 2);
    // Scaling keeps the centre at (1, 2), held in elements 12 and 13; only the axis part doubles
    // from 5 to 10.
    plot.Scale(2);
    const std::array<double, 16> scaled{10, 0, 0, 0, 0, 10, 0, 0, 0, 0, 10, 0, 1, 2, 0, 1};
    EXPECT_EQ(plot.m_transform, scaled);
    // Moves are not multiplied by the scale: the centre goes to 1 + 1 = 2 and 2 - 1 = 1.
    plot.Translate(1, -1);
    EXPECT_EQ(plot.m_transform[12], 2.0);
    EXPECT_EQ(plot.m_transform[13], 1.0);
    EXPECT_EQ(plot.m_transform[0], 10.0);

    // 180 degrees about z.
    const double turn[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const auto flat = plot.m_transform;
    // A flat plot ignores Rotate unless m_rotationAllowed is set; with style 1 it turns without
    // that flag.
    plot.Rotate(turn);
    EXPECT_EQ(plot.m_transform, flat);
    const std::array<double, 16> turned{-10, 0, 0, 0, 0, -10, 0, 0, 0, 0, 10, 0, 2, 1, 0, 1};
    // A flat plot turns while its rotation is allowed.
    plot.m_rotationAllowed = 1;
    plot.Rotate(turn);
    EXPECT_EQ(plot.m_transform, turned);
    plot.Rotate(turn);
    plot.m_rotationAllowed = 0;
    EXPECT_EQ(plot.m_transform, flat);
    plot.m_plotStyle = 1;
    plot.Rotate(turn);
    EXPECT_EQ(plot.m_transform, turned);

    plot.m_xAxis.SetMinimum(0);
    plot.m_xAxis.SetMaximum(10);
    plot.ShiftXRange(0.01);
    // Both ends move by the same 1.0, which keeps the span at 10.
    EXPECT_DOUBLE_EQ(plot.m_xAxis.GetUserMinimum(), 1.0);
    EXPECT_DOUBLE_EQ(plot.m_xAxis.GetUserMaximum(), 11.0);
}

// A plot too wide for the view is made smaller about its centre until its box
// and the margin fit; one that fits, or whose centre is out of view, stays.
TEST(CPlot, ShrinkToWidthNeverEnlargesAndKeepsTheCentre)
{
    // Half a turn about z, and a quarter turn about y that lays the depth of
    // a three-dimensional box across the view.
    const double aboutZ[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double aboutY[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    struct Case
    {
        const char* m_name;
        int m_style;
        const double* m_turn;
        // The shift uses up part of the view: moved by 1 in a half-width of 4, the box has 3 left.
        // At 5 the centre is outside, and the plot stays as it is.
        double m_shift;     // of the centre across the view
        double m_halfWidth; // of the view
        // The margin is in the box's own units and shrinks with it: a half-width of 6 fits scale
        // 4, since 4 x (1 + 0.5) = 6.
        double m_margin;
        bool m_shrunk;
        double m_scale; // of the box afterwards
    };
    // A box of half-width 1, half-height 1 and half-depth 1 (0.01 when flat),
    // at scale 5.
    const Case cases[] = {
        {"fits", 0, nullptr, 0, 10, 0.5, false, 5},
        {"fits exactly", 0, nullptr, 0, 5, 0, false, 5},
        {"too wide", 0, nullptr, 0, 4, 0, true, 4},
        {"margin counts", 0, nullptr, 0, 6, 0.5, true, 4},
        {"centre right", 0, nullptr, 1, 4, 0, true, 3},
        {"centre left", 0, nullptr, -1, 4, 0, true, 3},
        {"turned about z", 0, aboutZ, 0, 4, 0, true, 4},
        {"depth across", 1, aboutY, 0, 4, 0, true, 4},
        {"centre out of view", 0, nullptr, 5, 4, 0, false, 5},
        {"no view", 0, nullptr, 0, 0, 0, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_name);
        CPlot plot("Plot1");
        plot.m_xAxis.m_length = 2.0;
        plot.m_plotStyle = c.m_style;
        if (c.m_turn != nullptr) {
            plot.m_rotationAllowed = 1;
            plot.Rotate(c.m_turn);
        }
        plot.Translate(c.m_shift, 2.0);
        auto expected = plot.m_transform;
        // Elements 0 to 11 hold the scaled axes and shrink; 12 to 15 hold the position, which must
        // stay.
        for (int i = 0; i < 12; ++i)
            expected[static_cast<size_t>(i)] *= c.m_scale / 5.0;
        EXPECT_EQ(plot.ShrinkToWidth(c.m_halfWidth, c.m_margin), c.m_shrunk);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(plot.m_transform[i], expected[i], 1e-12) << i;
    }
}

TEST(CPlot, NextCurveIndexTakesTheLeastUsedNumber)
{
    // The least used number wins, and the lower one on a tie: {0, 1, 1, 2} leaves 3 unused, one
    // use of each gives 0, and with only 0 used twice the answer is 1.
    const std::vector<std::pair<std::vector<int>, int>> cases = {
        {{0, 1, 1, 2}, 3}, {{0, 1, 2, 3, 4, 5, 6}, 0}, {{}, 0}, {{0, 0, 1, 2, 3, 4, 5, 6}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.first));
        CPlot plot("Plot1");
        Curves curves;
        for (int n : c.first)
            curves.push_back(std::make_unique<CPlotCurve>("", &plot, "", n, 0));
        EXPECT_EQ(plot.NextCurveIndex(), c.second);
    }
}

void StylePlot(CPlot& plot, int style, const Curves& curves)
{
    plot.m_name = "Plot7";
    plot.m_plotStyle = style;
    // Sixteen different values, -1 to 6.5 in halves, make a swapped element visible and are exact
    // in binary, so the matrices can be compared for equality.
    for (int i = 0; i < 16; ++i)
        plot.m_transform[static_cast<size_t>(i)] = i * 0.5 - 1;
    plot.m_filter.m_name = "Keep";
    plot.SetColor(0xFF445566);
    plot.m_axisSide = 1;
    plot.m_showGrid = 0;
    plot.m_xAxis.m_data.m_name = "FREQ_VAL";
    plot.m_xAxis.SetMinimum(500);
    plot.m_xAxis.SetMaximum(4000);
    plot.m_xAxis.m_length = 7.5;
    plot.m_xAxis.m_tics = 8;
    plot.m_xAxis.SetScale(1);
    plot.m_xAxis.m_title = "Frequency";
    plot.m_xAxis.m_hidden = 1;
    plot.m_yAxis.m_data.m_name = "Y";
    plot.m_yAxis.m_length = 3.0;
    plot.m_yAxis.SetScale(1);
    plot.m_yAxis.m_title = "Depth";
    plot.m_yAxis.m_hidden = 1;
    // Curve 2 goes in before curve 0 so that the order of children cannot be mistaken for the
    // order of serials.
    for (size_t i : {2u, 0u})
        plot.AddChild(curves[i].get());
}

TEST(CPlot, BothRecordFormsRoundTripAndRelinkCurvesBySerial)
{
    Curves curves;
    for (int i = 0; i < 3; ++i) {
        curves.push_back(std::make_unique<CPlotCurve>("", nullptr, "", i, 0));
        // A plot's references are matched to these curves by serial, so each serial is set to the
        // curve's position.
        curves.back()->m_serial = i;
    }
    const CColorEntry plotColor = g_colorTable.m_entries[CColorTable::kPlot];
    for (int style : {0, 1}) {
        SCOPED_TRACE(style);
        CPlot written("", 0);
        StylePlot(written, style, curves);
        CCard card;
        uint32_t id = 0;
        ASSERT_TRUE(WriteAndReadCard([&](CStream& s) { return written.Write(s); }, card, id));
        EXPECT_EQ(id, style == 0 ? 0xBD000130u : 0xBD000131u);
        CPlot read("", 0);
        // The record form decides the reader: ReadSingleAxis takes 0xBD000130 and Read takes
        // 0xBD000131.
        ASSERT_TRUE(style == 0 ? read.ReadSingleAxis(card, curves) : read.Read(card, curves));
        EXPECT_EQ(read.m_plotStyle, style);
        EXPECT_EQ(read.m_name, "Plot7");
        EXPECT_EQ(read.m_transform, written.m_transform);
        EXPECT_EQ(read.m_filter.m_name, "Keep");
        EXPECT_EQ(read.GetColor(), 0xFF445566u);
        EXPECT_EQ(read.m_axisSide, 1);
        EXPECT_EQ(read.m_showGrid, 0);
        EXPECT_EQ(read.m_xAxis.m_data.m_name, "FREQ_VAL");
        EXPECT_EQ(read.m_xAxis.GetUserMinimum(), 500.0);
        EXPECT_EQ(read.m_xAxis.GetUserMaximum(), 4000.0);
        EXPECT_EQ(read.m_xAxis.m_length, 7.5);
        EXPECT_EQ(read.m_xAxis.m_tics, 8);
        EXPECT_EQ(read.m_xAxis.GetScale(), 1);
        EXPECT_EQ(read.m_xAxis.m_title, "Frequency");
        EXPECT_EQ(read.m_xAxis.m_hidden, 1);
        ASSERT_EQ(read.Children().size(), 2u);
        EXPECT_EQ(read.Children()[0], curves[2].get());
        EXPECT_EQ(read.Children()[1], curves[0].get());
        EXPECT_TRUE(curves[2]->IsChildOf(&read));
        // The single-axis record has no y axis, so those fields come back as a new plot's
        // defaults.
        const bool both = style == 1;
        EXPECT_EQ(read.m_yAxis.m_data.m_name, both ? "Y" : "");
        EXPECT_EQ(read.m_yAxis.m_length, both ? 3.0 : 2.0);
        EXPECT_EQ(read.m_yAxis.GetScale(), both ? 1 : 0);
        EXPECT_EQ(read.m_yAxis.m_title, both ? "Depth" : "");
        EXPECT_EQ(read.m_yAxis.m_hidden, both ? 1 : 0);
        EXPECT_EQ(g_colorTable.m_entries[CColorTable::kPlot], plotColor);
        // Both plots end with this pass while the curves live on, so the links are removed here
        // and the next style starts with curves that have no parent.
        for (const auto& pCurve : curves) {
            pCurve->RemoveParent(&read);
            pCurve->RemoveParent(&written);
        }
    }
    // A style with no record of its own writes nothing and still reports success.
    CPlot odd("Odd");
    odd.m_plotStyle = 2;
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(odd.Write(stream));
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST(CPlot, ReferencesToNoReadCurveAreRefused)
{
    Curves curves;
    curves.push_back(std::make_unique<CPlotCurve>("", nullptr, "", 0, 0));
    struct Case
    {
        uint8_t code;
        int32_t serial;
        bool accepted;
    };
    // One curve exists, so serial 0 is the only one that can match; 1 and -1 are refused, and so
    // is code 0x01 even with serial 0.
    const Case cases[] = {{0x31, 0, true}, {0x31, 1, false}, {0x31, -1, false}, {0x01, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        CCard out;
        out.BeginRecord(0xBD000130);
        out.PutString("P");
        out.PutString("X");
        out.PutString("");
        out.PutDouble(0);
        out.PutDouble(1);
        for (int i = 0; i < 16; ++i)
            out.PutDouble(i == 0 ? 2.0 : 0.0);
        // One reference follows, as a code byte and a four-byte serial.
        out.PutShort(1);
        out.PutByte(c.code);
        out.PutInt(c.serial);
        CStream stream;
        ASSERT_TRUE(stream.OpenMemory());
        ASSERT_TRUE(out.WriteRecord(&stream));
        stream.Rewind();
        CCard card;
        uint32_t id = 0;
        ASSERT_TRUE(card.ReadRecord(&stream, id));
        CPlot read("", 0);
        EXPECT_EQ(read.ReadSingleAxis(card, curves), c.accepted);
        if (c.accepted) {
            // The record ends before the colour: the rest stays as constructed.
            EXPECT_EQ(read.m_transform[0], 2.0);
            EXPECT_EQ(read.m_showGrid, 1);
            EXPECT_EQ(read.m_xAxis.m_length, 2.5);
            curves[0]->RemoveParent(&read);
        }
    }
}

} // namespace
