#include "core/nninterp/NNTiles.h"

#include "core/nninterp/NNRecords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Where the circumcentre of (p, q, k) lies along the bisector of p and q,
// from their midpoint m in steps of d.  The triangulation's exact
// orientation puts k on the left of p -> q (kLeft) or on its right; of a
// nearly flat triangle the rounded denominator can have the wrong sign or
// vanish, which would put the far circumcentre on the wrong side of the
// midpoint: it is then infinitely far on the side the orientation gives.
double CircumcentreParameter(NNPoint p, NNPoint k, bool kLeft, double mx, double my, double dx,
                             double dy)
{
    const double mp2 = (mx - p.m_x) * (mx - p.m_x) + (my - p.m_y) * (my - p.m_y);
    const double mk2 = (mx - k.m_x) * (mx - k.m_x) + (my - k.m_y) * (my - k.m_y);
    const double denominator = 2.0 * (dx * (mx - k.m_x) + dy * (my - k.m_y));
    // d points to the left of p -> q, so a left k makes d . (m - k) negative.
    const bool trusted = kLeft ? denominator < 0.0 : denominator > 0.0;
    if (trusted)
        return (mp2 - mk2) / denominator;
    const double numerator = kLeft ? mk2 - mp2 : mp2 - mk2;
    if (numerator == 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    return std::copysign(std::numeric_limits<double>::infinity(), numerator);
}

// The bisector of p and q, run anticlockwise around p (in the direction of
// q - p turned left), from the circumcentre of (p, right, q) to that of
// (p, q, left) (a missing neighbour leaves that end open), clipped by the
// region's edges.
// Written through a reference: a small struct returned by value goes back
// through the stack in pieces, and reading it whole then stalls.
void ClipBisector(const NNTessellation& t, NNPoint p, NNPoint q, const NNPoint* pLeft,
                  const NNPoint* pRight, CClippedEdge& edge)
{
    const double mx = 0.5 * (p.m_x + q.m_x);
    const double my = 0.5 * (p.m_y + q.m_y);
    const double dx = -(q.m_y - p.m_y);
    const double dy = q.m_x - p.m_x;
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    // A nearly flat triangle may give no usable circumcentre: that end stays open.
    if (pLeft) {
        const double s = CircumcentreParameter(p, *pLeft, true, mx, my, dx, dy);
        if (!std::isnan(s))
            high = s;
    }
    if (pRight) {
        const double s = CircumcentreParameter(p, *pRight, false, mx, my, dx, dy);
        if (!std::isnan(s))
            low = s;
    }
    // The lines found are kept in locals until the end: a store through edge
    // could alias the workspace and would force its entries to be read again.
    int entryLine = 0;
    int exitLine = 0;
    const int edges = t.Work(2);
    for (int k = 0; k < edges; ++k) {
        const int l = -t.Work(3 + k);
        const NNLine& line = t.Line(l);
        const double f0 = line.m_a * mx + line.m_b * my + line.m_c;
        const double g = line.m_a * dx + line.m_b * dy;
        if (g > 0.0) {
            const double s = -f0 / g;
            if (s < high) {
                high = s;
                exitLine = l;
            }
        } else if (g < 0.0) {
            const double s = -f0 / g;
            if (s > low) {
                low = s;
                entryLine = l;
            }
        } else if (!(f0 < 0.0)) {
            edge = CClippedEdge{false, entryLine, exitLine};
            return;
        }
    }
    edge = CClippedEdge{low < high, entryLine, exitLine};
}

void ClipShared(const NNTessellation& t, int center, NNPoint p, int neighbour, NNPoint q,
                const NNPoint* pLeft, const NNPoint* pRight, CClippedEdge& edge,
                CSharedBisectors* pShared)
{
    if (center == 0 || center < neighbour) {
        ClipBisector(t, p, q, pLeft, pRight, edge);
        if (pShared)
            pShared->Keep(neighbour, edge);
        return;
    }
    // Seen from the other node the bisector runs the other way.
    const CClippedEdge* pKept = pShared ? pShared->Find(neighbour, center) : nullptr;
    if (pKept)
        edge = *pKept;
    else
        ClipBisector(t, q, p, pRight, pLeft, edge);
    std::swap(edge.entryLine, edge.exitLine);
}

int BoundaryIndex(const NNTessellation& t, int line)
{
    const int edges = t.Work(2);
    for (int k = 0; k < edges; ++k)
        if (t.Work(3 + k) == -line)
            return k;
    return 0;
}

// The edge lines from one to another, anticlockwise (against the boundary order).
void AppendEdgesBetween(const NNTessellation& t, int from, int to, bool wholeLoop,
                        std::vector<int>& contiguities)
{
    const int edges = t.Work(2);
    int k = BoundaryIndex(t, from);
    for (int step = 0; step < edges; ++step) {
        contiguities.push_back(t.Work(3 + k));
        k = (k + edges - 1) % edges;
        if (!wholeLoop && t.Work(3 + (k + 1) % edges) == -to)
            break;
        if (wholeLoop && t.Work(3 + k) == -from)
            break;
    }
}

struct CTileSide
{
    int neighbour;
    CClippedEdge edge;
};

constexpr size_t kShortRing = 32;

} // namespace

CSharedBisectors::CSharedBisectors(int slotCount)
    : m_blocks(static_cast<size_t>(std::max(slotCount, 0))), m_made(m_blocks.size(), false)
{
    // About three bisectors to a node in the plane.
    m_kept.reserve(3 * m_blocks.size() + 16);
}

