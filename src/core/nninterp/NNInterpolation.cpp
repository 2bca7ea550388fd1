/*
 * Natural neighbour interpolation over a tessellation: the height and slope at a point come from
 * the areas its tile would take from the surrounding tiles if it were inserted. The nodes'
 * gradients must be fitted first (nnNodeGradients), since nnInterpolate and nnGrid read them. For
 * a point, TrialContiguities finds the neighbour list without inserting it, FillOffsets and
 * StolenAreas turn the list into areas and their derivatives, and Accumulate and Blend turn these
 * into the result. The stages share one NNNeighbourArrays, whose entry k belongs to entry k of the
 * current list, so a later call overwrites an earlier one's data.
 */
#include "core/nninterp/NNInterpolation.h"

#include "core/nninterp/NNGeometry.h"
#include "core/nninterp/NNRecords.h"
#include "core/nninterp/NNTiles.h"
#include "platform/NumericStop.h"

#include <algorithm>
#include <cmath>

namespace {

// The attribute holds only as long as TrapNumericStop does not return; the callers go on to use
// the rejected index as if it were valid, with no branch of their own.
[[noreturn]] void Stop(int code)
{
    TrapNumericStop(&code);
}

// The single-precision 1.0E-6 of the fit's conditioning tests.
constexpr double kFitConditioning = static_cast<double>(1.0E-6f);

NNPoint Sub(NNPoint a, NNPoint b)
{
    return {a.m_x - b.m_x, a.m_y - b.m_y};
}

double Dot(NNPoint a, NNPoint b)
{
    return a.m_x * b.m_x + a.m_y * b.m_y;
}

double Cross(NNPoint a, NNPoint b)
{
    return a.m_x * b.m_y - a.m_y * b.m_x;
}

double Norm(NNPoint a)
{
    return std::sqrt(Dot(a, a));
}

// The tile vertex between two neighbours at offsets u and w: the
// circumcentre of (0, u, w).
NNPoint TileVertex(NNPoint u, NNPoint w)
{
    // The denominator is twice the signed area of the triangle, so u and w must not lie on one
    // line with the point. For u = (2, 0) and w = (0, 2), s is 0.5 / 4 = 0.125 and the vertex is
    // (1, 1).
    const double s = 0.5 / (w.m_y * u.m_x - u.m_y * w.m_x);
    const double uu = Dot(u, u);
    const double ww = Dot(w, w);
    return {s * (w.m_y * uu - u.m_y * ww), s * (u.m_x * ww - w.m_x * uu)};
}

// The circumcentre of (rk, current, winner).
NNPoint Circumcentre(NNPoint rk, NNPoint current, NNPoint winner)
{
    // Solves 2x·p = alpha and 2x·q = beta, the two bisector equations with rk's subtracted out.
    // The result stays relative to the interpolation point, like the offsets, so it can be mixed
    // with the vertices from TileVertex.
    const NNPoint p = Sub(current, rk);
    const NNPoint q = Sub(winner, rk);
    const double alpha = Dot(current, current) - Dot(rk, rk);
    const double beta = Dot(winner, winner) - Dot(rk, rk);
    const double s = 0.5 / (q.m_y * p.m_x - p.m_y * q.m_x);
    return {s * (q.m_y * alpha - p.m_y * beta), s * (p.m_x * beta - q.m_x * alpha)};
}

// Where the circumcentre of (p0, p1, pj) lies along the bisector of p0 and
// p1, with the side of pj (d > 0: right of p0 -> p1).
void PointBisector(NNPoint p0, NNPoint p1, NNPoint pj, double& v, double& d)
{
    d = (p1.m_y - p0.m_y) * (pj.m_x - p0.m_x) - (p1.m_x - p0.m_x) * (pj.m_y - p0.m_y);
    // After the division this is the cotangent of the angle at pj, which grows as the circumcentre
    // moves along the bisector towards pj's side. For p0 = (0, 0), p1 = (2, 0), pj = (1, -3), d =
    // 6 and v = 8 / 6, and the circumcentre lies 4/3 below the midpoint. With d = 0 v is left
    // undivided, and StolenAreas ignores it.
    v = (pj.m_y - p1.m_y) * (pj.m_y - p0.m_y) + (pj.m_x - p1.m_x) * (pj.m_x - p0.m_x);
    if (d != 0.0)
        v /= d;
}

// One step of the walk around the tile neighbour k would have without the
// point: from vertex a to vertex b along the bisector with contiguity j.
void AddEdgeGradient(NNNeighbourArrays& arrays, int k, int j, NNPoint a, NNPoint b)
{
    const NNPoint rk = arrays.offsets[static_cast<size_t>(k)];
    const NNPoint rj = arrays.offsets[static_cast<size_t>(j)];
    // Contiguity k is an edge line here, and rk is the point's mirror image in it. Moving that
    // image shifts the edge a-b; h is the resulting change of k's tile area per unit of the
    // image's movement.
    const double e = Norm(Sub(b, a)) / (2.0 * Norm(Sub(rj, rk)));
    const NNPoint h = {(a.m_x + b.m_x - 2.0 * rk.m_x) * e, (a.m_y + b.m_y - 2.0 * rk.m_y) * e};
    // The image moves as the reflection of the point's own movement, so h is reflected in the
    // line, whose normal is rk, to give the derivative with respect to the point.
    const double f = 2.0 * Dot(rk, h) / Dot(rk, rk);
    const NNPoint hPrime = {h.m_x - rk.m_x * f, h.m_y - rk.m_y * f};
    NNPoint& gk = arrays.areaGradients[static_cast<size_t>(k)];
    NNPoint& gj = arrays.areaGradients[static_cast<size_t>(j)];
    gk.m_x += hPrime.m_x;
    gk.m_y += hPrime.m_y;
    // What k's tile gains across their common edge, j's tile loses.
    gj.m_x -= hPrime.m_x;
    gj.m_y -= hPrime.m_y;
}

// The areas the point's tile takes from each of its K contiguities (their
// offsets filled), and with gradients when asked.  Returns the area sum.
double StolenAreas(const std::vector<int>& list, NNNeighbourArrays& arrays, bool withGradients,
                   int& boundaryFlag)
{
    const int count = static_cast<int>(list.size());
    const auto r = [&arrays](int k) { return arrays.offsets[static_cast<size_t>(k)]; };
    // The added count keeps the index valid for k - 1 at k = 0, where C++'s remainder would be -1.
    const auto wrap = [count](int k) { return ((k % count) + count) % count; };
    double sum = 0.0;
    boundaryFlag = 0;
    // Cleared for the whole list before the loop, because AddEdgeGradient also adds to a neighbour
    // j that may come before or after k.
    if (withGradients)
        std::fill_n(arrays.areaGradients.begin(), count, NNPoint{});
    // Worked case: neighbours at (1, 0), (0, 1), (-1, 0), (0, -1). For k = 0, c1 = (0.5, -0.5) and
    // c2 = (0.5, 0.5); the walk goes from c2 to (0, 0) and back to c1, enclosing 0.25. The four
    // areas sum to 1, the area of the point's unit square tile.
    for (int k = 0; k < count; ++k) {
        const bool isLine = list[static_cast<size_t>(k)] < 0;
        const NNPoint c1 = TileVertex(r(wrap(k - 1)), r(k));
        const NNPoint c2 = TileVertex(r(k), r(wrap(k + 1)));
        double area = 0.0;
        // The walk follows the edge of the tile k would have without the point, from c2 round to
        // c1, starting on the bisector with the next neighbour anticlockwise.
        int current = wrap(k + 1);
        NNPoint previous = c2;
        for (;;) {
            int winner = -1;
            double best = 0.0;
            // Candidates lie strictly between current and k in list order, so each winner is
            // farther round than the last and the walk must end, at the latest when current is k -
            // 1 and no candidate is left.
            for (int m = wrap(current + 1); m != k; m = wrap(m + 1)) {
                double v = 0.0;
                double d = 0.0;
                PointBisector(r(current), r(k), r(m), v, d);
                // The least v is the first bisector met along the edge. On a tie the later
                // neighbour wins, which skips the zero-length edges between cocircular neighbours:
                // in the worked case both candidates have v = 1 and the second is taken.
                if (d > 0.0 && (winner < 0 || v <= best)) {
                    winner = m;
                    best = v;
                }
            }
            const NNPoint next = winner < 0 ? c1 : Circumcentre(r(k), r(current), r(winner));
            // Signed triangles fanned out from c1; the closing step has next = c1 and adds
            // nothing.
            area += 0.5 * Cross(Sub(previous, c1), Sub(next, c1));
            // A node's tile without the point does not depend on where the point is, but the
            // mirror image behind an edge line moves with it, so the outer edges of that tile
            // contribute to the derivatives too.
            if (withGradients && isLine)
                AddEdgeGradient(arrays, k, current, previous, next);
            if (winner < 0)
                break;
            current = winner;
            previous = next;
        }
        arrays.areas[static_cast<size_t>(k)] = area;
        sum += area;
        if (isLine)
            boundaryFlag = 5;
        // For a node the point's movement shifts just the edge c1-c2 they share: its length over
        // the distance to the node, times the offset of its midpoint. In the worked case k = 0
        // gives (0.5, 0). For a line that edge lies on the line itself and stays put.
        if (withGradients && !isLine) {
            NNPoint& g = arrays.areaGradients[static_cast<size_t>(k)];
            const double f = Norm(Sub(c2, c1)) / (2.0 * Norm(r(k)));
            g.m_x += (c1.m_x + c2.m_x) * f;
            g.m_y += (c1.m_y + c2.m_y) * f;
        }
    }
    return sum;
}

// Writes without growing the array, so the list's length must have been checked against
// neighbourCapacity first, as both callers do.
void FillOffsets(const NNTessellation& t, NNPoint point, const std::vector<int>& list,
                 NNNeighbourArrays& arrays)
{
    for (size_t k = 0; k < list.size(); ++k)
        arrays.offsets[k] = nnNeighbourOffset(t, point, list[k]);
}

// Leaves the list's length and entries just above heapTop without advancing it, so the space stays
// free and later use of the heap overwrites the list. A list of 6 needs 7 entries. When they don't
// fit, the workspace is compacted once and heapTop read again before giving up.
int WriteTrialList(NNTessellation& t, const std::vector<int>& list)
{
    const int need = static_cast<int>(list.size()) + 1;
    if (t.heapTop + need > t.workspaceLength) {
        nnCompactWorkspace(t);
        ++t.compactions;
        if (t.heapTop + need > t.workspaceLength)
            return NN_WORKSPACE_FULL;
    }
    t.Work(t.heapTop + 1) = static_cast<int>(list.size());
    for (size_t k = 0; k < list.size(); ++k)
        t.Work(t.heapTop + 2 + static_cast<int>(k)) = list[k];
    return NN_OK;
}

// The sums of one evaluation over the node contiguities.
struct CSums
{
    // s0 to tzeta are weighted sums; a, b, d, e and f are the x and y derivatives of s0, s1, sm,
    // tz and tzeta. c is that of s2 without its term 2v. u and v sum the weighted gradients and
    // offsets, with derivatives m and n; they are filled near an edge only.
    double s0 = 0, s1 = 0, s2 = 0, sm = 0, tz = 0, tzeta = 0;
    double a[2] = {}, b[2] = {}, c[2] = {}, d[2] = {}, e[2] = {}, f[2] = {};
    double u[2] = {}, v[2] = {}, m[2][2] = {}, n[2][2] = {};
};

CSums Accumulate(const std::vector<int>& list, const NNNeighbourArrays& arrays,
                 const std::vector<double>& values, const std::vector<NNPoint>& gradients,
                 bool boundary)
{
    CSums s;
    for (size_t k = 0; k < list.size(); ++k) {
        const int j = list[k];
        // An edge line has no value, so its area is left out of s0 as well and the weights are
        // normalised over the nodes alone.
        if (j < 0)
            continue;
        const double w = arrays.areas[k];
        const double wb[2] = {arrays.areaGradients[k].m_x, arrays.areaGradients[k].m_y};
        // The offsets run from the point to the node; the gradients need the way from the node to
        // the point.
        const double d[2] = {-arrays.offsets[k].m_x, -arrays.offsets[k].m_y};
        // This divides several terms below, so it must not be 0; nnInterpolate answers a point
        // coincident with a node before coming here.
        const double r = std::hypot(d[0], d[1]);
        const double z = values[static_cast<size_t>(j - 1)];
        const double g[2] = {gradients[static_cast<size_t>(j - 1)].m_x,
                             gradients[static_cast<size_t>(j - 1)].m_y};
        // The node's own plane, carried to the point.
        const double zeta = z + g[0] * d[0] + g[1] * d[1];
        s.s0 += w;
        s.s1 += w * r;
        s.s2 += w * r * r;
        s.sm += w / r;
        s.tz += w * z;
        s.tzeta += w * zeta / r;
        for (int b = 0; b < 2; ++b) {
            s.a[b] += wb[b];
            s.b[b] += w * d[b] / r + r * wb[b];
            s.c[b] += r * r * wb[b];
            s.d[b] += (wb[b] - w * d[b] / (r * r)) / r;
            s.e[b] += z * wb[b];
            s.f[b] += ((g[b] - zeta * d[b] / (r * r)) * w + zeta * wb[b]) / r;
        }
        if (!boundary)
            continue;
        for (int a = 0; a < 2; ++a) {
            s.u[a] += w * g[a];
            s.v[a] += w * d[a];
            for (int b = 0; b < 2; ++b) {
                s.m[a][b] += g[a] * wb[b];
                s.n[a][b] += (a == b ? w : 0.0) + d[a] * wb[b];
            }
        }
    }
    return s;
}

void Blend(CSums& s, bool boundary, NNInterpolation& result)
{
    // Taken before the correction below changes tz and e, so m_z0 remains the plain area-weighted
    // mean near an edge too. The slopes follow from the quotient rule.
    result.m_z0 = s.tz / s.s0;
    result.m_z0x = (s.e[0] - s.a[0] * result.m_z0) / s.s0;
    result.m_z0y = (s.e[1] - s.a[1] * result.m_z0) / s.s0;
    if (boundary) {
        // Near the edges the weighted offsets no longer cancel; this restores
        // a plane's value from the nodes' gradients.
        const double delta = (s.v[0] * s.u[0] + s.v[1] * s.u[1]) / s.s0;
        // Example with z = x: nodes at x = 1 and 3 with areas 3 and 1, the point at x = 2. The
        // mean is 6 / 4 = 1.5; v = 2 and u = 4 give delta = 2, and (6 + 2) / 4 = 2 is the plane's
        // value.
        s.tz += delta;
        for (int b = 0; b < 2; ++b) {
            // The part of s2's derivative that Accumulate left out: the weighted offsets v cancel
            // when no edge line takes a share.
            s.c[b] += 2.0 * s.v[b];
            double sum = 0.0;
            for (int a = 0; a < 2; ++a)
                sum += s.n[a][b] * s.u[a] + s.v[a] * s.m[a][b];
            s.e[b] += (sum - s.a[b] * delta) / s.s0;
        }
    }
    // m_z1 averages two estimates: the nodes' planes weighted by area over distance (tzeta / sm),
    // with weight sm * s2, and the weighted mean tz / s0, with weight s0 * s1. The slopes below
    // are the quotient rule on this fraction, term by term.
    const double den = s.sm * s.s2 + s.s0 * s.s1;
    result.m_z1 = (s.tzeta * s.s2 + s.tz * s.s1) / den;
    double slope[2];
    for (int b = 0; b < 2; ++b)
        slope[b] = (s.f[b] * s.s2 + s.tzeta * s.c[b] + s.e[b] * s.s1 + s.tz * s.b[b] -
                    (s.d[b] * s.s2 + s.sm * s.c[b] + s.a[b] * s.s1 + s.s0 * s.b[b]) * result.m_z1) /
                   den;
    result.m_z1x = slope[0];
    result.m_z1y = slope[1];
}

// nnTrialContiguities with the caller's scratch; the list is left in list as well.
int TrialContiguities(NNTessellation& t, int walkStart, double x, double y, int& nearest,
                      CNNGeometry::CRing& ring, std::vector<int>& list)
{
    nearest = 0;
    list.clear();
    double distance = 0.0;
    int line = 0;
    if (nnBoundaryDistance(t, x, y, distance, line) != NN_OK) {
        // For a point outside, nearest returns the number of an edge line, not a node, so it must
        // not serve as the next walk's start.
        nearest = line;
        return NN_OUTSIDE;
    }
    // Without nodes the neighbours are the edge lines alone, read from the workspace in reverse
    // order; nearest stays 0.
    if (t.nodeCount < 1) {
        const int edges = t.Work(2);
        if (t.workspaceLength < t.heapTop + 1 + edges)
            return NN_WORKSPACE_FULL;
        for (int k = edges - 1; k >= 0; --k)
            list.push_back(t.Work(3 + k));
        return WriteTrialList(t, list);
    }
    double distance2 = 0.0;
    int walk = nnNearestNode(t, walkStart, x, y, t.coincidenceTolerance, nearest, distance2);
    if (walk == NN_OK)
        walk = CheckNearestNode(t, x, y, nearest, distance2);
    // NN_COINCIDENT leaves here too, with nearest naming the node the point coincides with.
    if (walk != NN_OK)
        return walk;
    t.pGeometry->PointRing({x, y}, nearest, ring);
    TileContiguities(t, 0, {x, y}, ring, list);
    // As a node's list: the sums over it then do not depend on where the walk began.
    RotateToLowestSlot(list);
    return WriteTrialList(t, list);
}

} // namespace

