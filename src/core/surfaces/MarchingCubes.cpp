// Iso-surface extraction: marching cubes over a volume's grid into the
// surface's triangle strips.
#include "core/storage/MsgStack.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/MarchingCubesTable.h"
#include "core/surfaces/Volume.h"
#include "core/surfaces/VolumeGradient.h"
#include "platform/HugePages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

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

// The corners of every edge, the lower first, looked up once: the walk asks
// for them at every vertex.
struct CEdgeCorners
{
    int m_lower[12];
    int m_upper[12];
};

const CEdgeCorners& EdgeCorners()
{
    static const CEdgeCorners corners = [] {
        CEdgeCorners table{};
        for (int edge = 0; edge < 12; ++edge)
            CubeEdgeCorners(edge, table.m_lower[edge], table.m_upper[edge]);
        return table;
    }();
    return corners;
}

// The vertex on edge (lower, upper): along the edge's axis where the values
// cross c, the other two coordinates those of the edge.
void EdgeVertex(const CCell& cell, const CEdgeCorners& corners, int edge, float c, float out[3])
{
    const int lower = corners.m_lower[edge];
    const int upper = corners.m_upper[edge];
    const int axis = edge / 4;
    const float va = cell.m_corner[lower];
    const float vb = cell.m_corner[upper];
    for (int k = 0; k < 3; ++k)
        out[k] = (lower >> k & 1) != 0 ? cell.m_origin[k] + cell.m_size : cell.m_origin[k];
    const float t = (c - va) / (vb - va);
    out[axis] = t * cell.m_size + cell.m_origin[axis];
}

// The normals of the edge crossings on two neighbouring grid layers.  A
// vertex's position, and so its normal, depends only on its edge: every cell
// that shares the edge (up to four, and often two strips of one cell) writes
// the same bits, so the normal is worked out once per crossing instead of
// once per strip vertex.
class CEdgeNormals
{
public:
    // Without room for the layers every normal is worked out afresh; so too
    // for a surface with few vertices for the layers' size, where touching
    // the table's pages would cost more than the normals it saves.
    CEdgeNormals(int32_t nx, int32_t ny, int32_t nz, size_t vertexCount,
                 const CEdgeCorners& corners)
        : m_nx(static_cast<size_t>(nx))
    {
        const size_t layerSlots = m_nx * static_cast<size_t>(ny) * 3;
        constexpr size_t kVerticesPerSlot = 2;
        if (vertexCount / kVerticesPerSlot < 2 * layerSlots)
            return;
        // Kept to about the grid's own size (a thin, wide grid would need
        // many layers' worth), but never refused for small grids.
        constexpr size_t kAlwaysAllowed = size_t{1} << 20;
        const size_t bytes = 2 * layerSlots * sizeof(CSlot);
        const size_t gridBytes = layerSlots / 3 * static_cast<size_t>(nz) * sizeof(float);
        if (bytes > kAlwaysAllowed && bytes > gridBytes)
            return;
        // Zeroed pages from the system, not cleared here: only the pages
        // near the surface are ever touched.
        m_slots.reset(static_cast<CSlot*>(std::calloc(2 * layerSlots, sizeof(CSlot))));
        if (!m_slots)
            return;
        m_layerSlots = layerSlots;
        for (int edge = 0; edge < 12; ++edge) {
            const int lower = corners.m_lower[edge];
            m_edgeSlot[edge] = ((lower >> 1 & 1) * m_nx + (lower & 1)) * 3 + static_cast<size_t>(edge / 4);
            m_edgeLayer[edge] = static_cast<uint8_t>(lower >> 2 & 1);
        }
    }

    void StartCell(int32_t ix, int32_t iy, int32_t iz)
    {
        const size_t within = (static_cast<size_t>(iy) * m_nx + static_cast<size_t>(ix)) * 3;
        for (int32_t d = 0; d < 2; ++d) {
            const int32_t layer = iz + d;
            m_base[d] = static_cast<size_t>(layer & 1) * m_layerSlots + within;
            m_stamp[d] = static_cast<uint32_t>(layer) + 1;
        }
    }

    // Writes the normal of the vertex on `edge` after its position.
    void Fill(int edge, float* pVertex, CVolumeGradientSampler& gradient)
    {
        if (!m_slots) {
            Compute(pVertex, pVertex + 3, gradient);
            return;
        }
        const int layer = m_edgeLayer[edge];
        CSlot& slot = m_slots[m_base[layer] + m_edgeSlot[edge]];
        if (slot.m_stamp != m_stamp[layer]) {
            Compute(pVertex, slot.m_normal, gradient);
            slot.m_stamp = m_stamp[layer];
        }
        std::copy(slot.m_normal, slot.m_normal + 3, pVertex + 3);
    }

private:
    // One crossing: the grid layer it was last written for, plus one (0 for
    // none), and its normal.
    struct CSlot
    {
        uint32_t m_stamp;
        float m_normal[3];
    };
    struct CFree
    {
        void operator()(CSlot* pSlots) const { std::free(pSlots); }
    };

