/*
 * Finds the unit direction in which a volume's values fall or rise fastest at a point, from
 * differences of trilinear samples along the three axes. The two free functions take each sample
 * through CVolume::Interpolate. The sampler does the downhill case for many points: its
 * constructor copies the grid's limits and strides, Downhill gets the located cells of each axis
 * from Probes, and Value blends them. It reads the volume's own values through a pointer, so the
 * grid must stay held while the sampler is in use.
 */
#include "core/surfaces/VolumeGradient.h"

#include "core/surfaces/Volume.h"
#include "util/VectorMath.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The step of VolumeGradient's differences.
float DownhillStep(const CVolume& volume)
{
    return 0.99f * volume.m_resolution;
}

// Subtracts the upper sample from the lower one, so a sign of 1 points downhill: 3 below and 1
// above give +2, towards the smaller value. The differences are not divided by their distance,
// which is the same on the three axes and drops out when the vector is normalised.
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
        // When both neighbours are NaN, both become f0 and the axis contributes zero.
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
    return Gradient(point, out, volume, DownhillStep(volume), 1.0f);
}

int VolumeGradientUphill(const FloatVector& point, float out[3], const CVolume& volume)
{
    return Gradient(point, out, volume, 0.5f * volume.m_resolution, -1.0f);
}

CVolumeGradientSampler::CVolumeGradientSampler(const CVolume& volume)
    : m_values(volume.m_values.data()), m_step(DownhillStep(volume)),
      m_spacing(volume.m_resolution),
      m_low{volume.m_xmin, volume.m_ymin, volume.m_zmin},
      m_high{volume.m_xmax, volume.m_ymax, volume.m_zmax},
      m_points{volume.m_divx, volume.m_divy, volume.m_divz}
{
    // The grids on which CVolume::Interpolate answers NaN everywhere.
    if (m_points[0] < 2 || m_points[1] < 2 || m_points[2] < 2 || !(m_spacing > 0.0f))
        return;
    m_dy = static_cast<size_t>(m_points[0]);
    m_dz = m_dy * static_cast<size_t>(m_points[1]);
    // Dividing avoids forming the product of all three counts. A 10 x 20 x 30 grid has m_dz = 200,
    // and 6000 / 200 = 30 layers suffice; with 5999 values the quotient is 29 and the grid is
    // refused.
    m_usable = volume.m_values.size() / m_dz >= static_cast<size_t>(m_points[2]);
}

const CVolumeGradientSampler::CAxisProbes& CVolumeGradientSampler::Probes(int axis,
                                                                        float coordinate)
{
    CAxisProbes& probes = m_axes[axis];
    uint32_t bits = 0;
    std::memcpy(&bits, &coordinate, sizeof bits);
    // Comparing bits lets a NaN coordinate match itself. The known flag is needed because the
    // initial bits, 0, are also those of the coordinate 0.0.
    if (probes.known && probes.bits == bits)
        return probes;
    probes.known = true;
    probes.bits = bits;
    const float at[3] = {coordinate - m_step, coordinate, coordinate + m_step};
    for (int k = 0; k < 3; ++k) {
        // Written so that a NaN coordinate also lands outside.
        const bool inside = at[k] >= m_low[axis] && at[k] <= m_high[axis];
        // An outside probe keeps a stale cell, so inside must be tested before the cell is read,
        // as Value does.
        probes.at[k].inside = inside;
        if (inside)
            probes.at[k].cell = LocateGridCell(at[k], m_low[axis], m_spacing, m_points[axis]);
    }
    return probes;
}

float CVolumeGradientSampler::Value(const CProbe& x, const CProbe& y, const CProbe& z) const
{
    if (!(m_usable && x.inside && y.inside && z.inside))
        return std::numeric_limits<float>::quiet_NaN();
    const size_t at = static_cast<size_t>(x.cell.index) +
                      m_dy * static_cast<size_t>(y.cell.index) +
                      m_dz * static_cast<size_t>(z.cell.index);
    return BlendGridCell(m_values + at, m_dy, m_dz, x.cell.fraction, y.cell.fraction,
                         z.cell.fraction);
}

int CVolumeGradientSampler::Downhill(const float point[3], float out[3])
{
    const CAxisProbes* axes[3] = {&Probes(0, point[0]), &Probes(1, point[1]),
                                  &Probes(2, point[2])};
    const CProbe centre[3] = {axes[0]->at[1], axes[1]->at[1], axes[2]->at[1]};
    // The value at the point itself is needed only for a one-sided difference.
    bool haveCentre = false;
    float f0 = 0.0f;
    // Samples the centre at most once per Downhill call, and turns NaN into 0 just as Gradient
    // does, so that both give the same result.
    auto centreValue = [&] {
        if (!haveCentre) {
            f0 = Value(centre[0], centre[1], centre[2]);
            if (std::isnan(f0))
                f0 = 0.0f;
            haveCentre = true;
        }
        return f0;
    };
    for (int axis = 0; axis < 3; ++axis) {
        CProbe probe[3] = {centre[0], centre[1], centre[2]};
        probe[axis] = axes[axis]->at[0];
        float vm = Value(probe[0], probe[1], probe[2]);
        probe[axis] = axes[axis]->at[2];
        float vp = Value(probe[0], probe[1], probe[2]);
        float factor = 1.0f;
        if (std::isnan(vm)) {
            vm = centreValue();
            factor = 2.0f;
        }
        if (std::isnan(vp)) {
            vp = centreValue();
            factor = 2.0f;
        }
        out[axis] = factor * (vm - vp);
    }
    return normalizeVector3f(out);
}
