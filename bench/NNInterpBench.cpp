// The natural-neighbour library beside CGAL (a plain main printing ratios):
// building the tessellation of 1,000, 10,000 and 100,000 random points beside
// CGAL's bare Delaunay triangulation of the same points, inserted as a range
// (which CGAL sorts along the plane, as ours does), with every vertex's
// neighbours read (within 3x), and the time per point at 100,000 within 1.5x
// of that at 1,000, or within the least growth the bare triangulation leaves
// when that is more (see CompareBuilds); a 200 x 200 grid over
// 10,000 nodes beside CGAL's natural-neighbour coordinates and Sibson C1
// interpolant at the same cell centres (within 2x); the memory a 1,000 x
// 1,000 grid takes beyond its three arrays beside a 10 x 10 one (within 1 MB).

#include "core/nninterp/NNInterpolation.h"
#include "core/nninterp/NNTessellation.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Interpolation_gradient_fitting_traits_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/interpolation_functions.h>
#include <CGAL/natural_neighbor_coordinates_2.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <map>
#include <new>
#include <random>
#include <utility>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_2;
using Vector = Kernel::Vector_2;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel>;
using IndexedVertex = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
using IndexedData =
    CGAL::Triangulation_data_structure_2<IndexedVertex, CGAL::Triangulation_face_base_2<Kernel>>;
using IndexedDelaunay = CGAL::Delaunay_triangulation_2<Kernel, IndexedData>;

std::atomic<std::size_t> g_allocatedBytes{0};
std::atomic<std::size_t> g_peakBytes{0};

void* CountedNew(std::size_t size)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    const std::size_t now = g_allocatedBytes += malloc_usable_size(p);
    std::size_t peak = g_peakBytes.load();
    while (now > peak && !g_peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void CountedDelete(void* p) noexcept
{
    if (p == nullptr)
        return;
    g_allocatedBytes -= malloc_usable_size(p);
    std::free(p);
}

// The best wall time of the runs and, as the machine may be shared, the best
// processor time beside it.
struct CTimes
{
    double wall = 1e300;
    double processor = 1e300;
};

template <typename TWork> CTimes BestTimes(int runs, TWork work)
{
    CTimes best;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t processorStart = std::clock();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best.wall = std::min(best.wall, took.count());
        best.processor = std::min(
            best.processor, static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC);
    }
    return best;
}

template <typename TWork> double BestSeconds(int runs, TWork work)
{
    return BestTimes(runs, work).wall;
}

std::vector<NNPoint> RandomPoints(int count)
{
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<NNPoint> points(static_cast<size_t>(count));
    for (NNPoint& p : points)
        p = {unit(random), unit(random)};
    return points;
}

const std::vector<NNLine> kBox = {{-1, 0, -0.05}, {1, 0, -1.05}, {0, -1, -0.05}, {0, 1, -1.05}};

NNTessellation Tessellate(const std::vector<NNPoint>& points)
{
    NNTessellation t(kBox, points, 20 * static_cast<int>(points.size()) + 1000);
    nnBuildTessellation(t);
    if (t.status != NN_OK)
        std::printf("build status %d\n", t.status);
    return t;
}

// For each point the one nearest it among the points before it (-1 for the
// first): where an insertion in this order can at best start its walk.
// Found untimed, with a triangulation that keeps each vertex's index.
std::vector<int> NearestEarlier(const std::vector<NNPoint>& points)
{
    IndexedDelaunay delaunay;
    std::vector<int> nearest(points.size(), -1);
    IndexedDelaunay::Vertex_handle last;
    for (size_t k = 0; k < points.size(); ++k) {
        const Point p(points[k].m_x, points[k].m_y);
        const IndexedDelaunay::Face_handle hint = last == IndexedDelaunay::Vertex_handle()
                                                      ? IndexedDelaunay::Face_handle()
                                                      : last->face();
        if (k > 0)
            nearest[k] = delaunay.nearest_vertex(p, hint)->info();
        last = delaunay.insert(p, hint);
        last->info() = static_cast<int>(k);
    }
    return nearest;
}

