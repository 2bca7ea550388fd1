/*
 * Tests what a surface derives from its mesh: colour indexes, area and volume, the polar and the
 * probe-accessible part of the area, and the point a ray hits. The tests fill the mesh arrays
 * directly, often with one right triangle of area 4.5 whose results can be worked out by hand,
 * otherwise with spheres or planes of known area. A vertex takes six floats, position then normal,
 * and its value sits in a separate list. Many output arguments start from an impossible number
 * such as -1, so a call that writes nothing is noticed.
 */
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"

#include "core/render/ColorTable.h"
#include "core/storage/Preferences.h"

#include "PreferencesGuard.h"
#include "SurfaceMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// One triangle (0,0,0), (3,0,0), (0,3,0), normals +z, with three values.
void FillTriangle(CIsoSurface& surface, float va, float vb, float vc)
{
    // The first list holds the strip lengths, the second the vertices. A value that varies
    // linearly over the triangle can be read off from x and y: it is va + (vb - va) * x / 3 + (vc
    // - va) * y / 3.
    SetFirstMesh(surface, {{3}, {0, 0, 0, 0, 0, 1, 3, 0, 0, 0, 0, 1, 0, 3, 0, 0, 0, 1}});
    surface.m_potential = {va, vb, vc};
}

} // namespace

TEST(CIsoSurfaceColorMesh, MapsTheFirstBoundToZeroAndTheSecondTo255)
{
    struct CCase
    {
        float m_first, m_second, m_value;
        int m_index;
    };
    // The index is the value's place between the bounds in 256 steps, held to 0 and 255 at the
    // ends: 0.25 gives 64 and 0.5 gives 128. The bounds may run downwards, so 0.75 between 1 and 0
    // is a quarter of the way and gives 64. Equal bounds leave no width to divide by and give the
    // middle, 128. A value of NaN gets 256, one past the ramp.
    const CCase cases[] = {
        {0.0f, 1.0f, 0.0f, 0},   {0.0f, 1.0f, 1.0f, 255}, {0.0f, 1.0f, 0.5f, 128},
        {0.0f, 1.0f, 0.25f, 64}, {0.0f, 1.0f, -3.0f, 0},  {0.0f, 1.0f, 7.0f, 255},
        {0.0f, 1.0f, kNaN, 256}, {2.0f, 2.0f, 5.0f, 128}, {2.0f, 2.0f, kNaN, 256},
        {1.0f, 0.0f, 1.0f, 0},   {1.0f, 0.0f, 0.0f, 255}, {1.0f, 0.0f, 0.75f, 64},
        {kNaN, 1.0f, 0.5f, 128},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.m_first << " " << c.m_second << " " << c.m_value);
        CIsoSurface surface("S");
        FillTriangle(surface, c.m_value, c.m_value, c.m_value);
        surface.m_rangeMin = c.m_first;
        surface.m_rangeMax = c.m_second;
        surface.ColorMesh();
        ASSERT_EQ(surface.m_meshColor.size(), 3u);
        EXPECT_EQ(surface.m_meshColor[0], c.m_index);
    }
}

// ColorMesh colours a whole list and RampIndex a single value. The two must agree exactly, also
// for ranges that are reversed, tiny, equal, infinite or NaN.
TEST(CIsoSurfaceColorMesh, AgreesWithTheRampIndexOfEveryValue)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, float> ranges[] = {
        {0.0f, 1.0f}, {1.0f, 0.0f},      {-0.37f, 2.9f}, {3e-30f, 1e-30f}, {-1e6f, 1e6f},
        {2.0f, 2.0f}, {kNaN, 1.0f},      {0.0f, inf},    {-7.25f, -7.0f},  {0.1f, 0.3f},
    };
    for (const auto& [first, second] : ranges) {
        SCOPED_TRACE(::testing::Message() << first << " .. " << second);
        // The bounds of every ramp step, a hair either side of them, and
        // values outside, infinite or missing.
        std::vector<float> values = {kNaN, inf, -inf, first, second, 0.0f, -0.0f};
        for (int step = 0; step <= 256; ++step) {
            const float at = first + (second - first) * static_cast<float>(step) / 256.0f;
            values.insert(values.end(), {at, std::nextafter(at, -inf), std::nextafter(at, inf)});
        }
        // Runs from 0.1855 of the range before the first bound to about 1.295 of the way along, in
        // steps that do not coincide with the 256 ramp steps.
        for (int k = -50; k < 350; ++k)
            values.push_back(first + (second - first) * static_cast<float>(k) * 0.00371f);
        CIsoSurface surface("S");
        // One vertex more than there are values: it has none.
        const size_t count = values.size() + 1;
        CStripMesh mesh;
        // One strip holds all the vertices, and they all lie at the origin, since only the values
        // matter here.
        mesh.m_strips = {static_cast<int32_t>(count)};
        mesh.m_vertices.assign(6 * count, 0.0f);
        SetFirstMesh(surface, mesh);
        surface.m_potential = values;
        surface.m_rangeMin = first;
        surface.m_rangeMax = second;
        surface.ColorMesh();
        ASSERT_EQ(surface.m_meshColor.size(), count);
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(surface.m_meshColor[i],
                      RampIndex(values[i], first, second, kIsoSurfaceRampSpan))
                << "value " << values[i];
        EXPECT_EQ(surface.m_meshColor.back(), kRampNoValue);
    }
}

