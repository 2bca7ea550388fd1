#include "core/nninterp/NNTessellation.h"

#include "core/nninterp/NNBatchBuild.h"
#include "core/nninterp/NNInterpolation.h"
#include "core/nninterp/NNRecords.h"

#include "NNTestData.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
using DataStructure =
    CGAL::Triangulation_data_structure_2<VertexBase, CGAL::Triangulation_face_base_2<Kernel>>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, DataStructure>;

constexpr int kLeft = 1, kRight = 2, kBottom = 3, kTop = 4;

std::vector<int> CyclicFrom(std::vector<int> list, int first)
{
    const auto at = std::find(list.begin(), list.end(), first);
    if (at != list.end())
        std::rotate(list.begin(), at, list.end());
    return list;
}

std::vector<int> BoundaryRecord(const NNTessellation& t)
{
    std::vector<int> record;
    for (int k = 0; k < t.Work(2); ++k)
        record.push_back(t.Work(3 + k));
    return record;
}

// Every live list of the tessellation: nodes by slot, then edge lines.
std::vector<std::vector<int>> AllLists(const NNTessellation& t)
{
    std::vector<std::vector<int>> lists;
    for (int i = 1; i <= t.SlotCount(); ++i)
        lists.push_back(nnNodeContiguities(t, i));
    for (int l = 1; l <= t.LineCount(); ++l)
        lists.push_back(nnLineContiguities(t, l));
    return lists;
}

const std::vector<int>& ListOf(const std::vector<std::vector<int>>& lists, int slotCount,
                               int contiguity)
{
    return contiguity > 0 ? lists[static_cast<size_t>(contiguity - 1)]
                          : lists[static_cast<size_t>(slotCount - contiguity - 1)];
}

// Every contiguity is mutual, no list repeats an entry or holds 0, and the
// owner never lists itself.
void ExpectMutual(const NNTessellation& t)
{
    const auto lists = AllLists(t);
    const int slots = t.SlotCount();
    for (size_t k = 0; k < lists.size(); ++k) {
        const int owner = k < static_cast<size_t>(slots) ? static_cast<int>(k) + 1
                                                         : -(static_cast<int>(k) - slots + 1);
        const std::vector<int>& list = lists[k];
        const std::set<int> distinct(list.begin(), list.end());
        ASSERT_EQ(distinct.size(), list.size()) << "owner " << owner;
        for (int j : list) {
            ASSERT_NE(j, 0) << "owner " << owner;
            ASSERT_NE(j, owner);
            const std::vector<int>& other = ListOf(lists, slots, j);
            ASSERT_TRUE(std::find(other.begin(), other.end(), owner) != other.end())
                << owner << " lists " << j << " but not the other way round";
        }
    }
}

NNTessellation Build(const std::vector<NNLine>& lines, const std::vector<NNPoint>& points,
                     int workspace = 0, int walkStart = 0)
{
    NNTessellation t(lines, points,
                     workspace > 0 ? workspace : 40 * static_cast<int>(points.size()) + 200);
    t.walkStart = walkStart;
    nnBuildTessellation(t);
    return t;
}

TEST(NNTessellation, TheProgramsRegionListsItsEdgesClockwiseAndTheFirstNodeAnticlockwise)
{
    NNTessellation t = Build(BoxLines(-1, 3, 2, 5), {{0.5, 3.0}});
    ASSERT_EQ(t.status, NN_OK);
    EXPECT_EQ(BoundaryRecord(t), (std::vector<int>{-kLeft, -kTop, -kRight, -kBottom}));
    EXPECT_EQ(t.heapBase, 7);
    EXPECT_EQ(nnNodeContiguities(t, 1), (std::vector<int>{-kBottom, -kRight, -kTop, -kLeft}));
    // An edge's list: the preceding edge, the nodes along it, the following edge.
    EXPECT_EQ(nnLineContiguities(t, kLeft), (std::vector<int>{-kBottom, 1, -kTop}));
    EXPECT_EQ(nnLineContiguities(t, kTop), (std::vector<int>{-kLeft, 1, -kRight}));
    ExpectMutual(t);
}

