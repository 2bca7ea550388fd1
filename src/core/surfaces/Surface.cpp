#include "core/surfaces/Surface.h"

#include <algorithm>
#include <cmath>

float CSurface::InterpolateTriangleValue(const FloatVector& p, const FloatVector& a,
                                         const FloatVector& b, const FloatVector& c, float va,
                                         float vb, float vc)
{
    constexpr float kMinDeterminant = 1e-5f;
    const float ab[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float ac[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const float ap[3] = {p.x - a.x, p.y - a.y, p.z - a.z};
    // Solve ap = s * ab + t * ac in the first projection that is not degenerate.
    const int projections[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& axes : projections) {
        const int i = axes[0];
        const int j = axes[1];
        const float det = ab[i] * ac[j] - ab[j] * ac[i];
        if (std::fabs(det) <= kMinDeterminant)
            continue;
        const float s = (ap[i] * ac[j] - ap[j] * ac[i]) / det;
        const float t = (ab[i] * ap[j] - ab[j] * ap[i]) / det;
        const float value = va + s * (vb - va) + t * (vc - va);
        const float low = std::min({va, vb, vc});
        const float high = std::max({va, vb, vc});
        return std::clamp(value, low, high);
    }
    return (va + vb + vc) / 3.0f;
}
