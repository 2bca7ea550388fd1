#include "KVcpk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#define KVCPK_EXPORT __attribute__((visibility("default")))

namespace {

constexpr int kRadiusCount = 112;
// Points per sphere: enough for areas well inside 0.5 % of a sphere's own.
constexpr int kSpherePoints = 4000;

struct CSphere
{
    double c[3];
    double r;
};

// Evenly spread unit vectors (a golden-angle spiral).
const std::vector<double>& UnitSpherePoints()
{
    static const std::vector<double> s_points = [] {
        std::vector<double> points(3 * kSpherePoints);
        const double golden = M_PI * (3.0 - std::sqrt(5.0));
        for (int i = 0; i < kSpherePoints; ++i) {
            const double z = 1.0 - (2.0 * i + 1.0) / kSpherePoints;
            const double ring = std::sqrt(1.0 - z * z);
            const double phi = golden * i;
            points[3 * i] = ring * std::cos(phi);
            points[3 * i + 1] = ring * std::sin(phi);
            points[3 * i + 2] = z;
        }
        return points;
    }();
    return s_points;
}

// The unit points gathered into a tree of patches: each node holds a run of
// the points (reordered so that every node's points are contiguous), the
// direction of their centre and the largest angle from it to any of them.
// A neighbour whose cap of sphere i covers a whole patch buries all its
// points at once, one that misses it leaves them all exposed; only patches
// on the rim of a cap are tested point by point.
struct CPatch
{
    double centre[3];
    double cosRadius;
    double sinRadius;
    double radius; // angle, a hair larger than the farthest point's
    double pointSum[3];
    int begin;
    int end;
    int first; // the first child; the second follows it; -1 for a leaf
};

constexpr int kLeafPoints = 12;

class CPatchTree
{
public:
    CPatchTree()
    {
        const std::vector<double>& unit = UnitSpherePoints();
        std::vector<int> order(kSpherePoints);
        for (int k = 0; k < kSpherePoints; ++k)
            order[static_cast<size_t>(k)] = k;
        m_patches.reserve(2 * kSpherePoints / kLeafPoints + 2);
        m_patches.push_back(CPatch{});
        Build(0, unit, order, 0, kSpherePoints, 1);
        m_points.resize(3 * static_cast<size_t>(kSpherePoints));
        for (size_t k = 0; k < order.size(); ++k)
            for (size_t a = 0; a < 3; ++a)
                m_points[3 * k + a] = unit[3 * static_cast<size_t>(order[k]) + a];
    }

    const std::vector<CPatch>& Patches() const { return m_patches; }
    const double* Point(int k) const { return &m_points[3 * static_cast<size_t>(k)]; }
    int Depth() const { return m_depth; }

private:
    void Build(size_t node, const std::vector<double>& unit, std::vector<int>& order, int begin,
               int end, int depth)
    {
        m_depth = std::max(m_depth, depth);
        CPatch patch{};
        patch.begin = begin;
        patch.end = end;
        patch.first = -1;
        for (int k = begin; k < end; ++k)
            for (size_t a = 0; a < 3; ++a)
                patch.pointSum[a] +=
                    unit[3 * static_cast<size_t>(order[static_cast<size_t>(k)]) + a];
        const double length = std::sqrt(patch.pointSum[0] * patch.pointSum[0] +
                                        patch.pointSum[1] * patch.pointSum[1] +
                                        patch.pointSum[2] * patch.pointSum[2]);
        for (size_t a = 0; a < 3; ++a)
            patch.centre[a] = length > 1e-9 ? patch.pointSum[a] / length : (a == 2 ? 1.0 : 0.0);
        double widest = 0.0;
        for (int k = begin; k < end; ++k) {
            const double* n = &unit[3 * static_cast<size_t>(order[static_cast<size_t>(k)])];
            const double dot =
                patch.centre[0] * n[0] + patch.centre[1] * n[1] + patch.centre[2] * n[2];
            widest = std::max(widest, std::acos(std::clamp(dot, -1.0, 1.0)));
        }
        patch.radius = std::min(widest + 1e-9, M_PI);
        patch.cosRadius = std::cos(patch.radius);
        patch.sinRadius = std::sin(patch.radius);
        if (end - begin > kLeafPoints) {
            SplitAlongWidestAxis(unit, order, begin, end);
            patch.first = static_cast<int>(m_patches.size());
            m_patches.push_back(CPatch{});
            m_patches.push_back(CPatch{});
            const int middle = begin + (end - begin) / 2;
            Build(static_cast<size_t>(patch.first), unit, order, begin, middle, depth + 1);
            Build(static_cast<size_t>(patch.first) + 1, unit, order, middle, end, depth + 1);
        }
        m_patches[node] = patch;
    }

