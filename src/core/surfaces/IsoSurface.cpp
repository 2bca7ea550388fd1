#include "core/surfaces/IsoSurface.h"

#include "core/render/ColorTable.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/PropertyRamp.h"
#include "core/surfaces/TriangleStrips.h"
#include "core/surfaces/Volume.h"
#include "core/surfaces/WideVectors.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <unordered_map>

namespace {

// kcal/mol per kJ/mol: the polar limit preference is in kJ/mol.
constexpr double kPerKiloJoule = 0.2390057361376673;

const float* Vertex(const std::vector<float>& mesh, size_t index)
{
    return &mesh[6 * index];
}

void Subtract(const float* a, const float* b, double out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<double>(a[k]) - static_cast<double>(b[k]);
}

double CornerArea(const double e1[3], const double e2[3])
{
    double n[3];
    crossProduct3d(e1, e2, n);
    return vectorLength3d(n) / 2.0;
}

// The corner triangle at `apex` cut off where the value crosses the level.
double CornerPart(const float* apex, float vApex, const float* p, float vp, const float* q,
                  float vq, double level)
{
    double e1[3];
    double e2[3];
    Subtract(p, apex, e1);
    Subtract(q, apex, e2);
    scaleVector3d((level - vApex) / (static_cast<double>(vp) - vApex), e1, e1);
    scaleVector3d((level - vApex) / (static_cast<double>(vq) - vApex), e2, e2);
    return CornerArea(e1, e2);
}

struct CMeshMeasure
{
    double m_area = 0.0;
    double m_volume = 0.0;
};

CMeshMeasure MeasureMesh(const std::vector<int32_t>& strips, const std::vector<float>& mesh)
{
    CMeshMeasure measure;
    ForEachStripTriangle(strips, mesh.size() / 6, [&](size_t first) {
        const float* a = Vertex(mesh, first);
        const float* b = Vertex(mesh, first + 1);
        const float* c = Vertex(mesh, first + 2);
        double e1[3];
        double e2[3];
        double n[3];
        Subtract(b, a, e1);
        Subtract(c, a, e2);
        crossProduct3d(e1, e2, n);
        const double s = vectorLength3d(n) / 2.0;
        if (!normalizeVector3d(n))
            return;
        double normalSum = 0.0;
        for (const float* v : {a, b, c})
            for (int k = 0; k < 3; ++k)
                normalSum += n[k] * v[3 + k];
        if (normalSum < 0.0)
            negateVector3d(n);
        measure.m_area += s;
        measure.m_volume += s * (n[0] * a[0] + n[1] * a[1] + n[2] * a[2]) / 3.0;
    });
    return measure;
}

void SetIf(double* pOut, double value)
{
    if (pOut)
        *pOut = value;
}

// Distinct positions hashed into cubes of the probe's diameter, so a probe
// meets only the positions of the 27 cubes around its centre.
class CPositionGrid
{
public:
    CPositionGrid(const std::vector<std::array<float, 3>>& positions, double cell)
        : m_positions(positions), m_cell(cell)
    {
        for (size_t i = 0; i < positions.size(); ++i)
            m_cells[Key(Cell(positions[i][0]), Cell(positions[i][1]), Cell(positions[i][2]))]
                .push_back(i);
    }

    // Whether a position other than `own` lies closer than radius to centre.
    bool AnyInside(const double centre[3], double radius, size_t own) const
    {
        const double limit = radius * radius * (1.0 - 1e-5);
        const int64_t cx = Cell(centre[0]);
        const int64_t cy = Cell(centre[1]);
        const int64_t cz = Cell(centre[2]);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const auto found = m_cells.find(Key(cx + dx, cy + dy, cz + dz));
                    if (found == m_cells.end())
                        continue;
                    for (size_t i : found->second)
                        if (i != own && SquaredDistance(m_positions[i], centre) < limit)
                            return true;
                }
        return false;
    }

private:
    int64_t Cell(double x) const { return static_cast<int64_t>(std::floor(x / m_cell)); }
    static uint64_t Key(int64_t x, int64_t y, int64_t z)
    {
        const auto part = [](int64_t v) { return static_cast<uint64_t>(v) & 0x1FFFFFu; };
        return part(x) | (part(y) << 21) | (part(z) << 42);
    }
    static double SquaredDistance(const std::array<float, 3>& p, const double c[3])
    {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k)
            sum += (p[k] - c[k]) * (p[k] - c[k]);
        return sum;
    }

    const std::vector<std::array<float, 3>>& m_positions;
    double m_cell;
    std::unordered_map<uint64_t, std::vector<size_t>> m_cells;
};

