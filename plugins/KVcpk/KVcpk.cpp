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

    // The spheres that overlap sphere i (not i itself).
    std::vector<int> Overlapping(size_t i) const
    {
        std::vector<int> found;
        const CSphere& s = m_spheres[i];
        const int64_t cx = Cell(s.c, 0), cy = Cell(s.c, 1), cz = Cell(s.c, 2);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const auto it = m_cells.find(KeyOf(cx + dx, cy + dy, cz + dz));
                    if (it == m_cells.end())
                        continue;
                    for (int j : it->second)
                        if (static_cast<size_t>(j) != i && Overlap(s, m_spheres[static_cast<size_t>(j)]))
                            found.push_back(j);
                }
        return found;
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

// Exposed area of sphere i and its share of the volume, (1/3) of the flux of
// the position (relative to `origin`) through its exposed surface.
void ExposedPart(const std::vector<CSphere>& spheres, size_t i, const std::vector<int>& neighbours,
                 const double* origin, double& area, double& volume)
{
    const std::vector<double>& unit = UnitSpherePoints();
    const CSphere& s = spheres[i];
    const double weight = 4.0 * M_PI * s.r * s.r / kSpherePoints;
    const double offset[3] = {s.c[0] - origin[0], s.c[1] - origin[1], s.c[2] - origin[2]};
    int last = -1; // the neighbour that covered the previous point is tried first
    area = volume = 0.0;
    for (int k = 0; k < kSpherePoints; ++k) {
        const double* n = &unit[3 * static_cast<size_t>(k)];
        const double p[3] = {s.c[0] + s.r * n[0], s.c[1] + s.r * n[1], s.c[2] + s.r * n[2]};
        bool buried = last >= 0 && Inside(p, spheres[static_cast<size_t>(last)]);
        for (size_t j = 0; j < neighbours.size() && !buried; ++j)
            if (Inside(p, spheres[static_cast<size_t>(neighbours[j])])) {
                buried = true;
                last = neighbours[j];
            }
        if (buried)
            continue;
        area += weight;
        volume += weight * (offset[0] * n[0] + offset[1] * n[1] + offset[2] * n[2] + s.r) / 3.0;
    }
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
        spheres[i] = CSphere{{pCoordinates[3 * i], pCoordinates[3 * i + 1], pCoordinates[3 * i + 2]},
                             r > 0.0 ? r : 0.0};
        for (int k = 0; k < 3; ++k)
            origin[k] += spheres[i].c[k] / static_cast<double>(n);
    }
    const CNeighbourGrid grid(spheres);
    double volume = 0.0;
    double area = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double atomArea = 0.0;
        double atomVolume = 0.0;
        if (spheres[i].r > 0.0)
            ExposedPart(spheres, i, grid.Overlapping(i), origin, atomArea, atomVolume);
        pAtomAreas[i] = atomArea;
        area += atomArea;
        volume += atomVolume;
    }
    *pVolume = volume;
    *pArea = area;
    return 1;
}

} // extern "C"