TEST(NNTessellation, RegionsAndPointsEndWithTheirStatus)
{
    const std::vector<NNLine> box = BoxLines(0, 1, 0, 1);
    struct Case
    {
        const char* name;
        std::vector<NNLine> lines;
        std::vector<NNPoint> points;
        int status;
        int nodes;
    };
    const Case cases[] = {
        {"inside", box, {{0.2, 0.3}, {0.7, 0.6}}, NN_OK, 2},
        {"a point on an edge", box, {{0.2, 0.3}, {1.0, 0.5}, {0.7, 0.6}}, NN_OUTSIDE, 2},
        {"a point beyond an edge", box, {{2.0, 0.5}, {0.2, 0.3}}, NN_OUTSIDE, 1},
        {"a point without finite coordinates",
         box,
         {{0.2, 0.3}, {std::numeric_limits<double>::quiet_NaN(), 0.5}, {0.7, 0.6}},
         NN_OUTSIDE,
         2},
        {"two identical points", box, {{0.2, 0.3}, {0.6, 0.6}, {0.2, 0.3}}, NN_COINCIDENT, 2},
        {"outside outranks coincident", box, {{0.2, 0.3}, {0.2, 0.3}, {0.0, 0.5}}, NN_OUTSIDE, 1},
        {"two parallel half-planes apart",
         {{-1, 0, 2}, {1, 0, -1}, {0, -1, 0}, {0, 1, -1}},
         {{0.5, 0.5}},
         NN_EMPTY_REGION,
         0},
        {"a single line", {{1, 0, -1}}, {{0.5, 0.5}}, NN_UNBOUNDED, 0},
        {"two crossing lines", {{1, 0, -1}, {0, 1, -1}}, {{0.5, 0.5}}, NN_UNBOUNDED, 0},
        {"a zero normal",
         {{-1, 0, 0}, {0, 0, 1}, {1, 0, -1}, {0, -1, 0}, {0, 1, -1}},
         {{0.5, 0.5}},
         NN_BAD_LINE,
         0},
        {"no line carries an edge",
         {{-1, 0, 1}, {0, -1, 1}, {1, 1, -1}},
         {{0.5, 0.5}},
         NN_EMPTY_REGION,
         0},
        {"a redundant line",
         {{-1, 0, 0}, {1, 0, -1}, {0, -1, 0}, {0, 1, -1}, {1, 1, -5}},
         {{0.5, 0.5}, {0.2, 0.9}},
         NN_OK,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NNTessellation t = Build(c.lines, c.points);
        EXPECT_EQ(t.status, c.status);
        EXPECT_EQ(t.nodeCount, c.nodes);
        if (c.nodes == 0)
            continue;
        ExpectMutual(t);
        // The points left out keep their slots free: slot i holds point i.
        for (int i = 1; i <= t.SlotCount(); ++i) {
            double distance = 0.0;
            int line = 0;
            const NNPoint& p = c.points[static_cast<size_t>(i - 1)];
            const bool outside = nnBoundaryDistance(t, p.m_x, p.m_y, distance, line) != NN_OK;
            const bool repeated =
                std::find_if(c.points.begin(), c.points.begin() + (i - 1), [&p](const NNPoint& q) {
                    return q.m_x == p.m_x && q.m_y == p.m_y;
                }) != c.points.begin() + (i - 1);
            EXPECT_EQ(t.IsNode(i), !outside && !repeated) << "slot " << i;
        }
    }
}

TEST(NNTessellation, InsertionsReportAFullSlotChainAndABadWalkStart)
{
    NNTessellation t = Build(BoxLines(0, 1, 0, 1), {{0.2, 0.3}, {0.7, 0.6}, {0.4, 0.8}});
    ASSERT_EQ(t.status, NN_OK);
    int slot = -1;
    nnInsertNode(t, 0.5, 0.5, slot);
    EXPECT_EQ(t.status, NN_NO_FREE_SLOT);
    EXPECT_EQ(slot, 0);

    NNTessellation partial =
        Build(BoxLines(0, 1, 0, 1), {{0.2, 0.3}, {0.7, 0.6}, {0.2, 0.3}, {0.4, 0.8}});
    ASSERT_EQ(partial.status, NN_COINCIDENT);
    for (int start : {0, 3, 5, -1}) {
        SCOPED_TRACE(start);
        partial.walkStart = start;
        nnInsertNode(partial, 0.5, 0.5, slot);
        EXPECT_EQ(partial.status, NN_BAD_WALK_START);
    }
    partial.walkStart = 4;
    nnInsertNode(partial, 0.5, 0.5, slot);
    EXPECT_EQ(partial.status, NN_OK);
    EXPECT_EQ(slot, 3); // the free slot
    ExpectMutual(partial);
    nnInsertNode(partial, 0.5, 0.5, slot);
    EXPECT_EQ(partial.status, NN_COINCIDENT);
}

TEST(NNTessellation, NearestNodeWalkAndToleranceDecideCoincidence)
{
    const std::vector<NNPoint> points = RandomPoints(200, 11, 0.0, 1.0);
    NNTessellation t = Build(BoxLines(-0.05, 1.05, -0.05, 1.05), points);
    ASSERT_EQ(t.status, NN_OK);
    Lcg random(5);
    for (int k = 0; k < 300; ++k) {
        const double x = random.Next(), y = random.Next();
        int nearest = 0;
        double d2 = 0.0;
        ASSERT_EQ(nnNearestNode(t, 1 + k % 200, x, y, 0.0, nearest, d2), NN_OK);
        double best = std::numeric_limits<double>::infinity();
        for (const NNPoint& p : points)
            best = std::min(best, (p.m_x - x) * (p.m_x - x) + (p.m_y - y) * (p.m_y - y));
        EXPECT_DOUBLE_EQ(d2, best);
    }
    int nearest = 0;
    double d2 = 0.0;
    const NNPoint p = points[7];
    EXPECT_EQ(nnNearestNode(t, 1, p.m_x + 0.001, p.m_y, 0.0006, nearest, d2), NN_COINCIDENT);
    EXPECT_EQ(nearest, 8);
    EXPECT_EQ(nnNearestNode(t, 1, p.m_x + 0.001, p.m_y, 0.0004, nearest, d2), NN_OK);

    // A coincidence tolerance in the build keeps close points out.
    NNTessellation tolerant(BoxLines(0, 1, 0, 1), {{0.5, 0.5}, {0.5005, 0.5}, {0.2, 0.2}}, 500);
    tolerant.coincidenceTolerance = 0.001;
    nnBuildTessellation(tolerant);
    EXPECT_EQ(tolerant.status, NN_COINCIDENT);
    EXPECT_FALSE(tolerant.IsNode(2));
    // A boundary tolerance keeps points near an edge out.
    NNTessellation guarded(BoxLines(0, 1, 0, 1), {{0.5, 0.5}, {0.5, 0.995}}, 500);
    guarded.boundaryTolerance = 0.01;
    nnBuildTessellation(guarded);
    EXPECT_EQ(guarded.status, NN_OUTSIDE);
}

// The natural neighbours of a node whose tile stays clear of the edges are
// its Delaunay neighbours, but for those across an edge of four cocircular
// points; every node neighbour is a Delaunay neighbour.
void ExpectDelaunayNeighbours(const NNTessellation& t)
{
    // CGAL's triangulation gets the nodes in an order of its own.
    std::vector<int> slots;
    for (int i = 1; i <= t.SlotCount(); ++i)
        if (t.IsNode(i))
            slots.push_back(i);
    Lcg random(static_cast<uint64_t>(slots.size()));
    for (size_t k = slots.size(); k > 1; --k)
        std::swap(slots[k - 1], slots[static_cast<size_t>(random.Next() * static_cast<double>(k))]);
    Delaunay delaunay;
    for (int i : slots)
        delaunay.insert(Kernel::Point_2(t.Point(i).m_x, t.Point(i).m_y))->info() = i;
    for (auto v = delaunay.finite_vertices_begin(); v != delaunay.finite_vertices_end(); ++v) {
        // A neighbour across an edge whose two triangles (nearly) share their
        // circumcircle, as cocircular points do, shares a side of (almost) no
        // length: the tile may keep it or not, as the rounding of its ends falls.
        std::set<int> expected;
        std::set<int> allowed;
        auto edge = delaunay.incident_edges(v);
        const auto firstEdge = edge;
        do {
            const Delaunay::Face_handle f = edge->first;
            const int i = edge->second;
            const auto w = f->vertex(Delaunay::ccw(i)) == Delaunay::Vertex_handle(v)
                               ? f->vertex(Delaunay::cw(i))
                               : f->vertex(Delaunay::ccw(i));
            if (delaunay.is_infinite(w))
                continue;
            const Delaunay::Face_handle g = f->neighbor(i);
            const bool noLength =
                !delaunay.is_infinite(f) && !delaunay.is_infinite(g) &&
                CGAL::squared_distance(delaunay.circumcenter(f), delaunay.circumcenter(g)) < 1e-18;
            if (!noLength)
                expected.insert(w->info());
            allowed.insert(w->info());
        } while (++edge != firstEdge);
        const std::vector<int> list = nnNodeContiguities(t, v->info());
        std::set<int> nodes;
        bool touchesEdge = false;
        for (int j : list)
            j > 0 ? static_cast<void>(nodes.insert(j)) : static_cast<void>(touchesEdge = true);
        for (int j : nodes)
            EXPECT_TRUE(allowed.count(j)) << v->info() << " lists " << j;
        if (!touchesEdge)
            for (int j : expected)
                EXPECT_TRUE(nodes.count(j)) << v->info() << " does not list " << j;
    }
}

TEST(NNTessellation, ListsStayMutualOnRandomCloudsGridsAndCocircularPoints)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("random cloud " + std::to_string(seed));
        NNTessellation t = Build(BoxLines(-0.05, 1.05, -0.05, 1.05), RandomPoints(400, seed, 0, 1));
        ASSERT_EQ(t.status, NN_OK);
        EXPECT_EQ(t.nodeCount, 400);
        ExpectMutual(t);
        ExpectDelaunayNeighbours(t);
    }
    {
        SCOPED_TRACE("30 x 30 grid");
        NNTessellation t = Build(BoxLines(-1.45, 30.45, -1.45, 30.45), GridPoints(30, 30, 1.0));
        ASSERT_EQ(t.status, NN_OK);
        ExpectMutual(t);
    }
    {
        SCOPED_TRACE("the corners of a square and a fifth point");
        NNTessellation t =
            Build(BoxLines(-0.5, 1.5, -0.5, 1.5), {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}});
        ASSERT_EQ(t.status, NN_OK);
        ExpectMutual(t);
        // The centre takes every corner as a neighbour.
        const std::vector<int> centre = nnNodeContiguities(t, 5);
        EXPECT_EQ(std::count_if(centre.begin(), centre.end(), [](int j) { return j > 0; }), 4);
    }
    {
        // Points 6 and 9 lie a rounding error apart on a circle about the
        // origin: too near for their bisector to be placed, so 9 is merged
        // into 6, and 10 coincides with 2.
        SCOPED_TRACE("nearly coincident points on a circle, in follow mode");
        const std::vector<NNPoint> points = {{-0.49762969843016419, -0.04862800880463692},
                                             {0, 0},
                                             {-0.31749213949892291, -0.38626252906073671},
                                             {-0.35355339059327412, -0.3535533905932734},
                                             {-0.38626252906039554, 0.31749213949933797},
                                             {0.3535533905932739, 0.35355339059327362},
                                             {-0.5, 7.273661547324616e-16},
                                             {0.31749213949834787, 0.38626252906120939},
                                             {0.35355339059327356, 0.35355339059327401},
                                             {0, 0}};
        NNTessellation t = Build(BoxLines(-1, 1, -1, 1), points, 0, -1);
        EXPECT_EQ(t.status, NN_COINCIDENT);
        EXPECT_EQ(t.nodeCount, 8);
        EXPECT_FALSE(t.IsNode(9));
        EXPECT_FALSE(t.IsNode(10));
        ExpectMutual(t);
    }
    {
        SCOPED_TRACE("points on one line, then one off it");
        std::vector<NNPoint> points;
        for (int k = 0; k < 6; ++k)
            points.push_back({0.1 + 0.15 * k, 0.1 + 0.1 * k});
        points.push_back({0.8, 0.2});
        NNTessellation t = Build(BoxLines(0, 1, 0, 1), points);
        ASSERT_EQ(t.status, NN_OK);
        ExpectMutual(t);
        // Before the last point each tile was a strip across the region.
        NNTessellation strips = Build(BoxLines(0, 1, 0, 1), {points.begin(), points.end() - 1});
        ExpectMutual(strips);
        const std::vector<int> strip = nnNodeContiguities(strips, 3);
        EXPECT_EQ(std::count_if(strip.begin(), strip.end(), [](int j) { return j > 0; }), 2);
    }
}

