/*
 * Measures volume and exposed area of overlapping spheres through a dynamically loaded library and
 * compares them with closed formulas. The first group of tests calls the library directly, mostly
 * through Compute and the shared PlugIn object, on spheres whose union is known. The second group
 * goes through CGeometry: its fixture redirects the global geometry services to whichever library
 * Bridge() points at, so a recording library can count the calls, a missing one can fail and the
 * real one can fill the atoms. Bridge() has to be set before a geometry asks for its area.
 */
#include "core/compute/CPKLibrary.h"

#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/GeometryServices.h"
#include "core/model/RadiusSet.h"
#include "platform/Library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

// Three coordinates belong to each element number, so coordinates.size() has to be 3 *
// elements.size(); the library gets no other length than the count.
struct CSphereSet
{
    std::vector<double> coordinates;
    std::vector<int32_t> elements;
};

struct CResult
{
    double volume = 0.0;
    double area = 0.0;
    std::vector<double> atomAreas;
};

CResult Compute(const CCPKLibrary& library, const CSphereSet& set)
{
    CResult result;
    const int count = static_cast<int>(set.elements.size());
    // -1 is no possible area, so an atom the library skips cannot pass for a covered one, whose
    // area is 0.
    result.atomAreas.assign(set.elements.size(), -1.0);
    // A nonzero return means success. EXPECT is used because ASSERT needs a function that returns
    // void.
    EXPECT_NE(library.GetVolumeArea(&count, set.coordinates.data(), set.elements.data(),
                                    &result.volume, &result.area, result.atomAreas.data()),
              0);
    return result;
}

CCPKLibrary& PlugIn()
{
    static CCPKLibrary s_library(QUORVAT_CPK_LIBRARY);
    return s_library;
}

// Volume and area of two spheres of radii r and R whose centres are d apart.
void TwoSpheres(double r, double R, double d, double& volume, double& area)
{
    // Caps cut off by the plane of the circle where the spheres meet.
    const double x = (d * d - R * R + r * r) / (2.0 * d); // from the centre of r
    // Valid for spheres that cross, |R - r| < d < r + R; at d = 0 the line above divides by zero.
    // Example with r = R = d = 2: x = 1 and both caps are 1 high, so each sphere loses 5 * pi / 3
    // of volume. The union has volume 18 * pi and area 24 * pi.
    const double hr = r - x;                              // height of r's cap inside R
    const double hR = R - (d - x);                        // height of R's cap inside r
    auto capVolume = [](double radius, double h) { return M_PI * h * h * (3 * radius - h) / 3.0; };
    volume = 4.0 / 3.0 * M_PI * (r * r * r + R * R * R) - capVolume(r, hr) - capVolume(R, hR);
    area = 4.0 * M_PI * (r * r + R * R) - 2.0 * M_PI * (r * hr + R * hR);
}

CSphereSet Carbons(const std::vector<std::array<double, 3>>& places)
{
    CSphereSet set;
    for (const auto& p : places) {
        set.coordinates.insert(set.coordinates.end(), p.begin(), p.end());
        set.elements.push_back(6);
    }
    return set;
}

} // namespace