// neighbourCapacity must be declared before the vectors in the class, since members are
// initialised in declaration order and their sizes read it. A negative capacity becomes 0.
NNNeighbourArrays::NNNeighbourArrays(int capacity)
    : neighbourCapacity(std::max(capacity, 0)), areas(static_cast<size_t>(neighbourCapacity)),
      areaGradients(static_cast<size_t>(neighbourCapacity)),
      offsets(static_cast<size_t>(neighbourCapacity)),
      valueOffsets(static_cast<size_t>(neighbourCapacity))
{
    // A trial ring holds each neighbour once, and a list adds at most an
    // edge line or two between them; beyond that the list is refused anyway.
    const size_t room = 2 * static_cast<size_t>(neighbourCapacity) + 8;
    contiguities.reserve(room);
    ring.nodeSlots.reserve(room);
    ring.points.reserve(room);
}

NNPoint nnNeighbourOffset(const NNTessellation& t, NNPoint point, int j)
{
    if (j > 0)
        return Sub(t.Point(j), point);
    if (j == 0)
        Stop(742);
    const NNLine& line = t.Line(-j);
    // The point's mirror image in the line, whose coefficients need not be normalised. For a = 1,
    // b = c = 0 and the point (3, 5), s = 6, the offset is (-6, 0) and the image (-3, 5).
    const double s = 2.0 * (line.m_a * point.m_x + line.m_b * point.m_y + line.m_c) /
                     (line.m_a * line.m_a + line.m_b * line.m_b);
    return {-s * line.m_a, -s * line.m_b};
}