TEST(CIsoSurfaceColorMesh, LeavesOrbitalsAndValuelessSurfacesAlone)
{
    CIsoSurface orbital("S");
    FillTriangle(orbital, 0.0f, 0.5f, 1.0f);
    orbital.m_meshType = CIsoSurface::kOrbitalMesh;
    // The sevens would be overwritten if ColorMesh touched an orbital, although it has values and
    // a range.
    orbital.m_meshColor = {7, 7, 7};
    orbital.m_rangeMax = 1.0f;
    orbital.ColorMesh();
    EXPECT_EQ(orbital.m_meshColor, (std::vector<int32_t>{7, 7, 7}));

    CIsoSurface plain("S");
    FillTriangle(plain, 0.0f, 0.5f, 1.0f);
    plain.m_potential.clear();
    plain.ColorMesh();
    EXPECT_TRUE(plain.m_meshColor.empty());
    EXPECT_FALSE(plain.HasColorIndexes());
}

TEST(CSliceColorMesh, UsesTheSliceSpan)
{
    CSlice slice("Slice1");
    slice.m_values = {0.0f, 1.0f, 0.5f, kNaN, 0.999f};
    // The index list needs its size beforehand: ColorMesh fills a slice's list but does not grow
    // it, as the empty slice at the end shows. An iso-surface sizes its own list.
    slice.m_colorIndex.assign(5, 0);
    slice.m_rangeMin = 0.0f;
    slice.m_rangeMax = 1.0f;
    slice.ColorMesh();
    // 0.5 * 255.5 = 127.75 (an iso-surface gives 128); 0.999 * 255.5 = 255.2
    EXPECT_EQ(slice.m_colorIndex, (std::vector<int32_t>{0, 255, 127, 256, 255}));

    slice.m_rangeMin = slice.m_rangeMax = 3.0f;
    slice.ColorMesh();
    EXPECT_EQ(slice.m_colorIndex, (std::vector<int32_t>{128, 128, 128, 256, 128}));

    CSlice empty("Slice2");
    empty.m_values = {0.5f};
    empty.ColorMesh();
    EXPECT_TRUE(empty.m_colorIndex.empty());
}

TEST(CIsoSurfaceMeasures, SphereAreaAndVolumeWhateverTheOrientation)
{
    const double r = 2.0;
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        CIsoSurface surface("S");
        SetFirstMesh(surface, SphereMesh(r, 64, 128, reversed));
        double area = 0, volume = 0, first = 0, firstVolume = 0;
        // Returns the surface's m_truncated flag, while the measures go out through the pointers.
        // A null pointer leaves that measure out.
        EXPECT_FALSE(
            surface.ComputeAreaVolume(&area, &volume, &first, nullptr, &firstVolume, nullptr));
        // For r = 2 the area is about 50.27 and the volume about 33.51. A sphere of flat facets
        // only comes close to both, hence the half percent.
        EXPECT_NEAR(area, 4.0 * kPi * r * r, 0.005 * 4.0 * kPi * r * r);
        EXPECT_NEAR(volume, 4.0 / 3.0 * kPi * r * r * r, 0.005 * 4.0 / 3.0 * kPi * r * r * r);
        // Holds for both values of reversed, whereas inward normals turn the sign in the next
        // test, so the sign follows the normals.
        EXPECT_GT(firstVolume, 0.0);
        EXPECT_EQ(first, area);
    }
}

