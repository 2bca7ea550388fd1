/*
 * Follows a slice from its grid through sampling and colouring to picking and storage. SetShape or
 * Load lays a grid of 60 by 60 points in the slice's own coordinates, and BuildMesh carries them
 * through the placement to read the volume. A nonzero m_rebuild says that the values are out of
 * date, so moves must be followed by BuildMesh. Loading holds a reference on the volume that has
 * to be given back. Many tests set members directly to reach one state without the steps before
 * it.
 */
#include "core/surfaces/Slice.h"

#include "../records/MoleculeStorageFixture.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/surfaces/Volume.h"

#include "LinearVolume.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The grid is stored in floats of about unit size, so exact comparison would be too strict.
constexpr float kFloatError = 2e-5f;

std::vector<float> Vertex(const CSlice& slice, size_t k)
{
    // Points are stored row by row, so k is row * 60 + column, and each takes three floats.
    return {slice.m_vertices[3 * k], slice.m_vertices[3 * k + 1], slice.m_vertices[3 * k + 2]};
}

void ExpectPoint(const std::vector<float>& p, float x, float y, float z, const std::string& what)
{
    EXPECT_NEAR(p[0], x, kFloatError) << what;
    EXPECT_NEAR(p[1], y, kFloatError) << what;
    EXPECT_NEAR(p[2], z, kFloatError) << what;
}

// Turned 30 degrees about z, scaled by 1.2 and moved to (0.3, -0.2, 0.4).
void TurnedPlacement(double m[16])
{
    const double c = std::cos(M_PI / 6.0) * 1.2;
    const double s = std::sin(M_PI / 6.0) * 1.2;
    // The matrix is stored column by column: the images of the axes come first and the shift sits
    // in elements 12 to 14.
    const double placed[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1.2, 0, 0.3, -0.2, 0.4, 1};
    std::copy(placed, placed + 16, m);
}

} // namespace

// ---- grids of the shapes ----

TEST(CSliceGrids, FramesHaveTheirStripsAndEveryVertexStartsWithoutAColour)
{
    struct Case
    {
        int shape;
        std::vector<int32_t> strips;
    };
    const std::vector<int32_t> ring(12, 120);
    // Each list ends with a strip of length 0. The plane has 2 * 10 + 8 * 4 = 52 frame points, the
    // cylinder 8 * 120 = 960.
    const Case cases[] = {
        {1, {10, 4, 4, 4, 4, 10, 4, 4, 4, 4, 0}},
        {2, {120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 0}},
        {3, {120, 120, 120, 120, 120, 120, 120, 120, 0}},
    };
    for (const Case& c : cases) {
        CSlice slice("Slice1");
        slice.SetShape(c.shape);
        EXPECT_EQ(slice.m_shape, c.shape);
        EXPECT_EQ(slice.m_frameStrips, c.strips) << c.shape;
        int32_t points = 0;
        for (int32_t length : c.strips)
            points += length;
        // The closing 0 adds no points, so the sum of the strips must match the stored coordinates
        // exactly.
        EXPECT_EQ(slice.m_frameVertices.size(), 3u * static_cast<size_t>(points)) << c.shape;
        EXPECT_EQ(slice.m_frameNormals.size(), slice.m_frameVertices.size()) << c.shape;
        ASSERT_TRUE(slice.HasGrid()) << c.shape;
        EXPECT_EQ(slice.GridPointCount(), 3600u);
        // Until values are sampled, each vertex carries the index that stands for no value.
        EXPECT_EQ(slice.m_colorIndex, std::vector<int32_t>(3600, kRampNoValue)) << c.shape;
        for (size_t k = 0; k < 3600; ++k) {
            // The squared length is compared with 1, which checks for unit normals without a
            // square root.
            const float* n = &slice.m_normals[3 * k];
            ASSERT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f) << c.shape << " " << k;
        }
    }
}

TEST(CSliceGrids, UnknownShapesBuildAPlane)
{
    for (int shape : {0, 4, -1, 99}) {
        CSlice slice("Slice1");
        // Starting from a sphere with 13 strips shows that the frame is really replaced by the
        // plane's 11.
        slice.SetShape(2);
        // A finite pick and a cleared flag make the resets below visible.
        slice.m_pickedValue = 1.0;
        slice.m_rebuild = 0;
        slice.SetShape(shape);
        EXPECT_EQ(slice.m_shape, 1) << shape;
        EXPECT_EQ(slice.m_frameStrips.size(), 11u) << shape;
        // Infinity is the mark for nothing picked; a pick on the old shape would not lie on the
        // new one.
        EXPECT_TRUE(std::isinf(slice.m_pickedValue)) << shape;
        EXPECT_NE(slice.m_rebuild, 0) << shape;
    }
}

