// Iso-surface extraction: marching cubes over a volume's grid into the
// surface's triangle strips.
#include "core/storage/MsgStack.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/MarchingCubesTable.h"
#include "core/surfaces/Volume.h"
#include "core/surfaces/VolumeGradient.h"

#include <cmath>
#include <new>

namespace {

constexpr size_t kInitialStrips = 10000;
constexpr size_t kInitialVertices = 10000;
constexpr size_t kFloatsPerVertex = 6;

// The cell size: a hair below the grid spacing, so that the mesh stays
// inside the grid box and a vertex on the last plane still samples it.
constexpr float kCellShrink = 0.99999f;

struct CCell
{
    float m_origin[3]; // corner 0
    float m_size;
    float m_corner[8];
};

// The vertex on edge (lower, upper): along the edge's axis where the values
// cross c, the other two coordinates those of the edge.
void EdgeVertex(const CCell& cell, int edge, float c, float out[3])
{
    int lower = 0;
    int upper = 0;
    CubeEdgeCorners(edge, lower, upper);
    const int axis = edge / 4;
    const float va = cell.m_corner[lower];
    const float vb = cell.m_corner[upper];
    for (int k = 0; k < 3; ++k)
        out[k] = (lower >> k & 1) != 0 ? cell.m_origin[k] + cell.m_size : cell.m_origin[k];
    const float t = (c - va) / (vb - va);
    out[axis] = t * cell.m_size + cell.m_origin[axis];
}

void EmitCell(const CCell& cell, int cubeIndex, float c, std::vector<int32_t>& strips,
              std::vector<float>& mesh)
{
    const CCubeCase& cubeCase = CubeCase(cubeIndex);
    int vertex = 0;
    for (int s = 0; s < cubeCase.m_stripCount; ++s) {
        for (int v = 0; v < cubeCase.m_lengths[s]; ++v) {
            float p[3];
            EdgeVertex(cell, cubeCase.m_edges[vertex++], c, p);
            mesh.insert(mesh.end(), {p[0], p[1], p[2], 0.0f, 0.0f, 0.0f});
        }
        strips.push_back(cubeCase.m_lengths[s]);
    }
}

// The end of an axis as the walk reaches it: the origin plus the cell size
// added once per cell, in single precision as the walk adds it.
float AxisEnd(float origin, float size, int32_t points)
{
    float end = origin;
    for (int32_t i = 0; i + 1 < points; ++i)
        end += size;
    return end;
}

} // namespace

void CIsoSurface::ExtractPositivePhase(const CVolume* pVolume, float isovalue)
{
    m_truncated = false;
    std::vector<uint8_t>().swap(m_accessibleMask);
    m_accessibleRadius = -1.0;
    m_vertexCells.clear();
    ExtractPhase(pVolume, isovalue, m_posIndex, m_posMesh);
}

void CIsoSurface::ExtractNegativePhase(const CVolume* pVolume, float isovalue)
{
    ExtractPhase(pVolume, isovalue, m_negIndex, m_negMesh);
}

