#include "core/nninterp/NNNodeGrid.h"

#include "NNTestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace {

double Distance(NNPoint a, NNPoint b)
{
    return std::hypot(a.m_x - b.m_x, a.m_y - b.m_y);
}

} // namespace

TEST(NNNodeGrid, AnEmptyGridHasNoNodeNear)
{
    const std::vector<NNPoint> points = RandomPoints(10, 1, 0, 1);
    const CNNNodeGrid grid(points);
    EXPECT_EQ(grid.NodeNear({0.5, 0.5}), 0);
}

// As nodes come in the grid grows finer, and the node it gives for a point
// lies within a bucket or two of it, wherever the point is.
TEST(NNNodeGrid, TheNodeNearAPointLiesWithinABucketOrTwo)
{
    const std::vector<NNPoint> points = RandomPoints(4000, 2, 0, 1);
    CNNNodeGrid grid(points);
    Lcg random(3);
    for (int node = 1; node <= static_cast<int>(points.size()); ++node) {
        grid.Add(node);
        if (node % 97 != 0)
            continue;
        const double bucket = 1.0 / grid.Side();
        const NNPoint p{random.Next(), random.Next()};
        const int near = grid.NodeNear(p);
        ASSERT_GE(near, 1);
        ASSERT_LE(near, node);
        EXPECT_LE(Distance(p, points[static_cast<size_t>(near - 1)]), 2.0 * std::sqrt(2.0) * bucket)
            << "after " << node << " nodes, " << grid.Side() << " buckets a side";
    }
    EXPECT_GE(grid.Side(), 32);
    // A point in a bucket of its own finds the node there.
    const NNPoint last = points.back();
    EXPECT_EQ(Distance(last, points[static_cast<size_t>(grid.NodeNear(last) - 1)]), 0.0);
}

// Points outside the box go to its edge; a box without width or with a
// width that overflows, and points far from every node, are safe.
TEST(NNNodeGrid, OddBoxesAndFarPointsAreSafe)
{
    struct Case
    {
        std::string name;
        std::vector<NNPoint> points;
        NNPoint query;
        bool expectNode;
    };
    const double huge = std::numeric_limits<double>::max();
    std::vector<NNPoint> column;
    for (const NNPoint& p : RandomPoints(200, 4, 0, 1))
        column.push_back({0.25, p.m_y});
    std::vector<NNPoint> corners = ClusteredPoints(4000, 5, {{0, 0}, {1, 1}}, 1e-3);
    const Case cases[] = {
        {"outside the box", RandomPoints(300, 6, 0, 1), {-5.0, 7.0}, true},
        {"one column", column, {0.25, 0.5}, true},
        {"one point", {{0.5, 0.5}}, {0.1, 0.9}, true},
        {"a box wider than a double", {{-huge, -huge}, {huge, huge}, {0, 0}}, {1.0, -1.0}, true},
        {"between two far clusters", corners, {0.5, 0.5}, false},
        {"beside one of them", corners, {1e-3, 0.0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNNNodeGrid grid(c.points);
        for (int node = 1; node <= static_cast<int>(c.points.size()); ++node)
            grid.Add(node);
        const int near = grid.NodeNear(c.query);
        if (c.expectNode) {
            EXPECT_GE(near, 1);
            EXPECT_LE(near, static_cast<int>(c.points.size()));
        } else {
            EXPECT_EQ(near, 0);
        }
    }
}

// The order along the buckets holds every node once, and nodes next to each
// other in it lie near each other: the path through them is a small part of
// the path in the order they came in.
TEST(NNNodeGrid, TheOrderAlongTheBucketsHoldsEveryNodeOnceAndFollowsThePlane)
{
    const std::vector<NNPoint> points = RandomPoints(3000, 7, 0, 1);
    CNNNodeGrid grid(points);
    EXPECT_TRUE(grid.NodesAlongBuckets().empty());
    const int added = 2500; // the last points are no nodes
    for (int node = 1; node <= added; ++node)
        grid.Add(node);
    const std::vector<int> order = grid.NodesAlongBuckets();
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(static_cast<size_t>(added));
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(sorted, expected);
    const auto pathLength = [&points](const std::vector<int>& nodes) {
        double length = 0.0;
        for (size_t k = 1; k < nodes.size(); ++k)
            length += Distance(points[static_cast<size_t>(nodes[k - 1] - 1)],
                               points[static_cast<size_t>(nodes[k] - 1)]);
        return length;
    };
    EXPECT_LT(pathLength(order), pathLength(expected) / 10.0);
    // Each row is taken the other way from the one before, so no step
    // crosses the plane from one side to the other.
    for (size_t k = 1; k < order.size(); ++k)
        EXPECT_LT(Distance(points[static_cast<size_t>(order[k - 1] - 1)],
                           points[static_cast<size_t>(order[k] - 1)]),
                  0.25)
            << "step " << k;
}