// Points on one slanted line, as rounding leaves them: most such rows are not
// exactly collinear, so the triangulation holds flat triangles whose
// circumcentres lie far outside the region.  The tiles are still strips
// across the region: each node's neighbours are the nodes next to it along
// the line, and the lists agree with those of an exactly collinear row.
TEST(NNTessellation, PointsOnOneSlantedLineGetStripsWhateverTheRounding)
{
    const auto expectStrips = [](const NNTessellation& t, const std::vector<NNPoint>& points) {
        ASSERT_EQ(t.status, NN_OK);
        ExpectMutual(t);
        for (int i = 1; i <= t.SlotCount(); ++i) {
            std::vector<int> expected;
            for (int j = 1; j <= t.SlotCount(); ++j) {
                bool between = false;
                for (int k = 1; k <= t.SlotCount(); ++k) {
                    const double xk = points[static_cast<size_t>(k - 1)].m_x;
                    const double xi = points[static_cast<size_t>(i - 1)].m_x;
                    const double xj = points[static_cast<size_t>(j - 1)].m_x;
                    between = between || (std::min(xi, xj) < xk && xk < std::max(xi, xj));
                }
                if (j != i && !between)
                    expected.push_back(j);
            }
            std::vector<int> nodes = nnNodeContiguities(t, i);
            nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [](int j) { return j < 0; }),
                        nodes.end());
            std::sort(nodes.begin(), nodes.end());
            EXPECT_EQ(nodes, expected) << "node " << i;
        }
    };
    {
        SCOPED_TRACE("unevenly spaced on y = 0.3 + 0.4 x");
        std::vector<NNPoint> points;
        for (double x : {0.05, 0.2, 0.27, 0.6, 0.9})
            points.push_back({x, 0.3 + 0.4 * x});
        expectStrips(Build(BoxLines(0, 1, 0, 1), points), points);
    }
    // A row exactly collinear in binary, then copies with each point moved
    // up to two units in the last place across the line.
    const std::vector<NNPoint> row = CollinearRow();
    const NNTessellation exact = Build(BoxLines(0, 1, 0, 1), row);
    expectStrips(exact, row);
    Lcg random(5);
    for (int copy = 0; copy < 40; ++copy) {
        SCOPED_TRACE("moved copy " + std::to_string(copy));
        const std::vector<NNPoint> moved = MovedInTheLastPlace(row, random);
        const NNTessellation t = Build(BoxLines(0, 1, 0, 1), moved);
        expectStrips(t, moved);
        EXPECT_EQ(AllLists(t), AllLists(exact));
    }
}

// The contiguities of node i's tile in the unit box worked out in exact
// arithmetic: the box clipped by the bisector with every other node,
// anticlockwise from the edge along the bottom.
std::vector<int> ExactUnitBoxContiguities(const std::vector<NNPoint>& nodes, size_t i)
{
    using ExactKernel = CGAL::Exact_predicates_exact_constructions_kernel;
    using FT = ExactKernel::FT;
    struct CVertex
    {
        FT x, y;
        int side; // the contiguity along the tile from this vertex to the next
    };
    std::vector<CVertex> tile = {
        {0, 0, -kBottom}, {1, 0, -kRight}, {1, 1, -kTop}, {0, 1, -kLeft}};
    const FT px = nodes[i].m_x, py = nodes[i].m_y;
    for (size_t j = 0; j < nodes.size(); ++j) {
        if (j == i)
            continue;
        // Nearer node i than node j: f <= 0.
        const FT qx = nodes[j].m_x, qy = nodes[j].m_y;
        const auto f = [&](const CVertex& v) {
            return 2 * ((qx - px) * v.x + (qy - py) * v.y) - (qx * qx + qy * qy - px * px - py * py);
        };
        std::vector<CVertex> clipped;
        for (size_t k = 0; k < tile.size(); ++k) {
            const CVertex& a = tile[k];
            const CVertex& b = tile[(k + 1) % tile.size()];
            const FT fa = f(a), fb = f(b);
            if (fa <= 0)
                clipped.push_back(a);
            if ((fa < 0 && fb > 0) || (fa > 0 && fb < 0)) {
                const FT s = fa / (fa - fb);
                const int side = fa < 0 ? static_cast<int>(j) + 1 : a.side;
                clipped.push_back({a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), side});
            }
            if (fa == 0 && fb > 0)
                clipped.back().side = static_cast<int>(j) + 1;
        }
        tile = clipped;
        // Sides of no length are no contiguity.
        for (size_t k = 0; k < tile.size() && tile.size() > 1;) {
            const CVertex& next = tile[(k + 1) % tile.size()];
            if (tile[k].x == next.x && tile[k].y == next.y)
                tile.erase(tile.begin() + static_cast<std::ptrdiff_t>(k));
            else
                ++k;
        }
    }
    std::vector<int> sides;
    for (const CVertex& v : tile)
        sides.push_back(v.side);
    return sides;
}

