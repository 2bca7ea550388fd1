#include "core/nninterp/NNNodeGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The grid is laid anew once the nodes average this many to a bucket, with
// a quarter of that to a bucket after: few empty buckets, short walks.
constexpr size_t kCrowdedBucket = 8;
constexpr double kRefinedBucket = 2.0;
// How many rings of buckets around an empty one the search looks through
// before it gives up (the points may cluster, leaving most buckets empty).
constexpr int kReach = 3;

// A coordinate in single precision; beyond its range, the largest float.
float Narrow(double value)
{
    const double largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -largest, largest));
}

} // namespace

CNNNodeGrid::CNNNodeGrid(const std::vector<NNPoint>& slotPoints) : m_slotPoints(slotPoints)
{
    const double inf = std::numeric_limits<double>::infinity();
    NNPoint high{-inf, -inf};
    m_low = {inf, inf};
    for (const NNPoint& p : slotPoints)
        if (std::isfinite(p.m_x) && std::isfinite(p.m_y)) {
            m_low = {std::min(m_low.m_x, p.m_x), std::min(m_low.m_y, p.m_y)};
            high = {std::max(high.m_x, p.m_x), std::max(high.m_y, p.m_y)};
        }
    m_extent = {high.m_x - m_low.m_x, high.m_y - m_low.m_y};
    m_finestSide = std::max(1, static_cast<int>(std::sqrt(slotPoints.size() / kRefinedBucket)));
    // Room for the finest grid at once: no block of it is freed and taken
    // anew between the triangulation's as the grid is laid finer.
    m_nodes.reserve(slotPoints.size());
    m_buckets.reserve(static_cast<size_t>(m_finestSide) * static_cast<size_t>(m_finestSide));
    m_buckets.assign(1, CBucket());
}

void CNNNodeGrid::Add(int node)
{
    m_nodes.push_back(node);
    const size_t side = static_cast<size_t>(m_side);
    if (m_side < m_finestSide && m_nodes.size() > kCrowdedBucket * side * side)
        Refine(
            std::min(m_finestSide, static_cast<int>(std::sqrt(m_nodes.size() / kRefinedBucket))));
    else
        Place(node);
}

void CNNNodeGrid::Place(int node)
{
    const NNPoint& p = m_slotPoints[static_cast<size_t>(node - 1)];
    m_buckets[BucketOf(p)] = {node, Narrow(p.m_x), Narrow(p.m_y)};
}

void CNNNodeGrid::Refine(int side)
{
    m_side = side;
    m_buckets.assign(static_cast<size_t>(side) * static_cast<size_t>(side), CBucket());
    for (int node : m_nodes)
        Place(node);
}

int CNNNodeGrid::Index(double offset, double size) const
{
    // A point outside the box goes to its edge; a box without width, or one
    // whose width overflows, has one column (or row).
    const double at = size > 0.0 ? offset / size * m_side : 0.0;
    if (!(at > 0.0))
        return 0;
    return static_cast<int>(std::min(at, m_side - 1.0));
}

size_t CNNNodeGrid::BucketOf(NNPoint p) const
{
    return static_cast<size_t>(Index(p.m_x - m_low.m_x, m_extent.m_x)) +
           static_cast<size_t>(m_side) *
               static_cast<size_t>(Index(p.m_y - m_low.m_y, m_extent.m_y));
}

std::vector<int> CNNNodeGrid::NodesAlongBuckets() const
{
    const size_t side = static_cast<size_t>(m_side);
    const auto rank = [this, side](int node) {
        const size_t bucket = BucketOf(m_slotPoints[static_cast<size_t>(node - 1)]);
        const size_t row = bucket / side;
        const size_t column = bucket % side;
        return row * side + (row % 2 == 0 ? column : side - 1 - column);
    };
    // A counting sort: starts[r] ends up where bucket r's nodes begin.
    std::vector<size_t> starts(m_buckets.size() + 1, 0);
    for (int node : m_nodes)
        ++starts[rank(node) + 1];
    for (size_t r = 1; r < starts.size(); ++r)
        starts[r] += starts[r - 1];
    std::vector<int> ordered(m_nodes.size());
    for (int node : m_nodes)
        ordered[starts[rank(node)]++] = node;
    return ordered;
}

void CNNNodeGrid::Prefetch(NNPoint p) const
{
#if defined(__GNUC__)
    __builtin_prefetch(&m_buckets[BucketOf(p)]);
#else
    (void)p;
#endif
}

int CNNNodeGrid::NodeNear(NNPoint p) const
{
    const size_t bucket = BucketOf(p);
    const int column = static_cast<int>(bucket % static_cast<size_t>(m_side));
    const int row = static_cast<int>(bucket / static_cast<size_t>(m_side));
    int node = 0;
    double distance2 = std::numeric_limits<double>::infinity();
    // The next ring as well: the bucket's own node can lie farther than a
    // neighbouring bucket's.
    for (int radius = 0; radius <= kReach && radius < m_side && (node == 0 || radius <= 1);
         ++radius)
        NearestOnRing(p, column, row, radius, node, distance2);
    return node;
}

void CNNNodeGrid::NearestOnRing(NNPoint p, int column, int row, int radius, int& node,
                                double& distance2) const
{
    for (int r = std::max(0, row - radius); r <= std::min(m_side - 1, row + radius); ++r)
        for (int c = std::max(0, column - radius); c <= std::min(m_side - 1, column + radius);
             ++c) {
            if (std::max(std::abs(r - row), std::abs(c - column)) != radius)
                continue;
            const CBucket& bucket = m_buckets[static_cast<size_t>(r) * static_cast<size_t>(m_side) +
                                              static_cast<size_t>(c)];
            if (bucket.node == 0)
                continue;
            const double dx = bucket.x - p.m_x;
            const double dy = bucket.y - p.m_y;
            if (dx * dx + dy * dy < distance2) {
                node = bucket.node;
                distance2 = dx * dx + dy * dy;
            }
        }
}
