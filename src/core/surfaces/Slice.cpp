/*
 * Manages a slice's placement, its hold on a volume, its record and picking on its grid. Load
 * takes a reference on the volume, sets the value range and builds the grid of the shape; Unload
 * gives the reference back and frees the arrays. Changes of placement or shape do not resample at
 * once but set m_rebuild, which Draw checks before it uses the grid. The grid stays in the slice's
 * local frame, so drawing and picking both multiply the placement into the model-view matrix.
 */
#include "core/surfaces/Slice.h"

#include "core/records/Card.h"
#include "core/render/GL.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/Volume.h"
#include "util/MatrixMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr int32_t kStyleContours = 5;
constexpr int kPlane = 1;
constexpr int kSphere = 2;
constexpr int kCylinder = 3;

// Marks "no picked value" in m_pickedValue; Draw shows the pick marker when the value is not
// infinite.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// m' = T(centre) . factor . T(-centre) . m, all column-major.
void TransformAboutCentre(std::array<double, 16>& m, const double factor[16])
{
    // The centre is the placement's own translation column. Moving it to the origin before the
    // factor and back afterwards keeps the slice in place while it turns or grows.
    const double centre[3] = {m[12], m[13], m[14]};
    double toCentre[16];
    double fromCentre[16];
    identityMatrix4d(toCentre);
    identityMatrix4d(fromCentre);
    for (int i = 0; i < 3; ++i) {
        toCentre[12 + i] = centre[i];
        fromCentre[12 + i] = -centre[i];
    }
    // multiplyMatrices4d(a, b) is b . a for column-major matrices.
    double product[16];
    // The first argument is applied first: away from the centre, factor, back, and finally all of
    // it after the old placement. The next two calls use product as input and output, so
    // multiplyMatrices4d must be able to write over an operand.
    multiplyMatrices4d(fromCentre, factor, product);
    multiplyMatrices4d(product, toCentre, product);
    multiplyMatrices4d(m.data(), product, product);
    std::copy(product, product + 16, m.begin());
}

} // namespace

CSlice::CSlice(std::string name) : CSlice(std::move(name), std::string(), std::string(), nullptr)
{
}

CSlice::CSlice(std::string name, std::string request, std::string fileName, CFileHandle* pStorage,
               CExchange** ppExchange, CVolume* pVolume, const double* pMatrix)
    : CSurface(std::move(name), std::move(request), std::move(fileName), nullptr)
{
    m_pStorage = pStorage;
    m_ppExchange = ppExchange;
    // Just the pointer is stored here; the reference on the volume's grid is taken in Load.
    m_pPropertyVolume = pVolume;
    m_class = QV_SLICE;
    m_status = kGraphicDependent;
    m_computing = false;
    m_style = kStyleContours;
    if (pMatrix)
        std::copy(pMatrix, pMatrix + 16, m_placement.begin());
    m_rebuild = 1;
}

CSlice::~CSlice()
{
    // The graphics list's volumes outlive their slices.
    Unload(false);
}

std::string CSlice::GetSurfaceType() const
{
    return CGraphicsRequestParser::GetSlice(m_request);
}

// Callers pass false to keep the picked value, as SetMatrix does; moves made by the user pass true
// because the picked point no longer fits.
void CSlice::PlacementChanged(bool dropPick)
{
    m_rebuild = 1;
    if (dropPick)
        m_pickedValue = kInfinity;
}

void CSlice::Translate(double x, double y, double z)
{
    m_placement[12] += x;
    m_placement[13] += y;
    m_placement[14] += z;
    PlacementChanged(true);
}

void CSlice::Offset(double value)
{
    m_offset += value;
}

void CSlice::Rotate(const double m[16])
{
    TransformAboutCentre(m_placement, m);
    PlacementChanged(true);
}

// A factor of 2 doubles the length of the placement's first three columns, and so Size(), while
// the centre stays where it is.
void CSlice::Scale(double factor)
{
    double scaling[16];
    identityMatrix4d(scaling);
    scaling[0] = scaling[5] = scaling[10] = factor;
    TransformAboutCentre(m_placement, scaling);
    PlacementChanged(true);
}

void CSlice::SetMatrix(const double m[16])
{
    std::copy(m, m + 16, m_placement.begin());
    PlacementChanged(false);
}