TEST(CIsoSurfaceMeasures, TwoMeshesAddTheirAreasAndAbsoluteVolumes)
{
    CIsoSurface surface("S");
    SetFirstMesh(surface, SphereMesh(1.0, 32, 64));
    const CStripMesh inside = SphereMesh(1.0, 32, 64, false, true);
    surface.m_negIndex = inside.m_strips;
    surface.m_negMesh = inside.m_vertices;
    surface.m_truncated = true;
    double area = 0, volume = 0, first = 0, second = 0, v1 = 0, v2 = 0;
    EXPECT_TRUE(surface.ComputeAreaVolume(&area, &volume, &first, &second, &v1, &v2));
    EXPECT_NEAR(first, second, 1e-9);
    EXPECT_NEAR(area, 2.0 * first, 1e-9);
    // Inward normals turn the faces: the second volume is negative.
    EXPECT_LT(v2, 0.0);
    // The total adds absolute volumes, which is v1 - v2 because v2 is negative. A plain sum would
    // cancel to about zero.
    EXPECT_NEAR(volume, v1 - v2, 1e-9);

    CIsoSurface empty("E");
    // Old numbers that an empty surface must replace with zero.
    area = volume = 5.0;
    EXPECT_FALSE(empty.ComputeAreaVolume(&area, &volume, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(area, 0.0);
    EXPECT_EQ(volume, 0.0);
}

TEST(CIsoSurfaceMeasures, DegenerateTrianglesAddNothing)
{
    CIsoSurface surface("S");
    // A strip of four: the second triangle repeats a point.
    SetFirstMesh(surface,
                 {{4}, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1}});
    double area = 0, volume = 0;
    surface.ComputeAreaVolume(&area, &volume, nullptr, nullptr, nullptr, nullptr);
    // Only the first triangle counts; its legs of 1 give 0.5.
    EXPECT_NEAR(area, 0.5, 1e-12);
}

TEST(TriangleAreaBelow, CutsTheCornersBelowTheLevel)
{
    const float a[3] = {0, 0, 0}, b[3] = {3, 0, 0}, c[3] = {0, 3, 0};
    struct CCase
    {
        float m_va, m_vb, m_vc;
        double m_level;
        double m_part;
    };
    // A corner cut at the same fraction of both edges is similar to the whole triangle, so its
    // area goes with the square of that fraction. With A at 0 and the others at 3, level 1 is a
    // third of the way: 4.5 / 9 = 0.5. With A at 3 and the others at 0, level 1 is two thirds of
    // the way from A, so 4/9 lies above and 4.5 - 2 = 2.5 below.
    const CCase cases[] = {
        {0, 3, 3, 1.0, 4.5 / 9.0},             // A below, a third along both edges
        {3, 0, 3, 1.0, 4.5 / 9.0},             // B below
        {3, 3, 0, 2.0, 4.5 * 4.0 / 9.0},       // C below, two thirds along
        {3, 0, 0, 1.0, 4.5 - 4.5 * 4.0 / 9.0}, // B and C below: all but A's corner
        {0, 0, 0, 1.0, 4.5},                   // all below
        {2, 2, 2, 1.0, 0.0},                   // none below
        {0, kNaN, 0, 1.0, 0.0},                // a vertex without a value
    };
    for (const CCase& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.m_va << " " << k.m_vb << " " << k.m_vc);
        double part = -1.0, whole = -1.0;
        TriangleAreaBelow(k.m_va, k.m_vb, k.m_vc, k.m_level, a, b, c, &part, &whole);
        // The whole area is reported even when a vertex has no value; only the part below becomes
        // 0.
        EXPECT_NEAR(whole, 4.5, 1e-12);
        EXPECT_NEAR(part, k.m_part, 1e-9);
    }
}

