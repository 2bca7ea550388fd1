/*
 * Narrows a value range by sorting the values into ten equal bins and walking inward from both
 * ends until more than the allowed share would be cut off.
 */
#include "core/surfaces/PropertyRamp.h"

#include <algorithm>
#include <array>
#include <cmath>

void TrimRangeByHistogram(const float* pValues, size_t count, float* pMin, float* pMax)
{
    constexpr int kBins = 10;
    const size_t cut = count / 100;
    const float low = *pMin;
    const float high = *pMax;
    const float step = (high - low) / kBins;
    std::array<float, kBins + 1> edges{};
    for (int k = 0; k < kBins; ++k)
        edges[static_cast<size_t>(k)] = low + static_cast<float>(k) * step;
    // Set directly, because low plus ten rounded steps could fall just short of the maximum and
    // leave it in no bin.
    edges[kBins] = high;
    // bins[k] holds the values above edge k-1 up to edge k; bin 1 also the
    // value equal to the minimum.
    std::array<size_t, kBins + 1> bins{};
    for (size_t i = 0; i < count; ++i) {
        const float value = pValues[i];
        if (std::isnan(value))
            continue;
        for (int k = 1; k <= kBins; ++k) {
            if (value <= edges[static_cast<size_t>(k)]) {
                ++bins[static_cast<size_t>(k)];
                break;
            }
        }
    }
    size_t below = bins[1] + bins[2];
    // The first two bins are already counted, so the first possible move is to edge 3. With 250
    // values cut is 2, and it happens if bins 1 to 3 hold at most two values.
    for (int k = 3; k <= kBins; ++k) {
        below += bins[static_cast<size_t>(k)];
        if (below > cut)
            break;
        *pMin = edges[static_cast<size_t>(k)];
    }
    size_t above = bins[kBins] + bins[kBins - 1];
    for (int k = kBins - 2; k >= 1; --k) {
        above += bins[static_cast<size_t>(k)];
        if (above > cut)
            break;
        *pMax = edges[static_cast<size_t>(k - 1)];
    }
}