    static void Compute(const float* pPosition, float* pNormal, CVolumeGradientSampler& gradient)
    {
        if (gradient.Downhill(pPosition, pNormal) == 0)
            pNormal[0] = pNormal[1] = pNormal[2] = 0.0f;
    }

    // Three slots (one per axis) for each point of a layer; layers of even
    // and odd z alternate between the two halves.
    std::unique_ptr<CSlot[], CFree> m_slots;
    size_t m_nx = 0;
    size_t m_layerSlots = 0;
    size_t m_edgeSlot[12] = {};
    uint8_t m_edgeLayer[12] = {};
    size_t m_base[2] = {};
    uint32_t m_stamp[2] = {};
};

// Writes the cell's strips, vertices with their normals, at the ends given,
// which have room for them, and moves the ends past what it wrote.
void EmitCell(const CCell& cell, const CEdgeCorners& corners, const CCubeCase& cubeCase, float c,
              CEdgeNormals& normals, CVolumeGradientSampler& gradient, int32_t*& pStrip,
              float*& pVertex)
{
    int vertex = 0;
    for (int s = 0; s < cubeCase.m_stripCount; ++s) {
        for (int v = 0; v < cubeCase.m_lengths[s]; ++v) {
            const int edge = cubeCase.m_edges[vertex++];
            EdgeVertex(cell, corners, edge, c, pVertex);
            normals.Fill(edge, pVertex, gradient);
            pVertex += kFloatsPerVertex;
        }
        *pStrip++ = cubeCase.m_lengths[s];
    }
}

// The four points of one grid column of a row of cells, (x, y, z), (x, y+1,
// z), (x, y, z+1) and (x, y+1, z+1), as bits 0-3 when above c; bit 4 when one
// of them is NaN.  Two neighbouring columns give a cell's cube index, so each
// point is compared once per row instead of once per cell.
constexpr uint8_t kColumnNaN = 16;

void ClassifyColumns(const float* row, size_t dx, size_t layer, int32_t nx, float c,
                     uint8_t* columns)
{
    const float* r0 = row;
    const float* r1 = row + dx;
    const float* r2 = row + layer;
    const float* r3 = row + layer + dx;
    for (int32_t x = 0; x < nx; ++x) {
        const float a = r0[x];
        const float b = r1[x];
        const float d = r2[x];
        const float e = r3[x];
        const bool missing = std::isnan(a) || std::isnan(b) || std::isnan(d) || std::isnan(e);
        columns[x] = static_cast<uint8_t>((a > c ? 1 : 0) | (b > c ? 2 : 0) | (d > c ? 4 : 0) |
                                          (e > c ? 8 : 0) | (missing ? kColumnNaN : 0));
    }
}

// A column's bits 0-3 at the cube-index bits of corners 0, 2, 4 and 6 (corner
// k at offset bit 0, bit 1, bit 2 of k); the next column's shifted by one
// land on corners 1, 3, 5 and 7.
constexpr std::array<uint8_t, 16> kSpread = [] {
    std::array<uint8_t, 16> spread{};
    for (int bits = 0; bits < 16; ++bits)
        spread[static_cast<size_t>(bits)] = static_cast<uint8_t>(
            (bits & 1) | (bits & 2) << 1 | (bits & 4) << 2 | (bits & 8) << 3);
    return spread;
}();

