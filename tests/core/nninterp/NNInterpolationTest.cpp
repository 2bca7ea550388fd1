/*
 * Checks natural-neighbour interpolation over nodes inside a box of boundary lines against CGAL,
 * finite differences, plane data and repeated runs. CSurface builds the tessellation, samples a
 * function at the nodes and fits their gradients; its Evaluate then passes these to nnInterpolate.
 * Nodes are numbered from 1 while the vectors count from 0, and boundary lines appear in neighbour
 * lists as negative numbers. An evaluation leaves its trial list above t.heapTop and its areas in
 * the shared arrays, so both must be read before the next evaluation replaces them.
 */
#include "core/nninterp/NNInterpolation.h"

#include "NNTestData.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Interpolation_gradient_fitting_traits_2.h>
#include <CGAL/interpolation_functions.h>
#include <CGAL/natural_neighbor_coordinates_2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;
using Vector = Kernel::Vector_2;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel>;

// The margin of 0.05 keeps points taken from the unit square off the boundary lines.
const std::vector<NNLine> kUnitBox = BoxLines(-0.05, 1.05, -0.05, 1.05);

// The slopes are 2 and -3 everywhere, so fits and interpolated values can be checked against known
// numbers; at (0.25, 0.75) the value is 0.5 - 2.25 + 0.5 = -1.25.
double Plane(NNPoint p)
{
    return 2.0 * p.m_x - 3.0 * p.m_y + 0.5;
}

double Wave(NNPoint p)
{
    return std::sin(3.0 * p.m_x) * std::cos(2.0 * p.m_y);
}

// A tessellation with values of f at its nodes and their fitted gradients.
struct CSurface
{
    NNTessellation t;
    std::vector<double> values;
    std::vector<NNPoint> gradients;
    NNNeighbourArrays arrays{50};
    // A constructor cannot return a code, so the test has to look at this and at t.status itself.
    int gradientStatus = NN_OK;

    // Builds first, since the gradients are fitted over the finished tessellation. The work space
    // grows with the number of points: 40 of them get 40 * 40 + 200 = 1800 entries. Entry k of
    // values and gradients belongs to node k + 1.
    CSurface(const std::vector<NNLine>& lines, const std::vector<NNPoint>& points,
             double (*f)(NNPoint))
        : t(lines, points, 40 * static_cast<int>(points.size()) + 200), gradients(points.size())
    {
        nnBuildTessellation(t);
        for (const NNPoint& p : points)
            values.push_back(f(p));
        gradientStatus = nnNodeGradients(t, values, gradients, arrays);
    }

    // Both NN_OK and NN_COINCIDENT leave a usable result. The call also works in the shared arrays
    // and the trial list, which is why tests read them right after it.
    int Evaluate(NNPoint p, NNInterpolation& result)
    {
        return nnInterpolate(t, t.walkStart, p.m_x, p.m_y, arrays, values, gradients, result);
    }

    // The count stands at heapTop + 1 and the entries follow from heapTop + 2, so a list of four
    // fills heapTop + 2 to heapTop + 5. It describes the latest evaluation only.
    std::vector<int> TrialList() const
    {
        std::vector<int> list;
        for (int k = 0; k < t.Work(t.heapTop + 1); ++k)
            list.push_back(t.Work(t.heapTop + 2 + k));
        return list;
    }
};

// The slot of the point nearest p, by a scan.
int NearestOf(const std::vector<NNPoint>& points, NNPoint p)
{
    // Node numbers start at 1, so 0 is the answer for an empty set. The strict comparison below
    // keeps the first of two equally near points.
    int nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (size_t k = 0; k < points.size(); ++k) {
        const double d = std::hypot(points[k].m_x - p.m_x, points[k].m_y - p.m_y);
        if (d < best) {
            best = d;
            nearest = static_cast<int>(k) + 1;
        }
    }
    return nearest;
}

bool HasEdgeLine(const std::vector<int>& list)
{
    return std::any_of(list.begin(), list.end(), [](int j) { return j < 0; });
}