bool CSlice::Load(CMsgStack& messages)
{
    CVolume* pVolume = GetVolume();
    if (!pVolume)
        return false;
    // Loading again with the same volume takes no second reference, so the one Release in Unload
    // balances it. For another volume the old reference is given back first.
    if (m_pHeldVolume != pVolume) {
        Unload(false);
        if (!pVolume->Load(m_pStorage, messages))
            return false;
        m_pHeldVolume = pVolume;
    }
    ComputePropertyRange(&m_propertyMin, &m_propertyMax);
    m_limitsValid = true;
    // A range fixed by the user survives a reload; the volume's own limits are still kept in
    // m_propertyMin and m_propertyMax.
    if (!m_userRangeSet) {
        m_rangeMin = m_propertyMin;
        m_rangeMax = m_propertyMax;
    }
    try {
        SetShape(m_shape);
    } catch (const std::bad_alloc&) {
        // The volume has already been loaded at this point, so its reference must be returned
        // before reporting failure.
        Unload(false);
        messages.Add(0, "Not enough memory for the grid of slice " + m_name + ".", "Slice",
                     __LINE__);
        return false;
    }
    m_loaded = true;
    return true;
}

// Swapping with an empty temporary releases the memory, which clear() would not do because it
// keeps the capacity.
void CSlice::FreeGrid()
{
    for (std::vector<float>* pArray :
         {&m_frameVertices, &m_frameNormals, &m_vertices, &m_normals, &m_values})
        std::vector<float>().swap(*pArray);
    std::vector<int32_t>().swap(m_frameStrips);
    std::vector<int32_t>().swap(m_colorIndex);
    for (std::vector<float>& lifted : m_contourVertices)
        std::vector<float>().swap(lifted);
}

void CSlice::Unload(bool force)
{
    // Clearing the pointer after Release makes a repeated Unload harmless: the destructor may
    // follow an explicit call without giving the reference back twice.
    if (m_pHeldVolume)
        m_pHeldVolume->Release(force);
    m_pHeldVolume = nullptr;
    FreeGrid();
    m_loaded = false;
    CSurface::Unload(force);
}

void CSlice::Detach()
{
    Unload(false);
    m_pSurfaceVolume = nullptr;
    m_pPropertyVolume = nullptr;
}

int32_t CSlice::GetStatus() const
{
    if (!HasPropertyKind())
        return kGraphicCompleted;
    const CVolume* pVolume = GetVolume();
    return pVolume ? pVolume->m_status : kGraphicPending;
}

bool CSlice::IsComputing() const
{
    const CVolume* pVolume = GetVolume();
    return HasPropertyKind() && pVolume && pVolume->m_computing;
}

// A null pointer for one limit leaves that limit as it is; two null pointers return to the
// volume's range. Either way the existing samples are recoloured and not sampled again.
void CSlice::SetPropertyRange(const float* pMin, const float* pMax)
{
    if (pMin || pMax) {
        m_userRangeSet = true;
        if (pMin)
            m_rangeMin = *pMin;
        if (pMax)
            m_rangeMax = *pMax;
        m_userRange[0] = m_rangeMin;
        m_userRange[1] = m_rangeMax;
    } else {
        m_userRangeSet = false;
        ComputePropertyRange(&m_rangeMin, &m_rangeMax);
    }
    ColorMesh();
}

void CSlice::ComputePropertyRange(float* pMin, float* pMax)
{
    if (const CVolume* pVolume = GetVolume())
        pVolume->GetRange(pMin, pMax);
    else
        CSurface::ComputePropertyRange(pMin, pMax);
}

double CSlice::GetBoundingRadius() const
{
    const double centre = std::sqrt(m_placement[12] * m_placement[12] +
                                    m_placement[13] * m_placement[13] +
                                    m_placement[14] * m_placement[14]);
    // Elements 0, 4 and 8 form the first row, whose length equals the scale for a rotation with
    // uniform scaling. With the centre at (3, 4, 0) and scale 2 the radius is 5 + 1.5 * 2 = 8.
    const double scale = std::sqrt(m_placement[0] * m_placement[0] +
                                   m_placement[4] * m_placement[4] +
                                   m_placement[8] * m_placement[8]);
    return centre + 1.5 * scale;
}

void CSlice::SetShape(int shape)
{
    if (shape == kSphere) {
        BuildSphereGrid();
    } else if (shape == kCylinder) {
        BuildCylinderGrid();
    } else {
        shape = kPlane;
        BuildPlaneGrid();
    }
    // Stored after the build, so m_shape keeps its old value if the allocation throws.
    m_shape = shape;
    m_rebuild = 1;
    m_pickedValue = kInfinity;
}