// Every node's list is its exact tile's, anticlockwise.
void ExpectExactTiles(const NNTessellation& t)
{
    std::vector<NNPoint> nodes;
    std::vector<int> slots;
    for (int i = 1; i <= t.SlotCount(); ++i)
        if (t.IsNode(i)) {
            nodes.push_back(t.Point(i));
            slots.push_back(i);
        }
    for (size_t k = 0; k < nodes.size(); ++k) {
        std::vector<int> exact = ExactUnitBoxContiguities(nodes, k);
        for (int& j : exact)
            if (j > 0)
                j = slots[static_cast<size_t>(j - 1)];
        EXPECT_EQ(CyclicFrom(nnNodeContiguities(t, slots[k]), exact.front()), exact)
            << "node " << slots[k];
    }
}

// Nodes on a slanted line nearer each other than rounding lets the tiles
// resolve are merged as coincident ones are: the lists left are the exact
// tiles of the nodes kept, and interpolation at a merged point gives its
// node's value.  From 1e-8 apart in the unit box nodes stay apart.
TEST(NNTessellation, NearlyCoincidentNodesOnASlantedLineAreMergedNotMisplaced)
{
    const auto run = [](double x0, double slope, double y0, int count, double spacing) {
        std::vector<NNPoint> points;
        for (int j = 0; j < count; ++j) {
            const double x = x0 + j * spacing;
            points.push_back({x, y0 + slope * (x - 0.5)});
        }
        // Ordinary nodes around them.
        for (const NNPoint& p : std::vector<NNPoint>{{0.8, 0.7}, {0.6, 0.15}, {0.1, 0.9}})
            points.push_back(p);
        return points;
    };
    const auto check = [](const std::vector<NNPoint>& points, double spacing) {
        NNTessellation t = Build(BoxLines(0, 1, 0, 1), points);
        const bool apart = spacing >= 1e-8;
        ASSERT_EQ(t.status, apart ? NN_OK : NN_COINCIDENT);
        ExpectMutual(t);
        ExpectExactTiles(t);
        std::vector<double> values;
        for (const NNPoint& p : points)
            values.push_back(3.0 * p.m_x - 2.0 * p.m_y + 0.25);
        NNNeighbourArrays arrays{50};
        std::vector<NNPoint> gradients(points.size());
        ASSERT_EQ(nnNodeGradients(t, values, gradients, arrays), NN_OK);
        for (size_t k = 0; k < points.size(); ++k) {
            NNInterpolation result;
            const int status = nnInterpolate(t, t.walkStart, points[k].m_x, points[k].m_y, arrays,
                                             values, gradients, result);
            ASSERT_EQ(status, NN_COINCIDENT) << "point " << k + 1;
            const int node = result.m_nearest;
            EXPECT_TRUE(t.IsNode(node));
            EXPECT_EQ(t.IsNode(static_cast<int>(k) + 1), apart || node == static_cast<int>(k) + 1);
            EXPECT_EQ(result.m_z0, values[static_cast<size_t>(node - 1)]) << "point " << k + 1;
        }
        Lcg random(3);
        for (int k = 0; k < 200; ++k) {
            NNInterpolation result;
            const int status = nnInterpolate(t, t.walkStart, random.Next(), random.Next(), arrays,
                                             values, gradients, result);
            ASSERT_TRUE(status == NN_OK || status == NN_COINCIDENT);
            ASSERT_TRUE(std::isfinite(result.m_z0) && std::isfinite(result.m_z1));
        }
    };
    for (const auto& [count, spacing] : std::vector<std::pair<int, double>>{
             {4, 1e-9}, {8, 1e-10}, {4, 1e-8}, {4, 1e-7}}) {
        char name[40];
        std::snprintf(name, sizeof name, "%d points %g apart", count, spacing);
        SCOPED_TRACE(name);
        check(run(0.2387, -0.0653, 0.2522, count, spacing), spacing);
    }
    Lcg random(17);
    for (int build = 0; build < 20; ++build) {
        SCOPED_TRACE("random build " + std::to_string(build));
        const double spacing = build % 2 ? 1e-9 : 1e-10;
        check(run(0.2 + 0.2 * random.Next(), random.Next() - 0.5, 0.3 + 0.2 * random.Next(),
                  build % 3 ? 4 : 8, spacing),
              spacing);
    }
}

TEST(NNTessellation, ListsBeginWithTheirLowestSlotAndRunAnticlockwise)
{
    const std::vector<NNPoint> points = RandomPoints(60, 9, 0, 1);
    NNTessellation t = Build(BoxLines(-0.05, 1.05, -0.05, 1.05), points);
    ASSERT_EQ(t.status, NN_OK);
    for (int i = 1; i <= t.SlotCount(); ++i) {
        const std::vector<int> list = nnNodeContiguities(t, i);
        const NNPoint p = t.Point(i);
        // Node neighbours turn anticlockwise around the node, less than a full turn in all.
        double turned = 0.0;
        double previous = std::nan("");
        for (int j : list) {
            if (j < 0)
                continue;
            const double angle = std::atan2(t.Point(j).m_y - p.m_y, t.Point(j).m_x - p.m_x);
            if (!std::isnan(previous))
                turned += std::fmod(angle - previous + 4.0 * M_PI, 2.0 * M_PI);
            previous = angle;
        }
        EXPECT_LT(turned, 2.0 * M_PI) << "node " << i;
        ASSERT_FALSE(list.empty());
        int lowest = std::numeric_limits<int>::max();
        for (int j : list)
            if (j > 0)
                lowest = std::min(lowest, j);
        EXPECT_EQ(list.front(), lowest) << "node " << i;
    }
}

