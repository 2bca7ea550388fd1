/*
 * Tests the extraction of an isosurface from a sampled volume, from single cells up to whole
 * grids. Small builders fill a volume in memory, ExtractPositivePhase and ExtractNegativePhase
 * turn it into strips with six floats per vertex, and helpers turn the strips into edge names,
 * triangles or a hash. Single cells check the table of cube cases; grids check that the cells fit
 * together into closed, outward-facing surfaces and that borders and NaN samples are handled. The
 * last two tests share a list of volumes and compare bits, so even a change in rounding makes them
 * fail.
 */
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/MarchingCubesTable.h"
#include "core/surfaces/Volume.h"
#include "core/surfaces/VolumeGradient.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Field = std::function<float(float, float, float)>;

// A grid of n points per axis from `origin` with spacing h holding the field.
CVolume SampledVolume(int n, float origin, float h, const Field& field)
{
    CVolume volume;
    volume.m_divx = volume.m_divy = volume.m_divz = n;
    volume.m_xmin = volume.m_ymin = volume.m_zmin = origin;
    volume.m_resolution = h;
    const float end = origin + static_cast<float>(n - 1) * h;
    volume.m_xmax = volume.m_ymax = volume.m_zmax = end;
    // x runs fastest, then y, then z, so point (i, j, k) lands at i + n * (j + n * k). Tests that
    // overwrite a single sample rely on this.
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                volume.m_values.push_back(field(origin + i * h, origin + j * h, origin + k * h));
    return volume;
}

// One cell of spacing 1 whose corner k holds +1 when bit k of the index is
// set and -1 otherwise: every crossing lies at an edge's midpoint.
CVolume SingleCell(int cubeIndex)
{
    CVolume volume;
    volume.m_divx = volume.m_divy = volume.m_divz = 2;
    volume.m_resolution = 1.0f;
    volume.m_xmax = volume.m_ymax = volume.m_zmax = 1.0f;
    // Samples go in with x fastest, so bit 0 of a corner number is its x, bit 1 its y and bit 2
    // its z: corner 5 is (1, 0, 1).
    for (int k = 0; k < 8; ++k)
        volume.m_values.push_back((cubeIndex >> k & 1) != 0 ? 1.0f : -1.0f);
    return volume;
}

// The edge ("02") whose midpoint a vertex of a single cell is at.
std::string EdgeName(const float* vertex)
{
    // Builds the two corner numbers bit by bit. A coordinate near 1 sets the bit in both, one near
    // 0 in neither and one near 0.5 only in the higher corner, so (0.5, 0, 1) gives 4 and 5, edge
    // 45. Wide limits are used because a cell measures slightly less than the spacing and
    // midpoints are not exactly 0.5.
    int low = 0;
    int high = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const float v = vertex[axis];
        if (v > 0.75f) {
            low |= 1 << axis;
            high |= 1 << axis;
        } else if (v > 0.25f) {
            high |= 1 << axis;
        }
    }
    return std::to_string(low) + std::to_string(high);
}

std::string StripsText(const CIsoSurface& surface)
{
    std::string text;
    // Runs on from strip to strip, because the mesh is one array and m_posIndex holds only
    // lengths.
    size_t vertex = 0;
    for (const int32_t length : surface.m_posIndex) {
        if (!text.empty())
            text += "; ";
        for (int32_t v = 0; v < length; ++v, ++vertex)
            text += (v ? " " : "") + EdgeName(&surface.m_posMesh[vertex * 6]);
    }
    return text;
}

using Triangle = std::array<std::array<float, 3>, 3>;

// The strips as triangles, in the usual strip order (odd triangles with
// their first two vertices exchanged).
std::vector<Triangle> Triangles(const std::vector<int32_t>& strips, const std::vector<float>& mesh)
{
    std::vector<Triangle> triangles;
    size_t first = 0;
    auto at = [&mesh](size_t v) {
        return std::array<float, 3>{mesh[v * 6], mesh[v * 6 + 1], mesh[v * 6 + 2]};
    };
    for (const int32_t length : strips) {
        // A strip of n vertices holds n - 2 triangles. The strip a b c d e gives a b c, then c b
        // d, then c d e; without the exchange the second would face the other way.
        for (int32_t i = 0; i + 2 < length; ++i) {
            Triangle t{at(first + i), at(first + i + 1), at(first + i + 2)};
            if (i % 2 == 1)
                std::swap(t[0], t[1]);
            triangles.push_back(t);
        }
        first += static_cast<size_t>(length);
    }
    return triangles;
}