// Small blocks, so that the few marked values send only a short block
// through the slow path.  The fixed length and the unshared arrays let the
// compiler vectorise the loop at every optimisation level that vectorises
// at all (the cheapest cost model takes only loops without a remainder or a
// run-time overlap check).
constexpr size_t kRampBlock = 64;

// The fast indexes of one block of values; false when one of them was marked
// (a negative index) for the exact path.
QUORVAT_WIDE_VECTORS
bool FastRampIndexes(const float* __restrict pValues, float first, float factor,
                     int32_t* __restrict pOut)
{
    // Over four times the difference.
    constexpr float kHair = 2e-4f;
    int32_t marks = 0;
    for (size_t i = 0; i < kRampBlock; ++i) {
        const float value = pValues[i];
        float t = (value - first) * factor;
        // Clamped first so that every conversion is defined and the top
        // step needs no bound of its own; a NaN value gives 0 here and
        // the no-value index below.
        t = t > 0.0f ? t : 0.0f;
        t = t < 255.5f ? t : 255.5f;
        // A hair either side of the value fall in the same step unless
        // the value is near the step's bound: -1 marks it, else 0.
        const auto below = static_cast<int32_t>(t - kHair);
        const auto step = static_cast<int32_t>(t + kHair);
        const int32_t mark = below != step ? -1 : 0;
        marks |= mark;
        pOut[i] = std::isnan(value) ? kRampNoValue : step | mark;
    }
    return marks == 0;
}

// RampIndex of every value over the iso-surface span.  The loop works in
// single precision and multiplies by the span over the width where
// RampIndex divides by the width in double precision: the two differ by less
// than 5e-5 of a step, which moves an index only for a value that close to a
// step's bound.  Such a value is marked and worked out again with RampIndex
// itself, so the indexes are the same; the common values run without a
// division or a branch (the file is built without floating-point traps so
// that the compiler may vectorise the loop).
void RampIndexes(const float* pValues, size_t count, float first, float second, int32_t* pOut)
{
    auto exact = [&](size_t i) {
        pOut[i] = RampIndex(pValues[i], first, second, kIsoSurfaceRampSpan);
    };
    const double width = std::fabs(static_cast<double>(second) - first);
    const auto scale = static_cast<float>(kIsoSurfaceRampSpan / width);
    // Bounds this large could overflow a single-precision difference inside
    // the range; a width this small, the scale.
    constexpr double kLargest = 1e30;
    if (!(width > 0.0) || !(std::fabs(first) < kLargest) || !(std::fabs(second) < kLargest) ||
        !std::isnormal(scale)) {
        for (size_t i = 0; i < count; ++i)
            exact(i);
        return;
    }
    const float factor = second > first ? scale : -scale;
    const size_t whole = count - count % kRampBlock;
    for (size_t start = 0; start < whole; start += kRampBlock)
        if (!FastRampIndexes(pValues + start, first, factor, pOut + start))
            for (size_t i = start; i < start + kRampBlock; ++i)
                if (pOut[i] < 0)
                    exact(i);
    // The last short block is too small to be worth a fast path.
    for (size_t i = whole; i < count; ++i)
        exact(i);
}

} // namespace

CIsoSurface::CIsoSurface(std::string name) : CSurface(std::move(name))
{
    m_class = QV_SURFACE;
}

CIsoSurface::CIsoSurface(std::string name, std::string request, std::string fileName,
                         CFileHandle* pStorage, CVolume* pSurfaceVolume, CVolume* pPropertyVolume,
                         const CQmolData* pData)
    : CSurface(std::move(name), std::move(request), std::move(fileName), pData)
{
    m_class = QV_SURFACE;
    m_pStorage = pStorage;
    m_pSurfaceVolume = pSurfaceVolume;
    m_pPropertyVolume = pPropertyVolume;
    if (!m_request.empty()) {
        const std::string value = CGraphicsRequestParser::GetValue(m_request);
        const bool given = ToUpper(m_request).find("VALUE=") != std::string::npos;
        m_isovalue = static_cast<float>(given ? std::strtod(value.c_str(), nullptr)
                                              : GetDefaultIsoValue());
    }
    m_rebuild = 1;
}

CIsoSurface::~CIsoSurface()
{
    // The volumes outlive their surfaces; give back what this one holds.
    Unload(true);
}