TEST(NNInterpolation, APointOnANodeGivesItsValueAndItsTangentPlane)
{
    CSurface surface(kUnitBox, RandomPoints(40, 2, 0, 1), Wave);
    ASSERT_EQ(surface.t.status, NN_OK);
    ASSERT_EQ(surface.gradientStatus, NN_OK);
    const NNPoint node = surface.t.Point(17);
    NNInterpolation result;
    // A coincident point is a result, not a failure: both surfaces take the node's value, the z0
    // slopes are zero and the z1 slopes are the node's fitted gradient. Node 17 has its data at
    // index 16.
    ASSERT_EQ(surface.Evaluate(node, result), NN_COINCIDENT);
    EXPECT_EQ(result.m_nearest, 17);
    EXPECT_EQ(result.m_z0, surface.values[16]);
    EXPECT_EQ(result.m_z0x, 0.0);
    EXPECT_EQ(result.m_z0y, 0.0);
    EXPECT_EQ(result.m_z1, surface.values[16]);
    EXPECT_EQ(result.m_z1x, surface.gradients[16].m_x);
    EXPECT_EQ(result.m_z1y, surface.gradients[16].m_y);
    // Within the coincidence tolerance: the node's tangent plane at the point.
    surface.t.coincidenceTolerance = 1e-3;
    // The point is off by 1e-3 in x only, so z1 moves by 1e-3 times the x slope while z0 keeps the
    // node's value.
    const NNPoint near{node.m_x + 1e-3, node.m_y};
    ASSERT_EQ(surface.Evaluate(near, result), NN_COINCIDENT);
    EXPECT_EQ(result.m_z0, surface.values[16]);
    EXPECT_DOUBLE_EQ(result.m_z1, surface.values[16] + 1e-3 * surface.gradients[16].m_x);
}

// CGAL's own natural-neighbour coordinates and Sibson C1 interpolant, from
// the same node values and gradients.
TEST(NNInterpolation, AwayFromTheEdgesCoordinatesAndValuesMatchCgal)
{
    const std::vector<NNPoint> points = RandomPoints(300, 21, 0, 1);
    CSurface surface(kUnitBox, points, Wave);
    ASSERT_EQ(surface.gradientStatus, NN_OK);
    Delaunay delaunay;
    std::map<Point, double> values;
    std::map<Point, Vector> gradients;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point p(points[i].m_x, points[i].m_y);
        delaunay.insert(p);
        values[p] = surface.values[i];
        gradients[p] = Vector(surface.gradients[i].m_x, surface.gradients[i].m_y);
    }
    Lcg random(77);
    int compared = 0;
    for (int k = 0; k < 400; ++k) {
        const NNPoint x{0.1 + 0.8 * random.Next(), 0.1 + 0.8 * random.Next()};
        SCOPED_TRACE(std::to_string(x.m_x) + ", " + std::to_string(x.m_y));
        NNInterpolation result;
        ASSERT_EQ(surface.Evaluate(x, result), NN_OK);
        const std::vector<int> list = surface.TrialList();
        // CGAL knows nothing of the box, so a tile cut by a boundary line has no counterpart to
        // compare with.
        if (HasEdgeLine(list))
            continue;
        ++compared;
        // The stolen areas balance about the point and weigh the nodes as CGAL does.
        double areaSum = 0.0, mx = 0.0, my = 0.0;
        for (size_t j = 0; j < list.size(); ++j) {
            const double w = surface.arrays.areas[j];
            const NNPoint pj = surface.t.Point(list[j]);
            areaSum += w;
            mx += w * (pj.m_x - x.m_x);
            my += w * (pj.m_y - x.m_y);
        }
        // With natural-neighbour weights the weighted mean of the neighbours is the point itself,
        // so the mean offset must vanish in x and in y.
        EXPECT_NEAR(mx / areaSum, 0.0, 1e-12);
        EXPECT_NEAR(my / areaSum, 0.0, 1e-12);
        std::vector<std::pair<Point, double>> coordinates;
        const Point p(x.m_x, x.m_y);
        const auto found =
            CGAL::natural_neighbor_coordinates_2(delaunay, p, std::back_inserter(coordinates));
        ASSERT_TRUE(found.third);
        ASSERT_EQ(coordinates.size(), list.size());
        for (size_t j = 0; j < list.size(); ++j) {
            const NNPoint pj = surface.t.Point(list[j]);
            // The two lists may start at different neighbours, so they are matched by point and
            // not by position.
            const auto cgal = std::find_if(coordinates.begin(), coordinates.end(),
                                           [&pj](const std::pair<Point, double>& c) {
                                               return c.first == Point(pj.m_x, pj.m_y);
                                           });
            ASSERT_NE(cgal, coordinates.end());
            // The weights are not normalised on either side, so each is divided by its own sum
            // before the comparison.
            EXPECT_NEAR(surface.arrays.areas[j] / areaSum, cgal->second / found.second, 1e-9);
        }
        const auto z1 =
            CGAL::sibson_c1_interpolation(coordinates.begin(), coordinates.end(), found.second, p,
                                          CGAL::Data_access<std::map<Point, double>>(values),
                                          CGAL::Data_access<std::map<Point, Vector>>(gradients),
                                          CGAL::Interpolation_gradient_fitting_traits_2<Kernel>());
        ASSERT_TRUE(z1.second);
        EXPECT_NEAR(result.m_z1, z1.first, 1e-9);
        const double linear =
            CGAL::linear_interpolation(coordinates.begin(), coordinates.end(), found.second,
                                       CGAL::Data_access<std::map<Point, double>>(values));
        EXPECT_NEAR(result.m_z0, linear, 1e-9);
    }
    // Guards against a test that skips nearly everything: more than 300 of the 400 probes must
    // have been compared.
    EXPECT_GT(compared, 300);
}