std::array<float, 3> Normal(const Triangle& t)
{
    // The cross product of two sides, not scaled to length 1. Its length is twice the triangle's
    // area, which the sphere test uses.
    const float a[3] = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const float b[3] = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float Gaussian(float x, float y, float z)
{
    return std::exp(-(x * x + y * y + z * z));
}

} // namespace

TEST(MarchingCubes, WorkedCasesGiveTheirStrips)
{
    struct Case
    {
        int index;
        const char* strips;
    };
    // Index 6 has corners 1 and 2 above, diagonal on one face, and cuts them off separately in two
    // strips. Its complement 249 has the same two below and joins them in one strip of six, so the
    // two cases are not mirror images. Index 61 is one loop of seven edges written as two strips
    // that share the chord from 46 to 01. Indexes 1 and 254 cut off the same corner but run round
    // it in opposite directions.
    const Case cases[] = {
        {1, "02 04 01"},
        {3, "13 02 15 04"},
        {6, "01 15 13; 23 26 02"},
        {7, "04 15 26 13 23"},
        {22, "45 04 46; 23 26 02; 01 15 13"},
        {27, "23 02 37 45 15; 45 02 46"},
        {61, "46 01 26 13 37; 57 15 46 01"},
        {105, "67 46 26; 57 15 45; 37 23 13; 01 02 04"},
        {126, "37 67 57; 01 04 02"},
        {129, "37 57 67; 01 02 04"},
        {150, "37 57 67; 45 04 46; 23 26 02; 13 01 15"},
        {249, "01 02 15 26 13 23"},
        {254, "04 02 01"},
    };
    for (const Case& c : cases) {
        const CVolume volume = SingleCell(c.index);
        CIsoSurface surface("s");
        surface.ExtractPositivePhase(&volume, 0.0f);
        EXPECT_EQ(StripsText(surface), c.strips) << "cube index " << c.index;
    }
}

TEST(MarchingCubes, LoopsOverAllIndexes)
{
    std::map<int, int> loopsBySize;
    std::map<int, int> casesByLoops;
    int loops = 0;
    // 0 and 255 are left out: with no corner above, or all of them, no edge is crossed.
    for (int index = 1; index <= 254; ++index) {
        const std::vector<int> sizes = CubeLoopSizes(index);
        loops += static_cast<int>(sizes.size());
        ++casesByLoops[static_cast<int>(sizes.size())];
        int loopVertices = 0;
        for (const int size : sizes) {
            ++loopsBySize[size];
            loopVertices += size;
        }
        // Every crossing edge carries one vertex; a split loop writes its
        // chord's two ends twice.
        const CCubeCase& cubeCase = CubeCase(index);
        // More strips than loops means that a loop was cut in two. Index 27 has six crossings but
        // strips of five and three, which makes 6 + 2 = 8 vertices.
        const bool split = cubeCase.m_stripCount > static_cast<int>(sizes.size());
        EXPECT_EQ(cubeCase.m_vertexCount, loopVertices + (split ? 2 : 0)) << index;
        int written = 0;
        for (int s = 0; s < cubeCase.m_stripCount; ++s) {
            EXPECT_GE(cubeCase.m_lengths[s], 3);
            EXPECT_LE(cubeCase.m_lengths[s], 7);
            written += cubeCase.m_lengths[s];
        }
        EXPECT_EQ(written, cubeCase.m_vertexCount) << index;
    }
    // The three tables fit together: 144 + 66 + 72 + 52 + 24 loops are 358, and so are 162 + 2 *
    // 82 + 3 * 8 + 4 * 2 loops over the 254 cases.
    EXPECT_EQ(loops, 358);
    EXPECT_EQ(loopsBySize, (std::map<int, int>{{3, 144}, {4, 66}, {5, 72}, {6, 52}, {7, 24}}));
    EXPECT_EQ(casesByLoops, (std::map<int, int>{{1, 162}, {2, 82}, {3, 8}, {4, 2}}));
    int splits = 0;
    // The comparison adds 1 for each case whose loop is split.
    for (int index = 1; index <= 254; ++index)
        splits += CubeCase(index).m_stripCount > static_cast<int>(CubeLoopSizes(index).size());
    EXPECT_EQ(splits, 11);
}

