#pragma once

#include "core/nninterp/NNTessellation.h"

#include <cmath>
#include <cstdint>
#include <vector>

// The region x in [xmin, xmax], y in [ymin, ymax]: lines left, right, bottom, top.
inline std::vector<NNLine> BoxLines(double xmin, double xmax, double ymin, double ymax)
{
    return {{-1, 0, xmin}, {1, 0, -xmax}, {0, -1, ymin}, {0, 1, -ymax}};
}

// A small reproducible generator of numbers in [0, 1).
class Lcg
{
public:
    explicit Lcg(uint64_t seed) : m_state(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    double Next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(m_state >> 11) / 9007199254740992.0;
    }

private:
    uint64_t m_state;
};

inline std::vector<NNPoint> RandomPoints(int count, uint64_t seed, double low, double high)
{
    Lcg random(seed);
    std::vector<NNPoint> points;
    for (int k = 0; k < count; ++k) {
        const double x = low + (high - low) * random.Next();
        points.push_back({x, low + (high - low) * random.Next()});
    }
    return points;
}

// count points in tight clusters of the given spread about each centre in turn,
// most of the region between them empty.
inline std::vector<NNPoint> ClusteredPoints(int count, uint64_t seed,
                                            const std::vector<NNPoint>& centres, double spread)
{
    Lcg random(seed);
    std::vector<NNPoint> points;
    for (int k = 0; k < count; ++k) {
        const NNPoint& c = centres[static_cast<size_t>(k) % centres.size()];
        const double x = c.m_x + spread * (random.Next() - 0.5);
        points.push_back({x, c.m_y + spread * (random.Next() - 0.5)});
    }
    return points;
}

// nx by ny points spacing apart from the origin: cocircular everywhere.
inline std::vector<NNPoint> GridPoints(int nx, int ny, double spacing)
{
    std::vector<NNPoint> points;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            points.push_back({i * spacing, j * spacing});
    return points;
}

// Seven unevenly spaced points on y = 0.3125 + 0.40625 x, exactly collinear in binary.
inline std::vector<NNPoint> CollinearRow()
{
    std::vector<NNPoint> row;
    for (double x : {1 / 16.0, 3 / 16.0, 9 / 32.0, 5 / 8.0, 29 / 32.0, 0.5, 0.75})
        row.push_back({x, 0.3125 + 0.40625 * x});
    return row;
}

// The points with each y moved up to two units in the last place, as
// rounding leaves points computed on a slanted line.
inline std::vector<NNPoint> MovedInTheLastPlace(std::vector<NNPoint> points, Lcg& random)
{
    for (NNPoint& p : points)
        for (int step = static_cast<int>(5 * random.Next()) - 2; step != 0;
             step += step > 0 ? -1 : 1)
            p.m_y = std::nextafter(p.m_y, step > 0 ? 2.0 : -2.0);
    return points;
}