TEST(CPKPlugIn, SpheresAgreeWithTheirFormulas)
{
    ASSERT_TRUE(PlugIn().IsLoaded());
    const double r = g_radiusSet.Radius(6);
    {
        SCOPED_TRACE("one sphere");
        const CResult one = Compute(PlugIn(), Carbons({{{1.0, -2.0, 3.0}}}));
        EXPECT_NEAR(one.volume, 4.0 / 3.0 * M_PI * r * r * r, 0.005 * one.volume);
        EXPECT_NEAR(one.area, 4.0 * M_PI * r * r, 0.005 * one.area);
    }
    struct CLens
    {
        const char* name;
        int elementB;
        double distance;
    };
    for (const CLens& lens :
         {CLens{"two carbons, deep", 6, 1.2}, CLens{"two carbons, shallow", 6, 3.0},
          CLens{"carbon and chlorine", 17, 1.8}}) {
        SCOPED_TRACE(lens.name);
        CSphereSet set = Carbons({{{0.0, 0.0, 0.0}}, {{lens.distance, 0.0, 0.0}}});
        set.elements[1] = lens.elementB;
        const CResult two = Compute(PlugIn(), set);
        double volume = 0.0;
        double area = 0.0;
        TwoSpheres(r, g_radiusSet.Radius(lens.elementB), lens.distance, volume, area);
        EXPECT_NEAR(two.volume, volume, 0.01 * volume);
        EXPECT_NEAR(two.area, area, 0.01 * area);
        // The total has to be the sum of the atom areas up to rounding, however coarse the areas
        // themselves are.
        EXPECT_NEAR(two.atomAreas[0] + two.atomAreas[1], two.area, 1e-9 * two.area);
    }
}

// A hydrogen wholly inside a carbon, at the centre, off it and near its
// surface, and a carbon wholly covered by six others around it: nothing of
// the covered sphere is exposed, and the outer ones are whole where nothing
// reaches them.
TEST(CPKPlugIn, ACoveredSphereHasNoExposedArea)
{
    ASSERT_TRUE(PlugIn().IsLoaded());
    const double r = g_radiusSet.Radius(6);
    const double h = g_radiusSet.Radius(1);
    // Keeps the last offset, r - h - 0.05, above 0.15. There the hydrogen's far side ends 0.05
    // below the carbon's surface.
    ASSERT_GT(r, h + 0.2);
    for (const double offset : {0.0, 0.3, r - h - 0.05}) {
        SCOPED_TRACE(offset);
        CSphereSet set = Carbons({{{0.0, 0.0, 0.0}}, {{offset, 0.0, 0.0}}});
        set.elements[1] = 1;
        const CResult inside = Compute(PlugIn(), set);
        EXPECT_EQ(inside.atomAreas[1], 0.0);
        EXPECT_NEAR(inside.atomAreas[0], 4.0 * M_PI * r * r, 0.005 * inside.atomAreas[0]);
        EXPECT_NEAR(inside.area, inside.atomAreas[0], 1e-9 * inside.area);
        EXPECT_NEAR(inside.volume, 4.0 / 3.0 * M_PI * r * r * r, 0.005 * inside.volume);
    }
    // A surface point of the middle sphere lies inside a neighbour when the cosine between its
    // direction and that neighbour's axis exceeds d / (2r) = 0.45. The worst direction, along (1,
    // 1, 1), has 0.577 with three axes, so the six neighbours cover the whole sphere.
    const double d = 0.9 * r;
    const CResult covered = Compute(PlugIn(), Carbons({{{0.0, 0.0, 0.0}},
                                                       {{d, 0.0, 0.0}},
                                                       {{-d, 0.0, 0.0}},
                                                       {{0.0, d, 0.0}},
                                                       {{0.0, -d, 0.0}},
                                                       {{0.0, 0.0, d}},
                                                       {{0.0, 0.0, -d}}}));
    EXPECT_EQ(covered.atomAreas[0], 0.0);
    for (size_t i = 1; i < 7; ++i)
        EXPECT_NEAR(covered.atomAreas[i], covered.atomAreas[1], 0.01 * covered.atomAreas[1]) << i;
}