TEST(MarchingCubes, EveryTriangleFacesTheLowerCorners)
{
    for (int index = 1; index <= 254; ++index) {
        const CVolume volume = SingleCell(index);
        CIsoSurface surface("s");
        surface.ExtractPositivePhase(&volume, 0.0f);
        // The way the values fall: from the mean corner above to the mean
        // corner at or below, seen from each triangle's centre.
        for (const Triangle& t : Triangles(surface.m_posIndex, surface.m_posMesh)) {
            const std::array<float, 3> n = Normal(t);
            float centre[3] = {};
            for (int k = 0; k < 3; ++k)
                centre[k] = (t[0][k] + t[1][k] + t[2][k]) / 3.0f;
            // Adds up how far the corners lie along the normal, with the sign turned for corners
            // above. For index 1 the triangle's centre is at about a sixth on each axis and its
            // normal is about (0.25, 0.25, 0.25); corner 0 lies behind it at -0.125 and is above,
            // so the two minus signs make a positive share. Only the sign of the sum is tested, so
            // the normal's length does not matter.
            float down = 0.0f;
            for (int corner = 0; corner < 8; ++corner) {
                const float p[3] = {float(corner & 1), float(corner >> 1 & 1),
                                    float(corner >> 2 & 1)};
                const float d2 = (p[0] - centre[0]) * (p[0] - centre[0]) +
                                 (p[1] - centre[1]) * (p[1] - centre[1]) +
                                 (p[2] - centre[2]) * (p[2] - centre[2]);
                // The nearest corners decide: weight falls off with distance.
                const float weight = std::exp(-8.0f * d2);
                const float sign = (index >> corner & 1) != 0 ? -1.0f : 1.0f;
                down += sign * weight *
                        (n[0] * (p[0] - centre[0]) + n[1] * (p[1] - centre[1]) +
                         n[2] * (p[2] - centre[2]));
            }
            EXPECT_GT(down, 0.0f) << "cube index " << index;
        }
    }
}

TEST(MarchingCubes, CornerAtTheIsovalueIsNotAbove)
{
    CVolume volume = SingleCell(0);
    // The other corners hold -1 and this one equals the isovalue. Only a value greater than the
    // isovalue counts as above, so no edge is crossed.
    volume.m_values[0] = 0.5f;
    CIsoSurface surface("s");
    surface.ExtractPositivePhase(&volume, 0.5f);
    EXPECT_TRUE(surface.m_posIndex.empty());

    // Corner 0 above, corner 1 exactly at the isovalue: the vertex on 01 lies
    // on corner 1, a cell size (h x 0.99999) from corner 0.
    volume.m_values[0] = 1.0f;
    volume.m_values[1] = 0.5f;
    surface.ExtractPositivePhase(&volume, 0.5f);
    ASSERT_EQ(surface.m_posIndex, std::vector<int32_t>{3});
    // Case 1 writes its edges in the order 02, 04, 01, so the vertex on 01 is the third and its x
    // is at 2 * 6 = 12. The values go from 1 to 0.5 with the isovalue at 0.5, so the crossing is
    // the full way along the edge.
    EXPECT_EQ(surface.m_posMesh[12], 0.99999f);
    EXPECT_EQ(surface.m_posMesh[13], 0.0f);
}