// The ring and list are local; the caller finds the result in the workspace above heapTop.
int nnTrialContiguities(NNTessellation& t, int walkStart, double x, double y, int& nearest)
{
    CNNGeometry::CRing ring;
    std::vector<int> list;
    return TrialContiguities(t, walkStart, x, y, nearest, ring, list);
}

// Treats the node as the point: the areas are those its tile takes from its neighbours' tiles as
// they would be without it. areaGradients is not touched. On NN_TOO_MANY_NEIGHBOURS count holds
// the number that was needed.
int nnNodeCoordinates(const NNTessellation& t, int node, NNNeighbourArrays& arrays, double& areaSum,
                      int& count)
{
    areaSum = 0.0;
    count = 0;
    if (!t.IsNode(node))
        return NN_NOT_A_NODE;
    const std::vector<int> list = nnNodeContiguities(t, node);
    count = static_cast<int>(list.size());
    if (count > arrays.neighbourCapacity)
        return NN_TOO_MANY_NEIGHBOURS;
    FillOffsets(t, t.Point(node), list, arrays);
    int boundaryFlag = 0;
    areaSum = StolenAreas(list, arrays, false, boundaryFlag);
    return NN_OK;
}

// On NN_OK the areas, gradients and offsets follow the order of arrays.contiguities; boundaryFlag
// is 5 when an edge line is among them, 0 otherwise.
int nnPointCoordinates(NNTessellation& t, int walkStart, double x, double y,
                       NNNeighbourArrays& arrays, double& areaSum, int& count, int& boundaryFlag,
                       int& nearest)
{
    areaSum = 0.0;
    count = 0;
    boundaryFlag = 0;
    const int status =
        TrialContiguities(t, walkStart, x, y, nearest, arrays.ring, arrays.contiguities);
    if (status != NN_OK)
        return status;
    const std::vector<int>& list = arrays.contiguities;
    count = static_cast<int>(list.size());
    if (count > arrays.neighbourCapacity)
        return NN_TOO_MANY_NEIGHBOURS;
    FillOffsets(t, {x, y}, list, arrays);
    areaSum = StolenAreas(list, arrays, true, boundaryFlag);
    return NN_OK;
}