TEST(CIsoSurfacePolarArea, CountsValuesBeyondThePolarLimit)
{
    CPreferencesGuard guard;
    GetPreferences().m_polarLimit = 100.0; // t = 23.90057361376673
    struct CCase
    {
        float m_value;
        double m_area;
    };
    // The values lie just either side of t and of -t, since the size counts and not the sign. A
    // missing value counts as beyond the limit, while TriangleAreaBelow gives it no area at all.
    const CCase cases[] = {{23.9004f, 0.0},  {23.9008f, 4.5}, {-23.9008f, 4.5},
                           {-23.9004f, 0.0}, {0.0f, 0.0},     {kNaN, 4.5}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.m_value);
        CIsoSurface surface("S");
        FillTriangle(surface, c.m_value, c.m_value, c.m_value);
        double area = -1.0;
        EXPECT_EQ(surface.GetPolarArea(&area), 0);
        EXPECT_NEAR(area, c.m_area, 1e-9);
    }

    // Half the triangle above +t along x: the part where x > 1.5.
    CIsoSurface half("S");
    FillTriangle(half, 0.0f, 2.0f * 23.90057361376673f, 0.0f);
    double area = 0.0;
    half.GetPolarArea(&area);
    // The corner past x = 1.5 is half the triangle's size and so a quarter of its area: 1.125. The
    // values are floats, hence the wider tolerance.
    EXPECT_NEAR(area, 4.5 / 4.0, 1e-4);

    CIsoSurface valueless("V");
    area = -1.0;
    EXPECT_EQ(valueless.GetPolarArea(&area), 0);
    EXPECT_EQ(area, 0.0);
}

