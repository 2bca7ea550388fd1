/*
 * Tests interpolation of scattered heights: points are triangulated within a set of bounding
 * lines, a gradient is estimated at each point, and positions or whole grids are then queried. The
 * calls depend on that order, since the gradients and the queries both read the triangulation that
 * the first call fills. Surfaces with a known formula supply the expected values, so results can
 * be checked without reference data.
 */
#include "core/nninterp/NaturalNeighbour.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each line {a, b, c} keeps the side where a x + b y + c <= 0, so {1, 0, -1.1} means x <= 1.1.
// Together they bound -0.1 to 1.1 on both axes, a margin of 0.1 around the unit square.
const std::vector<CNNLine> kUnitBox = {{-1, 0, -0.1}, {1, 0, -1.1}, {0, -1, -0.1}, {0, 1, -1.1}};

TEST(NaturalNeighbour, QueriesReportWhereThePositionLies)
{
    const double xy[] = {0, 0, 1, 0, 0, 1, 1, 1};
    const double heights[] = {0, 1, 2, 3};
    double gradients[8];
    CNNTriangulation triangulation;
    ASSERT_EQ(nnTriangulate(kUnitBox, xy, 4, triangulation), NN_OK);
    ASSERT_EQ(nnEstimateGradients(triangulation, heights, gradients), NN_OK);
    // z = x + 2y fits every point: the gradient everywhere is (1, 2).
    for (int i = 0; i < 4; ++i) {
        // Gradients are interleaved: dz/dx of point i at 2i, dz/dy at 2i + 1.
        EXPECT_NEAR(gradients[2 * i], 1.0, 1e-12) << i;
        EXPECT_NEAR(gradients[2 * i + 1], 2.0, 1e-12) << i;
    }
    struct Case
    {
        double x, y;
        int status;
        double value;
    };
    // Expected values are x + 2y: 0.25 + 2 * 0.5 = 1.25, and 1.05 - 0.1 = 0.95 for a position
    // beyond the points but still within the margin. The last two lie past the lines at 1.1 and
    // -0.1.
    const Case cases[] = {{1, 0, NN_AT_DATA_POINT, 1.0}, {0.25, 0.5, NN_OK, 1.25},
                          {1.05, -0.05, NN_OK, 0.95},    {1.2, 0.5, NN_OUTSIDE, 0.0},
                          {0.5, -0.15, NN_OUTSIDE, 0.0}};
    int hint = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        CNNValue result;
        ASSERT_EQ(nnInterpolatePoint(triangulation, c.x, c.y, hint, result), c.status);
        if (c.status == NN_OUTSIDE)
            continue;
        EXPECT_NEAR(result.m_value, c.value, 1e-12);
        EXPECT_GT(result.m_hint, 0);
        // The next query starts from the hint of the last one that succeeded.
        hint = result.m_hint;
    }

    // Grid nodes outside the lines take 2 min - max of the values inside.
    double values[3], dzdx[3], dzdy[3], minimum = 0, maximum = 0;
    // One outside node makes the whole call return NN_OUTSIDE, yet the values are still filled in.
    // The three nodes sit at cell centres, x = -0.25, 0.25 and 0.75 with y = 0.5, so the inside
    // ones give 1.25 and 1.75 and the outside one 2 * 1.25 - 1.75 = 0.75.
    EXPECT_EQ(nnInterpolateGrid(triangulation, values, dzdx, dzdy, 3, 3, 1, -0.5, 1.0, 0.4, 0.6,
                                minimum, maximum),
              NN_OUTSIDE);
    EXPECT_NEAR(values[1], 1.25, 1e-12);
    EXPECT_NEAR(values[2], 1.75, 1e-12);
    EXPECT_NEAR(values[0], 0.75, 1e-12);
    EXPECT_EQ(dzdx[0], 0.0);
    EXPECT_NEAR(dzdy[1], 2.0, 1e-12);
}

TEST(NaturalNeighbour, TheSurfaceContinuesSmoothlyAcrossTheHull)
{
    // A curved surface: stepping out of the hull must not jump to the far
    // end's tangent plane.
    const double xy[] = {0, 0, 1, 0, 0, 1, 1, 1, 0.4, 0.6};
    double heights[5];
    for (int i = 0; i < 5; ++i)
        heights[i] = xy[2 * i] * xy[2 * i] + xy[2 * i + 1] * xy[2 * i + 1];
    double gradients[10];
    CNNTriangulation triangulation;
    ASSERT_EQ(nnTriangulate(kUnitBox, xy, 5, triangulation), NN_OK);
    ASSERT_EQ(nnEstimateGradients(triangulation, heights, gradients), NN_OK);
    // Near the edge's ends, where each end's own tangent plane must dominate.
    for (double along : {0.1, 0.85}) {
        // The two positions are 0.01 apart across the edge y = 0. At x = 0.1 the surface is about
        // 0.01, while the exact tangent plane at (1, 0), 2x - 1, gives -0.8, far beyond the
        // tolerance of 0.05.
        SCOPED_TRACE(along);
        CNNValue inside, outside;
        ASSERT_EQ(nnInterpolatePoint(triangulation, along, 0.005, 0, inside), NN_OK);
        ASSERT_EQ(nnInterpolatePoint(triangulation, along, -0.005, 0, outside), NN_OK);
        EXPECT_NEAR(outside.m_value, inside.m_value, 0.05);
    }
}

TEST(NaturalNeighbour, CollinearPointsAndMissingGradientsFail)
{
    // The points all lie on y = x, so they span no triangle.
    const double line[] = {0, 0, 1, 1, 2, 2};
    CNNTriangulation triangulation;
    EXPECT_EQ(nnTriangulate(kUnitBox, line, 3, triangulation), NN_FAILED);
    double gradients[6];
    const double heights[] = {0, 1, 2};
    // A triangulation that failed must be refused by the later calls as well, not read as if it
    // were filled.
    EXPECT_EQ(nnEstimateGradients(triangulation, heights, gradients), NN_FAILED);
    CNNValue result;
    EXPECT_EQ(nnInterpolatePoint(triangulation, 0.5, 0.5, 0, result), NN_FAILED);
}

} // namespace