int32_t CIsoSurface::GetStatus() const
{
    if (m_status != kGraphicDependent)
        return m_status;
    const int32_t surfacePart = m_pSurfaceVolume ? m_pSurfaceVolume->m_status : kGraphicPending;
    int32_t propertyPart = kGraphicCompleted;
    if (HasPropertyKind())
        propertyPart = m_pPropertyVolume ? m_pPropertyVolume->m_status : kGraphicPending;
    return surfacePart == kGraphicCompleted && propertyPart == kGraphicCompleted
               ? kGraphicCompleted
               : kGraphicPending;
}

bool CIsoSurface::IsComputing() const
{
    if (m_status != kGraphicDependent)
        return m_computing;
    if (m_pSurfaceVolume && m_pSurfaceVolume->m_computing)
        return true;
    return HasPropertyKind() && m_pPropertyVolume && m_pPropertyVolume->m_computing;
}

namespace {

template <typename T>
void Free(std::vector<T>& values)
{
    std::vector<T>().swap(values);
}

} // namespace

void CIsoSurface::Unload(bool force)
{
    if (!force && m_dataSource == kDataInMemory)
        return;
    if (m_pHeldSurfaceVolume)
        m_pHeldSurfaceVolume->Release(false);
    if (m_pHeldPropertyVolume)
        m_pHeldPropertyVolume->Release(false);
    m_pHeldSurfaceVolume = nullptr;
    m_pHeldPropertyVolume = nullptr;
    FreeMesh();
    m_loaded = false;
    CSurface::Unload(force);
}

void CIsoSurface::FreeMesh()
{
    Free(m_posIndex);
    Free(m_negIndex);
    Free(m_potential);
    Free(m_meshColor);
    Free(m_posMesh);
    Free(m_negMesh);
    Free(m_accessibleMask);
    m_accessibleRadius = -1.0;
    m_vertexCells.clear();
}

void CIsoSurface::FinishLoadedMesh()
{
    ComputePropertyRange(&m_propertyMin, &m_propertyMax);
    m_limitsValid = true;
    if (!m_userRangeSet) {
        m_rangeMin = m_propertyMin;
        m_rangeMax = m_propertyMax;
    }
    ColorMesh();
}

void CIsoSurface::Detach()
{
    Unload(true);
    m_pSurfaceVolume = nullptr;
    m_pPropertyVolume = nullptr;
}

void CIsoSurface::SetPropertyRange(const float* pMin, const float* pMax)
{
    if (!pMin && !pMax) {
        m_userRangeSet = false;
        if (m_rebuild) {
            BuildMesh();
        } else {
            ComputePropertyRange(&m_rangeMin, &m_rangeMax);
            ColorMesh();
        }
        return;
    }
    CSurface::SetPropertyRange(pMin, pMax);
}

void CIsoSurface::SetIsoValue(double value)
{
    // A hidden surface takes the value too, so that a value given to every
    // molecule's surface of that name holds when it is shown.
    if (m_status != kGraphicDependent)
        return;
    m_isovalue = static_cast<float>(value);
    m_rebuild = 1;
    m_limitsValid = false;
    m_areaVolumeValid = false;
}

bool CIsoSurface::GetIsoValue(double* pValue) const
{
    *pValue = m_isovalue;
    return true;
}

void CIsoSurface::SampleProperty(const CVolume* pVolume)
{
    Free(m_potential);
    if (!pVolume)
        return;
    const size_t count = m_posMesh.size() / 6;
    m_potential.resize(count);
    const bool orbital = pVolume->IsOrbital();
    for (size_t i = 0; i < count; ++i) {
        const float* v = Vertex(m_posMesh, i);
        const float value = pVolume->Interpolate(v[0], v[1], v[2]);
        m_potential[i] = orbital ? std::fabs(value) : value;
    }
}

void CIsoSurface::SwapPhases()
{
    if (!m_posIndex.empty() && !m_negIndex.empty()) {
        std::swap(m_posIndex, m_negIndex);
        std::swap(m_posMesh, m_negMesh);
    }
    m_swapped = !m_swapped;
}

void CIsoSurface::ComputePropertyRange(float* pMin, float* pMax)
{
    *pMin = std::numeric_limits<float>::max();
    *pMax = -std::numeric_limits<float>::max();
    if (m_potential.empty())
        return;
    const size_t count = std::min(m_potential.size(), m_posMesh.size() / 6);
    for (size_t i = 0; i < count; ++i) {
        const float value = m_potential[i];
        if (std::isnan(value))
            continue;
        *pMin = std::min(*pMin, value);
        *pMax = std::max(*pMax, value);
    }
    TrimRangeByHistogram(m_potential.data(), count, pMin, pMax);
}