// The slopes agree with differences of the values.
TEST(NNInterpolation, GradientsMatchFiniteDifferences)
{
    CSurface surface(kUnitBox, RandomPoints(80, 6, 0, 1), Wave);
    ASSERT_EQ(surface.gradientStatus, NN_OK);
    Lcg random(3);
    // Central differences err by about h squared, 1e-12 here, and rounding adds roughly 1e-16 /
    // 1e-6 = 1e-10; both are far below the tolerance of 1e-5.
    const double h = 1e-6;
    for (int k = 0; k < 100; ++k) {
        const NNPoint x{random.Next(), random.Next()};
        SCOPED_TRACE(std::to_string(x.m_x) + ", " + std::to_string(x.m_y));
        NNInterpolation at, right, left, up, down;
        ASSERT_EQ(surface.Evaluate(x, at), NN_OK);
        ASSERT_EQ(surface.Evaluate({x.m_x + h, x.m_y}, right), NN_OK);
        ASSERT_EQ(surface.Evaluate({x.m_x - h, x.m_y}, left), NN_OK);
        ASSERT_EQ(surface.Evaluate({x.m_x, x.m_y + h}, up), NN_OK);
        ASSERT_EQ(surface.Evaluate({x.m_x, x.m_y - h}, down), NN_OK);
        // The z0 slopes are compared only where no boundary line is in the list, the z1 slopes in
        // either case. The list read is the one left by the last evaluation, at y - h.
        if (!HasEdgeLine(surface.TrialList())) {
            EXPECT_NEAR(at.m_z0x, (right.m_z0 - left.m_z0) / (2 * h), 1e-5);
            EXPECT_NEAR(at.m_z0y, (up.m_z0 - down.m_z0) / (2 * h), 1e-5);
        }
        EXPECT_NEAR(at.m_z1x, (right.m_z1 - left.m_z1) / (2 * h), 1e-5);
        EXPECT_NEAR(at.m_z1y, (up.m_z1 - down.m_z1) / (2 * h), 1e-5);
    }
}