// CGAL's triangulation for the grid comparison (untimed), inserted in the
// points' order, each walk starting at the point's nearest earlier one.
void Triangulate(const std::vector<NNPoint>& points, const std::vector<int>& nearest,
                 Delaunay& delaunay, std::vector<Delaunay::Vertex_handle>& vertices)
{
    vertices.assign(points.size(), Delaunay::Vertex_handle());
    for (size_t k = 0; k < points.size(); ++k) {
        const int from = nearest[k];
        const Delaunay::Face_handle hint =
            from < 0 ? Delaunay::Face_handle() : vertices[static_cast<size_t>(from)]->face();
        vertices[k] = delaunay.insert(Point(points[k].m_x, points[k].m_y), hint);
    }
}

// The bare triangulation as CGAL builds it from a range of points (each
// with its index): sorted along the plane (its spatial sort, randomised in
// rounds), each insertion starting at the vertex inserted before.
void TriangulateRange(const std::vector<NNPoint>& points, IndexedDelaunay& delaunay)
{
    std::vector<std::pair<Point, int>> indexed;
    indexed.reserve(points.size());
    for (size_t k = 0; k < points.size(); ++k)
        indexed.emplace_back(Point(points[k].m_x, points[k].m_y), static_cast<int>(k));
    delaunay.insert(indexed.begin(), indexed.end());
}

// Every vertex's neighbours read once, the vertices taken in the order they
// lie in memory (the order they went in, along the plane): the least that
// writing each node's list from the finished triangulation reads.
double ReadNeighbours(const IndexedDelaunay& delaunay)
{
    double sum = 0.0;
    for (auto v = delaunay.finite_vertices_begin(); v != delaunay.finite_vertices_end(); ++v) {
        IndexedDelaunay::Vertex_circulator around = delaunay.incident_vertices(v);
        const IndexedDelaunay::Vertex_circulator first = around;
        do
            if (!delaunay.is_infinite(around))
                sum += around->point().x();
        while (++around != first);
    }
    return sum;
}

double Wave(NNPoint p)
{
    return std::sin(6.0 * p.m_x) * std::cos(4.0 * p.m_y);
}

// Ours beside CGAL's bare triangulation of the same range of points and a
// read of its neighbours.  Both sort the points along the plane, so that the
// triangulation's memory follows it; what growth per point is left as the
// triangulation outgrows the caches the bare build shows, and sets a bound:
// ours cannot add less per point from 1,000 to 100,000 points than the bare
// build adds, whatever else of ours stays flat.  The goal is 1.5, or that
// bound where it is higher in the same run.
double CompareBuilds()
{
    struct CSize
    {
        int count;
        std::vector<NNPoint> points;
        CTimes ours;
        CTimes bare;
    };
    std::vector<CSize> sizes;
    for (int count : {1000, 10000, 100000}) {
        sizes.push_back({count, RandomPoints(count), {}, {}});
    }
    // Rounds that time every size in turn, the best of each kept: a busy
    // spell of the shared machine (another process on the core's sibling)
    // falls on all sizes alike rather than on the few milliseconds of the
    // smallest, which the time per point divides by.
    const auto keepBest = [](CTimes& best, const CTimes& times) {
        best.wall = std::min(best.wall, times.wall);
        best.processor = std::min(best.processor, times.processor);
    };
    double sum = 0.0;
    for (int round = 0; round < 5; ++round)
        for (CSize& size : sizes) {
            const int runs = size.count >= 100000 ? 1 : 3;
            keepBest(size.ours, BestTimes(runs, [&] { Tessellate(size.points); }));
            keepBest(size.bare, BestTimes(runs, [&] {
                         IndexedDelaunay delaunay;
                         TriangulateRange(size.points, delaunay);
                         sum += ReadNeighbours(delaunay);
                     }));
        }
    double worst = 0.0;
    for (const CSize& size : sizes) {
        std::printf("build %6d points: %.4f s, CGAL's bare triangulation of the range with its "
                    "neighbours read %.4f s, ratio %.2f (goal 3); processor time %.4f s and "
                    "%.4f s, ratio %.2f\n",
                    size.count, size.ours.wall, size.bare.wall, size.ours.wall / size.bare.wall,
                    size.ours.processor, size.bare.processor,
                    size.ours.processor / size.bare.processor);
        worst = std::max(worst, size.ours.wall / size.bare.wall);
    }
    const CSize& small = sizes.front();
    const CSize& large = sizes.back();
    const double ourSmall = small.ours.wall / small.count;
    const double ourLarge = large.ours.wall / large.count;
    const double bareSmall = small.bare.wall / small.count;
    const double bareLarge = large.bare.wall / large.count;
    const double growth = ourLarge / ourSmall;
    const double bound = (ourSmall + bareLarge - bareSmall) / ourSmall;
    std::printf("time per point at 100,000 over that at 1,000: %.2f (goal %.2f: 1.5, or the bound "
                "where higher); by processor time %.2f\n",
                growth, std::max(1.5, bound),
                (large.ours.processor / large.count) / (small.ours.processor / small.count));
    std::printf("  CGAL's bare triangulation of the range: time per point grows %.2f (%.3f to %.3f "
                "us); ours at 1,000 plus what it adds per point: %.2f (the bound)\n",
                bareLarge / bareSmall, bareSmall * 1e6, bareLarge * 1e6, bound);
    if (sum == 12345.678)
        std::printf("\n");
    return worst;
}