    static void SplitAlongWidestAxis(const std::vector<double>& unit, std::vector<int>& order,
                                     int begin, int end)
    {
        double low[3] = {2.0, 2.0, 2.0}, high[3] = {-2.0, -2.0, -2.0};
        for (int k = begin; k < end; ++k)
            for (size_t a = 0; a < 3; ++a) {
                const double v = unit[3 * static_cast<size_t>(order[static_cast<size_t>(k)]) + a];
                low[a] = std::min(low[a], v);
                high[a] = std::max(high[a], v);
            }
        size_t axis = 0;
        for (size_t a = 1; a < 3; ++a)
            if (high[a] - low[a] > high[axis] - low[axis])
                axis = a;
        std::nth_element(order.begin() + begin, order.begin() + begin + (end - begin) / 2,
                         order.begin() + end, [&](int x, int y) {
                             return unit[3 * static_cast<size_t>(x) + axis] <
                                    unit[3 * static_cast<size_t>(y) + axis];
                         });
    }

    std::vector<CPatch> m_patches;
    std::vector<double> m_points;
    int m_depth = 0;
};

const CPatchTree& PatchTree()
{
    static const CPatchTree s_tree;
    return s_tree;
}

// Spheres sorted into cubic cells no smaller than the largest diameter, so
// that a sphere's overlapping neighbours lie in its own and the 26 next cells.
class CNeighbourGrid
{
public:
    explicit CNeighbourGrid(const std::vector<CSphere>& spheres) : m_spheres(spheres)
    {
        double largest = 0.0;
        for (const CSphere& s : spheres)
            largest = std::max(largest, s.r);
        m_cell = std::max(2.0 * largest, 1e-3);
        for (size_t i = 0; i < spheres.size(); ++i)
            m_cells[KeyOf(Cell(spheres[i].c, 0), Cell(spheres[i].c, 1), Cell(spheres[i].c, 2))]
                .push_back(static_cast<int>(i));
    }

    // The spheres that overlap sphere i (not i itself), into `found`.
    void Overlapping(size_t i, std::vector<int>& found) const
    {
        found.clear();
        const CSphere& s = m_spheres[i];
        const int64_t cx = Cell(s.c, 0), cy = Cell(s.c, 1), cz = Cell(s.c, 2);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const auto it = m_cells.find(KeyOf(cx + dx, cy + dy, cz + dz));
                    if (it == m_cells.end())
                        continue;
                    for (int j : it->second)
                        if (static_cast<size_t>(j) != i &&
                            Overlap(s, m_spheres[static_cast<size_t>(j)]))
                            found.push_back(j);
                }
    }

private:
    static bool Overlap(const CSphere& a, const CSphere& b)
    {
        const double d2 = (a.c[0] - b.c[0]) * (a.c[0] - b.c[0]) +
                          (a.c[1] - b.c[1]) * (a.c[1] - b.c[1]) +
                          (a.c[2] - b.c[2]) * (a.c[2] - b.c[2]);
        return d2 < (a.r + b.r) * (a.r + b.r);
    }
    int64_t Cell(const double* c, int axis) const
    {
        return static_cast<int64_t>(std::floor(c[axis] / m_cell));
    }
    static int64_t KeyOf(int64_t x, int64_t y, int64_t z)
    {
        // 21 bits per axis: cells of a molecule never reach that far.
        const int64_t mask = (int64_t{1} << 21) - 1;
        return ((x & mask) << 42) | ((y & mask) << 21) | (z & mask);
    }

    const std::vector<CSphere>& m_spheres;
    double m_cell = 1.0;
    std::unordered_map<int64_t, std::vector<int>> m_cells;
};