void CSharedBisectors::Begin(int center)
{
    m_center = center;
    m_blocks[static_cast<size_t>(center - 1)] = {static_cast<int>(m_kept.size()), 0};
    m_made[static_cast<size_t>(center - 1)] = true;
}

void CSharedBisectors::Keep(int neighbour, const CClippedEdge& edge)
{
    m_kept.push_back({neighbour, edge});
    ++m_blocks[static_cast<size_t>(m_center - 1)].count;
}

const CClippedEdge* CSharedBisectors::Find(int lower, int higher) const
{
    if (!m_made[static_cast<size_t>(lower - 1)])
        return nullptr;
    const CBlock& block = m_blocks[static_cast<size_t>(lower - 1)];
    for (int k = block.start; k < block.start + block.count; ++k)
        if (m_kept[static_cast<size_t>(k)].neighbour == higher)
            return &m_kept[static_cast<size_t>(k)].edge;
    return nullptr;
}

void TileContiguities(const NNTessellation& t, int center, NNPoint p,
                      const CNNGeometry::CRing& ring, std::vector<int>& contiguities,
                      CSharedBisectors* pShared)
{
    contiguities.clear();
    if (center == 0)
        pShared = nullptr;
    if (pShared)
        pShared->Begin(center);
    // A tile has at most one side per ring entry; short rings keep theirs on the stack.
    const size_t n = ring.nodeSlots.size();
    std::array<CTileSide, kShortRing> shortSides;
    std::vector<CTileSide> longSides(n > kShortRing ? n : 0);
    CTileSide* sides = longSides.empty() ? shortSides.data() : longSides.data();
    size_t sideCount = 0;
    const bool pointsKnown = ring.points.size() == n;
    const auto pointOf = [&](size_t k) -> const NNPoint& {
        return pointsKnown ? ring.points[k] : t.Point(ring.nodeSlots[k]);
    };
    for (size_t k = 0; k < n; ++k) {
        const int neighbour = ring.nodeSlots[k];
        if (neighbour == 0)
            continue;
        const size_t previous = k == 0 ? n - 1 : k - 1;
        const size_t next = k + 1 == n ? 0 : k + 1;
        const bool closes = ring.hasFaces && n > 2;
        const NNPoint* pLeft = closes && ring.nodeSlots[next] != 0 ? &pointOf(next) : nullptr;
        const NNPoint* pRight = closes && ring.nodeSlots[previous] != 0 ? &pointOf(previous) : nullptr;
        CTileSide& side = sides[sideCount];
        ClipShared(t, center, p, neighbour, pointOf(k), pLeft, pRight, side.edge, pShared);
        if (side.edge.present) {
            side.neighbour = neighbour;
            ++sideCount;
        }
    }
    if (sideCount == 0) {
        // The tile is the whole region.
        for (int k = t.Work(2) - 1; k >= 0; --k)
            contiguities.push_back(t.Work(3 + k));
        return;
    }
    for (size_t k = 0; k < sideCount; ++k) {
        const CTileSide& side = sides[k];
        const CTileSide& next = sides[k + 1 == sideCount ? 0 : k + 1];
        contiguities.push_back(side.neighbour);
        const int from = side.edge.exitLine;
        const int to = next.edge.entryLine;
        if (from == 0 && to == 0)
            continue;
        if (from == 0 || to == 0)
            contiguities.push_back(-(from == 0 ? to : from));
        else if (from != to)
            AppendEdgesBetween(t, from, to, false, contiguities);
        else if (sideCount == 1)
            AppendEdgesBetween(t, from, to, true, contiguities);
        else
            contiguities.push_back(-from);
    }
}

void LineContiguities(const NNTessellation& t, int line, std::vector<int> nodes,
                      std::vector<int>& contiguities)
{
    const NNLine& edge = t.Line(line);
    const auto along = [&t, &edge](int slot) {
        return edge.m_b * t.Point(slot).m_x - edge.m_a * t.Point(slot).m_y;
    };
    std::sort(nodes.begin(), nodes.end(), [&along](int i, int j) {
        const double ai = along(i);
        const double aj = along(j);
        return ai < aj || (ai == aj && i < j);
    });
    const int edges = t.Work(2);
    const int k = BoundaryIndex(t, line);
    contiguities.clear();
    contiguities.push_back(t.Work(3 + (k + edges - 1) % edges));
    for (int node : nodes)
        contiguities.push_back(node);
    contiguities.push_back(t.Work(3 + (k + 1) % edges));
}

int CheckNearestNode(const NNTessellation& t, double x, double y, int& nearest, double& distance2)
{
    // A node clearly nearest by the rounded distances is the exact nearest
    // too; only a near tie needs the triangulation's exact search.
    double clearDistance2 = 0.0;
    int checked = t.pGeometry->ClearlyNearestNode({x, y}, nearest, clearDistance2);
    if (checked == 0)
        checked = t.pGeometry->NearestNode({x, y}, nearest);
    if (checked > 0 && checked != nearest) {
        const NNPoint& p = t.Point(checked);
        const double d2 = (p.m_x - x) * (p.m_x - x) + (p.m_y - y) * (p.m_y - y);
        if (d2 < distance2) {
            nearest = checked;
            distance2 = d2;
        }
    }
    return IsCoincident(t, distance2) ? NN_COINCIDENT : NN_OK;
}