TEST(CIsoSurfaceAccessibleArea, ProbeOutsideSeesAllAndInsideSeesNothing)
{
    CPreferencesGuard guard;
    GetPreferences().m_exposedRadius = 3.0;
    CIsoSurface outward("Out");
    SetFirstMesh(outward, SphereMesh(2.0, 16, 32));
    double area = 0.0, volume = 0.0, accessible = -1.0;
    outward.ComputeAreaVolume(&area, &volume, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(outward.GetAccessibleArea(&accessible), 0);
    // A probe resting on the outside of a sphere touches no other part of it, so nothing is lost.
    EXPECT_NEAR(accessible, area, 1e-3 * area);

    // Normals pointing in: a probe of radius 3 inside a sphere of radius 2
    // holds the rest of the sphere.
    CIsoSurface inward("In");
    // Sixteen bands from pole to pole have 15 rings of 32 points between them, which with the two
    // poles makes 482 distinct positions.
    SetFirstMesh(inward, SphereMesh(2.0, 16, 32, false, true));
    EXPECT_EQ(inward.GetAccessibleArea(&accessible), 0);
    EXPECT_EQ(accessible, 0.0);
    // Each distinct position is kept once, the poles gathering many vertexes.
    EXPECT_EQ(inward.m_vertexCells.size(), 15u * 32u + 2u);
}

TEST(CIsoSurfaceAccessibleArea, FollowsTheProbeRadius)
{
    CPreferencesGuard guard;
    // Two parallel planes 1 apart facing each other.
    CIsoSurface surface("S");
    CStripMesh lower = PlaneMesh(4, 4, 1.0f);
    CStripMesh upper = lower;
    // Steps one vertex at a time: offset 2 is its height and offset 5 the z of its normal.
    for (size_t i = 0; i < upper.m_vertices.size(); i += 6) {
        upper.m_vertices[i + 2] = 1.0f;
        upper.m_vertices[i + 5] = -1.0f;
    }
    lower.m_strips.insert(lower.m_strips.end(), upper.m_strips.begin(), upper.m_strips.end());
    lower.m_vertices.insert(lower.m_vertices.end(), upper.m_vertices.begin(),
                            upper.m_vertices.end());
    SetFirstMesh(surface, lower);
    double accessible = -1.0;
    GetPreferences().m_exposedRadius = 0.4; // fits between the planes
    EXPECT_EQ(surface.GetAccessibleArea(&accessible), 0);
    // Each plane of 4 by 4 points measures 3 by 3, so the two make 18. A probe of radius 0.4 is
    // 0.8 across and fits the gap of 1; at 0.6 it is 1.2 across and always runs into the other
    // plane.
    EXPECT_NEAR(accessible, 18.0, 1e-5);
    GetPreferences().m_exposedRadius = 0.6; // does not
    EXPECT_EQ(surface.GetAccessibleArea(&accessible), 0);
    EXPECT_NEAR(accessible, 0.0, 1e-5);
}

TEST(CIsoSurfaceAccessibleArea, NoMaskWithoutVerticesOrWithTwoLobes)
{
    CIsoSurface empty("E");
    double area = -1.0;
    // With nothing to work on the status is 6 instead of 0, and the area is still written, as 0.
    EXPECT_EQ(empty.GetAccessibleArea(&area), 6);
    EXPECT_EQ(area, 0.0);

    CIsoSurface orbital("O");
    SetFirstMesh(orbital, SphereMesh(1.0, 8, 16));
    const CStripMesh second = SphereMesh(1.0, 8, 16);
    orbital.m_negIndex = second.m_strips;
    orbital.m_negMesh = second.m_vertices;
    area = -1.0;
    // m_meshType is not set here, so a filled second mesh is enough for the refusal.
    EXPECT_EQ(orbital.GetAccessibleArea(&area), 6);
    EXPECT_EQ(area, 0.0);
}

TEST(CIsoSurfaceIntersectRay, StoresThePointTheViewerSideAndTheValue)
{
    CIsoSurface surface("S");
    FillTriangle(surface, 0.0f, 3.0f, 6.0f);
    surface.m_property = 1;
    // The ray through (1, 1): far point below the plane, near point above.
    const double ray[6] = {1.0, 1.0, -10.0, 1.0, 1.0, 10.0};
    // The first argument is the triangle's number. A ray is given as two points, and the viewer is
    // on the side of the second, which decides where the normal's tip goes.
    EXPECT_EQ(surface.IntersectRay(0, ray), 1);
    EXPECT_NEAR(surface.m_pickedPoint[0], 1.0, 1e-6);
    EXPECT_NEAR(surface.m_pickedPoint[1], 1.0, 1e-6);
    EXPECT_NEAR(surface.m_pickedPoint[2], 0.0, 1e-6);
    EXPECT_NEAR(surface.m_pickedNormalTip[2], 1.0, 1e-6);
    // (1, 1) is the centroid, where each corner weighs a third: (0 + 3 + 6) / 3 = 3.
    EXPECT_NEAR(surface.m_pickedValue, 3.0, 1e-5);

    // Seen from below, the tip lies below.
    const double fromBelow[6] = {1.0, 1.0, 10.0, 1.0, 1.0, -10.0};
    EXPECT_EQ(surface.IntersectRay(0, fromBelow), 1);
    EXPECT_NEAR(surface.m_pickedNormalTip[2], -1.0, 1e-6);
}

TEST(CIsoSurfaceIntersectRay, ParallelRayOrBadTrianglePicksNothing)
{
    CIsoSurface surface("S");
    FillTriangle(surface, 0.0f, 3.0f, 6.0f);
    surface.m_property = 1;
    surface.m_pickedValue = 42.0;
    surface.m_pickedPoint[0] = 7.0;
    const double parallel[6] = {-10.0, 1.0, 0.5, 10.0, 1.0, 0.5};
    // The triangle lies at z = 0 and the ray runs along z = 0.5, so they never meet. This miss and
    // the two triangle numbers out of range must leave the earlier pick as it was.
    EXPECT_EQ(surface.IntersectRay(0, parallel), 0);
    const double ray[6] = {1.0, 1.0, -10.0, 1.0, 1.0, 10.0};
    EXPECT_EQ(surface.IntersectRay(1, ray), 0);
    EXPECT_EQ(surface.IntersectRay(-1, ray), 0);
    EXPECT_EQ(surface.m_pickedValue, 42.0);
    EXPECT_EQ(surface.m_pickedPoint[0], 7.0);
}

TEST(CIsoSurfaceColors, OwnColoursElseTheTable)
{
    CIsoSurface surface("S");
    // A new surface has no colours of its own and takes three separate entries of the global
    // table. Once a colour is set, it goes before the table.
    EXPECT_EQ(surface.GetColor(), g_colorTable.m_entries[CColorTable::kGeneral].m_color);
    EXPECT_EQ(surface.GetPositiveColor(), g_colorTable.m_entries[CColorTable::kPositiveMo].m_color);
    EXPECT_EQ(surface.GetNegativeColor(), g_colorTable.m_entries[CColorTable::kNegativeMo].m_color);
    surface.SetColor(0x112233);
    surface.m_positiveColor = 0x445566;
    surface.m_negativeColor = 0x778899;
    EXPECT_EQ(surface.GetColor(), 0x112233u);
    EXPECT_EQ(surface.GetPositiveColor(), 0x445566u);
    EXPECT_EQ(surface.GetNegativeColor(), 0x778899u);
}