// Calls emit(ix, iy, iz, cubeIndex, p) for every cell of the rows `wanted`
// allows (iy, iz) that the surface crosses, x fastest; p is the cell's
// corner 0.  A cell with a NaN corner is left out.  Calls rowDone() after
// each row it walked.
template <class TWanted, class TEmit, class TRowDone>
void WalkCells(const float* values, int32_t nx, int32_t ny, int32_t nz, float c,
               std::vector<uint8_t>& columns, TWanted wanted, TEmit emit, TRowDone rowDone)
{
    const size_t dx = static_cast<size_t>(nx);
    const size_t layer = dx * static_cast<size_t>(ny);
    for (int32_t iz = 0; iz + 1 < nz; ++iz)
        for (int32_t iy = 0; iy + 1 < ny; ++iy) {
            if (!wanted(iy, iz))
                continue;
            const float* row = values + (static_cast<size_t>(iz) * ny + iy) * dx;
            ClassifyColumns(row, dx, layer, nx, c, columns.data());
            for (int32_t ix = 0; ix + 1 < nx; ++ix) {
                const uint8_t low = columns[static_cast<size_t>(ix)];
                const uint8_t high = columns[static_cast<size_t>(ix) + 1];
                if (((low | high) & kColumnNaN) != 0)
                    continue;
                const int cubeIndex = kSpread[low] | kSpread[high] << 1;
                if (cubeIndex != 0 && cubeIndex != 255)
                    emit(ix, iy, iz, cubeIndex, row + ix);
            }
            rowDone();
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
    // A first walk counts what the second writes: the arrays are allocated
    // once at their final sizes, never grown by copying nor shrunk, and the
    // mesh is not filled before it is written; the second walk visits only
    // the rows the surface crosses.
    std::vector<uint8_t> columns;
    std::vector<uint32_t> rowVertices;
    std::vector<float> rowMesh;
    std::vector<float> xs;
    std::vector<float> ys;
    std::vector<float> zs;
    try {
        columns.resize(dx);
        rowVertices.assign(static_cast<size_t>(ny) * static_cast<size_t>(nz), 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    auto rowAt = [ny](int32_t iy, int32_t iz) {
        return static_cast<size_t>(iz) * static_cast<size_t>(ny) + static_cast<size_t>(iy);
    };
    size_t stripCount = 0;
    size_t vertexCount = 0;
    uint32_t widestRow = 0;
    uint32_t* pRowCount = nullptr;
    WalkCells(
        values, nx, ny, nz, c, columns, [](int32_t, int32_t) { return true; },
        [&](int32_t, int32_t iy, int32_t iz, int cubeIndex, const float*) {
            const CCubeCase& cubeCase = CubeCase(cubeIndex);
            stripCount += cubeCase.m_stripCount;
            vertexCount += cubeCase.m_vertexCount;
            pRowCount = &rowVertices[rowAt(iy, iz)];
            *pRowCount += static_cast<uint32_t>(cubeCase.m_vertexCount);
        },
        [&] {
            if (pRowCount != nullptr && *pRowCount > widestRow)
                widestRow = *pRowCount;
            pRowCount = nullptr;
        });
    try {
        strips.resize(stripCount);
        mesh.reserve(vertexCount * kFloatsPerVertex);
        AdviseHugePages(mesh.data(), mesh.capacity() * sizeof(float));
        rowMesh.resize(static_cast<size_t>(widestRow) * kFloatsPerVertex);
        xs.resize(dx);
        ys.resize(static_cast<size_t>(ny));
        zs.resize(static_cast<size_t>(nz));
    } catch (const std::bad_alloc&) {
        std::vector<int32_t>().swap(strips);
        std::vector<float>().swap(mesh);
        return;
    }
    // The cell positions, as the walk adds the cell size along each axis.
    for (auto [axis, start] : {std::pair{&xs, volume.m_xmin}, {&ys, volume.m_ymin}, {&zs, volume.m_zmin}}) {
        float position = start;
        for (float& at : *axis) {
            at = position;
            position += cell.m_size;
        }
    }
    const float end[3] = {AxisEnd(volume.m_xmin, cell.m_size, nx),
                          AxisEnd(volume.m_ymin, cell.m_size, ny),
                          AxisEnd(volume.m_zmin, cell.m_size, nz)};
    const float start[3] = {volume.m_xmin, volume.m_ymin, volume.m_zmin};
    CVolumeGradientSampler gradient(volume);
    const CEdgeCorners& corners = EdgeCorners();
    int32_t* pStrip = strips.data();
    float* pVertex = rowMesh.data();
    CEdgeNormals normals(nx, ny, nz, vertexCount, corners);
    // A row's vertices are checked against the box while they are in the
    // cache, then join the mesh.
    auto finishRow = [&] {
        for (float* vertex = rowMesh.data(); vertex != pVertex; vertex += kFloatsPerVertex)
            for (int k = 0; k < 3; ++k)
                if (vertex[k] <= start[k] || vertex[k] >= end[k])
                    m_truncated = true;
        mesh.insert(mesh.end(), rowMesh.data(), pVertex);
        pVertex = rowMesh.data();
    };
    WalkCells(
        values, nx, ny, nz, c, columns,
        [&](int32_t iy, int32_t iz) { return rowVertices[rowAt(iy, iz)] != 0; },
        [&](int32_t ix, int32_t iy, int32_t iz, int cubeIndex, const float* p) {
            const float corner[8] = {p[0],          p[1],          p[dx],         p[dx + 1],
                                     p[layer],      p[layer + 1],  p[layer + dx], p[layer + dx + 1]};
            cell.m_origin[0] = xs[static_cast<size_t>(ix)];
            cell.m_origin[1] = ys[static_cast<size_t>(iy)];
            cell.m_origin[2] = zs[static_cast<size_t>(iz)];
            std::copy(corner, corner + 8, cell.m_corner);
            normals.StartCell(ix, iy, iz);
            EmitCell(cell, corners, CubeCase(cubeIndex), c, normals, gradient, pStrip, pVertex);
        },
        finishRow);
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