// Needs the areas and offsets nnNodeCoordinates left for this same node. Fits the value
// differences by least squares with weight area over squared distance, to a slope plus curvature
// times squared distance where the neighbours allow it. The comparison of counts catches a
// mismatched call only when the lengths differ.
void nnFitNodeGradient(const NNTessellation& t, int node, NNNeighbourArrays& arrays, int count,
                       const std::vector<double>& values, double& gx, double& gy, double& curvature,
                       int& mode)
{
    const std::vector<int> list = nnNodeContiguities(t, node);
    if (static_cast<int>(list.size()) != count)
        Stop(770);
    const double zi = values[static_cast<size_t>(node - 1)];
    double s = 0, su = 0, sv = 0, srho = 0, sd = 0, suu = 0, suv = 0, svv = 0, sud = 0, svd = 0;
    int nodes = 0;
    int lines = 0;
    for (int k = 0; k < count; ++k) {
        const int j = list[static_cast<size_t>(k)];
        if (j == 0)
            Stop(767);
        if (j < 0) {
            ++lines;
            continue;
        }
        ++nodes;
        const double w = arrays.areas[static_cast<size_t>(k)];
        const double u = arrays.offsets[static_cast<size_t>(k)].m_x;
        const double v = arrays.offsets[static_cast<size_t>(k)].m_y;
        const double d = values[static_cast<size_t>(j - 1)] - zi;
        arrays.valueOffsets[static_cast<size_t>(k)] = d;
        const double rho2 = u * u + v * v;
        const double wPrime = w / rho2;
        s += w;
        su += u * w;
        sv += v * w;
        srho += rho2 * w;
        sd += d * w;
        suu += u * u * wPrime;
        suv += u * v * wPrime;
        svv += v * v * wPrime;
        sud += u * d * wPrime;
        svd += v * d * wPrime;
    }
    // The slope without curvature. With no edge line the area-weighted offsets su and sv cancel,
    // so the curvature drops out of these equations and this is already the full fit's slope.
    // Modes 0 and 2 keep it.
    const double delta = suu * svv - suv * suv;
    gx = (sud * svv - svd * suv) / delta;
    gy = (svd * suu - sud * suv) / delta;
    // A node whose tile steals no area (a near twin of another node one unit
    // in the last place away) gives 0/0 here; it is fitted as the nodes next
    // to an edge are, so that no NaN reaches the heights around it.
    if (lines == 0 && std::isfinite(gx) && std::isfinite(gy)) {
        mode = 0;
        curvature = sd / srho;
        return;
    }
    double a = 0, b = 0, c = 0, delta3 = 0;
    if (nodes >= 3) {
        // The curvature's normal equation is used to eliminate it, leaving two equations for the
        // slope; a, b and c are their coefficients.
        a = suu - su * su / srho;
        b = suv - sv * su / srho;
        c = svv - sv * sv / srho;
        delta3 = a * c - b * b;
    }
    // With s = 0 both ratios are 0/0, and comparisons with NaN are false, so such a node falls
    // through to mode 4 and gets zeros.
    if (nodes >= 3 && delta3 / s >= kFitConditioning) {
        mode = 1;
        const double sudPrime = sud - su * sd / srho;
        const double svdPrime = svd - sv * sd / srho;
        gx = (sudPrime * c - svdPrime * b) / delta3;
        gy = (svdPrime * a - sudPrime * b) / delta3;
        curvature = (sd - gx * su - gy * sv) / srho;
    } else if (nodes >= 2 && delta / s >= kFitConditioning) {
        mode = 2;
        curvature = 0.0;
    } else if (nodes == 0 || s == 0.0) {
        mode = 4;
        gx = gy = curvature = 0.0;
    } else {
        mode = 3;
        // Too little spread for two slopes. With a single node the slope points along the way to
        // it and meets its value: at (3, 4) with d = 10 it is (1.2, 1.6), and 1.2 * 3 + 1.6 * 4 =
        // 10.
        gx = sud / s;
        gy = svd / s;
        curvature = 0.0;
    }
    // The edge lines' entries get the fitted surface's value at the node's mirror images; the loop
    // above filled the nodes' entries.
    for (int k = 0; k < count; ++k)
        if (list[static_cast<size_t>(k)] < 0) {
            const double u = arrays.offsets[static_cast<size_t>(k)].m_x;
            const double v = arrays.offsets[static_cast<size_t>(k)].m_y;
            arrays.valueOffsets[static_cast<size_t>(k)] =
                curvature * (u * u + v * v) + gx * u + gy * v;
        }
}

