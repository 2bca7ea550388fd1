/*
 * Checks single iso-surfaces: what they take from the request text, the records they write, their
 * status, loading and meshes, and the area, volume and property limits they report. Surfaces are
 * built directly, without a list, and get either hand-made meshes or small volumes sampled from
 * formulas, so the expected numbers can be worked out on paper. A dependent surface draws its mesh
 * from one volume and its property values from another. It holds a reference on them while loaded,
 * and several tests follow that count back to zero. Fields are often set to the wrong answer
 * first, so a call that writes nothing is noticed.
 */
#include "core/surfaces/IsoSurface.h"

#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/surfaces/Volume.h"

#include "MeshFiles.h"
#include "PreferencesGuard.h"
#include "SurfaceMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Samples f on a cube of n points per axis. The far edge is origin + (n - 1) * h, so 41 points
// from -2 in steps of 0.1 end at 2.
CVolume Sampled(int n, float origin, float h, const std::function<float(float, float, float)>& f,
                const std::string& request = std::string())
{
    CVolume volume;
    volume.m_request = request;
    volume.m_divx = volume.m_divy = volume.m_divz = n;
    volume.m_xmin = volume.m_ymin = volume.m_zmin = origin;
    volume.m_resolution = h;
    volume.m_xmax = volume.m_ymax = volume.m_zmax = origin + static_cast<float>(n - 1) * h;
    // x runs fastest and z slowest: the value for i, j, k lands at i + n * (j + n * k). Swapping
    // the loops would turn the field around in space.
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                volume.m_values.push_back(f(origin + i * h, origin + j * h, origin + k * h));
    // The stored range must match the values, because a dependent surface checks its isovalue
    // against these two fields when it loads.
    volume.GetRange(&volume.m_minValue, &volume.m_maxValue);
    return volume;
}

// Its level surfaces are spheres: the value c is reached at radius sqrt(-ln c), which gives exact
// areas and volumes to compare with.
float Gaussian(float x, float y, float z)
{
    return std::exp(-(x * x + y * y + z * z));
}

// The surface gets plain pointers to volumes that the callers keep as locals, so a volume has to
// be declared before the surface that uses it. There is no storage, so data cannot come from a
// stream.
CIsoSurface Make(const std::string& request, CVolume* pSurface = nullptr,
                 CVolume* pProperty = nullptr)
{
    return CIsoSurface("s", request, "Graphic1", nullptr, pSurface, pProperty, nullptr);
}

// Counts the loads that the queries make.
class CCountingSurface : public CIsoSurface
{
public:
    using CIsoSurface::CIsoSurface;
    bool Load(CMsgStack& messages) override
    {
        // Counted before the base class runs, so failed loads count as well.
        ++m_loads;
        return CIsoSurface::Load(messages);
    }
    int m_loads = 0;
};

} // namespace