TEST(CSliceGrids, CornerVerticesLieWhereTheShapesPutThem)
{
    struct Case
    {
        int shape;
        float extent;
        size_t vertex;
        float x, y, z;
    };
    // Vertex 59 ends the first row, 3540 starts the last and 3599 ends it. On the sphere a row
    // runs from pole to pole in 59 steps, so column 30 is half a step past the equator, at
    // latitude pi/118. The extent stretches the cylinder along z and leaves its radius at 1.
    const Case cases[] = {
        {1, 1.0f, 0, -1, -1, 0},   {1, 1.0f, 59, 1, -1, 0},  {1, 1.0f, 3599, 1, 1, 0},
        {1, 1.0f, 3540, -1, 1, 0}, {2, 1.0f, 0, 0, 0, -1},   {2, 1.0f, 59, 0, 0, 1},
        {2, 1.0f, 30, 0, 0, 0.0266f /* sin(pi/118) */},
        {3, 1.0f, 0, 1, 0, -1},    {3, 1.0f, 59, 1, 0, 1},   {3, 2.5f, 0, 1, 0, -2.5f},
        {3, 2.5f, 59, 1, 0, 2.5f}, {3, 1.0f, 3540, 1, 0, -1},
    };
    for (const Case& c : cases) {
        CSlice slice("Slice1");
        // The extent goes in first because SetShape uses it when it lays the grid.
        slice.m_extent = c.extent;
        slice.SetShape(c.shape);
        const std::string what = "shape " + std::to_string(c.shape) + " vertex " +
                                 std::to_string(c.vertex);
        // Only z is compared here. The point lies almost a full radius from the axis, so the zeros
        // for x and y do not apply, and z itself is rounded to four decimals.
        if (c.shape == 2 && c.vertex == 30) {
            EXPECT_NEAR(Vertex(slice, c.vertex)[2], c.z, 1e-3f) << what;
            continue;
        }
        ExpectPoint(Vertex(slice, c.vertex), c.x, c.y, c.z, what);
    }
}

TEST(CSliceGrids, RoundShapesCloseTheirLastRowOnTheFirst)
{
    for (int shape : {2, 3}) {
        CSlice slice("Slice1");
        slice.SetShape(shape);
        // Row 59 repeats row 0, so 60 rows make 59 steps around and the surface closes without a
        // gap.
        for (size_t column = 0; column < 60; ++column) {
            const std::vector<float> first = Vertex(slice, column);
            ExpectPoint(Vertex(slice, 59 * 60 + column), first[0], first[1], first[2],
                        "shape " + std::to_string(shape));
        }
        // The rows turn the negative way: row 15 is a quarter turn clockwise.
        EXPECT_LT(Vertex(slice, 15 * 60 + 30)[1], -0.99f) << shape;
    }
}

TEST(CSliceGrids, FramesHugTheShapes)
{
    CSlice plane("Plane");
    plane.SetShape(1);
    // The frame stands 0.04 outside the plane's corner and 0.02 above its surface.
    ExpectPoint({plane.m_frameVertices[0], plane.m_frameVertices[1], plane.m_frameVertices[2]},
                -1.04f, -1.04f, 0.02f, "plane frame start");
    // The back face starts at point 26 and faces -z.
    ExpectPoint({plane.m_frameNormals[78], plane.m_frameNormals[79], plane.m_frameNormals[80]},
                0, 0, -1, "back face normal");

    CSlice cylinder("Cylinder");
    cylinder.m_extent = 2.0f;
    cylinder.SetShape(3);
    // Both extremes start far beyond the frame, so the first point replaces them.
    float top = -1e9f;
    float bottom = 1e9f;
    // Starting at 2 and stepping by 3 visits the z coordinates alone.
    for (size_t k = 2; k < cylinder.m_frameVertices.size(); k += 3) {
        top = std::max(top, cylinder.m_frameVertices[k]);
        bottom = std::min(bottom, cylinder.m_frameVertices[k]);
    }
    EXPECT_NEAR(top, 2.02f, kFloatError);
    EXPECT_NEAR(bottom, -2.02f, kFloatError);

    CSlice sphere("Sphere");
    sphere.SetShape(2);
    for (size_t k = 0; k < sphere.m_frameVertices.size(); k += 3) {
        const float* p = &sphere.m_frameVertices[k];
        const float r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // Frame points may lie slightly inside or outside the unit sphere, but no more than about
        // two percent.
        ASSERT_GT(r, 0.979f) << k / 3;
        ASSERT_LT(r, 1.0205f) << k / 3;
    }
}