// Atoms at exactly one place are one sphere: the union counts it once, the
// first of equal spheres carries its area and a larger one buries a smaller.
TEST(CPKPlugIn, CoincidentAtomsAreOneSphere)
{
    ASSERT_TRUE(PlugIn().IsLoaded());
    const double r = g_radiusSet.Radius(6);
    ASSERT_GT(r, g_radiusSet.Radius(1));
    const std::array<double, 3> p = {{0.4, -1.1, 2.0}};
    const std::array<double, 3> q = {{0.4 + 1.2, -1.1, 2.0}};
    struct CCase
    {
        const char* name;
        std::vector<std::array<double, 3>> places;
        std::vector<int32_t> elements;
        std::vector<size_t> exposed; // the atoms with area
        double bigRadius;            // the sphere at p that remains
        bool lensWithQ;              // a carbon at q overlaps it
    };
    // The exposed list holds indexes into places. In the split pair {p, q, p} the atoms 0 and 1
    // keep area and 2, a repeat of 0, has none, so repeats need not be neighbours in the input.
    const CCase cases[] = {
        {"two carbons", {p, p}, {6, 6}, {0}, r, false},
        {"three carbons", {p, p, p}, {6, 6, 6}, {0}, r, false},
        {"hydrogen, then carbon", {p, p}, {1, 6}, {1}, r, false},
        {"carbon, then hydrogen", {p, p}, {6, 1}, {0}, r, false},
        {"a pair beside a carbon", {q, p, p}, {6, 6, 6}, {0, 1}, r, true},
        {"a pair split by a carbon", {p, q, p}, {6, 6, 6}, {0, 1}, r, true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSphereSet set = Carbons(c.places);
        set.elements = c.elements;
        const CResult result = Compute(PlugIn(), set);
        double volume = 4.0 / 3.0 * M_PI * std::pow(c.bigRadius, 3);
        double area = 4.0 * M_PI * c.bigRadius * c.bigRadius;
        // 1.2 is the distance from p to q above; the two have to change together.
        if (c.lensWithQ)
            TwoSpheres(c.bigRadius, r, 1.2, volume, area);
        EXPECT_NEAR(result.volume, volume, 0.01 * volume);
        EXPECT_NEAR(result.area, area, 0.01 * area);
        for (size_t i = 0; i < c.places.size(); ++i) {
            const bool hasArea =
                std::find(c.exposed.begin(), c.exposed.end(), i) != c.exposed.end();
            if (hasArea)
                EXPECT_GT(result.atomAreas[i], 0.0) << i;
            else
                EXPECT_EQ(result.atomAreas[i], 0.0) << i;
        }
    }
}

TEST(CPKPlugIn, ExposedAreasSumToTheTotalAndRigidMotionKeepsThem)
{
    // A bent chain with a branch: every sphere overlaps some other.
    const CSphereSet chain = Carbons({{{0.0, 0.0, 0.0}},
                                      {{1.5, 0.2, 0.0}},
                                      {{2.1, 1.5, 0.3}},
                                      {{3.6, 1.6, 0.1}},
                                      {{1.9, -1.2, 0.9}},
                                      {{0.2, 0.3, 5.0}}});
    const CResult before = Compute(PlugIn(), chain);
    EXPECT_NEAR(std::accumulate(before.atomAreas.begin(), before.atomAreas.end(), 0.0), before.area,
                1e-9 * before.area);
    EXPECT_NEAR(before.atomAreas[5], 4.0 * M_PI * std::pow(g_radiusSet.Radius(6), 2),
                0.005 * before.atomAreas[5])
        << "a lone sphere is wholly exposed";

    // Turned by 0.7 rad about (1, 2, 2)/3 and moved by (10, -4, 7).
    CSphereSet moved = chain;
    // A unit vector, since (1 + 4 + 4) / 9 = 1; the rotation below would change lengths otherwise.
    const double axis[3] = {1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0};
    const double c = std::cos(0.7), s = std::sin(0.7);
    for (size_t i = 0; i < chain.elements.size(); ++i) {
        const double* p = &chain.coordinates[3 * i];
        const double dot = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
        const double cross[3] = {axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2],
                                 axis[0] * p[1] - axis[1] * p[0]};
        const double shift[3] = {10.0, -4.0, 7.0};
        // Rodrigues' rotation: the point times the cosine, plus axis cross point times the sine,
        // plus the part along the axis times one minus the cosine. The shift is added after the
        // turn.
        for (int k = 0; k < 3; ++k)
            moved.coordinates[3 * i + k] =
                p[k] * c + cross[k] * s + axis[k] * dot * (1.0 - c) + shift[k];
    }
    const CResult after = Compute(PlugIn(), moved);
    EXPECT_NEAR(after.volume, before.volume, 0.005 * before.volume);
    EXPECT_NEAR(after.area, before.area, 0.005 * before.area);
}