// Slots that hold no node keep their old gradient, and an error ends the loop with the earlier
// slots already written. Values and gradients are indexed by slot - 1.
int nnNodeGradients(const NNTessellation& t, const std::vector<double>& values,
                    std::vector<NNPoint>& gradients, NNNeighbourArrays& arrays)
{
    for (int i = 1; i <= t.SlotCount(); ++i) {
        double areaSum = 0.0;
        int count = 0;
        const int status = nnNodeCoordinates(t, i, arrays, areaSum, count);
        if (status == NN_NOT_A_NODE)
            continue;
        if (status != NN_OK)
            return status;
        double gx = 0.0, gy = 0.0, curvature = 0.0;
        int mode = 0;
        nnFitNodeGradient(t, i, arrays, count, values, gx, gy, curvature, mode);
        gradients[static_cast<size_t>(i - 1)] = {gx, gy};
    }
    return NN_OK;
}

int nnInterpolate(NNTessellation& t, int walkStart, double x, double y, NNNeighbourArrays& arrays,
                  const std::vector<double>& values, const std::vector<NNPoint>& gradients,
                  NNInterpolation& result)
{
    double areaSum = 0.0;
    int count = 0;
    int boundaryFlag = 0;
    const int status = nnPointCoordinates(t, walkStart, x, y, arrays, areaSum, count, boundaryFlag,
                                          result.m_nearest);
    // A coincident point still gets a full result, from the node's value and plane, since the
    // general sums would divide by its distance. The status is passed on, so callers must accept
    // NN_COINCIDENT as well as NN_OK.
    if (status == NN_COINCIDENT) {
        const int j = result.m_nearest;
        const double z = values[static_cast<size_t>(j - 1)];
        const NNPoint g = gradients[static_cast<size_t>(j - 1)];
        const NNPoint d = Sub({x, y}, t.Point(j));
        result.m_z0 = z;
        result.m_z0x = result.m_z0y = 0.0;
        result.m_z1 = z + Dot(g, d);
        result.m_z1x = g.m_x;
        result.m_z1y = g.m_y;
        return status;
    }
    if (status != NN_OK)
        return status;
    const bool boundary = boundaryFlag == 5;
    CSums sums = Accumulate(arrays.contiguities, arrays, values, gradients, boundary);
    Blend(sums, boundary, result);
    return NN_OK;
}