// ---- loading and sampling ----

TEST(CSliceSampling, ALinearFieldIsReproducedAtEveryVertexOfEveryShape)
{
    // Interpolation between grid points is exact for a linear field apart from rounding, so the
    // formula itself serves as the expected value wherever a vertex lands.
    CVolume volume = LinearVolume();
    double placement[16];
    TurnedPlacement(placement);
    for (int shape : {1, 2, 3}) {
        CSlice slice("Slice1", "SLICE=Slice PROPERTY=density", "", nullptr, nullptr, &volume,
                     placement);
        // The shape is set without building anything, which leaves it to Load to lay the matching
        // grid.
        slice.m_shape = shape;
        CMsgStack messages;
        ASSERT_TRUE(slice.Load(messages)) << shape;
        EXPECT_TRUE(slice.IsLoaded());
        slice.BuildMesh();
        // BuildMesh clears the flag once the values fit the placement.
        EXPECT_EQ(slice.m_rebuild, 0);
        for (size_t k = 0; k < 3600; ++k) {
            const float* v = &slice.m_vertices[3 * k];
            // The placement is applied by hand to the local vertex. A turn about z leaves z
            // depending on element 10 alone, which is why the last line is shorter.
            const double x = placement[0] * v[0] + placement[4] * v[1] + placement[8] * v[2] + 0.3;
            const double y = placement[1] * v[0] + placement[5] * v[1] + placement[9] * v[2] - 0.2;
            const double z = placement[10] * v[2] + 0.4;
            ASSERT_NEAR(slice.m_values[k], LinearField(x, y, z), 1e-4) << shape << " vertex " << k;
            // An index below kRampNoValue proves that the vertex received a real colour.
            ASSERT_LT(slice.m_colorIndex[k], kRampNoValue) << shape << " vertex " << k;
        }
    }
}

TEST(CSliceSampling, OutsideTheBoxEveryValueIsMissingUntilItComesBack)
{
    CVolume volume = LinearVolume();
    CSlice slice("Slice1", "SLICE=Slice PROPERTY=density", "", nullptr, nullptr, &volume);
    CMsgStack messages;
    ASSERT_TRUE(slice.Load(messages));
    // The volume reaches from -3 to 3, so a shift of 10 puts x between 9 and 11, outside for the
    // whole plane.
    slice.Translate(10.0, 0.0, 0.0);
    EXPECT_NE(slice.m_rebuild, 0);
    slice.BuildMesh();
    for (size_t k = 0; k < 3600; ++k) {
        // A missing value is stored as NaN, which compares unequal to everything, so it needs
        // isnan.
        ASSERT_TRUE(std::isnan(slice.m_values[k])) << k;
        ASSERT_EQ(slice.m_colorIndex[k], kRampNoValue) << k;
    }
    slice.Translate(-10.0, 0.0, 0.0);
    // Moving back only marks the values as stale; this call samples them again. The corners then
    // read -2 + 1 + 1 = 0 and 2 - 1 + 1 = 2.
    slice.BuildMesh();
    EXPECT_NEAR(slice.m_values[0], LinearField(-1, -1, 0), 1e-4);
    EXPECT_NEAR(slice.m_values[3599], LinearField(1, 1, 0), 1e-4);
}

TEST(CSliceSampling, LoadSetsTheLimitsAndKeepsAUserRange)
{
    CVolume volume = LinearVolume();
    CSlice automatic("Slice1", "SLICE=Slice PROPERTY=density", "", nullptr, nullptr, &volume);
    CMsgStack messages;
    ASSERT_TRUE(automatic.Load(messages));
    // 2x - y + 0.5z + 1 over the cube from -3 to 3.
    EXPECT_FLOAT_EQ(automatic.m_propertyMin, -9.5f);
    // The largest value sits at the corner (3, -3, 3): 6 + 3 + 1.5 + 1 = 11.5. The lowest is at
    // the opposite corner.
    EXPECT_FLOAT_EQ(automatic.m_propertyMax, 11.5f);
    EXPECT_FLOAT_EQ(automatic.m_rangeMin, -9.5f);
    EXPECT_FLOAT_EQ(automatic.m_rangeMax, 11.5f);

    CSlice fixed("Slice2", "SLICE=Slice PROPERTY=density", "", nullptr, nullptr, &volume);
    const float low = -1.0f;
    const float high = 1.0f;
    // The range is set before loading, so Load must not replace it with the limits of the volume.
    fixed.SetPropertyRange(&low, &high);
    ASSERT_TRUE(fixed.Load(messages));
    EXPECT_FLOAT_EQ(fixed.m_rangeMin, -1.0f);
    EXPECT_FLOAT_EQ(fixed.m_rangeMax, 1.0f);
    EXPECT_TRUE(fixed.m_limitsValid);
}

