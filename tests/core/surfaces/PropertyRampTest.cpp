/*
 * Checks the path from a vertex value to a colour: the hue conversion, the ramps of the shared
 * colour table built on it, and the limits that decide which part of a ramp a surface uses. The
 * colour tests only read g_colorTable and compare it with Hsv. The range tests put values on a
 * fresh surface through WithValues, and Limits then hands back what ComputePropertyRange finds.
 */
#include "core/surfaces/PropertyRamp.h"

#include "core/render/ColorTable.h"
#include "core/surfaces/IsoSurface.h"

#include "MeshFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kLargest = std::numeric_limits<float>::max();

std::array<double, 3> Hsv(double h, double s, double v)
{
    // The start value -1 lies outside every expected channel, so a channel left unwritten fails
    // the comparison.
    std::array<double, 3> rgb = {-1.0, -1.0, -1.0};
    HsvToRgb(h, s, v, &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

// A single surface of n vertices carrying the values.
void WithValues(CIsoSurface& surface, const std::vector<float>& values)
{
    surface.m_meshType = CIsoSurface::kSingleMesh;
    // One strip spans every vertex, so strip length, positions and values agree in number.
    surface.m_posIndex = {static_cast<int32_t>(values.size())};
    surface.m_posMesh = NumberedVertices(static_cast<int>(values.size()), 0.0f);
    surface.m_potential = values;
}

std::array<float, 2> Limits(const std::vector<float>& values)
{
    CIsoSurface surface("s");
    WithValues(surface, values);
    std::array<float, 2> limits{};
    surface.ComputePropertyRange(&limits[0], &limits[1]);
    return limits;
}

} // namespace

TEST(HsvToRgb, SectorsAndClamping)
{
    struct Case
    {
        double h, s, v;
        std::array<double, 3> rgb;
    };
    // Hue 30 is halfway to yellow, so at value 0.5 green is 0.25. Hue -30 is clamped to 0 and
    // gives pure red; wrapping to 330 would add blue. In the last case value 2 is clamped to 1.
    const Case cases[] = {
        {0, 1, 1, {1, 0, 0}},          {60, 1, 1, {1, 1, 0}},       {120, 1, 1, {0, 1, 0}},
        {180, 1, 1, {0, 1, 1}},        {240, 1, 1, {0, 0, 1}},      {300, 1, 1, {1, 0, 1}},
        {30, 1, 0.5, {0.5, 0.25, 0}},  {90, 0, 0.7, {0.7, 0.7, 0.7}}, {30, 2, 1, {1, 0.5, 0}},
        {-30, 1, 1, {1, 0, 0}},        {200, 0.5, 2, {0.5, 5.0 / 6.0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.s << " " << c.v);
        const auto rgb = Hsv(c.h, c.s, c.v);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(rgb[k], c.rgb[k], 1e-12);
    }
}

TEST(PropertyRamp, TheColourTablesRampsFollowTheHueConversion)
{
    const CColorTable& table = g_colorTable;
    const double diffuse = table.m_materials[CColorTable::kSurfaceMaterial].m_diffuse;
    const double alpha = table.m_materials[CColorTable::kSurfaceMaterial].m_alpha;
    for (int i = 0; i < 256; ++i) {
        // The factor is 240/255, so entry 0 is red and entry 255 lands on hue 240, blue.
        const auto rgb = Hsv(i * 0.9411764705882353, 1.0, 1.0);
        const CRampEntry& entry = table.m_propertyRamp[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(entry.m_rgba[k], rgb[k] * diffuse, 1e-9) << i;
            EXPECT_NEAR(entry.m_drawRgba[k], rgb[k] * diffuse, 1e-9) << i;
        }
        EXPECT_EQ(entry.m_rgba[3], alpha);
        // Bytes are truncated, not rounded, so the order of the multiplications can decide the
        // last unit.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(entry.m_bytes[k], static_cast<int>(rgb[k] * 255.0 * diffuse)) << i;
    }
    struct Case
    {
        const CRampEntry& entry;
        std::array<int, 4> bytes;
    };
    // Alpha 0.5 gives 127.5, cut to 127. Entry 128 has hue 120.47, whose blue comes out just below
    // 2 and is cut to 1. Luma entries repeat the grey in two channels: 0.3 * 255 gives 76.
    const Case cases[] = {
        {table.m_propertyRamp[0], {255, 0, 0, 127}},
        {table.m_propertyRamp[128], {0, 255, 1, 127}},
        {table.m_propertyRamp[255], {0, 0, 255, 127}},
        {table.m_propertyRampLuma[0], {76, 76, 0, 127}},
        {table.m_propertyRampLuma[255], {28, 28, 0, 127}},
    };
    for (const Case& c : cases)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.entry.m_bytes[k], c.bytes[static_cast<size_t>(k)]);
    EXPECT_EQ(table.m_propertyRamp[0].m_drawRgba[0], 1.0);
    EXPECT_EQ(table.m_propertyRamp[0].m_drawRgba[3], 0.5);
    EXPECT_NEAR(table.m_propertyRampLuma[0].m_drawRgba[0], 0.3, 1e-12);

    // The no-value entry takes "Plane Background" with the material's alpha.
    const uint32_t background = table.m_entries[CColorTable::kPlaneBackground].m_color;
    const CRampEntry& none = table.m_propertyRamp[256];
    EXPECT_NEAR(none.m_rgba[0], (background & 0xFF) / 255.0 * diffuse, 1e-12);
    EXPECT_NEAR(none.m_rgba[2], ((background >> 16) & 0xFF) / 255.0 * diffuse, 1e-12);
    EXPECT_EQ(none.m_rgba[3], alpha);
    const CRampEntry& noneLuma = table.m_propertyRampLuma[256];
    // The grey is weighted from the bytes already truncated, not from the exact colour.
    EXPECT_EQ(noneLuma.m_bytes[0],
              static_cast<int>(0.3 * none.m_bytes[0] + 0.59 * none.m_bytes[1] +
                               0.11 * none.m_bytes[2]));
    EXPECT_EQ(noneLuma.m_bytes[2], 0);
}

TEST(ComputePropertyRange, HistogramTrimsThinTails)
{
    std::vector<float> tail;
    for (int i = 0; i < 995; ++i)
        tail.push_back(static_cast<float>(i) / 994.0f);
    // Five of 1000 vertices stay under the cut of 10, so the top drops from 100 to a tenth of the
    // span.
    tail.insert(tail.end(), 5, 100.0f);
    EXPECT_EQ(Limits(tail), (std::array<float, 2>{0.0f, 10.0f}));

    std::vector<float> low;
    for (int i = 0; i < 999; ++i)
        low.push_back(static_cast<float>(i) / 998.0f);
    low.push_back(-100.0f);
    // The span is 101, so the lower limit moves up to 1 - 10.1 = -9.1.
    const auto limits = Limits(low);
    EXPECT_NEAR(limits[0], -9.1f, 1e-4f);
    EXPECT_EQ(limits[1], 1.0f);

    // 99 vertices: the cut is 0, the plain limits stand.
    std::vector<float> few(98, 0.5f);
    few.push_back(100.0f);
    EXPECT_EQ(Limits(few), (std::array<float, 2>{0.5f, 100.0f}));

    // NaN enters no bin but counts for the cut: 100 vertices give a cut of 1.
    std::vector<float> withNaN = {100.0f};
    withNaN.insert(withNaN.end(), 98, 0.0f);
    withNaN.push_back(kNaN);
    EXPECT_EQ(Limits(withNaN), (std::array<float, 2>{0.0f, 10.0f}));
    // Without the NaN 99 vertices remain, the cut falls to 0 and the single 100 counts again.
    withNaN.pop_back();
    EXPECT_EQ(Limits(withNaN), (std::array<float, 2>{0.0f, 100.0f}));

    EXPECT_EQ(Limits(std::vector<float>(300, 2.5f)), (std::array<float, 2>{2.5f, 2.5f}));
    CIsoSurface equal("s");
    WithValues(equal, std::vector<float>(300, 2.5f));
    equal.SetPropertyRange(nullptr, nullptr);
    // With both limits equal there is no span to divide by, and the middle index is used.
    for (int32_t index : equal.m_meshColor)
        EXPECT_EQ(index, 128);

    CIsoSurface none("s");
    float lowest = 0.0f;
    float highest = 0.0f;
    none.ComputePropertyRange(&lowest, &highest);
    // Without vertices the limits stay inverted, lowest above highest.
    EXPECT_EQ(lowest, kLargest);
    EXPECT_EQ(highest, -kLargest);
}
