#pragma once

#include "core/storage/QmolData.h"

#include <cstdint>
#include <string>
#include <vector>

class CStream;

// A scalar field sampled on a regular grid (orbitals, densities,
// potentials).  Value (i, j, k) is m_values[i + nx * (j + ny * k)]: x varies
// fastest, then y, then z.  Corners and spacing are in angstrom.
class CVolume
{
public:
    CVolume() = default;
    // A volume whose data come from a container section (`pData`), or pending
    // without one.
    CVolume(std::string request, std::string fileName, const CQmolData* pData);

    // The grid as a big-endian volume file: nx, ny, nz (int32), the two
    // corners and the spacing (float32), then the values (float32).
    [[nodiscard]] bool WriteGridFile(CStream& out) const;

    // Trilinear value at a point; NaN outside the box between the two
    // corners, and NaN when the grid cannot form a cell (fewer than two points
    // along an axis, a spacing that is not positive, or fewer values than
    // nx * ny * nz).
    float Interpolate(float x, float y, float z) const;
    // Frees the grid values (the graphics loader reloads them when needed);
    // nothing happens without them.
    void ReleaseData();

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

    std::string m_request;
    std::string m_fileName;
    int32_t m_status = 1;     // 1 completed, 2 pending
    int32_t m_dataSource = 2; // as the surfaces' data sources; 2: the grid above
    CQmolData m_data;
};