TEST(CSliceSampling, PropertyRangeEndsAreSetAloneOrRecomputed)
{
    CVolume volume = LinearVolume();
    CSlice slice("Slice1", "SLICE=Slice PROPERTY=density", "", nullptr, nullptr, &volume);
    CMsgStack messages;
    ASSERT_TRUE(slice.Load(messages));
    slice.BuildMesh();
    const float high = 0.0f;
    // A null end leaves that limit as it is, so only the top changes.
    slice.SetPropertyRange(nullptr, &high);
    EXPECT_TRUE(slice.m_userRangeSet);
    EXPECT_FLOAT_EQ(slice.m_rangeMin, -9.5f);
    EXPECT_FLOAT_EQ(slice.m_rangeMax, 0.0f);
    // Vertex 3599 (value 2) lies beyond the new top.
    EXPECT_EQ(slice.m_colorIndex[3599], 255);

    // A wrong lower limit is planted so that the recomputation is visible.
    slice.m_rangeMin = 5.0f;
    slice.SetPropertyRange(nullptr, nullptr);
    EXPECT_FALSE(slice.m_userRangeSet);
    EXPECT_FLOAT_EQ(slice.m_rangeMin, -9.5f);
    EXPECT_FLOAT_EQ(slice.m_rangeMax, 11.5f);
    // No BuildMesh comes in between: changing the range recolours from the stored values. The
    // value 2 now lies about 55 percent up the range and leaves the end colour.
    EXPECT_EQ(slice.m_colorIndex[3599],
              RampIndex(slice.m_values[3599], -9.5f, 11.5f, kSliceRampSpan));
}

TEST(CSliceLoading, TheVolumeReferenceIsHeldWhileLoadedAndGivenBackOnEveryPath)
{
    // The volume is declared outside both blocks, so it outlives the slices and its count can be
    // read after they are gone.
    CVolume volume = LinearVolume();
    {
        CSlice slice("Slice1", "SLICE=Slice PROPERTY=density", "", nullptr, nullptr, &volume);
        CMsgStack messages;
        ASSERT_TRUE(slice.Load(messages));
        EXPECT_EQ(volume.m_references, 1);
        ASSERT_TRUE(slice.Load(messages)); // loading again takes no second reference
        EXPECT_EQ(volume.m_references, 1);
        // Unloading returns the reference and empties the grid, but the slice keeps its volume and
        // can load again below.
        slice.Unload(false);
        EXPECT_EQ(volume.m_references, 0);
        EXPECT_FALSE(slice.IsLoaded());
        EXPECT_TRUE(slice.m_vertices.empty());
        EXPECT_TRUE(slice.m_frameStrips.empty());
        EXPECT_TRUE(volume.IsLoaded()); // a grid held only in memory stays
        ASSERT_TRUE(slice.Load(messages));
        EXPECT_EQ(volume.m_references, 1);
        slice.Detach();
        EXPECT_EQ(volume.m_references, 0);
        // Detaching also forgets the volume, so a later Load has nothing to read and fails.
        EXPECT_EQ(slice.GetVolume(), nullptr);
        EXPECT_FALSE(slice.Load(messages));
    }
    {
        CSlice slice("Slice1", "SLICE=Slice PROPERTY=density", "", nullptr, nullptr, &volume);
        CMsgStack messages;
        ASSERT_TRUE(slice.Load(messages));
    } // destroyed while loaded
    // The destructor has to return the reference too, or the volume would count a user that no
    // longer exists.
    EXPECT_EQ(volume.m_references, 0);
}