TEST(CPKPlugIn, RefusesMissingArguments)
{
    // The entry is called without the wrapper, whose GetVolumeArea takes no radii; here the radius
    // table is passed by hand as the fourth argument.
    auto* pEntry = reinterpret_cast<int (*)(const int*, const double*, const int*, const double*,
                                            double*, double*, double*)>(
        FindLibrarySymbol(LoadDynamicLibrary(QUORVAT_CPK_LIBRARY), "GetCPKVolumeAreaExp"));
    ASSERT_NE(pEntry, nullptr);
    double volume = 0.0, area = 0.0;
    const int negative = -1;
    EXPECT_EQ(
        pEntry(&negative, nullptr, nullptr, g_radiusSet.Radii().data(), &volume, &area, nullptr),
        0);
    // Zero atoms is a valid request even with null arrays and returns 1, unlike the negative
    // count, which is refused with 0.
    const int none = 0;
    EXPECT_EQ(pEntry(&none, nullptr, nullptr, g_radiusSet.Radii().data(), &volume, &area, nullptr),
              1);
    EXPECT_EQ(volume, 0.0);
    EXPECT_EQ(area, 0.0);
}

namespace {

// The geometry's services pointed at one bridge for the test's length.
class GeometryCPKTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = GeometryServices();
        // The hooks look up Bridge() at each call, so a test can choose its library after SetUp,
        // but has to do so before it uses a geometry.
        GeometryServices().cpkAvailable = [] { return Bridge()->IsLoaded(); };
        GeometryServices().cpkVolumeArea = [](int count, const double* pCoordinates,
                                              const int32_t* pElements, double* pVolume,
                                              double* pArea, double* pAtomAreas) {
            return Bridge()->GetVolumeArea(&count, pCoordinates, pElements, pVolume, pArea,
                                           pAtomAreas) != 0;
        };
    }
    void TearDown() override
    {
        // The hooks go before the pointer they use is cleared, so none is left that would follow a
        // null pointer.
        GeometryServices() = m_saved;
        Bridge() = nullptr;
    }

    static CCPKLibrary*& Bridge()
    {
        static CCPKLibrary* s_pBridge = nullptr;
        return s_pBridge;
    }
    static CCPKLibrary& Recording()
    {
        static CCPKLibrary s_library(QUORVAT_CPK_RECORDING);
        return s_library;
    }
    // The count lives in the recording library and runs on from one request to the next, so
    // callers compare it with a value taken beforehand. The lookup has to reach the same loaded
    // library as Recording().
    static int Calls()
    {
        return reinterpret_cast<int (*)()>(
            FindLibrarySymbol(LoadDynamicLibrary(QUORVAT_CPK_RECORDING), "CpkTestCalls"))();
    }
    static int LastCount()
    {
        return reinterpret_cast<int (*)()>(
            FindLibrarySymbol(LoadDynamicLibrary(QUORVAT_CPK_RECORDING), "CpkTestLastCount"))();
    }

    // Fills layers of 10 by 10 atoms, 2.0 apart, so no two coincide: i = 499 lands at (18, 18, 8)
    // and i = 500 starts a new layer at (0, 0, 10).
    static void AddAtoms(CGeometry& geometry, int count)
    {
        for (int i = 0; i < count; ++i)
            geometry.AddAtom(6, 4, 0, 2.0 * (i % 10), 2.0 * ((i / 10) % 10), 2.0 * (i / 100));
    }

    CGeometryServices m_saved;
};

} // namespace