uint32_t CIsoSurface::GetColor() const
{
    return m_color != 0 ? m_color : g_colorTable.m_entries[CColorTable::kGeneral].m_color;
}

uint32_t CIsoSurface::GetPositiveColor() const
{
    return m_positiveColor != 0 ? m_positiveColor
                                : g_colorTable.m_entries[CColorTable::kPositiveMo].m_color;
}

uint32_t CIsoSurface::GetNegativeColor() const
{
    return m_negativeColor != 0 ? m_negativeColor
                                : g_colorTable.m_entries[CColorTable::kNegativeMo].m_color;
}

void CIsoSurface::ColorMesh()
{
    if (m_meshType == kOrbitalMesh || m_potential.empty())
        return;
    const size_t count = static_cast<size_t>(VertexCount());
    try {
        // Recolouring over the same mesh reuses the indexes.
        if (m_meshColor.size() != count) {
            m_meshColor.clear();
            m_meshColor.resize(count);
        }
    } catch (const std::bad_alloc&) {
        // Without indexes the surface is drawn in its plain colour.
        m_meshColor.clear();
        m_meshColor.shrink_to_fit();
        return;
    }
    const size_t valued = std::min(count, m_potential.size());
    int32_t* pIndexes = m_meshColor.data();
    RampIndexes(m_potential.data(), valued, m_rangeMin, m_rangeMax, pIndexes);
    // Vertices beyond the values have none.
    std::fill(pIndexes + valued, pIndexes + count, kRampNoValue);
}

int CIsoSurface::PickAtPixel(int x, int y, int width, int height, int triangle)
{
    double ray[6];
    UnprojectPixel(x, height - y - 1, width, height, ray, ray + 3);
    if (m_property != 1)
        return 0;
    return IntersectRay(triangle, ray);
}

int CIsoSurface::IntersectRay(int triangle, const double ray[6])
{
    if (triangle < 0 || triangle + 2 >= VertexCount())
        return 0;
    const auto first = static_cast<size_t>(triangle);
    const float* a = Vertex(m_posMesh, first);
    const float* b = Vertex(m_posMesh, first + 1);
    const float* c = Vertex(m_posMesh, first + 2);
    float p[3];
    if (!StorePickedPoint(a, b, c, ray, p))
        return 0;
    if (m_property == 1 && m_potential.size() > first + 2)
        m_pickedValue = InterpolateTriangleValue(
            {p[0], p[1], p[2]}, {a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]},
            m_potential[first], m_potential[first + 1], m_potential[first + 2]);
    return 1;
}

bool CIsoSurface::ComputeAreaVolume(double* pArea, double* pVolume, double* pFirstArea,
                                    double* pSecondArea, double* pFirstVolume,
                                    double* pSecondVolume)
{
    if (m_posMesh.empty()) {
        for (double* pOut : {pArea, pVolume, pFirstArea, pSecondArea, pFirstVolume, pSecondVolume})
            SetIf(pOut, 0.0);
        return false;
    }
    const CMeshMeasure first = MeasureMesh(m_posIndex, m_posMesh);
    const CMeshMeasure second = MeasureMesh(m_negIndex, m_negMesh);
    SetIf(pFirstArea, first.m_area);
    SetIf(pSecondArea, second.m_area);
    SetIf(pFirstVolume, first.m_volume);
    SetIf(pSecondVolume, second.m_volume);
    *pArea = first.m_area + second.m_area;
    *pVolume = std::fabs(first.m_volume) + std::fabs(second.m_volume);
    return m_truncated;
}

int CIsoSurface::GetAccessibleArea(double* pArea)
{
    *pArea = 0.0;
    if (!ComputeAccessibleMask())
        return 6;
    float sum = 0.0f;
    ForEachStripTriangle(m_posIndex, m_posMesh.size() / 6, [&](size_t first) {
        if (!m_accessibleMask[first] || !m_accessibleMask[first + 1] ||
            !m_accessibleMask[first + 2])
            return;
        float ab[3];
        float ac[3];
        float n[3];
        subtractVector3f(Vertex(m_posMesh, first + 1), Vertex(m_posMesh, first), ab);
        subtractVector3f(Vertex(m_posMesh, first + 2), Vertex(m_posMesh, first), ac);
        crossProduct3f(ab, ac, n);
        sum += vectorLength3f(n);
    });
    *pArea = sum / 2.0f;
    return 0;
}