TEST(CSliceLoading, AGridThatCannotBeAllocatedFailsWithAMessageAndHoldsNothing)
{
    CVolume volume = LinearVolume();
    CSlice slice("Slice1", "SLICE=Slice PROPERTY=density", "", nullptr, nullptr, &volume);
    // Three sizes of INT_MAX multiply to about 2 to the power 93, beyond a 64-bit size, so the
    // request must fail without wrapping to a small one.
    slice.m_columns = INT_MAX;
    slice.m_rows = INT_MAX;
    slice.m_layers = INT_MAX;
    CMsgStack messages;
    EXPECT_FALSE(slice.Load(messages));
    EXPECT_EQ(messages.Count(), 1);
    // The failure path must undo what was begun: no reference remains and no partly filled arrays.
    EXPECT_EQ(volume.m_references, 0);
    EXPECT_FALSE(slice.IsLoaded());
    EXPECT_TRUE(slice.m_vertices.empty());
    EXPECT_TRUE(slice.m_frameVertices.empty());
}

TEST(CSliceLoading, WithoutAVolumeOrItsGridNothingLoads)
{
    CMsgStack messages;
    CSlice orphan("Slice1", "SLICE=Slice PROPERTY=density", "", nullptr);
    EXPECT_FALSE(orphan.Load(messages));
    orphan.BuildMesh(); // nothing to sample, no grid: no change
    // The flag stays set because nothing was sampled, so a later build still knows that there is
    // work to do.
    EXPECT_NE(orphan.m_rebuild, 0);

    // A pending volume whose stream is nowhere.
    CVolume pending("VOLUME=density pending", "Graphic1", nullptr);
    CSlice slice("Slice2", "SLICE=Slice PROPERTY=density", "", nullptr, nullptr, &pending);
    EXPECT_FALSE(slice.Load(messages));
    // A load that fails on the volume's side must leave the count as it was.
    EXPECT_EQ(pending.m_references, 0);
    EXPECT_FALSE(slice.IsLoaded());
    EXPECT_TRUE(slice.m_vertices.empty());
}

// ---- status ----

TEST(CSliceStatus, ComesFromThePropertyAndTheVolume)
{
    CVolume completed = LinearVolume();
    CVolume pending("VOLUME=density pending", "Graphic1", nullptr);
    CVolume computing("VOLUME=density pending", "Graphic2", nullptr);
    computing.m_computing = true;
    struct Case
    {
        const char* request;
        CVolume* pVolume;
        int32_t status;
        bool computing;
    };
    // A slice without a property, or with NONE in either case, needs no volume and is complete
    // even beside one being computed. With a property the status follows the volume, and a missing
    // volume counts as pending.
    const Case cases[] = {
        {"SLICE=Slice", nullptr, kGraphicCompleted, false},
        {"SLICE=Slice PROPERTY=NONE", &computing, kGraphicCompleted, false},
        {"SLICE=Slice PROPERTY=none", nullptr, kGraphicCompleted, false},
        {"SLICE=Slice PROPERTY=density", nullptr, kGraphicPending, false},
        {"SLICE=Slice PROPERTY=density", &completed, kGraphicCompleted, false},
        {"SLICE=Slice PROPERTY=density", &pending, kGraphicPending, false},
        {"SLICE=Slice PROPERTY=density", &computing, kGraphicPending, true},
    };
    for (const Case& c : cases) {
        CSlice slice("Slice1", c.request, "", nullptr, nullptr, c.pVolume);
        EXPECT_EQ(slice.GetStatus(), c.status) << c.request;
        EXPECT_EQ(slice.IsComputing(), c.computing) << c.request;
        // The stored status does not vary with the volume; only GetStatus works out the current
        // one.
        EXPECT_EQ(slice.GetStoredStatus(), kGraphicDependent);
        EXPECT_EQ(slice.m_style, 5);
    }
}

// ---- placement ----

TEST(CSlicePlacement, UserMovesDropThePickAndAllMovesResample)
{
    struct Case
    {
        const char* name;
        void (*move)(CSlice&);
        bool dropsPick;
    };
    // Static storage lets the lambdas use the matrix without capturing it, and only lambdas
    // without captures convert to the plain function pointer in Case.
    static const double kTurn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Setting the matrix outright keeps the pick, while the three relative moves drop it.
    const Case cases[] = {
        {"translate", [](CSlice& s) { s.Translate(1, 0, 0); }, true},
        {"rotate", [](CSlice& s) { s.Rotate(kTurn); }, true},
        {"scale", [](CSlice& s) { s.Scale(2.0); }, true},
        {"set matrix", [](CSlice& s) { s.SetMatrix(kIdentity); }, false},
    };
    for (const Case& c : cases) {
        CSlice slice("Slice1");
        // Both members start in the state that a move has to change.
        slice.m_rebuild = 0;
        slice.m_pickedValue = 0.5;
        c.move(slice);
        EXPECT_NE(slice.m_rebuild, 0) << c.name;
        EXPECT_EQ(std::isinf(slice.m_pickedValue), c.dropsPick) << c.name;
    }
}