bool CSlice::WriteRecords(CStream& out) const
{
    if (!WriteBaseRecord(out))
        return false;
    CCard card;
    card.BeginRecord(kSliceRecord);
    // The order and types of the fields must match ReadRecordFields. The grid flag has to stay
    // last, since a record may end before it.
    card.PutShort(static_cast<int16_t>(m_shape));
    card.PutShort(static_cast<int16_t>(m_savedFlag));
    card.PutShort(static_cast<int16_t>(m_showFrame));
    card.PutShort(static_cast<int16_t>(m_contours));
    card.PutDouble(m_extent);
    card.PutDoubleArray(m_placement.data(), 16);
    card.PutShort(static_cast<int16_t>(m_showGrid));
    return card.WriteRecord(&out);
}

bool CSlice::ReadRecordFields(CCard& card)
{
    // Everything is read into locals first, so a record that breaks off leaves the slice
    // unchanged.
    int16_t shape = 0;
    int16_t saved = 0;
    int16_t frame = 0;
    int16_t contours = 0;
    double extent = 0.0;
    double matrix[16] = {};
    int16_t grid = 0;
    const bool read = card.GetShort(shape) && card.GetShort(saved) && card.GetShort(frame) &&
                      card.GetShort(contours) && card.GetDouble(extent) &&
                      card.GetDoubleArray(matrix, 16);
    if (!read)
        return false;
    // Older records end before the grid flag.
    (void)card.GetShort(grid);
    // Sets the shape number without building its grid; the next Load does that through SetShape.
    m_shape = shape;
    m_savedFlag = saved;
    m_showFrame = frame;
    m_contours = contours;
    m_extent = static_cast<float>(extent);
    m_showGrid = grid;
    SetMatrix(matrix);
    return true;
}

bool CSlice::Save(CFileHandle* pStorage)
{
    if (m_fileName.empty())
        return false;
    CStream out;
    if (!out.Open(m_fileName, "w", pStorage))
        return false;
    // The new storage is remembered once the stream is open, even if writing then fails.
    m_pStorage = pStorage;
    return WriteRecords(out) && out.CloseChecked();
}

int CSlice::PickAtPixel(int x, int y, int width, int height, int triangle)
{
    CGlMatrixScope scope;
    glMultMatrixd(m_placement.data());
    double ray[6];
    // Window y counts from the top and OpenGL's from the bottom: in a window 100 high, y = 0
    // becomes 99. With the placement multiplied in, the ray comes out in the frame of m_vertices.
    UnprojectPixel(x, height - y - 1, width, height, ray, ray + 3);
    return IntersectRay(triangle, ray);
}

int CSlice::IntersectRay(int triangle, const double ray[6])
{
    const auto columns = static_cast<size_t>(m_columns);
    // Requiring two columns also keeps the modulo below from dividing by zero.
    if (triangle < 0 || !HasGrid() || columns < 2)
        return 0;
    const auto q = static_cast<size_t>(triangle / 2);
    // A quad starts at every point but those of the last column and row.
    if (q % columns == columns - 1 || q + columns + 1 >= GridPointCount())
        return 0;
    // Undoes the naming of DrawSlicePickTriangles. With 60 columns, triangle 121 has q = 60 and
    // corners 60, 61, 121; triangle 120 has corners 120, 60, 121.
    size_t corner[3] = {q, q + 1, q + columns + 1};
    if (triangle % 2 == 0)
        corner[0] = q + columns, corner[1] = q;
    FloatVector points[3];
    for (int k = 0; k < 3; ++k) {
        const float* p = &m_vertices[3 * corner[k]];
        points[k] = FloatVector{p[0], p[1], p[2]};
    }
    float hit[3];
    if (!StorePickedPoint(&m_vertices[3 * corner[0]], &m_vertices[3 * corner[1]],
                          &m_vertices[3 * corner[2]], ray, hit))
        return 0;
    // Ray, hit and corners are all in the local frame, so the hit needs no transformation. When no
    // hit is found, the earlier picked value stays.
    m_pickedValue = InterpolateTriangleValue(FloatVector{hit[0], hit[1], hit[2]}, points[0],
                                             points[1], points[2], m_values[corner[0]],
                                             m_values[corner[1]], m_values[corner[2]]);
    return 1;
}