TEST(NNTessellation, EdgeListsRunAlongTheEdgeBetweenTheirNeighbouringEdges)
{
    NNTessellation t =
        Build(BoxLines(0, 4, 0, 1), {{0.5, 0.5}, {1.5, 0.5}, {2.5, 0.5}, {3.5, 0.5}, {2.0, 0.9}});
    ASSERT_EQ(t.status, NN_OK);
    // The bottom runs in the direction (-1, 0), from the right edge to the
    // left one (the list itself begins where the last insertion left it).
    EXPECT_EQ(CyclicFrom(nnLineContiguities(t, kBottom), -kRight),
              (std::vector<int>{-kRight, 4, 3, 2, 1, -kLeft}));
    const std::vector<int> top = CyclicFrom(nnLineContiguities(t, kTop), -kLeft);
    EXPECT_EQ(top.front(), -kLeft);
    EXPECT_EQ(top.back(), -kRight);
    ExpectMutual(t);
}

TEST(NNTessellation, AWorkspaceJustLargeEnoughCompactsAndGivesTheSameLists)
{
    const std::vector<NNLine> box = BoxLines(-0.05, 1.05, -0.05, 1.05);
    const std::vector<NNPoint> points = RandomPoints(150, 4, 0, 1);
    NNTessellation roomy = Build(box, points, 100000);
    ASSERT_EQ(roomy.status, NN_OK);
    EXPECT_EQ(roomy.compactions, 0);
    // The smallest workspace the build fits in.
    int low = 8, high = 100000;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (Build(box, points, middle).status == NN_OK)
            high = middle;
        else
            low = middle + 1;
    }
    NNTessellation tight = Build(box, points, low);
    ASSERT_EQ(tight.status, NN_OK);
    EXPECT_GT(tight.compactions, 0);
    EXPECT_EQ(AllLists(tight), AllLists(roomy));
    EXPECT_EQ(Build(box, points, low - 1).status, NN_WORKSPACE_FULL);
    // The final lists alone would fit in less: the rest is room to work in.
    EXPECT_LE(roomy.heapTop - 1, low);
}

TEST(NNTessellation, FollowModeAndCentralModeBuildTheSameLists)
{
    const std::vector<NNLine> box = BoxLines(-0.05, 1.05, -0.05, 1.05);
    const std::vector<NNPoint> points = RandomPoints(300, 8, 0, 1);
    NNTessellation central = Build(box, points, 0, 0);
    NNTessellation follow = Build(box, points, 0, -1);
    ASSERT_EQ(central.status, NN_OK);
    ASSERT_EQ(follow.status, NN_OK);
    EXPECT_EQ(follow.walkStart, 300);
    EXPECT_EQ(AllLists(central), AllLists(follow));
}

TEST(NNTessellation, CompactionDropsDeadRecordsAndKeepsTheLiveOnes)
{
    // The last point repeats the first, so its slot stays free for one more node.
    std::vector<NNPoint> points = RandomPoints(50, 3, 0.01, 0.99);
    points.push_back(points.front());
    NNTessellation t = Build(BoxLines(0, 1, 0, 1), points, 5000);
    ASSERT_EQ(t.status, NN_COINCIDENT);
    int slot = 0;
    nnInsertNode(t, 0.5, 0.5, slot);
    ASSERT_EQ(t.status, NN_OK);
    EXPECT_EQ(slot, 51);
    const auto lists = AllLists(t);
    const int top = t.heapTop;
    nnCompactWorkspace(t);
    EXPECT_LT(t.heapTop, top);
    EXPECT_EQ(AllLists(t), lists);
    ExpectMutual(t);
}

// The build as a sequence of insertions, each rewriting the lists it changes:
// points in slot order, a point left out moved to the end of the free chain,
// the walk start following the last node or moving to the central node each
// time the node count doubles.
NNTessellation BuildNodeByNode(const std::vector<NNLine>& lines, const std::vector<NNPoint>& points,
                               int walkStart, double coincidenceTolerance = 0.0)
{
    NNTessellation t(lines, points, 40 * static_cast<int>(points.size()) + 200);
    t.coincidenceTolerance = coincidenceTolerance;
    nnSetBoundary(t);
    nnResetTessellation(t);
    int remembered = NN_OK;
    int threshold = 2;
    for (int i = 1; i <= t.SlotCount(); ++i) {
        int slot = 0;
        nnInsertNode(t, points[static_cast<size_t>(i - 1)].m_x,
                     points[static_cast<size_t>(i - 1)].m_y, slot);
        if (t.status == NN_OUTSIDE || t.status == NN_COINCIDENT) {
            remembered = remembered == NN_OUTSIDE ? remembered : t.status;
            const int last = t.NodeRecord(t.SlotCount());
            if (i < t.SlotCount()) {
                t.NodeRecord(t.SlotCount()) = -i;
                t.nextFreeSlot = -t.NodeRecord(i);
                t.NodeRecord(i) = last;
            }
        } else if (walkStart < 0) {
            t.walkStart = slot;
        } else if (t.nodeCount >= threshold) {
            threshold *= 2;
            nnCentralNode(t, t.walkStart);
        }
    }
    t.status = remembered;
    return t;
}

std::vector<NNPoint> GradientsOfAWave(const NNTessellation& t)
{
    std::vector<double> values;
    for (const NNPoint& p : t.points)
        values.push_back(std::sin(5.0 * p.m_x) * std::cos(3.0 * p.m_y) + p.m_x);
    std::vector<NNPoint> gradients(t.points.size());
    NNNeighbourArrays arrays(100);
    EXPECT_EQ(nnNodeGradients(t, values, gradients, arrays), NN_OK);
    return gradients;
}

