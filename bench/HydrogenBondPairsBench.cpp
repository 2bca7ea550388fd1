// Thinning excluded-volume candidates: 800 against 400 candidates packed in a
// sphere of 4 A (nearly every candidate has close partners, so nearly every
// one is removed in its own round).  Prints seconds and their ratio; the goal
// is within 4x.
#include "gui/databases/PharmacophoreModel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {
std::vector<std::array<double, 3>> PackedCandidates(int count)
{
    std::vector<std::array<double, 3>> points;
    uint32_t seed = 2026;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1u << 24) * 8.0 - 4.0;
    };
    while (static_cast<int>(points.size()) < count) {
        const std::array<double, 3> p{next(), next(), next()};
        if (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] <= 16.0)
            points.push_back(p);
    }
    return points;
}

double SecondsToThin(int count)
{
    const auto points = PackedCandidates(count);
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<int> kept = ThinExcludedVolumeCandidates(points);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
        if (kept.empty())
            std::printf("(nothing kept)\n");
    }
    return best;
}
} // namespace

int main()
{
    const double small = SecondsToThin(400);
    const double large = SecondsToThin(800);
    std::printf("thinning 400 candidates: %.4f s\n", small);
    std::printf("thinning 800 candidates: %.4f s\n", large);
    std::printf("ratio 800/400: %.2f (goal within 4x)\n", large / small);
    return 0;
}