int nnGrid(NNTessellation& t, int walkStart, NNNeighbourArrays& arrays,
           const std::vector<double>& values, const std::vector<NNPoint>& gradients,
           double* gridValues, double* slopesX, double* slopesY, int leading, int nx, int ny,
           double xmin, double xmax, double ymin, double ymax, double& smallest, double& largest)
{
    // largest below smallest marks that no value has been seen yet.
    smallest = 1.0;
    largest = 0.0;
    int status = NN_OK;
    const double dx = (xmax - xmin) / nx;
    const double dy = (ymax - ymin) / ny;
    // The index i runs fastest, so leading must be at least nx or columns would overlap.
    const auto at = [leading](int i, int j) {
        return static_cast<size_t>(i - 1) +
               static_cast<size_t>(j - 1) * static_cast<size_t>(leading);
    };
    int columnStart = walkStart;
    for (int i = 1; i <= nx; ++i) {
        // Values are taken at cell centres: from 0 to 10 with nx = 5, dx is 2 and x runs 1, 3, 5,
        // 7, 9.
        const double x = xmin + (i - 0.5) * dx;
        int start = columnStart;
        int nextColumnStart = walkStart;
        bool found = false;
        for (int j = 1; j <= ny; ++j) {
            NNInterpolation result;
            const int point = nnInterpolate(t, start, x, ymin + (j - 0.5) * dy, arrays, values,
                                            gradients, result);
            if (point == NN_OUTSIDE) {
                status = NN_OUTSIDE;
                continue;
            }
            // An early return leaves the grid partly written and the cells outside unfilled.
            if (point != NN_OK && point != NN_COINCIDENT)
                return point;
            gridValues[at(i, j)] = result.m_z1;
            slopesX[at(i, j)] = result.m_z1x;
            slopesY[at(i, j)] = result.m_z1y;
            if (largest < smallest) {
                smallest = largest = result.m_z1;
            } else {
                smallest = std::min(smallest, result.m_z1);
                largest = std::max(largest, result.m_z1);
            }
            // Neighbouring cells have near nodes, so each walk starts from the last success in the
            // column. The column's first success starts the next column; a column without one
            // falls back to walkStart.
            start = result.m_nearest;
            if (!found) {
                found = true;
                nextColumnStart = result.m_nearest;
            }
        }
        columnStart = nextColumnStart;
    }
    if (status != NN_OUTSIDE)
        return status;
    // The fill value needs the final extremes, so the cells outside are found again in a second
    // pass, with the same coordinate expressions to get the same decisions.
    for (int i = 1; i <= nx; ++i)
        for (int j = 1; j <= ny; ++j) {
            double distance = 0.0;
            int line = 0;
            if (nnBoundaryDistance(t, xmin + (i - 0.5) * dx, ymin + (j - 0.5) * dy, distance,
                                   line) == NN_OK)
                continue;
            // One full range below the smallest value: 10 and 30 give -10. With no cell inside,
            // the initial 1 and 0 give 2.
            gridValues[at(i, j)] = 2.0 * smallest - largest;
            slopesX[at(i, j)] = 0.0;
            slopesY[at(i, j)] = 0.0;
        }
    return status;
}