// The build writes each list once its triangulation is complete; the lists,
// the entry each begins with, the walk start and the gradients fitted from
// them are those of node-by-node insertion.
TEST(NNTessellation, TheBuildLeavesWhatNodeByNodeInsertionLeaves)
{
    const std::vector<NNLine> box = BoxLines(-0.05, 1.05, -0.05, 1.05);
    struct Case
    {
        std::string name;
        std::vector<NNPoint> points;
    };
    std::vector<Case> cases;
    for (unsigned seed : {21u, 22u, 23u})
        cases.push_back({"random cloud " + std::to_string(seed), RandomPoints(400, seed, 0, 1)});
    // Points on a coarse lattice: many of them lie as near two nodes.
    std::vector<NNPoint> lattice = RandomPoints(300, 24, 0, 1);
    for (NNPoint& p : lattice)
        p = {std::round(p.m_x * 12) / 12, std::round(p.m_y * 12) / 12};
    cases.push_back({"rounded to a lattice", lattice});
    cases.push_back({"cocircular grid", GridPoints(13, 11, 1.0 / 12.0)});
    std::vector<NNPoint> reversedGrid = GridPoints(13, 11, 1.0 / 12.0);
    std::reverse(reversedGrid.begin(), reversedGrid.end());
    cases.push_back({"cocircular grid, reversed", reversedGrid});
    // Clusters a rounding error across, points outside and repeats.
    std::vector<NNPoint> mixed = RandomPoints(200, 25, 0, 1);
    for (int k = 0; k < 40; ++k) {
        const NNPoint p = mixed[static_cast<size_t>(k)];
        mixed.push_back({std::nextafter(p.m_x, 2.0), p.m_y});
        mixed.push_back(p);
        mixed.push_back({p.m_x + 1.5, p.m_y});
    }
    cases.push_back({"near repeats, repeats and points outside", mixed});
    std::vector<NNPoint> row = CollinearRow();
    cases.push_back({"one row", row});
    row.push_back({0.4, 0.2});
    cases.push_back({"one row, then a point off it", row});
    // Enough points for the search grid to be laid anew several times, and
    // points that leave most of its buckets empty.
    cases.push_back({"large random cloud", RandomPoints(2000, 26, 0, 1)});
    cases.push_back({"tight clusters far apart",
                     ClusteredPoints(900, 27, {{0.02, 0.03}, {0.97, 0.5}, {0.4, 0.98}}, 1e-3)});
    std::vector<NNPoint> diagonal;
    for (const NNPoint& p : RandomPoints(300, 28, 0, 1))
        diagonal.push_back({p.m_x, p.m_x});
    cases.push_back({"many points on one line", diagonal});
    std::vector<NNPoint> twice = RandomPoints(500, 29, 0, 1);
    twice.insert(twice.end(), twice.begin(), twice.end());
    for (size_t k = 0; k < 100; ++k)
        twice.insert(twice.begin() + static_cast<long>(2 * k + 1), twice[2 * k]);
    cases.push_back({"every point twice", twice});
    for (const Case& c : cases)
        for (int walkStart : {0, -1}) {
            SCOPED_TRACE(c.name + (walkStart < 0 ? ", follow mode" : ", central mode"));
            NNTessellation built(box, c.points, 20 * static_cast<int>(c.points.size()) + 1000);
            built.walkStart = walkStart;
            nnBuildTessellation(built);
            const NNTessellation expected = BuildNodeByNode(box, c.points, walkStart);
            EXPECT_EQ(built.status, expected.status);
            EXPECT_EQ(built.nodeCount, expected.nodeCount);
            EXPECT_EQ(built.walkStart, expected.walkStart);
            EXPECT_EQ(built.nextFreeSlot, expected.nextFreeSlot);
            EXPECT_EQ(AllLists(built), AllLists(expected));
            const std::vector<NNPoint> gradients = GradientsOfAWave(built);
            const std::vector<NNPoint> expectedGradients = GradientsOfAWave(expected);
            const auto same = [](double a, double b) {
                return a == b || (std::isnan(a) && std::isnan(b));
            };
            for (size_t k = 0; k < gradients.size(); ++k)
                EXPECT_TRUE(same(gradients[k].m_x, expectedGradients[k].m_x) &&
                            same(gradients[k].m_y, expectedGradients[k].m_y))
                    << "node " << k + 1;
        }
}

// FNV-1a over the lists of a build over the unit box and the trial lists of
// a sweep of points across it.
uint64_t ListsFingerprint(const std::vector<NNPoint>& points)
{
    NNTessellation t = Build(BoxLines(-0.05, 1.05, -0.05, 1.05), points);
    uint64_t hash = 1469598103934665603ULL;
    const auto mix = [&hash](int v) { hash = (hash ^ static_cast<uint32_t>(v)) * 1099511628211ULL; };
    mix(t.status);
    for (int i = 1; i <= t.SlotCount(); ++i)
        for (int j : nnNodeContiguities(t, i))
            mix(j);
    for (int l = 1; l <= t.LineCount(); ++l)
        for (int j : nnLineContiguities(t, l))
            mix(j);
    Lcg random(5);
    for (int k = 0; k < 300; ++k) {
        int nearest = 0;
        const double x = -0.04 + 1.08 * random.Next();
        mix(nnTrialContiguities(t, t.walkStart, x, -0.04 + 1.08 * random.Next(), nearest));
        mix(nearest);
        for (int j = 0; j < t.Work(t.heapTop + 1); ++j)
            mix(t.Work(t.heapTop + 2 + j));
    }
    return hash;
}

TEST(NNTessellation, ListsAndTrialListsArePinnedBitForBit)
{
    // Which neighbours a list holds follows from the triangulation (on
    // cocircular points from its symbolic perturbation), which entry it
    // begins with from the slots, and the nearest node from exact
    // comparisons on ties; a change meant only to save time must leave every
    // list as it was.
    std::vector<NNPoint> lattice = RandomPoints(300, 24, 0, 1);
    for (NNPoint& p : lattice)
        p = {std::round(p.m_x * 12) / 12, std::round(p.m_y * 12) / 12};
    const struct
    {
        const char* name;
        std::vector<NNPoint> points;
        uint64_t fingerprint;
    } cases[] = {
        {"random cloud", RandomPoints(500, 41, 0, 1), 0xafca4166de025ae4ULL},
        {"rounded to a lattice", lattice, 0x7214fca55b44ba12ULL},
        {"cocircular grid", GridPoints(13, 11, 1.0 / 12.0), 0xa8e5826b8a7b29f2ULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListsFingerprint(c.points), c.fingerprint);
    }
}

// The points of each case in another order, their slots with them.
std::vector<size_t> Reordered(size_t count, int how)
{
    std::vector<size_t> order(count);
    for (size_t k = 0; k < count; ++k)
        order[k] = how == 0 ? count - 1 - k : k;
    Lcg random(static_cast<uint64_t>(how) + 70);
    for (size_t k = count; how != 0 && k > 1; --k)
        std::swap(order[k - 1], order[static_cast<size_t>(random.Next() * static_cast<double>(k))]);
    return order;
}