TEST(MarchingCubes, GridsWithoutCrossingsGiveNoStrips)
{
    const CVolume constant = SampledVolume(4, 0.0f, 1.0f, [](float, float, float) { return 2.0f; });
    CVolume flat = SampledVolume(4, 0.0f, 1.0f, Gaussian);
    // A single plane of points makes no layer of cells, whatever the samples hold.
    flat.m_divz = 1;
    // The cast gives both entries the same pointer type; without it the type of the braced list
    // could not be deduced.
    for (const CVolume* pVolume : {&constant, static_cast<const CVolume*>(&flat)}) {
        CIsoSurface surface("s");
        // The constant field equals this isovalue, so it is nowhere above, and it is everywhere
        // above the 0.5 of the next call. Neither gives a crossing.
        surface.ExtractPositivePhase(pVolume, 2.0f);
        surface.ExtractNegativePhase(pVolume, 0.5f);
        EXPECT_EQ(surface.VertexCount(), 0);
        EXPECT_TRUE(surface.m_posIndex.empty());
        EXPECT_TRUE(surface.m_negMesh.empty());
        EXPECT_FALSE(surface.m_truncated);
    }
}

TEST(MarchingCubes, WeldedSurfaceOfARandomFieldIsClosed)
{
    // The seed is fixed, but the algorithm of the distribution is left to the library, so the
    // samples may differ from one to another. The checks below therefore do not rest on particular
    // values.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const int n = 9;
    // Random inside, below the isovalue on the box's faces: closed surfaces.
    CVolume volume = SampledVolume(n, -2.0f, 0.5f, [&](float x, float y, float z) {
        const bool face = std::fabs(x) > 1.99f || std::fabs(y) > 1.99f || std::fabs(z) > 1.99f;
        const float v = value(random);
        return face ? -1.0f : v;
    });
    CIsoSurface surface("s");
    surface.ExtractPositivePhase(&volume, 0.1f);
    ASSERT_GT(surface.VertexCount(), 100);
    EXPECT_FALSE(surface.m_truncated);

    // Each directed edge once; its reverse must be there exactly once too.
    std::map<std::array<float, 3>, int> ids;
    // Numbers the positions in the order they are first met. emplace leaves an existing entry
    // alone and returns it, so equal positions share a number. The comparison is exact: cells that
    // share an edge must compute the very same floats for its crossing, or the surface would look
    // open there.
    auto id = [&ids](const std::array<float, 3>& p) {
        return ids.emplace(p, static_cast<int>(ids.size())).first->second;
    };
    std::map<std::pair<int, int>, int> directed;
    for (const Triangle& t : Triangles(surface.m_posIndex, surface.m_posMesh)) {
        const int v[3] = {id(t[0]), id(t[1]), id(t[2])};
        // In a closed surface whose triangles all turn the same way, two neighbours run along
        // their common edge in opposite directions. A flipped triangle would give a directed edge
        // twice.
        for (int k = 0; k < 3; ++k)
            ++directed[{v[k], v[(k + 1) % 3]}];
    }
    for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1);
        const auto reverse = directed.find({edge.second, edge.first});
        ASSERT_NE(reverse, directed.end()) << "an open edge";
        EXPECT_EQ(reverse->second, 1);
    }
}

TEST(MarchingCubes, TruncationMarksSurfacesTheBoxCuts)
{
    // exp(-r^2) = 0.3 at r = 1.097: inside a box of half-width 2, cut by one
    // of half-width 1.
    const CVolume whole = SampledVolume(21, -2.0f, 0.2f, Gaussian);
    const CVolume cut = SampledVolume(11, -1.0f, 0.2f, Gaussian);
    CIsoSurface surface("s");
    surface.ExtractPositivePhase(&whole, 0.3f);
    EXPECT_FALSE(surface.m_truncated);
    surface.ExtractPositivePhase(&cut, 0.3f);
    EXPECT_TRUE(surface.m_truncated);
    // Only the positive phase clears it.
    surface.ExtractNegativePhase(&whole, 0.3f);
    EXPECT_TRUE(surface.m_truncated);

    // One grid point at the isovalue in the middle of a box face, all others
    // above: the tiny surface around it touches only that face.
    const std::pair<const char*, size_t> onFaces[] = {
        {"first x plane", 0 + 5 * (2 + 5 * 2)},
        {"last z plane", 2 + 5 * (2 + 5 * 4)},
    };
    for (const auto& [name, point] : onFaces) {
        SCOPED_TRACE(name);
        CVolume box = SampledVolume(5, -1.0f, 0.5f, [](float, float, float) { return 1.0f; });
        // With five points per axis, entry 60 is point (0, 2, 2) and entry 112 is (2, 2, 4). A
        // value equal to the isovalue counts as not above, while all its neighbours at 1 are
        // above.
        box.m_values[point] = 0.0f;
        surface.ExtractPositivePhase(&box, 0.0f);
        ASSERT_GT(surface.VertexCount(), 0);
        EXPECT_TRUE(surface.m_truncated);
    }
}