TEST(CSlicePlacement, TurnsAndScalingsKeepTheCentre)
{
    CSlice slice("Slice1");
    slice.Translate(1.0, 2.0, 2.0);
    // The radius is measured from the model's origin: the centre is sqrt(1 + 4 + 4) = 3 away and
    // the slice adds 1.5.
    EXPECT_DOUBLE_EQ(slice.GetBoundingRadius(), 3.0 + 1.5);
    const double quarterTurnAboutZ[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    slice.Rotate(quarterTurnAboutZ);
    const auto& m = slice.GetPlacement();
    // A turn about the origin would have carried the centre to (-2, 1, 2); unchanged elements 12
    // to 14 show a turn about the centre.
    EXPECT_NEAR(m[12], 1.0, 1e-12);
    EXPECT_NEAR(m[13], 2.0, 1e-12);
    EXPECT_NEAR(m[14], 2.0, 1e-12);
    // The slice's x axis now points along model y.
    EXPECT_NEAR(m[0], 0.0, 1e-12);
    EXPECT_NEAR(m[1], 1.0, 1e-12);
    slice.Scale(2.0);
    EXPECT_NEAR(m[12], 1.0, 1e-12);
    EXPECT_NEAR(m[13], 2.0, 1e-12);
    EXPECT_NEAR(m[14], 2.0, 1e-12);
    // Doubling the scale doubles the slice's own 1.5 to 3, while the distance of 3 stays.
    EXPECT_NEAR(slice.GetBoundingRadius() - 3.0, 3.0, 1e-12);
    EXPECT_DOUBLE_EQ(CSlice("Default").GetBoundingRadius(), 1.5);
}

// ---- picking ----

namespace {

// A plane slice with its grid, values 0 but for three corners.
class CSlicePick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Picking needs only the grid and its values, so no volume is loaded.
        m_slice.SetShape(1);
        std::fill(m_slice.m_values.begin(), m_slice.m_values.end(), 0.0f);
        // Points 0, 60 and 61 are corners of the first grid square, and their distinct values show
        // which corners a triangle used.
        m_slice.m_values[0] = 6.0f;
        m_slice.m_values[60] = 3.0f;
        m_slice.m_values[61] = 9.0f;
    }
    // A ray along -z through the centroid of three grid points.
    void CentroidRay(size_t a, size_t b, size_t c, double ray[6]) const
    {
        const float* pa = &m_slice.m_vertices[3 * a];
        const float* pb = &m_slice.m_vertices[3 * b];
        const float* pc = &m_slice.m_vertices[3 * c];
        // At the centroid each corner weighs one third, so the expected value is the plain mean.
        // Equal x and y at both ends make the ray vertical.
        ray[0] = ray[3] = (pa[0] + pb[0] + pc[0]) / 3.0;
        ray[1] = ray[4] = (pa[1] + pb[1] + pc[1]) / 3.0;
        // The far point fills the first three elements and the near point the last three; swapping
        // them turns the view round.
        ray[2] = -1.0; // far
        ray[5] = 1.0;  // near
    }

    CSlice m_slice{"Slice1"};
};

} // namespace

TEST_F(CSlicePick, EachTriangleInterpolatesItsOwnCorners)
{
    struct Case
    {
        int triangle;
        size_t a, b, c;
        double value;
    };
    // Each grid square holds two triangles, so number 2 opens the second square. The corner sets
    // overlap but have different means, so a wrong corner shows up in the value.
    const Case cases[] = {
        {0, 60, 0, 61, 6.0},  // (3 + 6 + 9) / 3
        {1, 0, 1, 61, 5.0},   // (6 + 0 + 9) / 3
        {2, 61, 1, 62, 3.0},  // (9 + 0 + 0) / 3
    };
    for (const Case& c : cases) {
        double ray[6];
        CentroidRay(c.a, c.b, c.c, ray);
        ASSERT_EQ(m_slice.IntersectRay(c.triangle, ray), 1) << c.triangle;
        EXPECT_NEAR(m_slice.m_pickedValue, c.value, 1e-4) << c.triangle;
        EXPECT_NEAR(m_slice.m_pickedPoint[0], ray[0], 1e-6) << c.triangle;
        EXPECT_NEAR(m_slice.m_pickedPoint[1], ray[1], 1e-6) << c.triangle;
        EXPECT_NEAR(m_slice.m_pickedPoint[2], 0.0, 1e-6) << c.triangle;
    }
}