void CIsoSurface::ExtractPhase(const CVolume* pVolume, float c, std::vector<int32_t>& strips,
                               std::vector<float>& mesh)
{
    std::vector<int32_t>().swap(strips);
    std::vector<float>().swap(mesh);
    if (pVolume == nullptr)
        return;
    const CVolume& volume = *pVolume;
    const int32_t nx = volume.m_divx;
    const int32_t ny = volume.m_divy;
    const int32_t nz = volume.m_divz;
    if (nx < 2 || ny < 2 || nz < 2)
        return;
    const size_t dx = static_cast<size_t>(nx);
    const size_t layer = dx * static_cast<size_t>(ny);
    if (volume.m_values.size() / layer < static_cast<size_t>(nz))
        return;
    const float* values = volume.m_values.data();

    CCell cell{};
    cell.m_size = volume.m_resolution * kCellShrink;
    try {
        strips.reserve(kInitialStrips);
        mesh.reserve(kInitialVertices * kFloatsPerVertex);
        float z = volume.m_zmin;
        for (int32_t iz = 0; iz + 1 < nz; ++iz, z += cell.m_size) {
            float y = volume.m_ymin;
            for (int32_t iy = 0; iy + 1 < ny; ++iy, y += cell.m_size) {
                float x = volume.m_xmin;
                const float* row = values + (static_cast<size_t>(iz) * ny + iy) * dx;
                for (int32_t ix = 0; ix + 1 < nx; ++ix, x += cell.m_size) {
                    const float* p = row + ix;
                    const float corner[8] = {p[0],          p[1],          p[dx],
                                             p[dx + 1],     p[layer],      p[layer + 1],
                                             p[layer + dx], p[layer + dx + 1]};
                    int cubeIndex = 0;
                    bool missing = false;
                    for (int k = 0; k < 8; ++k) {
                        cubeIndex |= corner[k] > c ? 1 << k : 0;
                        missing = missing || std::isnan(corner[k]);
                    }
                    if (missing || cubeIndex == 0 || cubeIndex == 255)
                        continue;
                    cell.m_origin[0] = x;
                    cell.m_origin[1] = y;
                    cell.m_origin[2] = z;
                    std::copy(corner, corner + 8, cell.m_corner);
                    EmitCell(cell, cubeIndex, c, strips, mesh);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        std::vector<int32_t>().swap(strips);
        std::vector<float>().swap(mesh);
        return;
    }

    const float end[3] = {AxisEnd(volume.m_xmin, cell.m_size, nx),
                          AxisEnd(volume.m_ymin, cell.m_size, ny),
                          AxisEnd(volume.m_zmin, cell.m_size, nz)};
    const float start[3] = {volume.m_xmin, volume.m_ymin, volume.m_zmin};
    for (size_t v = 0; v < mesh.size(); v += kFloatsPerVertex) {
        float* vertex = &mesh[v];
        for (int k = 0; k < 3; ++k)
            if (vertex[k] <= start[k] || vertex[k] >= end[k])
                m_truncated = true;
        const FloatVector point{vertex[0], vertex[1], vertex[2]};
        if (VolumeGradient(point, vertex + 3, volume) == 0)
            vertex[3] = vertex[4] = vertex[5] = 0.0f;
    }
    strips.shrink_to_fit();
    mesh.shrink_to_fit();
}

namespace {

// Holds a volume's grid for one extraction; null when there is none.
class CHeldGrid
{
public:
    CHeldGrid(CVolume* pVolume, CFileHandle* pStorage)
    {
        CMsgStack ignored;
        if (pVolume && pVolume->Load(pStorage, ignored))
            m_pVolume = pVolume;
    }
    ~CHeldGrid()
    {
        if (m_pVolume)
            m_pVolume->Release(false);
    }
    CHeldGrid(const CHeldGrid&) = delete;
    CHeldGrid& operator=(const CHeldGrid&) = delete;
    const CVolume* Get() const { return m_pVolume; }

private:
    CVolume* m_pVolume = nullptr;
};

} // namespace

void CIsoSurface::BuildMesh()
{
    // The meshes of other surfaces come from files.
    if (m_status != kGraphicDependent) {
        m_rebuild = 0;
        return;
    }
    if (IsOrbital()) {
        const CHeldGrid grid(m_pSurfaceVolume, m_pStorage);
        ExtractPositivePhase(grid.Get(), m_isovalue);
        ExtractNegativePhase(grid.Get(), -m_isovalue);
        m_meshType = kOrbitalMesh;
        if (m_swapped) {
            // The user's swap survives every rebuild.
            m_swapped = false;
            SwapPhases();
        }
    } else if (IsDensity() || IsPotential() || IsSpin() || IsIonization() || IsVanDerWaals()) {
        {
            const CHeldGrid grid(m_pSurfaceVolume, m_pStorage);
            ExtractPositivePhase(grid.Get(), m_isovalue);
            ExtractNegativePhase(nullptr, 0.0f);
        }
        m_meshType = kSingleMesh;
        const CHeldGrid property(m_pPropertyVolume, m_pStorage);
        SampleProperty(property.Get());
        ComputePropertyRange(&m_propertyMin, &m_propertyMax);
        m_limitsValid = true;
        if (!m_userRangeSet) {
            m_rangeMin = m_propertyMin;
            m_rangeMax = m_propertyMax;
        }
        ColorMesh();
    }
    m_rebuild = 0;
}