TEST(MarchingCubes, NaNSampleLeavesAHole)
{
    CVolume volume = SampledVolume(21, -2.0f, 0.2f, Gaussian);
    CIsoSurface whole("s");
    whole.ExtractPositivePhase(&volume, 0.3f);
    // The grid point (15, 10, 10) at x = 1.0 lies just inside the sphere.
    volume.m_values[static_cast<size_t>(15 + 21 * (10 + 21 * 10))] =
        std::numeric_limits<float>::quiet_NaN();
    CIsoSurface holed("s");
    holed.ExtractPositivePhase(&volume, 0.3f);
    EXPECT_LT(holed.VertexCount(), whole.VertexCount());
    // Eight cells meet at the grid point. Allowing 12 vertices for each, fewer than 96 may go
    // missing, so the hole stays local.
    EXPECT_GT(holed.VertexCount(), whole.VertexCount() - 8 * 12);
    // A vertex interpolated from the NaN sample would have a NaN position, so the cells that touch
    // it must give no vertices at all.
    for (int v = 0; v < holed.VertexCount(); ++v)
        EXPECT_FALSE(std::isnan(holed.m_posMesh[static_cast<size_t>(v) * 6]));
}

TEST(MarchingCubes, SphereNormalsPointOutwardAndAreaMatches)
{
    const CVolume volume = SampledVolume(41, -2.0f, 0.1f, Gaussian);
    CIsoSurface surface("s");
    surface.ExtractPositivePhase(&volume, 0.3f);
    ASSERT_GT(surface.VertexCount(), 0);
    for (int v = 0; v < surface.VertexCount(); ++v) {
        const float* p = &surface.m_posMesh[static_cast<size_t>(v) * 6];
        const float r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // exp(-r^2) = 0.3 is solved by r = sqrt(-ln 0.3), about 1.097. Crossings are placed
        // between samples 0.1 apart, hence the tolerance of 0.02.
        EXPECT_NEAR(r, std::sqrt(-std::log(0.3f)), 0.02f);
        // For a normal of length 1 this is the cosine of its angle to the outward radius; 0.99
        // allows about 8 degrees. An inward normal would give a negative number.
        EXPECT_GT((p[0] * p[3] + p[1] * p[4] + p[2] * p[5]) / r, 0.99f);
    }
    double area = 0.0;
    for (const Triangle& t : Triangles(surface.m_posIndex, surface.m_posMesh)) {
        const auto n = Normal(t);
        // Half the length of each cross product, summed in double so that many small terms lose
        // little.
        area += 0.5 * std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
    }
    const double radius = std::sqrt(-std::log(0.3));
    EXPECT_NEAR(area, 4.0 * M_PI * radius * radius, 0.02 * 4.0 * M_PI * radius * radius);
}

