#include "core/surfaces/VolumeGradient.h"

#include "core/surfaces/Volume.h"
#include "util/VectorMath.h"

#include <cmath>

namespace {

int Gradient(const FloatVector& p, float out[3], const CVolume& volume, float step, float sign)
{
    float f0 = volume.Interpolate(p.x, p.y, p.z);
    if (std::isnan(f0))
        f0 = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float minus[3] = {p.x, p.y, p.z};
        float plus[3] = {p.x, p.y, p.z};
        minus[axis] -= step;
        plus[axis] += step;
        float vm = volume.Interpolate(minus[0], minus[1], minus[2]);
        float vp = volume.Interpolate(plus[0], plus[1], plus[2]);
        // A one-sided difference spans half the distance.
        float factor = 1.0f;
        if (std::isnan(vm)) {
            vm = f0;
            factor = 2.0f;
        }
        if (std::isnan(vp)) {
            vp = f0;
            factor = 2.0f;
        }
        out[axis] = sign * factor * (vm - vp);
    }
    return normalizeVector3f(out);
}

} // namespace

int VolumeGradient(const FloatVector& point, float out[3], const CVolume& volume)
{
    return Gradient(point, out, volume, 0.99f * volume.m_resolution, 1.0f);
}

int VolumeGradientUphill(const FloatVector& point, float out[3], const CVolume& volume)
{
    return Gradient(point, out, volume, 0.5f * volume.m_resolution, -1.0f);
}