// The lists depend on the nodes alone: the points in another order (each
// slot moving with its point) give the same lists, each as a cycle, and the
// same interpolated heights but for the last bits of sums taken in another
// order.  Cocircular points (a lattice, a grid) take the neighbours CGAL's
// triangulation gives them; a side of no length between two of them is
// clipped from the lower slot's side, so whether rounding keeps it may
// change with the slots (in one numbering it is kept or not whatever the
// order of insertion, as the one-pass build beside node-by-node insertion
// shows).
TEST(NNTessellation, ListsDoNotDependOnTheOrderOfThePoints)
{
    const std::vector<NNLine> box = BoxLines(-0.05, 1.05, -0.05, 1.05);
    std::vector<NNPoint> lattice;
    for (const NNPoint& p : RandomPoints(300, 62, 0, 1)) {
        const NNPoint q = {std::round(p.m_x * 12) / 12, std::round(p.m_y * 12) / 12};
        if (std::none_of(lattice.begin(), lattice.end(),
                         [&q](const NNPoint& r) { return r.m_x == q.m_x && r.m_y == q.m_y; }))
            lattice.push_back(q);
    }
    std::vector<NNPoint> row = CollinearRow();
    row.push_back({0.4, 0.2});
    const struct
    {
        const char* name;
        std::vector<NNPoint> points;
        bool cocircular;
    } cases[] = {
        {"random cloud", RandomPoints(300, 61, 0, 1), false},
        {"rounded to a lattice", lattice, true},
        {"cocircular grid", GridPoints(13, 11, 1.0 / 12.0), true},
        {"points outside among them", RandomPoints(300, 63, -0.2, 1.2), false},
        {"one row, then a point off it", row, false},
    };
    for (const auto& c : cases) {
        const NNTessellation t = Build(box, c.points);
        ASSERT_TRUE(t.status == NN_OK || t.status == NN_OUTSIDE) << c.name;
        if (t.status == NN_OK)
            ExpectDelaunayNeighbours(t);
        const std::vector<std::vector<int>> lists = AllLists(t);
        std::vector<double> values;
        for (const NNPoint& p : c.points)
            values.push_back(std::sin(5.0 * p.m_x) * std::cos(3.0 * p.m_y) + p.m_x);
        for (int how = 0; how < 3; ++how) {
            SCOPED_TRACE(std::string(c.name) + ", order " + std::to_string(how));
            const std::vector<size_t> order = Reordered(c.points.size(), how);
            std::vector<NNPoint> points;
            std::vector<double> reorderedValues;
            for (size_t k : order) {
                points.push_back(c.points[k]);
                reorderedValues.push_back(values[k]);
            }
            const auto asBefore = [&order](int j) {
                return j > 0 ? static_cast<int>(order[static_cast<size_t>(j - 1)]) + 1 : j;
            };
            NNTessellation other = Build(box, points);
            EXPECT_EQ(other.status, t.status);
            EXPECT_EQ(other.nodeCount, t.nodeCount);
            const std::vector<std::vector<int>> otherLists = AllLists(other);
            for (size_t k = 0; k < otherLists.size() && !c.cocircular; ++k) {
                const bool isLine = k >= order.size();
                std::vector<int> list = otherLists[k];
                std::transform(list.begin(), list.end(), list.begin(), asBefore);
                const std::vector<int>& expected = lists[isLine ? k : order[k]];
                if (!isLine && !expected.empty())
                    list = CyclicFrom(list, expected.front());
                EXPECT_EQ(list, expected) << (isLine ? "line " : "point ")
                                          << (isLine ? k - order.size() + 1 : order[k] + 1);
            }
            NNTessellation before = Build(box, c.points);
            std::vector<NNPoint> gradients(c.points.size()), otherGradients(points.size());
            NNNeighbourArrays arrays(60);
            ASSERT_EQ(nnNodeGradients(before, values, gradients, arrays), NN_OK);
            ASSERT_EQ(nnNodeGradients(other, reorderedValues, otherGradients, arrays), NN_OK);
            Lcg random(64);
            for (int sample = 0; sample < 40; ++sample) {
                const double x = -0.04 + 1.08 * random.Next();
                const double y = -0.04 + 1.08 * random.Next();
                NNInterpolation z, otherZ;
                const int status =
                    nnInterpolate(before, before.walkStart, x, y, arrays, values, gradients, z);
                ASSERT_EQ(nnInterpolate(other, other.walkStart, x, y, arrays, reorderedValues,
                                        otherGradients, otherZ),
                          status);
                if (status != NN_OK)
                    continue;
                EXPECT_NEAR(otherZ.m_z1, z.m_z1, 1e-13) << x << ", " << y;
                EXPECT_NEAR(otherZ.m_z1x, z.m_z1x, 1e-11) << x << ", " << y;
                EXPECT_NEAR(otherZ.m_z1y, z.m_z1y, 1e-11) << x << ", " << y;
            }
        }
    }
}

// The build along the plane takes every point inside, however near, as
// long as no two lie within twice the distance at which they coincide:
// nearer ones (which one stays depends on the order) hand the build back to
// insertion in slot order.  Either way the lists, slots, status and walk
// start are those of node-by-node insertion.
TEST(NNTessellation, TheBuildAlongThePlaneHandsBackPointsNearEnoughToCoincide)
{
    const std::vector<NNLine> box = BoxLines(-0.05, 1.05, -0.05, 1.05);
    const std::vector<NNPoint> base = RandomPoints(200, 81, 0, 1);
    const double resolution = nnBoxResolution(-0.05, 1.05, -0.05, 1.05);
    const NNPoint p = base[7];
    // Points a step off some of the first ones, in turning directions.
    const auto steppedOff = [&base](double step) {
        std::vector<NNPoint> off;
        for (int k = 0; k < 6; ++k)
            off.push_back({base[static_cast<size_t>(k)].m_x + step * std::cos(k),
                           base[static_cast<size_t>(k)].m_y + step * std::sin(k)});
        return off;
    };
    const struct
    {
        const char* name;
        std::vector<NNPoint> added;
        double tolerance;
        int status;
    } cases[] = {
        {"points apart", {}, 0.0, NN_OK},
        {"a point outside", {{1.2, 0.5}}, 0.0, NN_OUTSIDE},
        {"a repeat", {p}, 0.0, kBatchReplay},
        {"points just beyond the resolution", steppedOff(1.5 * resolution), 0.0, kBatchReplay},
        {"points three times the resolution off", steppedOff(3 * resolution), 0.0, NN_OK},
        {"a point beyond twice the tolerance, within four times",
         {{p.m_x + 3e-3, p.m_y}},
         1e-3,
         kBatchReplay},
        {"a point beyond four times the tolerance", {{p.m_x + 5e-3, p.m_y}}, 1e-3, NN_OK},
    };
    for (const auto& c : cases)
        for (int walkStart : {0, -1}) {
            SCOPED_TRACE(std::string(c.name) + (walkStart < 0 ? ", follow mode" : ""));
            std::vector<NNPoint> points = base;
            points.insert(points.begin() + 100, c.added.begin(), c.added.end());
            NNTessellation t(box, points, 20 * static_cast<int>(points.size()) + 1000);
            t.coincidenceTolerance = c.tolerance;
            nnSetBoundary(t);
            nnResetTessellation(t);
            CNNBatchBuild batch(t);
            EXPECT_EQ(batch.InsertAlongThePlane(walkStart < 0), c.status);

            NNTessellation built(box, points, 20 * static_cast<int>(points.size()) + 1000);
            built.coincidenceTolerance = c.tolerance;
            built.walkStart = walkStart;
            nnBuildTessellation(built);
            const NNTessellation expected = BuildNodeByNode(box, points, walkStart, c.tolerance);
            EXPECT_EQ(built.status, expected.status);
            EXPECT_EQ(built.walkStart, expected.walkStart);
            EXPECT_EQ(built.nextFreeSlot, expected.nextFreeSlot);
            EXPECT_EQ(AllLists(built), AllLists(expected));
        }
}

// The one-pass build vouches for its lists (it does not hand the build back
// to node-by-node insertion) on points without ties, in whatever part of
// the region they lie.
TEST(NNTessellation, TheOnePassBuildFindsEveryNearestNodeItself)
{
    const std::vector<NNLine> box = BoxLines(-0.05, 1.05, -0.05, 1.05);
    const std::vector<NNPoint> cases[] = {
        RandomPoints(5000, 41, 0, 1),
        ClusteredPoints(2000, 42, {{0.01, 0.01}, {0.99, 0.99}, {0.99, 0.01}}, 1e-2),
    };
    for (const std::vector<NNPoint>& points : cases) {
        NNTessellation t(box, points, 20 * static_cast<int>(points.size()) + 1000);
        nnSetBoundary(t);
        nnResetTessellation(t);
        CNNBatchBuild batch(t);
        for (int i = 1; i <= t.SlotCount(); ++i) {
            int slot = 0;
            ASSERT_EQ(batch.Insert(i, slot), NN_OK) << "point " << i;
            ASSERT_EQ(slot, i);
        }
        EXPECT_TRUE(batch.WriteRecords());
        ExpectMutual(t);
    }
}