// When a request has several status words, dependent wins over pending and pending over completed.
// The isovalue is the VALUE if there is one, otherwise the default of the kind: 0.032 for
// orbitals, 0.002 for densities, -20 for ELPOT and 20 for IONIZATION. A VALUE that is no number
// gives 0, not the default.
TEST(CSurfaceRequest, StatusPropertyAndIsovalueFromTheRequest)
{
    struct Case
    {
        const char* request;
        int status;
        int property;
        float isovalue;
    };
    const Case cases[] = {
        {"", 0, -1, 0.0f},
        {"SURFACE=HOMO{-1}", 0, -1, 0.032f},
        {"surface=density completed", 1, -1, 0.002f},
        {"SURFACE=ELPOT pending completed", 2, -1, -20.0f},
        {"SURFACE=IONIZATION Dependent pending completed", 4, -1, 20.0f},
        {"SURFACE=SASA PROPERTY=|HOMO|", 0, 1, 0.0f},
        {"SURFACE=SPIN PROPERTY=NoNe", 0, -1, 0.002f},
        {"SURFACE=DENSITY PROPERTY=ELPOT VALUE=0.05", 0, 1, 0.05f},
        {"SURFACE=DENSITY VALUE=abc", 0, -1, 0.0f},
        {"SURFACE=CHARGE", 0, -1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const CIsoSurface surface = Make(c.request);
        EXPECT_EQ(surface.GetStoredStatus(), c.status);
        EXPECT_EQ(surface.m_property, c.property);
        EXPECT_FLOAT_EQ(surface.m_isovalue, c.isovalue);
        // Starts at 1.0, a value no case expects, so an isovalue of 0 must really have been
        // written.
        double value = 1.0;
        EXPECT_TRUE(surface.GetIsoValue(&value));
        EXPECT_FLOAT_EQ(static_cast<float>(value), c.isovalue);
    }
    // The kind comes back in upper case and keeps its bars, which mark the absolute value.
    EXPECT_EQ(Make("SURFACE=DENSITY property=|homo|").GetPropertyKind(), "|HOMO|");
    EXPECT_DOUBLE_EQ(Make("SURFACE=BLUMO+2").GetDefaultIsoValue(), 0.032);
    EXPECT_TRUE(Make("surface=potential").IsPotential());
    EXPECT_TRUE(Make("SURFACE=VDW").IsVanDerWaals());
    EXPECT_FALSE(Make("SURFACE=DENSITY").IsOrbital());
}

TEST(CSurfaceRecords, PlaceholderAndBaseRecord)
{
    // The long tail makes the request overflow its field, and the braces and bars show what the
    // placeholder leaves out.
    CIsoSurface surface = Make("SURFACE=HOMO{-1} PROPERTY=|HOMO| " + std::string(150, 'x'));
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(surface.WritePlaceholder(out));
    const std::string block = MemoryBytes(out);
    ASSERT_EQ(block.size(), 150u);
    EXPECT_EQ(block.substr(0, 10), "Dorvane PC");
    // The count form is needed here, as a plain literal would end at its first zero byte.
    EXPECT_EQ(block.substr(10, 20), std::string(20, '\0'));
    const std::string request = block.c_str() + 30;
    // The block has 150 bytes, the text starts at 30 and the last byte is the closing zero: 150 -
    // 30 - 1 = 119 characters are left, and the rest is cut off.
    EXPECT_EQ(request.size(), 119u);
    EXPECT_EQ(request.substr(0, 34), "SURFACE=HOMO-1 PROPERTY=HOMO xxxxx");
    EXPECT_EQ(block[149], '\0');

    surface.m_style = 4;
    surface.m_property = 0;
    surface.m_display = true;
    const float low = -1.0f;
    // One bound is enough to mark the range as the user's.
    surface.SetPropertyRange(&low, nullptr);
    CStream record;
    ASSERT_TRUE(record.OpenMemory());
    ASSERT_TRUE(surface.WriteBaseRecord(record));
    record.Rewind();
    CCard card;
    uint32_t id = 0;
    ASSERT_TRUE(card.ReadRecord(&record, id));
    EXPECT_EQ(id, 0xBD0000D0u);
    std::string name;
    std::string text;
    bool display = false;
    int16_t style = 0;
    int16_t property = 0;
    bool user = false;
    double range[2] = {};
    ASSERT_TRUE(card.GetString(name) && card.GetString(text) && card.GetBool(display) &&
                card.GetShort(style) && card.GetShort(property) && card.GetBool(user) &&
                card.GetDouble(range[0]) && card.GetDouble(range[1]));
    EXPECT_EQ(name, "s");
    // The record keeps the request as it is, at full length, unlike the placeholder above.
    EXPECT_EQ(text, surface.m_request);
    EXPECT_TRUE(display);
    EXPECT_EQ(style, 4);
    EXPECT_EQ(property, 0);
    EXPECT_TRUE(user);
    EXPECT_EQ(range[0], -1.0);
}

// A query on a hidden surface loads it, measures it and caches the answer; a displayed surface is
// measured as it stands. The result is 0 on success, 4 while the surface is still pending, and 15
// if it cannot be loaded or has no property.
TEST(CSurfaceQueries, AreaVolumeCacheAndCodes)
{
    CCountingSurface hidden("h", "SURFACE=DENSITY completed", "Graphic1", nullptr, nullptr,
                            nullptr, nullptr);
    SetFirstMesh(hidden, SphereMesh(1.0, 24, 48));
    // Marks the mesh as already present, so that Load succeeds without a storage.
    hidden.m_dataSource = kDataInMemory;
    double area = 0.0;
    double volume = 0.0;
    bool truncated = true;
    ASSERT_EQ(hidden.GetAreaVolume(&area, &volume, &truncated), 0);
    EXPECT_NEAR(area, 4.0 * kPi, 0.05);
    EXPECT_FALSE(truncated);
    hidden.m_posMesh.clear(); // the cache answers now
    ASSERT_EQ(hidden.GetAreaVolume(&area, &volume, &truncated), 0);
    EXPECT_NEAR(volume, 4.0 / 3.0 * kPi, 0.05);
    // Two queries but one load: the second took its answer from the cache.
    EXPECT_EQ(hidden.m_loads, 1);

    CCountingSurface shown("s", "SURFACE=DENSITY completed", "Graphic1", nullptr, nullptr, nullptr,
                           nullptr);
    SetFirstMesh(shown, SphereMesh(2.0, 24, 48));
    shown.m_display = true;
    ASSERT_EQ(shown.GetAreaVolume(&area, &volume, &truncated), 0);
    EXPECT_NEAR(area, 16.0 * kPi, 0.2);
    float low = 1.0f;
    float high = 1.0f;
    EXPECT_EQ(shown.GetPropertyLimits(&low, &high), 15); // no property
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 0.0f);
    // The mesh of a displayed surface is used directly, and a missing property is noticed without
    // loading.
    EXPECT_EQ(shown.m_loads, 0);

    CCountingSurface pending("p", "SURFACE=DENSITY PROPERTY=ELPOT pending", "Graphic1", nullptr,
                             nullptr, nullptr, nullptr);
    EXPECT_EQ(pending.GetPropertyLimits(&low, &high), 4);
    EXPECT_EQ(pending.GetAreaVolume(&area, &volume, &truncated), 4);
    CCountingSurface unreadable("u", "SURFACE=DENSITY PROPERTY=ELPOT completed", "Graphic9",
                                nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(unreadable.GetAreaVolume(&area, &volume, &truncated), 15);
    EXPECT_EQ(unreadable.GetPropertyLimits(&low, &high), 15);
    // A failure is not cached, so each of the two queries tried to load again.
    EXPECT_EQ(unreadable.m_loads, 2);
}

// The level 0.3 of the Gaussian is a sphere of radius sqrt(-ln 0.3), about 1.097. It fits into the
// box from -2 to 2, so nothing is truncated.
TEST(CSurfaceQueries, DependentSphereOfTheGaussian)
{
    CVolume grid = Sampled(41, -2.0f, 0.1f, Gaussian, "VOLUME=DENSITY");
    grid.m_status = kGraphicCompleted;
    // The property is simply x, so its limits on the sphere are -r and r.
    CVolume values = Sampled(41, -2.0f, 0.1f, [](float x, float, float) { return x; });
    CIsoSurface surface("s", "SURFACE=DENSITY PROPERTY=ELPOT VALUE=0.3 Dependent", "Meta", nullptr,
                        &grid, &values, nullptr);
    EXPECT_EQ(surface.GetStatus(), kGraphicCompleted);
    double area = 0.0;
    double volume = 0.0;
    bool truncated = true;
    ASSERT_EQ(surface.GetAreaVolume(&area, &volume, &truncated), 0);
    const double r = std::sqrt(-std::log(0.3));
    // One percent is allowed because the mesh approximates the sphere with flat triangles on a
    // grid of step 0.1.
    EXPECT_NEAR(area, 4.0 * kPi * r * r, 0.01 * 4.0 * kPi * r * r);
    EXPECT_NEAR(volume, 4.0 / 3.0 * kPi * r * r * r, 0.01 * 4.0 / 3.0 * kPi * r * r * r);
    EXPECT_FALSE(truncated);
    float low = 0.0f;
    float high = 0.0f;
    ASSERT_EQ(surface.GetPropertyLimits(&low, &high), 0);
    EXPECT_NEAR(low, -r, 0.05);
    EXPECT_NEAR(high, r, 0.05);
    // The surface is hidden, so the queries load it only for themselves and must give back their
    // hold on both volumes.
    EXPECT_FALSE(surface.IsLoaded());
    EXPECT_EQ(grid.m_references, 0);
    EXPECT_EQ(values.m_references, 0);
}

// A dependent surface is completed only when the volumes it needs are. The property volume counts
// only if the request names a real property, so "none" ignores a pending one, while ELPOT without
// a volume is pending. A surface that is not dependent keeps its own status whatever its volumes
// say.
TEST(CIsoSurfaceState, StatusOfADependentSurfaceFollowsItsVolumes)
{
    CVolume surfaceVolume;
    CVolume propertyVolume;
    struct Case
    {
        const char* request;
        int surfaceStatus; // 0: no volume
        int propertyStatus;
        int expected;
    };
    const Case cases[] = {
        {"SURFACE=DENSITY Dependent", 1, 0, 1},
        {"SURFACE=DENSITY Dependent", 2, 0, 2},
        {"SURFACE=DENSITY Dependent", 0, 0, 2},
        {"SURFACE=DENSITY PROPERTY=ELPOT Dependent", 1, 0, 2},
        {"SURFACE=DENSITY PROPERTY=ELPOT Dependent", 1, 2, 2},
        {"SURFACE=DENSITY PROPERTY=ELPOT Dependent", 1, 1, 1},
        {"SURFACE=DENSITY PROPERTY=none Dependent", 1, 2, 1},
        {"SURFACE=DENSITY pending", 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        surfaceVolume.m_status = c.surfaceStatus;
        propertyVolume.m_status = c.propertyStatus;
        // Set in all cases, so IsComputing must itself decide whether this volume matters.
        propertyVolume.m_computing = true;
        CIsoSurface surface = Make(c.request, c.surfaceStatus ? &surfaceVolume : nullptr,
                                   c.propertyStatus ? &propertyVolume : nullptr);
        EXPECT_EQ(surface.GetStatus(), c.expected);
        EXPECT_EQ(surface.IsComputing(),
                  c.propertyStatus != 0 && surface.GetStoredStatus() == kGraphicDependent &&
                      surface.HasPropertyKind());
    }
}

TEST(CIsoSurfaceState, IsovalueSwapAndSampling)
{
    CIsoSurface completed = Make("SURFACE=DENSITY completed");
    completed.m_display = true;
    // A completed surface has a finished mesh and no volume to build another from, so the new
    // isovalue is refused and 0.002 stays.
    completed.SetIsoValue(0.5);
    EXPECT_FLOAT_EQ(completed.m_isovalue, 0.002f);
    completed.m_rebuild = 1;
    completed.BuildMesh();
    EXPECT_EQ(completed.m_rebuild, 0);

    CIsoSurface hidden = Make("SURFACE=DENSITY Dependent");
    hidden.m_rebuild = 0;
    // Area, volume and limits belong to the old isovalue. Both caches are marked valid here to
    // show that a new isovalue drops them.
    hidden.m_areaVolumeValid = hidden.m_limitsValid = true;
    hidden.SetIsoValue(0.5);
    EXPECT_FLOAT_EQ(hidden.m_isovalue, 0.5f);
    EXPECT_NE(hidden.m_rebuild, 0);
    EXPECT_FALSE(hidden.m_areaVolumeValid || hidden.m_limitsValid);

    CIsoSurface single = Make("SURFACE=DENSITY completed");
    FillSingle(single, {3});
    const std::vector<float> mesh = single.m_posMesh;
    // A single mesh has no second phase to trade with, so only the flag turns over and the
    // vertices stay.
    single.SwapPhases();
    EXPECT_TRUE(single.m_swapped);
    EXPECT_EQ(single.m_posMesh, mesh);
    single.SwapPhases();
    EXPECT_FALSE(single.m_swapped);

    single.SampleProperty(nullptr);
    EXPECT_TRUE(single.m_potential.empty());
    // The values are x from -2 to 2, and the request names an orbital, so the sampled property is
    // the absolute value.
    CVolume orbital = Sampled(5, -2.0f, 1.0f, [](float x, float, float) { return x; },
                              "VOLUME=HOMO{-1}");
    // With six floats per vertex, index 0 is x of the first vertex and index 6 is x of the second.
    // The first reads -1.5 and becomes 1.5; the second lies beyond 2 and becomes NaN.
    single.m_posMesh[0] = -1.5f;
    single.m_posMesh[6] = 9.0f; // outside the box
    single.SampleProperty(&orbital);
    ASSERT_EQ(single.m_potential.size(), 3u);
    EXPECT_FLOAT_EQ(single.m_potential[0], 1.5f);
    EXPECT_TRUE(std::isnan(single.m_potential[1]));
    for (float value : single.m_potential)
        EXPECT_TRUE(std::isnan(value) || value >= 0.0f);
}

TEST(CIsoSurfaceState, RebuiltOrbitalKeepsTheUsersSwap)
{
    // x times the Gaussian is an orbital with its positive lobe at x > 0. The sign of the first
    // vertex's x thus tells which lobe a mesh holds.
    CVolume grid = Sampled(31, -3.0f, 0.2f, [](float x, float y, float z) {
        return x * Gaussian(x, y, z);
    });
    CIsoSurface surface = Make("SURFACE=HOMO VALUE=0.1 Dependent", &grid);
    surface.BuildMesh();
    ASSERT_FALSE(surface.m_posMesh.empty());
    EXPECT_GT(surface.m_posMesh[0], 0.0f);
    surface.SwapPhases();
    // Two rounds, because a rebuild that flipped the swap each time instead of applying it could
    // still look right after one of them.
    for (int round = 0; round < 2; ++round) {
        surface.m_rebuild = 1;
        surface.BuildMesh();
        EXPECT_TRUE(surface.m_swapped);
        EXPECT_LT(surface.m_posMesh[0], 0.0f);
        EXPECT_GT(surface.m_negMesh[0], 0.0f);
    }
}

// An isovalue inside the volume's range is kept; otherwise the middle of the range is taken. For
// DENSITY, 0.002 lies below 0.01, so the result is (0.01 + 1) / 2 = 0.505. An orbital is also
// content if the negative value fits: 0.032 stays for -0.05 to -0.01, as -0.032 lies in between.
TEST(CIsoSurfaceLoading, DependentSurfacesTakeTheirVolumes)
{
    struct Case
    {
        const char* request;
        float low;
        float high;
        float isovalue;
    };
    const Case cases[] = {
        {"SURFACE=HOMO Dependent", -0.05f, -0.01f, 0.032f},
        {"SURFACE=HOMO Dependent", 0.1f, 0.5f, 0.3f},
        {"SURFACE=DENSITY Dependent", 0.01f, 1.0f, 0.505f},
        {"SURFACE=DENSITY VALUE=0.5 Dependent", 0.01f, 1.0f, 0.5f},
        {"SURFACE=DENSITY VALUE=-0.5 Dependent", 0.1f, 1.0f, 0.55f}, // only orbitals try -c
        {"SURFACE=ELPOT Dependent", -1.0f, -0.5f, -0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        CVolume grid = Sampled(2, 0.0f, 1.0f, [](float, float, float) { return 0.0f; });
        // Replaces the range of the all-zero samples. Load goes by these fields, so the cases need
        // no matching values.
        grid.m_minValue = c.low;
        grid.m_maxValue = c.high;
        CIsoSurface surface = Make(c.request, &grid);
        surface.m_rebuild = 0;
        CMsgStack messages;
        ASSERT_TRUE(surface.Load(messages));
        EXPECT_TRUE(surface.IsLoaded());
        EXPECT_NE(surface.m_rebuild, 0);
        EXPECT_FLOAT_EQ(surface.m_isovalue, c.isovalue);
        EXPECT_EQ(grid.m_references, 1);
        ASSERT_TRUE(surface.Load(messages)); // once loaded, no second hold
        surface.Unload(false);
        EXPECT_EQ(grid.m_references, 0);
    }

    // A property volume that fails gives the surface volume back.
    CVolume grid = Sampled(2, 0.0f, 1.0f, [](float, float, float) { return 1.0f; });
    // It claims to be completed but has no storage to read its stream from, so its load has to
    // fail.
    CVolume missing("VOLUME=ELPOT completed", "Graphic7", nullptr);
    CIsoSurface surface = Make("SURFACE=DENSITY PROPERTY=ELPOT Dependent", &grid, &missing);
    CMsgStack messages;
    EXPECT_FALSE(surface.Load(messages));
    EXPECT_FALSE(surface.IsLoaded());
    EXPECT_EQ(grid.m_references, 0);
    CIsoSurface noVolume = Make("SURFACE=DENSITY Dependent");
    EXPECT_FALSE(noVolume.Load(messages));

    // Other kinds load without a volume and without a rebuild.
    CIsoSurface other = Make("SURFACE=CHARGE Dependent", &grid);
    // Cleared first, as the point is that this load does not ask for a rebuild.
    other.m_rebuild = 0;
    ASSERT_TRUE(other.Load(messages));
    EXPECT_EQ(other.m_rebuild, 0);
    EXPECT_EQ(grid.m_references, 0);
}

// The mask is computed for one probe radius, which the surface remembers. A call with the same
// radius returns at once, and another radius or a new mesh makes the old mask invalid.
TEST(CIsoSurfaceLoading, AccessibleMaskOfAFlatSquareOncePerRadius)
{
    // The radius is a preference shared by the whole program, so the guard must be in place before
    // the first change.
    CPreferencesGuard guard;
    GetPreferences().m_exposedRadius = 1.4;
    CIsoSurface surface = Make("SURFACE=SASA completed");
    // Nothing rises above a flat square to block the probe, so each vertex is accessible.
    SetFirstMesh(surface, PlaneMesh(6, 6, 0.5f));
    ASSERT_TRUE(surface.ComputeAccessibleMask());
    for (uint8_t flag : surface.m_accessibleMask)
        EXPECT_EQ(flag, 1);
    // A wrong flag serves as a marker: it survives if the mask is kept and turns back to 1 if it
    // is computed again.
    surface.m_accessibleMask[0] = 0; // a second call with the same radius keeps the mask
    ASSERT_TRUE(surface.ComputeAccessibleMask());
    EXPECT_EQ(surface.m_accessibleMask[0], 0);
    GetPreferences().m_exposedRadius = 1.2;
    ASSERT_TRUE(surface.ComputeAccessibleMask());
    EXPECT_EQ(surface.m_accessibleMask[0], 1);
    EXPECT_DOUBLE_EQ(surface.m_accessibleRadius, 1.2);

    // Reading a new mesh drops the old mask.
    std::string bytes = CBigEndianBytes().Header("su_march").Atoms().Bytes();
    CStream in;
    ASSERT_TRUE(OpenBytes(in, bytes));
    CMsgStack messages;
    ASSERT_TRUE(surface.ReadMesh(in, messages));
    EXPECT_TRUE(surface.m_accessibleMask.empty());
    // No real radius equals -1, so the next call cannot mistake the dropped mask for a current
    // one.
    EXPECT_DOUBLE_EQ(surface.m_accessibleRadius, -1.0);
}
