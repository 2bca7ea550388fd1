#pragma once

#include <cstdint>
#include <vector>

// A scalar field sampled on a regular grid (orbitals, densities,
// potentials).  Value (i, j, k) is m_values[i + nx * (j + ny * k)]: x varies
// fastest, then y, then z.  Corners and spacing are in angstrom.
class CVolume
{
public:
    // Trilinear value at a point; NaN outside the box between the two
    // corners, and NaN when the grid cannot form a cell (fewer than two points
    // along an axis, a spacing that is not positive, or fewer values than
    // nx * ny * nz).
    float Interpolate(float x, float y, float z) const;

    int32_t m_nx = 0;
    int32_t m_ny = 0;
    int32_t m_nz = 0;
    float m_x0 = 0.0f; // minimum corner
    float m_y0 = 0.0f;
    float m_z0 = 0.0f;
    float m_x1 = 0.0f; // maximum corner
    float m_y1 = 0.0f;
    float m_z1 = 0.0f;
    float m_h = 0.0f; // grid spacing
    std::vector<float> m_values;
};