TEST_F(CSlicePick, TheNormalTipLiesOnTheViewersSide)
{
    double ray[6];
    CentroidRay(60, 0, 61, ray);
    ASSERT_EQ(m_slice.IntersectRay(0, ray), 1);
    // The tip is one unit from the plane at z = 0, towards the near point at z = 1.
    EXPECT_NEAR(m_slice.m_pickedNormalTip[2], 1.0, 1e-6);
    std::swap(ray[2], ray[5]); // looking up from below
    ASSERT_EQ(m_slice.IntersectRay(0, ray), 1);
    EXPECT_NEAR(m_slice.m_pickedNormalTip[2], -1.0, 1e-6);
    EXPECT_NEAR(m_slice.m_pickedNormalTip[0], m_slice.m_pickedPoint[0], 1e-6);
}

TEST_F(CSlicePick, ParallelRaysAndTrianglesOffTheGridPickNothing)
{
    m_slice.m_pickedValue = std::numeric_limits<double>::infinity();
    // Both ends share z = 0.5, so the ray runs alongside the plane and never meets it.
    const double parallel[6] = {-0.99, -0.99, 0.5, 0.5, 0.5, 0.5};
    EXPECT_EQ(m_slice.IntersectRay(0, parallel), 0);
    EXPECT_TRUE(std::isinf(m_slice.m_pickedValue));
    double ray[6];
    // This ray does hit triangle 0, so the misses that follow come from the triangle numbers
    // alone.
    CentroidRay(60, 0, 61, ray);
    // Triangles 118 and 119 would start at the last column; 2 * 59 * 60 is past the last quad.
    for (int triangle : {-1, 118, 119, 2 * 59 * 60, 1 << 30})
        EXPECT_EQ(m_slice.IntersectRay(triangle, ray), 0) << triangle;
    // A miss leaves the earlier pick untouched.
    EXPECT_TRUE(std::isinf(m_slice.m_pickedValue));
    // A slice that was never given a shape has no vertices, so even triangle 0 must be refused
    // before anything is read.
    CSlice unloaded("Slice2");
    EXPECT_EQ(unloaded.IntersectRay(0, ray), 0);
}

TEST(CSliceUnprojectPixel, TheCentrePixelOfAnOddViewLooksDownTheAxis)
{
    for (int k : {1, 2, 50, 400}) {
        double farPoint[3];
        double nearPoint[3];
        // Pixel k of 2k + 1 maps to 2k / 2k - 1 = 0, since the first and last pixels stand for -1
        // and 1. An even width has no pixel exactly on the axis.
        UnprojectPixelWith(kIdentity, kIdentity, k, k, 2 * k + 1, 2 * k + 1, farPoint, nearPoint);
        EXPECT_NEAR(farPoint[0], 0.0, 1e-12) << k;
        EXPECT_NEAR(farPoint[1], 0.0, 1e-12) << k;
        EXPECT_NEAR(farPoint[2], 1.0, 1e-12) << k;
        EXPECT_NEAR(nearPoint[0], 0.0, 1e-12) << k;
        EXPECT_NEAR(nearPoint[1], 0.0, 1e-12) << k;
        EXPECT_NEAR(nearPoint[2], -1.0, 1e-12) << k;
    }
}

TEST(CSliceUnprojectPixel, CornersAndMatricesMapBackIntoTheModel)
{
    double farPoint[3];
    double nearPoint[3];
    // The top right pixel of a 64 x 32 view.
    UnprojectPixelWith(kIdentity, kIdentity, 63, 31, 64, 32, farPoint, nearPoint);
    // Pixel 63 of 64 gives 2 * 63 / 63 - 1 = 1. Row 31 maps to the top, so rows count upwards.
    EXPECT_NEAR(farPoint[0], 1.0, 1e-12);
    EXPECT_NEAR(farPoint[1], 1.0, 1e-12);
    // A model-view that moves the model by (1, 2, 3) and an orthographic
    // projection that halves everything: the ray comes back doubled and moved.
    const double moved[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const double halved[16] = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1};
    UnprojectPixelWith(moved, halved, 0, 0, 5, 5, farPoint, nearPoint);
    // Pixel 0 is -1 in the view. Undoing the projection gives -2, and undoing the shift of 1 gives
    // -3; in y the shift of 2 gives -4. In z the far end is 2 - 3 = -1.
    EXPECT_NEAR(farPoint[0], -3.0, 1e-12);
    EXPECT_NEAR(farPoint[1], -4.0, 1e-12);
    EXPECT_NEAR(farPoint[2], -1.0, 1e-12);
    EXPECT_NEAR(nearPoint[2], -5.0, 1e-12);
    // A perspective divide: w = -z of the eye point.
    const double perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -3, -1, 0, 0, -4, 0};
    // At eye z = -1 the matrix gives 3 - 4 = -1 over w = 1, the near end; at -2 it gives 2 over 2,
    // the far end. Without dividing by w after the inverse, the depths would be wrong.
    UnprojectPixelWith(kIdentity, perspective, 2, 2, 5, 5, farPoint, nearPoint);
    EXPECT_NEAR(nearPoint[2], -1.0, 1e-12); // the near plane at 1
    EXPECT_NEAR(farPoint[2], -2.0, 1e-12);  // the far plane at 2
}