int CIsoSurface::GetPolarArea(double* pArea)
{
    *pArea = 0.0;
    if (m_posMesh.empty() || m_potential.size() < m_posMesh.size() / 6)
        return 0;
    const double t = GetPreferences().m_polarLimit * kPerKiloJoule;
    double area = 0.0;
    ForEachStripTriangle(m_posIndex, m_posMesh.size() / 6, [&](size_t first) {
        const float* a = Vertex(m_posMesh, first);
        const float* b = Vertex(m_posMesh, first + 1);
        const float* c = Vertex(m_posMesh, first + 2);
        const float va = m_potential[first];
        const float vb = m_potential[first + 1];
        const float vc = m_potential[first + 2];
        double belowNegative = 0.0;
        double belowPositive = 0.0;
        double whole = 0.0;
        TriangleAreaBelow(va, vb, vc, -t, a, b, c, &belowNegative, &whole);
        TriangleAreaBelow(va, vb, vc, t, a, b, c, &belowPositive, &whole);
        area += (whole - belowPositive) + belowNegative;
    });
    *pArea = area;
    return 0;
}

bool CIsoSurface::ComputeAccessibleMask()
{
    const size_t count = m_posMesh.size() / 6;
    if (count == 0 || HasSecondMesh())
        return false;
    const double radius = GetPreferences().m_exposedRadius;
    if (radius == m_accessibleRadius && m_accessibleMask.size() == count)
        return true;
    try {
        m_vertexCells.clear();
        for (size_t i = 0; i < count; ++i) {
            const float* v = Vertex(m_posMesh, i);
            m_vertexCells[{v[0], v[1], v[2]}].push_back(static_cast<int32_t>(i));
        }
        std::vector<std::array<float, 3>> positions;
        std::vector<size_t> cellOfVertex(count);
        positions.reserve(m_vertexCells.size());
        for (const auto& [position, indexes] : m_vertexCells) {
            for (int32_t i : indexes)
                cellOfVertex[static_cast<size_t>(i)] = positions.size();
            positions.push_back(position);
        }
        const CPositionGrid grid(positions, radius > 0.0 ? 2.0 * radius : 1.0);
        m_accessibleMask.assign(count, 1);
        for (size_t i = 0; i < count; ++i) {
            const float* v = Vertex(m_posMesh, i);
            double normal[3] = {v[3], v[4], v[5]};
            if (!normalizeVector3d(normal))
                continue;
            const double centre[3] = {v[0] + radius * normal[0], v[1] + radius * normal[1],
                                      v[2] + radius * normal[2]};
            if (grid.AnyInside(centre, radius, cellOfVertex[i]))
                m_accessibleMask[i] = 0;
        }
    } catch (const std::bad_alloc&) {
        m_accessibleMask.clear();
        m_vertexCells.clear();
        m_accessibleRadius = -1.0;
        return false;
    }
    m_accessibleRadius = radius;
    return true;
}

void TriangleAreaBelow(float va, float vb, float vc, double level, const float a[3],
                       const float b[3], const float c[3], double* pPart, double* pWhole)
{
    double e1[3];
    double e2[3];
    Subtract(b, a, e1);
    Subtract(c, a, e2);
    const double whole = CornerArea(e1, e2);
    *pWhole = whole;
    *pPart = 0.0;
    if (std::isnan(va) || std::isnan(vb) || std::isnan(vc))
        return;
    const int below = (va < level ? 1 : 0) | (vb < level ? 2 : 0) | (vc < level ? 4 : 0);
    switch (below) {
    case 1:
        *pPart = CornerPart(a, va, b, vb, c, vc, level);
        break;
    case 2:
        *pPart = CornerPart(b, vb, a, va, c, vc, level);
        break;
    case 4:
        *pPart = CornerPart(c, vc, a, va, b, vb, level);
        break;
    case 6:
        *pPart = whole - CornerPart(a, va, b, vb, c, vc, level);
        break;
    case 5:
        *pPart = whole - CornerPart(b, vb, a, va, c, vc, level);
        break;
    case 3:
        *pPart = whole - CornerPart(c, vc, a, va, b, vb, level);
        break;
    case 7:
        *pPart = whole;
        break;
    default:
        break;
    }
}
