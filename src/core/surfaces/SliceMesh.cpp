// The frames and grids of the three slice shapes, and the sampling of the
// slice's volume at the grid vertices.
#include "core/surfaces/Slice.h"

#include "core/surfaces/Volume.h"

#include <cmath>
#include <limits>
#include <new>

namespace {

// The steps are single-precision floats added up row by row, so that the
// last row lands where the builders of the saved documents put it.
constexpr float kTurnStep = 0.10649466514587402f;     // 2 pi / 59
constexpr float kLatitudeStep = 0.05324733257293701f; // pi / 59
constexpr float kSouthPole = -1.5707963705062866f;
constexpr float kPlaneStep = 0.033898305147886276f; // 2 / 59
constexpr int kRingRows = 60;
constexpr int kRingStripPoints = 2 * kRingRows;
constexpr int kPlaneFramePoints = 52;
constexpr int kPlaneFrameStrips = 10;

// One strip of a ring band, in ring coordinates: the radial direction
// (cos a, sin a) and the height along the ring's axis.
struct CRingStrip
{
    float m_radialNormal; // -1 inner wall, 1 outer wall, 0 a face
    float m_axialNormal;  // 1 upper face, -1 lower face, 0 a wall
    float m_radius[2];    // the strip's two points
    float m_height[2];    // offsets from the ring's centre height
};

// The four strips of a band 0.04 wide and thick around radius 1.
constexpr CRingStrip kBand[4] = {
    {0.0f, 1.0f, {1.02f, 0.98f}, {0.02f, 0.02f}},
    {0.0f, -1.0f, {0.98f, 1.02f}, {-0.02f, -0.02f}},
    {-1.0f, 0.0f, {0.98f, 0.98f}, {0.02f, -0.02f}},
    {1.0f, 0.0f, {1.02f, 1.02f}, {-0.02f, 0.02f}},
};

// The axis a ring turns about: ring coordinates (u, v, w) with w along it.
enum class Axis { X, Y, Z };

void PutRingPoint(Axis axis, float u, float v, float w, float* out)
{
    switch (axis) {
    case Axis::X:
        out[0] = w, out[1] = u, out[2] = v;
        break;
    case Axis::Y:
        out[0] = u, out[1] = w, out[2] = v;
        break;
    case Axis::Z:
        out[0] = u, out[1] = v, out[2] = w;
        break;
    }
}

// Appends the four strips of a ring band about `axis` at height `centre`;
// bit k of `swapped` puts the two points of strip k the other way round,
// which keeps every strip facing out.
void AddRing(Axis axis, float centre, unsigned swapped, float*& pVertex, float*& pNormal)
{
    for (int k = 0; k < 4; ++k) {
        const CRingStrip& strip = kBand[k];
        const int first = (swapped >> k) & 1u;
        float angle = 0.0f;
        for (int row = 0; row < kRingRows; ++row, angle -= kTurnStep) {
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            for (int i = 0; i < 2; ++i) {
                const int p = first ^ i;
                const float radius = strip.m_radius[p];
                PutRingPoint(axis, radius * c, radius * s, centre + strip.m_height[p], pVertex);
                PutRingPoint(axis, strip.m_radialNormal * c, strip.m_radialNormal * s,
                             strip.m_axialNormal, pNormal);
                pVertex += 3;
                pNormal += 3;
            }
        }
    }
}

void Put(float*& p, float x, float y, float z)
{
    p[0] = x, p[1] = y, p[2] = z;
    p += 3;
}

// The square ring between half-widths 1 and 1.04 around the plane.
void AddPlaneFrame(float* pVertex, float* pNormal)
{
    constexpr float i = 1.0f;
    constexpr float o = 1.04f;
    constexpr float f = 0.02f;  // front face
    constexpr float b = -0.02f; // back face
    struct CPoint
    {
        float x, y, z;
    };
    struct CStrip
    {
        CPoint normal;
        int count;
        CPoint points[10];
    };
    static constexpr CStrip kStrips[kPlaneFrameStrips] = {
        {{0, 0, 1},
         10,
         {{-o, -o, f}, {-i, -i, f}, {-o, o, f}, {-i, i, f}, {o, o, f}, {i, i, f}, {o, -o, f},
          {i, -i, f}, {-o, -o, f}, {-i, -i, f}}},
        {{1, 0, 0}, 4, {{-i, -i, f}, {-i, -i, b}, {-i, i, f}, {-i, i, b}}},
        {{0, -1, 0}, 4, {{-i, i, f}, {-i, i, b}, {i, i, f}, {i, i, b}}},
        {{-1, 0, 0}, 4, {{i, i, f}, {i, i, b}, {i, -i, f}, {i, -i, b}}},
        {{0, 1, 0}, 4, {{i, -i, f}, {i, -i, b}, {-i, -i, f}, {-i, -i, b}}},
        {{0, 0, -1},
         10,
         {{-o, -o, b}, {-i, -i, b}, {o, -o, b}, {i, -i, b}, {o, o, b}, {i, i, b}, {-o, o, b},
          {-i, i, b}, {-o, -o, b}, {-i, -i, b}}},
        {{-1, 0, 0}, 4, {{-o, -o, b}, {-o, -o, f}, {-o, o, b}, {-o, o, f}}},
        {{0, 1, 0}, 4, {{-o, o, b}, {-o, o, f}, {o, o, b}, {o, o, f}}},
        {{1, 0, 0}, 4, {{o, o, b}, {o, o, f}, {o, -o, b}, {o, -o, f}}},
        {{0, -1, 0}, 4, {{o, -o, b}, {o, -o, f}, {-o, -o, b}, {-o, -o, f}}},
    };
    for (const CStrip& strip : kStrips)
        for (int k = 0; k < strip.count; ++k) {
            Put(pVertex, strip.points[k].x, strip.points[k].y, strip.points[k].z);
            Put(pNormal, strip.normal.x, strip.normal.y, strip.normal.z);
        }
}

// a * b, or bad_alloc when it does not fit in a size_t.
size_t CheckedProduct(size_t a, size_t b)
{
    if (b != 0 && a > std::numeric_limits<size_t>::max() / b)
        throw std::bad_alloc();
    return a * b;
}

} // namespace