bool Inside(const double* p, const CSphere& s)
{
    const double d[3] = {p[0] - s.c[0], p[1] - s.c[1], p[2] - s.c[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < s.r * s.r;
}

// The part of sphere i a neighbour covers: the points n of the unit sphere
// with angle(n, direction) < cap.  `inner` and `outer` are the cap narrowed
// and widened by a margin far above rounding, so that a patch judged wholly
// in or wholly out by them is judged so by the point test as well.
struct CCap
{
    double direction[3];
    double cap;
    double cosInner, sinInner, inner;
    double cosOuter, sinOuter, outer;
    // Concentric spheres: no direction; the neighbour buries all of the
    // sphere or none of it.
    bool concentric;
    bool buriesAll;
};

constexpr double kCapMargin = 1e-7;

// Spheres whose centres lie closer than this are concentric.
constexpr double kConcentric = 1e-6;

// `neighbourFirst`: the neighbour comes before the sphere in the atom list.
CCap CapOf(const CSphere& s, const CSphere& neighbour, bool neighbourFirst)
{
    CCap cap{};
    const double v[3] = {neighbour.c[0] - s.c[0], neighbour.c[1] - s.c[1], neighbour.c[2] - s.c[2]};
    const double d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (d < kConcentric) {
        // A larger concentric sphere buries this one; of two equal ones (two
        // atoms at one place) the first stands for both, so that their
        // union counts once.
        cap.concentric = true;
        cap.buriesAll = neighbour.r > s.r || (neighbour.r == s.r && neighbourFirst);
        return cap;
    }
    for (size_t a = 0; a < 3; ++a)
        cap.direction[a] = v[a] / d;
    // |s.c + r n - neighbour.c|^2 < R^2  <=>  n . direction > (r^2 + d^2 - R^2) / (2 r d)
    const double cosCap =
        std::clamp((s.r * s.r + d * d - neighbour.r * neighbour.r) / (2.0 * s.r * d), -1.0, 1.0);
    const double sinCap = std::sqrt(1.0 - cosCap * cosCap);
    static const double s_cosMargin = std::cos(kCapMargin);
    static const double s_sinMargin = std::sin(kCapMargin);
    cap.cap = std::acos(cosCap);
    cap.inner = cap.cap - kCapMargin;
    cap.outer = cap.cap + kCapMargin;
    cap.cosInner = cosCap * s_cosMargin + sinCap * s_sinMargin;
    cap.sinInner = sinCap * s_cosMargin - cosCap * s_sinMargin;
    cap.cosOuter = cosCap * s_cosMargin - sinCap * s_sinMargin;
    cap.sinOuter = sinCap * s_cosMargin + cosCap * s_sinMargin;
    return cap;
}

enum class Cover
{
    None,
    Part,
    Whole
};

Cover CoverOf(const CCap& cap, const CPatch& patch)
{
    if (cap.concentric)
        return cap.buriesAll ? Cover::Whole : Cover::None;
    const double cosAngle = patch.centre[0] * cap.direction[0] +
                            patch.centre[1] * cap.direction[1] + patch.centre[2] * cap.direction[2];
    // angle + radius < inner: cos(angle) > cos(inner - radius)
    if (cap.inner > patch.radius &&
        cosAngle > cap.cosInner * patch.cosRadius + cap.sinInner * patch.sinRadius)
        return Cover::Whole;
    // angle - radius > outer: cos(angle) < cos(outer + radius)
    if (cap.outer + patch.radius < M_PI &&
        cosAngle < cap.cosOuter * patch.cosRadius - cap.sinOuter * patch.sinRadius)
        return Cover::None;
    return Cover::Part;
}

// Counts the exposed points of sphere i and sums their unit vectors.
class CExposedCounter
{
public:
    CExposedCounter(const std::vector<CSphere>& spheres, size_t index,
                    const std::vector<int>& neighbours, std::vector<CCap>& caps,
                    std::vector<int>& scratch)
        : m_tree(PatchTree()), m_spheres(spheres), m_sphere(spheres[index]),
          m_neighbours(neighbours), m_caps(caps), m_scratch(scratch)
    {
        m_caps.clear();
        for (int j : neighbours)
            m_caps.push_back(
                CapOf(m_sphere, spheres[static_cast<size_t>(j)], static_cast<size_t>(j) < index));
        // Room for the neighbours still in question at every level of the tree.
        m_scratch.resize(neighbours.size() * static_cast<size_t>(m_tree.Depth() + 1) + 1);
        for (size_t j = 0; j < neighbours.size(); ++j)
            m_scratch[j] = static_cast<int>(j);
        // The widest caps first: they are the likeliest to bury a whole patch.
        std::sort(
            m_scratch.begin(), m_scratch.begin() + static_cast<std::ptrdiff_t>(neighbours.size()),
            [this](int a, int b) {
                return m_caps[static_cast<size_t>(a)].cap > m_caps[static_cast<size_t>(b)].cap;
            });
    }

    void Count() { Visit(0, 0, m_neighbours.size()); }

    int m_exposed = 0;
    double m_sum[3] = {0.0, 0.0, 0.0};

private:
    // The neighbours in question are m_scratch[from, from + count).
    void Visit(int node, size_t from, size_t count)
    {
        const CPatch& patch = m_tree.Patches()[static_cast<size_t>(node)];
        const size_t kept = from + count;
        size_t keptCount = 0;
        for (size_t j = from; j < from + count; ++j) {
            const int which = m_scratch[j];
            const Cover cover = CoverOf(m_caps[static_cast<size_t>(which)], patch);
            if (cover == Cover::Whole)
                return;
            if (cover == Cover::Part)
                m_scratch[kept + keptCount++] = which;
        }
        if (keptCount == 0) {
            m_exposed += patch.end - patch.begin;
            for (size_t a = 0; a < 3; ++a)
                m_sum[a] += patch.pointSum[a];
            return;
        }
        if (patch.first < 0) {
            TestPoints(patch, kept, keptCount);
            return;
        }
        Visit(patch.first, kept, keptCount);
        Visit(patch.first + 1, kept, keptCount);
    }

    void TestPoints(const CPatch& patch, size_t from, size_t count)
    {
        const CSphere& s = m_sphere;
        int last = -1; // the neighbour that covered the previous point is tried first
        for (int k = patch.begin; k < patch.end; ++k) {
            const double* n = m_tree.Point(k);
            const double p[3] = {s.c[0] + s.r * n[0], s.c[1] + s.r * n[1], s.c[2] + s.r * n[2]};
            bool buried = last >= 0 && Inside(p, m_spheres[static_cast<size_t>(last)]);
            for (size_t j = from; j < from + count && !buried; ++j) {
                const int neighbour = m_neighbours[static_cast<size_t>(m_scratch[j])];
                if (Inside(p, m_spheres[static_cast<size_t>(neighbour)])) {
                    buried = true;
                    last = neighbour;
                }
            }
            if (buried)
                continue;
            ++m_exposed;
            for (size_t a = 0; a < 3; ++a)
                m_sum[a] += n[a];
        }
    }

    const CPatchTree& m_tree;
    const std::vector<CSphere>& m_spheres;
    const CSphere& m_sphere;
    const std::vector<int>& m_neighbours;
    std::vector<CCap>& m_caps;
    std::vector<int>& m_scratch;
};

// Exposed area of sphere i and its share of the volume, (1/3) of the flux of
// the position (relative to `origin`) through its exposed surface.
void ExposedPart(const std::vector<CSphere>& spheres, size_t i, const std::vector<int>& neighbours,
                 const double* origin, std::vector<CCap>& caps, std::vector<int>& scratch,
                 double& area, double& volume)
{
    const CSphere& s = spheres[i];
    CExposedCounter counter(spheres, i, neighbours, caps, scratch);
    counter.Count();
    const double weight = 4.0 * M_PI * s.r * s.r / kSpherePoints;
    const double offset[3] = {s.c[0] - origin[0], s.c[1] - origin[1], s.c[2] - origin[2]};
    area = weight * counter.m_exposed;
    volume = weight *
             (offset[0] * counter.m_sum[0] + offset[1] * counter.m_sum[1] +
              offset[2] * counter.m_sum[2] + s.r * counter.m_exposed) /
             3.0;
}

} // namespace

extern "C" {

KVCPK_EXPORT int GetCPKVolumeAreaExp(const int* pAtomCount, const double* pCoordinates,
                                     const int* pElements, const double* pRadii, double* pVolume,
                                     double* pArea, double* pAtomAreas)
{
    if (!pAtomCount || *pAtomCount < 0 || !pRadii || !pVolume || !pArea ||
        (*pAtomCount > 0 && (!pCoordinates || !pElements || !pAtomAreas)))
        return 0;
    const size_t n = static_cast<size_t>(*pAtomCount);
    std::vector<CSphere> spheres(n);
    double origin[3] = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < n; ++i) {
        const int z = pElements[i];
        const double r = pRadii[z >= 0 && z < kRadiusCount ? z : 0];
        spheres[i] =
            CSphere{{pCoordinates[3 * i], pCoordinates[3 * i + 1], pCoordinates[3 * i + 2]},
                    r > 0.0 ? r : 0.0};
        for (int k = 0; k < 3; ++k)
            origin[k] += spheres[i].c[k] / static_cast<double>(n);
    }
    const CNeighbourGrid grid(spheres);
    std::vector<int> neighbours;
    std::vector<CCap> caps;
    std::vector<int> scratch;
    double volume = 0.0;
    double area = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double atomArea = 0.0;
        double atomVolume = 0.0;
        if (spheres[i].r > 0.0) {
            grid.Overlapping(i, neighbours);
            ExposedPart(spheres, i, neighbours, origin, caps, scratch, atomArea, atomVolume);
        }
        pAtomAreas[i] = atomArea;
        area += atomArea;
        volume += atomVolume;
    }
    *pVolume = volume;
    *pArea = area;
    return 1;
}

} // extern "C"