TEST(MarchingCubes, OrbitalGivesBothPhases)
{
    // A p orbital along x times exp(-r^2).
    CVolume volume =
        SampledVolume(31, -3.0f, 0.2f, [](float x, float y, float z) { return x * Gaussian(x, y, z); });
    CIsoSurface surface("s", "SURFACE=HOMO{-1} VALUE=0.1 Dependent", "g", nullptr, &volume,
                        nullptr, nullptr);
    surface.m_isovalue = 0.1f;
    surface.m_rebuild = 1;
    surface.BuildMesh();
    EXPECT_EQ(surface.m_rebuild, 0);
    ASSERT_GT(surface.m_posMesh.size(), 0u);
    ASSERT_GT(surface.m_negMesh.size(), 0u);
    // The field only changes sign when x does, and the grid is centred on 0, so both lobes must
    // get equally many vertices.
    EXPECT_EQ(surface.m_posMesh.size(), surface.m_negMesh.size());
    for (size_t v = 0; v < surface.m_posMesh.size(); v += 6) {
        const float* p = &surface.m_posMesh[v];
        EXPECT_GT(p[0], 0.0f);
        EXPECT_NEAR(volume.Interpolate(p[0], p[1], p[2]), 0.1f, 0.01f);
        const float* q = &surface.m_negMesh[v];
        EXPECT_LT(q[0], 0.0f);
        EXPECT_NEAR(volume.Interpolate(q[0], q[1], q[2]), -0.1f, 0.01f);
    }
    // BuildMesh has to give back any hold it takes on the volume, or the count would stay above
    // zero.
    EXPECT_EQ(volume.m_references, 0);
    EXPECT_TRUE(volume.IsLoaded()); // a grid in memory stays

    CIsoSurface density("d", "SURFACE=DENSITY VALUE=0.1 Dependent", "g", nullptr, &volume, nullptr,
                        nullptr);
    density.m_isovalue = 0.1f;
    // The same volume also has values below -0.1, but a density request extracts only the positive
    // phase, so the second mesh stays empty.
    density.BuildMesh();
    EXPECT_GT(density.m_posMesh.size(), 0u);
    EXPECT_TRUE(density.m_negMesh.empty());
    EXPECT_TRUE(density.m_negIndex.empty());
}

TEST(MarchingCubes, LargeLayersGrowTheArrays)
{
    // 3 x 2000 x 3 points: more than 10000 vertices from the first layers.
    CVolume volume;
    volume.m_divx = 3;
    volume.m_divy = 2000;
    volume.m_divz = 3;
    volume.m_resolution = 1.0f;
    volume.m_xmax = volume.m_zmax = 2.0f;
    volume.m_ymax = 1999.0f;
    // Only the middle line along y is above, so the surface is a tube. At each of 1999 steps, four
    // cells touch the line, each with two corners above and a strip of 4. That makes 4 * 1999 * 4
    // = 31984 vertices, 15992 from each of the two layers in z.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 2000; ++j)
            for (int i = 0; i < 3; ++i)
                volume.m_values.push_back(i == 1 && k == 1 ? 1.0f : -1.0f);
    CIsoSurface surface("s");
    surface.ExtractPositivePhase(&volume, 0.0f);
    EXPECT_GT(surface.VertexCount(), 10000);
    size_t total = 0;
    for (const int32_t length : surface.m_posIndex)
        total += static_cast<size_t>(length);
    EXPECT_EQ(total, static_cast<size_t>(surface.VertexCount()));
}