// A point whose nearest node has a rival within rounding hands the one-pass
// build back to node-by-node insertion, whether the two lie either side of
// the point's line to the nearest node or the rival lies just beyond a
// right angle at the nearest node, a short step from it; a rival that step
// but farther off leaves the one-pass build going.  Either way the lists
// are node-by-node insertion's.
TEST(NNTessellation, ARivalOfTheNearestNodeWithinRoundingHandsTheBuildBack)
{
    const std::vector<NNLine> box = BoxLines(-0.05, 1.05, -0.05, 1.05);
    const std::vector<NNPoint> corners = {{0.1, 0.1}, {0.95, 0.1}, {0.45, 0.95}};
    const NNPoint point = {0.7, 0.5};
    const struct
    {
        const char* name;
        std::vector<NNPoint> nodes; // the nearest node first, then its rival
        int status;
    } cases[] = {
        {"a rival as near, across the line", {{0.6, 0.5 + 2e-6}, {0.6, 0.5 - 2e-6}}, kBatchReplay},
        {"a rival nearer by rounding only, beyond a right angle",
         {{0.6, 0.5}, {0.6 - 1e-14, 0.5 + 2e-6}, {0.61, 0.6}},
         kBatchReplay},
        {"a rival farther off, beyond a right angle",
         {{0.6, 0.5}, {0.6 - 1e-8, 0.5 + 2e-6}, {0.61, 0.6}},
         NN_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<NNPoint> points = corners;
        points.insert(points.end(), c.nodes.begin(), c.nodes.end());
        points.push_back(point);
        const int last = static_cast<int>(points.size());

        NNTessellation t(box, points, 20 * last + 1000);
        nnSetBoundary(t);
        nnResetTessellation(t);
        CNNBatchBuild batch(t);
        int slot = 0;
        for (int i = 1; i < last; ++i)
            ASSERT_EQ(batch.Insert(i, slot), NN_OK) << "point " << i;
        EXPECT_EQ(batch.Insert(last, slot), c.status);

        NNTessellation built(box, points, 20 * last + 1000);
        nnBuildTessellation(built);
        const NNTessellation expected = BuildNodeByNode(box, points, 0);
        EXPECT_EQ(AllLists(built), AllLists(expected));
    }
}

// Made along the plane or by slot, the tiles give the same records in the
// same places: points outside and repeated points leave free slots among the
// nodes, clusters leave most of the grid's buckets empty, and points near
// the edges give edge records.
TEST(NNTessellation, TilesMadeAlongThePlaneGiveTheRecordsMadeBySlot)
{
    const std::vector<NNLine> box = BoxLines(-0.05, 1.05, -0.05, 1.05);
    std::vector<NNPoint> scattered = RandomPoints(3000, 51, -0.02, 1.02);
    for (size_t k = 0; k < scattered.size(); k += 97)
        scattered[k] = scattered[k / 2]; // a repeat
    const std::vector<NNPoint> cases[] = {
        scattered,
        ClusteredPoints(2000, 52, {{0.01, 0.01}, {0.99, 0.99}, {0.5, 0.2}}, 2e-2),
    };
    const auto build = [&box](const std::vector<NNPoint>& points, int alongThePlaneFrom) {
        NNTessellation t(box, points, 20 * static_cast<int>(points.size()) + 1000);
        nnSetBoundary(t);
        nnResetTessellation(t);
        CNNBatchBuild batch(t);
        for (int i = 1; i <= t.SlotCount(); ++i) {
            int slot = 0;
            const int status = batch.Insert(i, slot);
            EXPECT_TRUE(status == NN_OK || status == NN_OUTSIDE || status == NN_COINCIDENT)
                << "point " << i << ", status " << status;
            if (status != NN_OK)
                ParkSlot(t, i);
        }
        EXPECT_TRUE(batch.WriteRecords(alongThePlaneFrom));
        return t;
    };
    for (const std::vector<NNPoint>& points : cases) {
        const NNTessellation bySlot = build(points, std::numeric_limits<int>::max());
        const NNTessellation alongThePlane = build(points, 0);
        if (&points == &cases[0])
            EXPECT_LT(bySlot.nodeCount, static_cast<int>(points.size())); // free slots among the nodes
        EXPECT_EQ(alongThePlane.nodeCount, bySlot.nodeCount);
        EXPECT_EQ(alongThePlane.heapTop, bySlot.heapTop);
        EXPECT_EQ(alongThePlane.nodeRecord, bySlot.nodeRecord);
        EXPECT_EQ(alongThePlane.lineRecord, bySlot.lineRecord);
        EXPECT_TRUE(alongThePlane.workspace == bySlot.workspace);
        ExpectMutual(alongThePlane);
    }
}

TEST(NNTessellation, LineAndBisectorParameters)
{
    struct LineCase
    {
        NNLine line1, line2;
        double t;
        int sign;
    };
    // Along the bottom y >= 0 (direction (-1, 0)): x <= 1 begins its inside
    // part at x = 1; x >= 0 ends it at x = 0.
    const LineCase lineCases[] = {{{0, -1, 0}, {1, 0, -1}, -1.0, -1},
                                  {{0, -1, 0}, {-1, 0, 0}, 0.0, 1},
                                  {{0, -1, 0}, {0, 1, -1}, 1.0, 0},
                                  {{0, -2, 4}, {2, 0, -6}, -1.5, -1}};
    for (const LineCase& c : lineCases) {
        double t = 0.0;
        int sign = 5;
        nnLineParameter(c.line1, c.line2, t, sign);
        EXPECT_EQ(sign, c.sign);
        EXPECT_DOUBLE_EQ(t, c.t);
    }
    NNTessellation t = Build(BoxLines(-5, 5, -5, 5), {{0, -1}, {0, 1}});
    double v = 0.0;
    int side = 0;
    // (0, -1) lies right of (-1, 0) -> (1, 0); the circumcentre is the origin.
    nnBisectorParameter(t, {-1, 0}, {1, 0}, 1, v, side);
    EXPECT_EQ(side, 1);
    EXPECT_DOUBLE_EQ(v, 0.0);
    nnBisectorParameter(t, {-1, 0}, {1, 0}, 2, v, side);
    EXPECT_EQ(side, -1);
    // The right edge x <= 5 crossed by the bisector of (-1, 0) and (1, 1).
    nnBisectorParameter(t, {-1, 0}, {1, 1}, -kRight, v, side);
    EXPECT_EQ(side, 1);
    EXPECT_DOUBLE_EQ(v, 10.0);
}

} // namespace