void CSlice::AllocateGrid(size_t framePoints, size_t frameStrips)
{
    FreeGrid();
    if (m_columns < 1 || m_rows < 1 || m_layers < 1)
        throw std::bad_alloc();
    const size_t n = CheckedProduct(
        CheckedProduct(static_cast<size_t>(m_columns), static_cast<size_t>(m_rows)),
        static_cast<size_t>(m_layers));
    const size_t coordinates = CheckedProduct(n, 3);
    if (coordinates > m_vertices.max_size())
        throw std::bad_alloc();
    try {
        m_vertices.resize(coordinates);
        m_normals.resize(coordinates);
        m_values.resize(n);
        m_colorIndex.assign(n, kRampNoValue);
        m_frameVertices.resize(3 * framePoints);
        m_frameNormals.resize(3 * framePoints);
        m_frameStrips.assign(frameStrips + 1, 0);
    } catch (...) {
        FreeGrid();
        throw;
    }
}

void CSlice::BuildPlaneGrid()
{
    AllocateGrid(kPlaneFramePoints, kPlaneFrameStrips);
    AddPlaneFrame(m_frameVertices.data(), m_frameNormals.data());
    static constexpr int32_t kStripLengths[kPlaneFrameStrips] = {10, 4, 4, 4, 4, 10, 4, 4, 4, 4};
    std::copy(std::begin(kStripLengths), std::end(kStripLengths), m_frameStrips.begin());
    float* pVertex = m_vertices.data();
    float* pNormal = m_normals.data();
    for (int32_t layer = 0; layer < m_layers; ++layer) {
        float y = -1.0f;
        for (int32_t row = 0; row < m_rows; ++row, y += kPlaneStep) {
            float x = -1.0f;
            for (int32_t column = 0; column < m_columns; ++column, x += kPlaneStep) {
                Put(pVertex, x, y, 0.0f);
                Put(pNormal, 0.0f, 0.0f, 1.0f);
            }
        }
    }
}

void CSlice::BuildSphereGrid()
{
    AllocateGrid(12 * kRingStripPoints, 12);
    float* pVertex = m_frameVertices.data();
    float* pNormal = m_frameNormals.data();
    AddRing(Axis::Z, 0.0f, 0x0, pVertex, pNormal);
    AddRing(Axis::Y, 0.0f, 0xF, pVertex, pNormal);
    AddRing(Axis::X, 0.0f, 0x0, pVertex, pNormal);
    std::fill(m_frameStrips.begin(), m_frameStrips.end() - 1, kRingStripPoints);
    pVertex = m_vertices.data();
    pNormal = m_normals.data();
    for (int32_t layer = 0; layer < m_layers; ++layer) {
        float phi = 0.0f;
        for (int32_t row = 0; row < m_rows; ++row, phi -= kTurnStep) {
            float theta = kSouthPole;
            for (int32_t column = 0; column < m_columns; ++column, theta += kLatitudeStep) {
                const float x = std::cos(phi) * std::cos(theta);
                const float y = std::sin(phi) * std::cos(theta);
                const float z = std::sin(theta);
                Put(pVertex, x, y, z);
                Put(pNormal, x, y, z);
            }
        }
    }
}

void CSlice::BuildCylinderGrid()
{
    AllocateGrid(8 * kRingStripPoints, 8);
    const float e = m_extent;
    float* pVertex = m_frameVertices.data();
    float* pNormal = m_frameNormals.data();
    AddRing(Axis::Z, e, 0x4, pVertex, pNormal);
    AddRing(Axis::Z, -e, 0x0, pVertex, pNormal);
    std::fill(m_frameStrips.begin(), m_frameStrips.end() - 1, kRingStripPoints);
    const float heightStep = 2.0f * e / 59.0f;
    pVertex = m_vertices.data();
    pNormal = m_normals.data();
    for (int32_t layer = 0; layer < m_layers; ++layer) {
        float phi = 0.0f;
        for (int32_t row = 0; row < m_rows; ++row, phi -= kTurnStep) {
            const float c = std::cos(phi);
            const float s = std::sin(phi);
            float z = -e;
            for (int32_t column = 0; column < m_columns; ++column, z += heightStep) {
                Put(pVertex, c, s, z);
                Put(pNormal, c, s, 0.0f);
            }
        }
    }
}

void CSlice::BuildMesh()
{
    const CVolume* pVolume = GetVolume();
    if (!pVolume || !HasGrid())
        return;
    const double* m = m_placement.data();
    const size_t n = GridPointCount();
    for (size_t k = 0; k < n; ++k) {
        const double x = m_vertices[3 * k];
        const double y = m_vertices[3 * k + 1];
        const double z = m_vertices[3 * k + 2];
        const auto px = static_cast<float>(m[0] * x + m[4] * y + m[8] * z + m[12]);
        const auto py = static_cast<float>(m[1] * x + m[5] * y + m[9] * z + m[13]);
        const auto pz = static_cast<float>(m[2] * x + m[6] * y + m[10] * z + m[14]);
        m_values[k] = pVolume->Interpolate(px, py, pz);
    }
    ColorMesh();
    m_rebuild = 0;
}