void CompareGrids()
{
    const std::vector<NNPoint> points = RandomPoints(10000);
    NNTessellation t = Tessellate(points);
    std::vector<double> values;
    for (const NNPoint& p : points)
        values.push_back(Wave(p));
    std::vector<NNPoint> gradients(points.size());
    NNNeighbourArrays arrays(50);
    nnNodeGradients(t, values, gradients, arrays);

    const int n = 200;
    std::vector<double> grid(n * n), sx(n * n), sy(n * n);
    double smallest = 0.0, largest = 0.0;
    const double ours = BestSeconds(5, [&] {
        nnGrid(t, t.walkStart, arrays, values, gradients, grid.data(), sx.data(), sy.data(), n, n,
               n, 0.0, 1.0, 0.0, 1.0, smallest, largest);
    });

    Delaunay delaunay;
    std::vector<Delaunay::Vertex_handle> vertices;
    Triangulate(points, NearestEarlier(points), delaunay, vertices);
    std::map<Point, double> valueOf;
    std::map<Point, Vector> gradientOf;
    for (size_t k = 0; k < points.size(); ++k) {
        const Point p(points[k].m_x, points[k].m_y);
        valueOf[p] = values[k];
        gradientOf[p] = Vector(gradients[k].m_x, gradients[k].m_y);
    }
    std::vector<std::pair<Point, double>> coordinates;
    double sum = 0.0;
    const double cgal = BestSeconds(5, [&] {
        Delaunay::Face_handle hint;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const Point p((i + 0.5) / n, (j + 0.5) / n);
                coordinates.clear();
                const auto found = CGAL::natural_neighbor_coordinates_2(
                    delaunay, p, std::back_inserter(coordinates), hint);
                if (!found.third)
                    continue;
                hint = delaunay.locate(p, hint);
                const auto z = CGAL::sibson_c1_interpolation(
                    coordinates.begin(), coordinates.end(), found.second, p,
                    CGAL::Data_access<std::map<Point, double>>(valueOf),
                    CGAL::Data_access<std::map<Point, Vector>>(gradientOf),
                    CGAL::Interpolation_gradient_fitting_traits_2<Kernel>());
                sum += z.first;
            }
    });
    std::printf("grid 200 x 200 over 10,000 nodes: %.4f s, CGAL's Sibson C1 %.4f s, ratio %.2f "
                "(goal 2)\n",
                ours, cgal, ours / cgal);

    // The memory a grid takes beyond its three arrays.
    const auto peakBeyondArrays = [&](int size) {
        std::vector<double> v(static_cast<size_t>(size) * size), x(v.size()), y(v.size());
        const std::size_t base = g_allocatedBytes.load();
        g_peakBytes = base;
        nnGrid(t, t.walkStart, arrays, values, gradients, v.data(), x.data(), y.data(), size, size,
               size, 0.0, 1.0, 0.0, 1.0, smallest, largest);
        return static_cast<double>(g_peakBytes.load() - base);
    };
    const double small = peakBeyondArrays(10);
    const double large = peakBeyondArrays(1000);
    std::printf("peak memory beyond the arrays: 10 x 10 grid %.0f bytes, 1,000 x 1,000 grid %.0f "
                "bytes, difference %.0f bytes (goal 1 MB)\n",
                small, large, large - small);
    if (sum == 12345.678)
        std::printf("\n");
}

} // namespace

void* operator new(std::size_t size)
{
    return CountedNew(size);
}

void* operator new[](std::size_t size)
{
    return CountedNew(size);
}

void operator delete(void* p) noexcept
{
    CountedDelete(p);
}

void operator delete[](void* p) noexcept
{
    CountedDelete(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    CountedDelete(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    CountedDelete(p);
}

int main()
{
    CompareBuilds();
    CompareGrids();
    return 0;
}
