#pragma once

#include "core/model/FloatVector.h"
#include "core/surfaces/GridCell.h"

#include <cstddef>
#include <cstdint>

class CVolume;

// Unit vector of the negative gradient of the volume's values at a point,
// from central differences 0.99 grid steps wide.  Answers 1, or 0 when the
// gradient is too small to normalise.
int VolumeGradient(const FloatVector& point, float out[3], const CVolume& volume);
// Unit vector of the positive gradient, from differences half a step wide.
int VolumeGradientUphill(const FloatVector& point, float out[3], const CVolume& volume);

// VolumeGradient for the many vertices of one extraction, bit for bit the
// same.  Neighbouring vertices share coordinates (those of their cell's
// edges), so the grid cells of the last coordinate seen on each axis are
// kept instead of located again for each of the seven samples.
class CVolumeGradientSampler
{
public:
    explicit CVolumeGradientSampler(const CVolume& volume);
    int Downhill(const float point[3], float out[3]);

private:
    // Where one coordinate lies: inside the box or not, and its cell.
    struct CProbe
    {
        bool inside;
        CGridCell cell;
    };
    // A coordinate a step below, the coordinate itself and a step above.
    struct CAxisProbes
    {
        uint32_t bits = 0;
        bool known = false;
        CProbe at[3] = {};
    };

    const CAxisProbes& Probes(int axis, float coordinate);
    float Value(const CProbe& x, const CProbe& y, const CProbe& z) const;

    const float* m_values = nullptr;
    size_t m_dy = 0;
    size_t m_dz = 0;
    bool m_usable = false;
    float m_step = 0.0f;
    float m_spacing = 0.0f;
    float m_low[3] = {};
    float m_high[3] = {};
    int32_t m_points[3] = {};
    CAxisProbes m_axes[3];
};