// ---- records ----

using CSliceRecords = CMoleculeStorageTest;

TEST_P(CSliceRecords, AnUnnamedSliceWritesNothing)
{
    CSlice slice("Slice1", "SLICE=Slice PROPERTY=density", "", nullptr);
    EXPECT_FALSE(slice.Save(&m_molecule));
    std::vector<std::string> names;
    ASSERT_TRUE(m_molecule.ListStreams(names));
    // The empty third argument leaves the slice without a stream name, and the refused save must
    // not create a stream.
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(slice.m_pStorage, nullptr);
}

TEST_P(CSliceRecords, SettingsReadBackFromTheSlicesStream)
{
    double placement[16];
    TurnedPlacement(placement);
    // No volume is attached, since the settings can be saved without one.
    CSlice slice("Slice7", "SLICE=Slice PROPERTY=potential", "MetaGraphic3", nullptr, nullptr,
                 nullptr, placement);
    slice.m_shape = 3;
    slice.m_savedFlag = 0;
    slice.m_showFrame = 0;
    slice.m_contours = 12;
    slice.m_extent = 1.75f;
    slice.m_showGrid = 1;
    ASSERT_TRUE(slice.Save(&m_molecule));
    EXPECT_EQ(slice.m_pStorage, &m_molecule);

    CStream in;
    ASSERT_TRUE(in.Open("MetaGraphic3", "r", &m_molecule));
    CCard card;
    uint32_t id = 0;
    // Records are read in the order they were written: the base record with the name, then the
    // slice's settings.
    ASSERT_TRUE(card.ReadRecord(&in, id));
    EXPECT_EQ(id, kSurfaceBaseRecord);
    std::string name;
    ASSERT_TRUE(card.GetString(name));
    EXPECT_EQ(name, "Slice7");
    ASSERT_TRUE(card.ReadRecord(&in, id));
    ASSERT_EQ(id, kSliceRecord);
    // A fresh slice receives the fields, so what is compared below comes from the stream.
    CSlice read("Read");
    ASSERT_TRUE(read.ReadRecordFields(card));
    EXPECT_EQ(read.m_shape, 3);
    EXPECT_EQ(read.m_savedFlag, 0);
    EXPECT_EQ(read.m_showFrame, 0);
    EXPECT_EQ(read.m_contours, 12);
    // The value 1.75 has an exact binary form, so it must return without any rounding.
    EXPECT_EQ(read.m_extent, 1.75f);
    EXPECT_EQ(read.m_showGrid, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(read.GetPlacement()[i], placement[i]) << i;
    ASSERT_TRUE(card.ReadRecord(&in, id));
    // The end is reported after the slice's record, and the size check below counts no bytes for
    // it.
    EXPECT_EQ(id, kRecordEnd);
    // 8 header bytes, four shorts, the extent, 16 doubles and the grid flag.
    EXPECT_EQ(ReadStream("MetaGraphic3").size(), [&] {
        // The length of the base record is measured by writing it to memory, so the check does not
        // depend on its layout. The slice's own record adds 8 + 8 + 8 + 128 + 2 = 154 bytes.
        CStream base;
        // EXPECT is needed here because ASSERT returns without a value, which a lambda returning a
        // size does not allow.
        EXPECT_TRUE(base.OpenMemory());
        EXPECT_TRUE(slice.WriteBaseRecord(base));
        return static_cast<size_t>(base.GetSize());
    }() + 8 + 8 + 8 + 128 + 2);
}

// Each record test runs twice, with the fixture's parameter false and then true.
INSTANTIATE_TEST_SUITE_P(BothForms, CSliceRecords, ::testing::Bool());