namespace {

// FNV-1a over the bits of a mesh, its strips and its truncation flag: any
// change in a vertex, a normal or their order changes it.
uint64_t MeshHash(const CIsoSurface& surface)
{
    // The standard 64-bit FNV starting value; the multiplier below is the matching prime. Bytes
    // are hashed as they lie in memory, so the result depends on the machine's byte order and
    // tells 0.0 from -0.0.
    uint64_t hash = 14695981039346656037ull;
    auto add = [&hash](const void* pData, size_t size) {
        const auto* p = static_cast<const unsigned char*>(pData);
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
    };
    for (const auto* strips : {&surface.m_posIndex, &surface.m_negIndex})
        add(strips->data(), strips->size() * sizeof(int32_t));
    for (const auto* mesh : {&surface.m_posMesh, &surface.m_negMesh})
        add(mesh->data(), mesh->size() * sizeof(float));
    // Made into one byte of 0 or 1, so the hash does not depend on how a bool is stored.
    const char truncated = surface.m_truncated ? 1 : 0;
    add(&truncated, 1);
    return hash;
}

// A small linear congruential generator: the same values on every library.
class CNoise
{
public:
    explicit CNoise(uint32_t seed) : m_state(seed) {}
    float Next()
    {
        // Unsigned arithmetic wraps at 2^32, which serves as the modulus. Dropping the low 8 bits
        // leaves 24, which a float holds exactly; divided by 2^23 and lowered by 1 they run from
        // -1 up to just below 1. Seed 7 gives the state 1025555898, then 4006077 and a value of
        // about -0.522.
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<float>(m_state >> 8) / 8388608.0f - 1.0f;
    }

private:
    uint32_t m_state;
};

CVolume Grid(int nx, int ny, int nz, const float origin[3], float h,
             const std::function<float(float, float, float)>& field)
{
    CVolume volume;
    volume.m_divx = nx;
    volume.m_divy = ny;
    volume.m_divz = nz;
    volume.m_xmin = origin[0];
    volume.m_ymin = origin[1];
    volume.m_zmin = origin[2];
    volume.m_resolution = h;
    volume.m_xmax = origin[0] + static_cast<float>(nx - 1) * h;
    volume.m_ymax = origin[1] + static_cast<float>(ny - 1) * h;
    volume.m_zmax = origin[2] + static_cast<float>(nz - 1) * h;
    // Calls the field once per point with x fastest. The noise fields hand out numbers in the
    // order of the calls, so another loop order would give other volumes and other hashes.
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                volume.m_values.push_back(field(origin[0] + static_cast<float>(i) * h,
                                                origin[1] + static_cast<float>(j) * h,
                                                origin[2] + static_cast<float>(k) * h));
    return volume;
}

// Uses only additions, subtractions, multiplications and divisions, so no library function such as
// exp brings its own rounding into the hashes. At the first centre the sum is about 1 + 0.27 +
// 0.26 = 1.53, so the isovalues from 0.5 to 0.9 used below cut through the bumps.
float Bumps(float x, float y, float z)
{
    const float centres[3][3] = {{0.0f, 0.0f, 0.0f}, {1.1f, 0.3f, -0.2f}, {-0.5f, 0.9f, 0.6f}};
    float sum = 0.0f;
    for (const auto& c : centres) {
        const float r2 = (x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]) + (z - c[2]) * (z - c[2]);
        sum += 1.0f / (1.0f + 2.0f * r2);
    }
    return sum;
}

// One input for the two tests at the end. `make` builds the volume afresh on each call, with a
// newly seeded generator where there is noise, so both tests see the same samples. `bothPhases`
// matters only to the hash test; the gradient test extracts both phases of each case.
struct CMeshCase
{
    const char* name;
    std::function<CVolume()> make;
    float isovalue;
    bool bothPhases;
    uint64_t hash; // of the mesh the first, plain extraction gave
};