TEST_F(GeometryCPKTest, AtomLimitAndCache)
{
    Bridge() = &Recording();
    ASSERT_TRUE(Recording().IsLoaded());
    double volume = -1.0, area = -1.0;
    {
        SCOPED_TRACE("500 atoms are sent, once for two requests");
        CGeometry geometry;
        AddAtoms(geometry, CGeometry::kMaxCPKAtoms);
        const int calls = Calls();
        EXPECT_EQ(geometry.ComputeCPKVolumeArea(&volume, &area), 0);
        EXPECT_EQ(geometry.ComputeCPKVolumeArea(&volume, &area), 0);
        // The second request is answered from stored values, which is why the counter moves by
        // one.
        EXPECT_EQ(Calls(), calls + 1);
        EXPECT_EQ(LastCount(), CGeometry::kMaxCPKAtoms);
        // The recording library reports area 1 and volume 2 per atom: 500 and 1000 here.
        EXPECT_EQ(area, CGeometry::kMaxCPKAtoms);
        EXPECT_EQ(volume, 2.0 * CGeometry::kMaxCPKAtoms);
        EXPECT_EQ(geometry.m_atoms.front()->Extras().m_cpkValue, 1.0);
    }
    {
        SCOPED_TRACE("501 atoms: no call, every area 0");
        CGeometry geometry;
        AddAtoms(geometry, CGeometry::kMaxCPKAtoms + 1);
        const int calls = Calls();
        // volume and area still hold 1000 and 500 from the block above, so the zeros below prove
        // that they are written.
        EXPECT_EQ(geometry.ComputeCPKVolumeArea(&volume, &area), CGeometry::kTooManyAtoms);
        EXPECT_EQ(Calls(), calls);
        EXPECT_EQ(volume, 0.0);
        EXPECT_EQ(area, 0.0);
        for (const auto& pAtom : geometry.m_atoms)
            EXPECT_EQ(pAtom->Extras().m_cpkValue, 0.0);
    }
}

TEST_F(GeometryCPKTest, WithoutThePlugInTheAreasAreZero)
{
    // Static because Bridge() points to it until TearDown, which runs after the locals of the test
    // are gone.
    static CCPKLibrary s_missing("/nonexistent/libKVcpk.so");
    Bridge() = &s_missing;
    EXPECT_FALSE(s_missing.IsLoaded());
    CGeometry geometry;
    AddAtoms(geometry, 3);
    double volume = -1.0, area = -1.0;
    EXPECT_EQ(geometry.ComputeCPKVolumeArea(&volume, &area), CGeometry::kLibraryFailed);
    EXPECT_EQ(volume, 0.0);
    EXPECT_EQ(area, 0.0);
    for (const auto& pAtom : geometry.m_atoms)
        EXPECT_EQ(pAtom->Extras().m_cpkValue, 0.0);
}

TEST_F(GeometryCPKTest, ThePlugInFillsTheAtoms)
{
    Bridge() = &PlugIn();
    CGeometry geometry;
    geometry.AddAtom(6, 4, 0, 0.0, 0.0, 0.0);
    geometry.AddAtom(8, 4, 0, 1.4, 0.0, 0.0);
    double volume = 0.0, area = 0.0;
    ASSERT_EQ(geometry.ComputeCPKVolumeArea(&volume, &area), 0);
    EXPECT_GT(volume, 0.0);
    // The atom areas are stored in the geometry, not returned, so the sum ties them to the
    // reported total.
    EXPECT_NEAR(geometry.m_atoms[0]->Extras().m_cpkValue + geometry.m_atoms[1]->Extras().m_cpkValue,
                area, 1e-9 * area);
    EXPECT_GT(geometry.m_atoms[0]->Extras().m_cpkValue, geometry.m_atoms[1]->Extras().m_cpkValue)
        << "carbon is the larger sphere here";
}