TEST(NNInterpolation, PlaneDataComeBackEverywhereWhenEveryNodeFitsIt)
{
    struct Case
    {
        const char* name;
        std::vector<NNPoint> points;
    };
    const Case cases[] = {{"random cloud", RandomPoints(200, 13, 0, 1)},
                          {"a triangle", {{0.1, 0.1}, {0.9, 0.3}, {0.4, 0.9}}},
                          {"a 10 x 10 grid", GridPoints(10, 10, 1.0 / 9.0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSurface surface(kUnitBox, c.points, Plane);
        ASSERT_EQ(surface.t.status, NN_OK);
        ASSERT_EQ(surface.gradientStatus, NN_OK);
        // One counter for each fit mode from 0 to 4. Modes 3 and 4, a fit along one line and no
        // fit, must not occur here, as neither gives back a full plane.
        std::vector<int> modes(5, 0);
        for (int i = 1; i <= surface.t.SlotCount(); ++i) {
            double areaSum = 0.0, gx = 0.0, gy = 0.0, curvature = 0.0;
            int count = 0, mode = -1;
            // Fills the arrays and the count that the fit below works from, so the order of the
            // two calls is fixed.
            ASSERT_EQ(nnNodeCoordinates(surface.t, i, surface.arrays, areaSum, count), NN_OK);
            nnFitNodeGradient(surface.t, i, surface.arrays, count, surface.values, gx, gy,
                              curvature, mode);
            ASSERT_GE(mode, 0);
            ASSERT_LE(mode, 2) << "node " << i;
            ++modes[static_cast<size_t>(mode)];
            EXPECT_NEAR(gx, 2.0, 1e-9) << "node " << i << " mode " << mode;
            EXPECT_NEAR(gy, -3.0, 1e-9) << "node " << i << " mode " << mode;
            EXPECT_EQ(surface.gradients[static_cast<size_t>(i - 1)].m_x, gx);
        }
        for (int i = 0; i <= 21; ++i)
            for (int j = 0; j <= 21; ++j) {
                // Probes run from -0.049 to -0.049 + 21 * 0.0499 = 0.9989, which takes in part of
                // the margin between the nodes and the box.
                const NNPoint x{-0.049 + 0.0499 * i, -0.049 + 0.0499 * j};
                NNInterpolation result;
                const int status = surface.Evaluate(x, result);
                ASSERT_TRUE(status == NN_OK || status == NN_COINCIDENT);
                EXPECT_NEAR(result.m_z1, Plane(x), 1e-9) << x.m_x << ", " << x.m_y;
                EXPECT_NEAR(result.m_z1x, 2.0, 1e-7) << x.m_x << ", " << x.m_y;
                EXPECT_NEAR(result.m_z1y, -3.0, 1e-7) << x.m_x << ", " << x.m_y;
            }
        // In a triangle a node has just two node neighbours, and the three fits use mode 2; the
        // larger sets must also reach mode 0 or 1.
        if (std::string(c.name) == "a triangle")
            EXPECT_EQ(modes[2], 3);
        else
            EXPECT_GT(modes[0] + modes[1], 0);
    }
}

// A row of nodes on one slanted line, moved a unit or two in the last place
// across it (as rounding leaves such rows), interpolates as the exactly
// collinear row does: the same gradients, values and slopes.
TEST(NNInterpolation, ARowOfNodesRoundedOffItsLineInterpolatesAsTheExactRow)
{
    const std::vector<NNPoint> row = CollinearRow();
    const std::vector<NNPoint> probes = {{0.5, 0.2}, {0.1, 0.9}, {0.7, 0.55}, {0.33, 0.41}};
    CSurface exact(BoxLines(0, 1, 0, 1), row, Wave);
    ASSERT_EQ(exact.t.status, NN_OK);
    ASSERT_EQ(exact.gradientStatus, NN_OK);
    Lcg random(11);
    for (int copy = 0; copy < 20; ++copy) {
        SCOPED_TRACE("moved copy " + std::to_string(copy));
        // Wave is sampled at the moved points, but shifts of this size change the values far less
        // than the 1e-9 allowed below.
        CSurface surface(BoxLines(0, 1, 0, 1), MovedInTheLastPlace(row, random), Wave);
        ASSERT_EQ(surface.t.status, NN_OK);
        ASSERT_EQ(surface.gradientStatus, NN_OK);
        for (size_t i = 0; i < row.size(); ++i) {
            EXPECT_NEAR(surface.gradients[i].m_x, exact.gradients[i].m_x, 1e-9) << i;
            EXPECT_NEAR(surface.gradients[i].m_y, exact.gradients[i].m_y, 1e-9) << i;
        }
        for (const NNPoint& p : probes) {
            NNInterpolation want;
            NNInterpolation got;
            ASSERT_EQ(exact.Evaluate(p, want), NN_OK);
            ASSERT_EQ(surface.Evaluate(p, got), NN_OK);
            EXPECT_NEAR(got.m_z0, want.m_z0, 1e-9);
            EXPECT_NEAR(got.m_z1, want.m_z1, 1e-9);
            EXPECT_NEAR(got.m_z1x, want.m_z1x, 1e-9);
            EXPECT_NEAR(got.m_z1y, want.m_z1y, 1e-9);
        }
    }
}

TEST(NNInterpolation, FewNodeNeighboursFitAlongThemOrNotAtAll)
{
    // Two nodes: each has the other as its only node neighbour (mode 3).
    CSurface pair(BoxLines(0, 1, 0, 1), {{0.25, 0.5}, {0.75, 0.5}}, Plane);
    ASSERT_EQ(pair.gradientStatus, NN_OK);
    // The nodes differ only in x, so the y slope of -3 cannot be seen. The values are -0.5 and 0.5
    // at a distance of 0.5, which gives 1 / 0.5 = 2 along x and 0 across.
    for (int i : {0, 1}) {
        EXPECT_NEAR(pair.gradients[static_cast<size_t>(i)].m_x, 2.0, 1e-12);
        EXPECT_NEAR(pair.gradients[static_cast<size_t>(i)].m_y, 0.0, 1e-12);
    }
    double areaSum = 0.0, gx = 0.0, gy = 0.0, curvature = 0.0;
    int count = 0, mode = -1;
    ASSERT_EQ(nnNodeCoordinates(pair.t, 1, pair.arrays, areaSum, count), NN_OK);
    nnFitNodeGradient(pair.t, 1, pair.arrays, count, pair.values, gx, gy, curvature, mode);
    EXPECT_EQ(mode, 3);
    // One node alone: no gradient (mode 4).
    CSurface single(BoxLines(0, 1, 0, 1), {{0.3, 0.6}}, Plane);
    ASSERT_EQ(nnNodeCoordinates(single.t, 1, single.arrays, areaSum, count), NN_OK);
    EXPECT_EQ(count, 4);
    nnFitNodeGradient(single.t, 1, single.arrays, count, single.values, gx, gy, curvature, mode);
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(gx, 0.0);
    EXPECT_EQ(gy, 0.0);
}

// A node one unit in the last place from another steals no area from it:
// nothing to fit a gradient from, so none (instead of 0/0).  The build merges
// such nodes; inserted one by one with the resolution lifted they stay apart.
TEST(NNInterpolation, ANodeWhoseTileStealsNoAreaGetsNoGradient)
{
    std::vector<NNPoint> points = RandomPoints(60, 5, 0.1, 0.9);
    for (size_t k = 0; k < 10; ++k) {
        // A copy, because push_back may move the vector's storage and leave a reference dangling.
        const NNPoint p = points[k];
        // nextafter gives the very next double upwards; ten points with two such twins each raise
        // the set from 60 to 80.
        points.push_back({std::nextafter(p.m_x, 2.0), p.m_y});
        points.push_back({p.m_x, std::nextafter(p.m_y, 2.0)});
    }
    CSurface surface(kUnitBox, points, Wave);
    // The twins are merged, so 60 nodes remain. The constructor still sized values and gradients
    // for the 80 points, and the second filling below relies on that.
    EXPECT_EQ(surface.t.status, NN_COINCIDENT);
    EXPECT_EQ(surface.t.nodeCount, 60);
    NNTessellation& t = surface.t;
    nnSetBoundary(t);
    nnResetTessellation(t);
    t.resolution = 0.0;
    for (const NNPoint& p : points) {
        int slot = 0;
        nnInsertNode(t, p.m_x, p.m_y, slot);
        ASSERT_EQ(t.status, NN_OK);
    }
    surface.gradientStatus = nnNodeGradients(t, surface.values, surface.gradients, surface.arrays);
    ASSERT_EQ(surface.gradientStatus, NN_OK);
    int empty = 0;
    for (int i = 1; i <= static_cast<int>(points.size()); ++i) {
        const NNPoint g = surface.gradients[static_cast<size_t>(i - 1)];
        EXPECT_TRUE(std::isfinite(g.m_x) && std::isfinite(g.m_y)) << "node " << i;
        double areaSum = 0.0, gx = 0.0, gy = 0.0, curvature = 0.0;
        int count = 0, mode = -1;
        ASSERT_EQ(nnNodeCoordinates(surface.t, i, surface.arrays, areaSum, count), NN_OK);
        if (areaSum != 0.0)
            continue;
        ++empty;
        nnFitNodeGradient(surface.t, i, surface.arrays, count, surface.values, gx, gy, curvature, mode);
        EXPECT_EQ(mode, 4) << "node " << i;
        EXPECT_EQ(gx, 0.0);
        EXPECT_EQ(gy, 0.0);
    }
    EXPECT_GT(empty, 0) << "the set no longer makes a tile without area";
}

TEST(NNInterpolation, ListsLongerThanTheArraysAreRefused)
{
    // The centre of a ring of twelve has twelve node neighbours.
    std::vector<NNPoint> points{{0.5, 0.5}};
    // Twelve points 30 degrees apart on a circle of radius 0.3; the turn of 0.1 radian keeps them
    // off the axes through the centre.
    for (int k = 0; k < 12; ++k)
        points.push_back(
            {0.5 + 0.3 * std::cos(k * M_PI / 6 + 0.1), 0.5 + 0.3 * std::sin(k * M_PI / 6 + 0.1)});
    NNTessellation t(BoxLines(0, 1, 0, 1), points, 2000);
    nnBuildTessellation(t);
    ASSERT_EQ(t.status, NN_OK);
    NNNeighbourArrays small(10);
    std::vector<double> values(points.size(), 1.0);
    // The 7.0 is a marker: if it is still there after the refusal, no gradient was written for the
    // first node.
    std::vector<NNPoint> gradients(points.size(), {7.0, 7.0});
    EXPECT_EQ(nnNodeGradients(t, values, gradients, small), NN_TOO_MANY_NEIGHBOURS);
    EXPECT_EQ(gradients[0].m_x, 7.0); // left as it was
    // Without the centre, a point there would take all twelve.
    NNTessellation ring(BoxLines(0, 1, 0, 1), {points.begin() + 1, points.end()}, 2000);
    nnBuildTessellation(ring);
    ASSERT_EQ(ring.status, NN_OK);
    NNInterpolation result;
    EXPECT_EQ(nnInterpolate(ring, 1, 0.5, 0.5, small, values, gradients, result),
              NN_TOO_MANY_NEIGHBOURS);
    // Twelve entries are exactly enough, which fixes the limit as inclusive.
    NNNeighbourArrays enough(12);
    EXPECT_EQ(nnInterpolate(ring, 1, 0.5, 0.5, enough, values, gradients, result), NN_OK);
    double areaSum = 0.0;
    int count = 0;
    EXPECT_EQ(nnNodeCoordinates(t, 1, small, areaSum, count), NN_TOO_MANY_NEIGHBOURS);
    // The centre and the ring make 13 nodes, so 14 lies just past the end and 0 just before node
    // 1.
    EXPECT_EQ(nnNodeCoordinates(t, 14, small, areaSum, count), NN_NOT_A_NODE);
    EXPECT_EQ(nnNodeCoordinates(t, 0, small, areaSum, count), NN_NOT_A_NODE);
}

TEST(NNInterpolation, ATrialListIsTheListTheNodeWouldGet)
{
    const std::vector<NNPoint> points = RandomPoints(120, 31, 0, 1);
    Lcg random(8);
    for (int k = 0; k < 40; ++k) {
        // Reaches from -0.04 to 1.04, so points in the margin are tried too, yet still inside the
        // box.
        const NNPoint x{-0.04 + 1.08 * random.Next(), -0.04 + 1.08 * random.Next()};
        std::vector<NNPoint> with = points;
        with.push_back(x);
        NNTessellation inserted(kUnitBox, with, 8000);
        nnBuildTessellation(inserted);
        ASSERT_EQ(inserted.status, NN_OK);
        NNTessellation t(kUnitBox, points, 8000);
        nnBuildTessellation(t);
        int nearest = 0;
        ASSERT_EQ(nnTrialContiguities(t, t.walkStart, x.m_x, x.m_y, nearest), NN_OK);
        std::vector<int> trial;
        for (int j = 0; j < t.Work(t.heapTop + 1); ++j)
            trial.push_back(t.Work(t.heapTop + 2 + j));
        // The new point was appended after 120 others and so is node 121. Comparing the vectors
        // also compares their order and their first entry.
        EXPECT_EQ(trial, nnNodeContiguities(inserted, 121));
        EXPECT_EQ(nearest, NearestOf(points, x));
    }
    // On an empty tessellation the list is the edges, anticlockwise.
    NNTessellation empty(kUnitBox, {{2.0, 2.0}}, 100);
    // The only point lies outside the box, so no node is inserted and the build reports
    // NN_OUTSIDE.
    nnBuildTessellation(empty);
    ASSERT_EQ(empty.status, NN_OUTSIDE);
    int nearest = -7;
    ASSERT_EQ(nnTrialContiguities(empty, 0, 0.5, 0.5, nearest), NN_OK);
    EXPECT_EQ(empty.Work(empty.heapTop + 1), 4);
    EXPECT_EQ(empty.Work(empty.heapTop + 2), -3);
    // Outside: the nearest edge line.
    EXPECT_EQ(nnTrialContiguities(empty, 0, 0.5, 1.2, nearest), NN_OUTSIDE);
    EXPECT_EQ(nearest, -4);
}

TEST(NNInterpolation, EvaluationLeavesTheListsAsTheyWere)
{
    CSurface surface(kUnitBox, GridPoints(12, 12, 1.0 / 11.0), Wave);
    ASSERT_EQ(surface.gradientStatus, NN_OK);
    std::vector<std::vector<int>> before;
    for (int i = 1; i <= surface.t.SlotCount(); ++i)
        before.push_back(nnNodeContiguities(surface.t, i));
    // The boundary lines have lists of their own, which an evaluation must leave alone as well.
    for (int l = 1; l <= 4; ++l)
        before.push_back(nnLineContiguities(surface.t, l));
    Lcg random(4);
    for (int k = 0; k < 10000; ++k) {
        NNInterpolation result;
        // Probes range from -0.1 to 1.1, so some may fall outside the box, and the lists must
        // survive that outcome too.
        const int status =
            surface.Evaluate({-0.1 + 1.2 * random.Next(), -0.1 + 1.2 * random.Next()}, result);
        ASSERT_TRUE(status == NN_OK || status == NN_OUTSIDE) << status;
    }
    std::vector<std::vector<int>> after;
    for (int i = 1; i <= surface.t.SlotCount(); ++i)
        after.push_back(nnNodeContiguities(surface.t, i));
    for (int l = 1; l <= 4; ++l)
        after.push_back(nnLineContiguities(surface.t, l));
    EXPECT_EQ(after, before);
}

TEST(NNInterpolation, GridsFillCellCentresAndMarkPointsOutside)
{
    CSurface surface(BoxLines(0, 1, 0, 1), RandomPoints(60, 17, 0.05, 0.95), Plane);
    ASSERT_EQ(surface.gradientStatus, NN_OK);
    // 4 x 3 cells over [0, 2] x [0, 1.5]: columns 3 and 4 and row 3 lie outside.
    const int nx = 4, ny = 3, leading = 5;
    std::vector<double> values(leading * ny, -99.0), sx(values), sy(values);
    double smallest = 0.0, largest = 0.0;
    const int status = nnGrid(surface.t, surface.t.walkStart, surface.arrays, surface.values,
                              surface.gradients, values.data(), sx.data(), sy.data(), leading, nx,
                              ny, 0.0, 2.0, 0.0, 1.5, smallest, largest);
    EXPECT_EQ(status, NN_OUTSIDE);
    // Cells are 2 / 4 = 0.5 wide and 1.5 / 3 = 0.5 high, so the centres inside lie at 0.25 and
    // 0.75 each way. Plane rises with x and falls with y, which puts the extremes at -1.25 and
    // 1.25.
    EXPECT_NEAR(smallest, Plane({0.25, 0.75}), 1e-9);
    EXPECT_NEAR(largest, Plane({0.75, 0.25}), 1e-9);
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) {
            SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
            // Cells are numbered from 1 with x running fastest: i = 2, j = 2 gives 1 + 1 * 5 = 6.
            const size_t at = static_cast<size_t>((i - 1) + (j - 1) * leading);
            const NNPoint centre{(i - 0.5) * 0.5, (j - 0.5) * 0.5};
            if (i <= 2 && j <= 2) {
                EXPECT_NEAR(values[at], Plane(centre), 1e-9);
                EXPECT_NEAR(sx[at], 2.0, 1e-7);
                EXPECT_NEAR(sy[at], -3.0, 1e-7);
            } else {
                // Outside cells get a value below the range, as far under the smallest as that is
                // under the largest: 2 * -1.25 - 1.25 = -3.75.
                EXPECT_DOUBLE_EQ(values[at], 2.0 * smallest - largest);
                EXPECT_EQ(sx[at], 0.0);
                EXPECT_EQ(sy[at], 0.0);
            }
        }
    // The spare column of the leading dimension stays untouched.
    for (int j = 0; j < ny; ++j)
        EXPECT_EQ(values[static_cast<size_t>(4 + j * leading)], -99.0);
    // A grid wholly outside gets 2 everywhere.
    std::vector<double> far(6), fx(6), fy(6);
    EXPECT_EQ(nnGrid(surface.t, surface.t.walkStart, surface.arrays, surface.values,
                     surface.gradients, far.data(), fx.data(), fy.data(), 3, 3, 2, 5.0, 6.0, 5.0,
                     6.0, smallest, largest),
              NN_OUTSIDE);
    // With no cell inside, smallest comes back as 1 and largest as 0, and the same formula gives 2
    // * 1 - 0 = 2.
    EXPECT_EQ(far, std::vector<double>(6, 2.0));
    EXPECT_EQ(smallest, 1.0);
    EXPECT_EQ(largest, 0.0);
    // A bad walk start ends the grid with its status.
    EXPECT_EQ(nnGrid(surface.t, 0, surface.arrays, surface.values, surface.gradients, far.data(),
                     fx.data(), fy.data(), 3, 3, 2, 0.0, 1.0, 0.0, 1.0, smallest, largest),
              NN_BAD_WALK_START);
}

TEST(NNInterpolation, AGridHoldsWhatEachOfItsPointsGivesAlone)
{
    // A grid reuses one set of arrays from point to point, across points
    // outside and points with long lists; each cell must hold, bit for bit,
    // what a lone evaluation with fresh arrays gives there.
    CSurface surface(kUnitBox, RandomPoints(150, 23, 0.0, 1.0), Wave);
    ASSERT_EQ(surface.gradientStatus, NN_OK);
    const int nx = 23, ny = 19;
    const double xmin = -0.1, xmax = 1.1, ymin = -0.08, ymax = 1.12;
    std::vector<double> values(nx * ny), sx(values), sy(values);
    double smallest = 0.0, largest = 0.0;
    ASSERT_EQ(nnGrid(surface.t, surface.t.walkStart, surface.arrays, surface.values,
                     surface.gradients, values.data(), sx.data(), sy.data(), nx, nx, ny, xmin,
                     xmax, ymin, ymax, smallest, largest),
              NN_OUTSIDE);
    // The cell centres are worked out here again; as the comparison is exact, they have to agree
    // with the grid's own to the last bit.
    const double dx = (xmax - xmin) / nx;
    const double dy = (ymax - ymin) / ny;
    int inside = 0;
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) {
            const double x = xmin + (i - 0.5) * dx;
            const double y = ymin + (j - 0.5) * dy;
            NNNeighbourArrays fresh(50);
            NNInterpolation alone;
            const int status = nnInterpolate(surface.t, surface.t.walkStart, x, y, fresh,
                                             surface.values, surface.gradients, alone);
            if (status == NN_OUTSIDE)
                continue;
            ASSERT_EQ(status, NN_OK);
            ++inside;
            SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
            const size_t at = static_cast<size_t>((i - 1) + (j - 1) * nx);
            EXPECT_EQ(values[at], alone.m_z1);
            EXPECT_EQ(sx[at], alone.m_z1x);
            EXPECT_EQ(sy[at], alone.m_z1y);
        }
    EXPECT_GT(inside, nx * ny / 2);
    // Without nodes a list is the region's edges, however often the arrays serve.
    NNTessellation empty(kUnitBox, {{2.0, 2.0}}, 100);
    nnBuildTessellation(empty);
    // Both passes use arrays that the grid has already worked in, and the second follows directly
    // on the first; either must count just the 4 box lines.
    for (int k = 0; k < 2; ++k) {
        double areaSum = 0.0;
        int count = 0, boundaryFlag = 0, nearest = 0;
        ASSERT_EQ(nnPointCoordinates(empty, 0, 0.5, 0.5, surface.arrays, areaSum, count,
                                     boundaryFlag, nearest),
                  NN_OK);
        EXPECT_EQ(count, 4);
    }
}

} // namespace