std::vector<CMeshCase> MeshCases()
{
    // The functions returned outlive these arrays, so the outer lambdas capture by copy; [&] would
    // leave them dangling. The inner ones may refer to the noise generator because Grid has
    // finished with them when it returns.
    const float offset[3] = {-1.3f, 0.2f, 5.0f};
    const float centred[3] = {-2.0f, -2.0f, -2.0f};
    return {
        {"noise", [=] {
             CNoise noise(7);
             return Grid(17, 13, 11, offset, 0.37f, [&](float, float, float) { return noise.Next(); });
         }, 0.1f, false, 0xe93f4a97bcf2d583ull},
        {"noise with NaN islands", [=] {
             CNoise noise(11);
             CVolume v = Grid(15, 16, 12, offset, 0.25f, [&](float, float, float) { return noise.Next(); });
             // Of the 15 * 16 * 12 = 2880 samples, every 37th from the sixth on is missing, 78 in
             // all.
             for (size_t at = 5; at < v.m_values.size(); at += 37)
                 v.m_values[at] = std::numeric_limits<float>::quiet_NaN();
             return v;
         }, -0.2f, false, 0xaa9143e01feddf35ull},
        {"bumps inside the box", [=] { return Grid(24, 20, 22, centred, 0.19f, Bumps); }, 0.6f,
         false, 0xdcfb3ca798a72412ull},
        {"bumps cut by the box", [=] {
             // The first x plane lies 0.4 from the first centre, where the field is still about
             // 1.23. That is above the isovalue of 0.9, so this plane cuts the surface open.
             const float corner[3] = {-0.4f, -1.0f, -0.9f};
             return Grid(18, 21, 19, corner, 0.11f, Bumps);
         }, 0.9f, false, 0x32d989a3b3e46f67ull},
        {"box end below the last grid plane", [=] {
             CVolume v = Grid(20, 20, 20, centred, 0.21f, Bumps);
             // The last grid planes are at -2 + 19 * 0.21 = 1.99, while the box now ends at 1.49
             // in x and 1.94 in z. The stated end and the samples disagree, by more than two cells
             // in x and by less than one in z.
             v.m_xmax -= 0.5f;
             v.m_zmax -= 0.05f;
             return v;
         }, 0.5f, false, 0x1a3ae357e6ddabe2ull},
        {"orbital, both phases", [=] {
             return Grid(21, 19, 23, centred, 0.2f, [](float x, float y, float z) {
                 const float r2 = x * x + y * y + z * z;
                 return (x - 0.3f * z) / ((1.0f + r2) * (1.0f + r2));
             });
         }, 0.08f, true, 0xe90d93faa2682900ull},
        // Wide and thin: too many crossings per layer to keep beside so few
        // layers, so every normal is worked out afresh.
        {"noise on a thin, wide grid", [=] {
             CNoise noise(5);
             return Grid(120, 100, 3, offset, 0.1f, [&](float, float, float) { return noise.Next(); });
         }, 0.05f, false, 0xbacbfe0d2d19536aull},
        {"no spacing", [=] {
             CNoise noise(3);
             CVolume v = Grid(6, 6, 6, offset, 0.3f, [&](float, float, float) { return noise.Next(); });
             // Set after sampling, so the samples still vary and still give crossings, while the
             // stated spacing is zero. The box ends keep the values worked out with 0.3.
             v.m_resolution = 0.0f;
             return v;
         }, 0.0f, false, 0xdaa87b8423f9fa0dull},
    };
}

} // namespace

TEST(MarchingCubes, NormalsAreThoseOfTheVolumeGradient)
{
    for (const CMeshCase& meshCase : MeshCases()) {
        SCOPED_TRACE(meshCase.name);
        const CVolume volume = meshCase.make();
        CIsoSurface surface("s");
        surface.ExtractPositivePhase(&volume, meshCase.isovalue);
        surface.ExtractNegativePhase(&volume, -meshCase.isovalue);
        ASSERT_GT(surface.VertexCount(), 0);
        for (const auto* mesh : {&surface.m_posMesh, &surface.m_negMesh})
            for (size_t v = 0; v < mesh->size(); v += 6) {
                const float* p = &(*mesh)[v];
                float expected[3] = {};
                // When VolumeGradient returns 0, the mesh is expected to hold a zero normal,
                // whatever the call left in its output.
                if (VolumeGradient({p[0], p[1], p[2]}, expected, volume) == 0)
                    expected[0] = expected[1] = expected[2] = 0.0f;
                // Bit for bit: the fast path must compute what the plain one does.
                ASSERT_EQ(std::memcmp(expected, p + 3, sizeof expected), 0)
                    << "vertex " << v / 6 << " at (" << p[0] << ", " << p[1] << ", " << p[2]
                    << "): (" << p[3] << ", " << p[4] << ", " << p[5] << ") instead of ("
                    << expected[0] << ", " << expected[1] << ", " << expected[2] << ")";
            }
    }
}

TEST(MarchingCubes, MeshesStayBitForBitAsBefore)
{
    for (const CMeshCase& meshCase : MeshCases()) {
        SCOPED_TRACE(meshCase.name);
        const CVolume volume = meshCase.make();
        CIsoSurface surface("s");
        surface.ExtractPositivePhase(&volume, meshCase.isovalue);
        if (meshCase.bothPhases)
            surface.ExtractNegativePhase(&volume, -meshCase.isovalue);
        // The hash covers the order of strips and vertices as well as the numbers, so the same
        // shape written in another order fails too. The message prints the hash obtained in
        // hexadecimal, the form the table uses.
        EXPECT_EQ(MeshHash(surface), meshCase.hash) << std::hex << MeshHash(surface);
    }
}
