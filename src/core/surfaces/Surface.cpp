/*
 * Holds the behaviour common to surfaces: it reads status and property from the request text,
 * decodes stored data to a temporary file, keeps the property range, answers area and limit
 * queries, and turns pixels into rays and hit points. Queries on a hidden surface run
 * LoadForQuery, then BuildMesh, then Unload; a shown one keeps its mesh and is rebuilt when
 * m_rebuild is set. Results are cached behind m_areaVolumeValid and m_limitsValid. Several methods
 * are plain defaults with empty results. The unproject functions give the far point first, the
 * order StorePickedPoint takes.
 */
#include "core/surfaces/Surface.h"

#include "core/records/Card.h"
#include "core/render/GL.h"
#include "core/render/OpenGLContext.h"
#include "core/storage/FileHandle.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/Volume.h"
#include "platform/TempFile.h"
#include "util/MatrixMath.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>

// Interpolates linearly from the corner values. With a = (0,0,0), b = (1,0,0), c = (0,1,0), p =
// (0.25,0.5,0) and values 0, 4, 8, the determinant is 1, s = 0.25, t = 0.5 and the result is 0 + 1
// + 4 = 5.
float CSurface::InterpolateTriangleValue(const FloatVector& p, const FloatVector& a,
                                         const FloatVector& b, const FloatVector& c, float va,
                                         float vb, float vc)
{
    constexpr float kMinDeterminant = 1e-5f;
    const float ab[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float ac[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const float ap[3] = {p.x - a.x, p.y - a.y, p.z - a.z};
    // Solve ap = s * ab + t * ac in the first projection that is not degenerate.
    const int projections[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    // A triangle seen edge-on in one coordinate plane has a determinant near zero there, so the
    // next plane is tried.
    for (const auto& axes : projections) {
        const int i = axes[0];
        const int j = axes[1];
        const float det = ab[i] * ac[j] - ab[j] * ac[i];
        if (std::fabs(det) <= kMinDeterminant)
            continue;
        const float s = (ap[i] * ac[j] - ap[j] * ac[i]) / det;
        const float t = (ab[i] * ap[j] - ab[j] * ap[i]) / det;
        const float value = va + s * (vb - va) + t * (vc - va);
        // A point slightly outside the triangle would extrapolate, so the result is held within
        // the corner values.
        const float low = std::min({va, vb, vc});
        const float high = std::max({va, vb, vc});
        return std::clamp(value, low, high);
    }
    // Reached for slivers and very small triangles: right-angled legs of 0.003 give at most 9e-6,
    // below the limit, so the plain average stands in.
    return (va + vb + vc) / 3.0f;
}

CSurface::CSurface(std::string name, std::string request, std::string fileName,
                   const CQmolData* pData)
    : CEntity(std::move(name), 0), m_request(std::move(request)), m_fileName(std::move(fileName))
{
    // The last matching status word of this order wins.
    m_status = kGraphicNoStatus;
    if (CGraphicsRequestParser::IsCompleted(m_request))
        m_status = kGraphicCompleted;
    if (CGraphicsRequestParser::IsPending(m_request))
        m_status = kGraphicPending;
    if (CGraphicsRequestParser::IsDependent(m_request))
        m_status = kGraphicDependent;
    // m_request is already initialised here, so the property lookup sees the full text.
    if (HasPropertyKind())
        m_property = 1;
    if (pData) {
        m_data = *pData;
        m_dataSource = kDataInContainer;
    }
}

CSurface::~CSurface()
{
    // Removes the decoded temporary file. Within a destructor the call resolves to this class's
    // Unload, never to one of a derived class.
    Unload(true);
}

bool CSurface::Load(CMsgStack& messages)
{
    // A dependent surface decodes nothing itself; it counts as loaded once its volume is
    // completed. The property volume is consulted only when there is no surface volume.
    if (m_status == kGraphicDependent) {
        const CVolume* pVolume = m_pSurfaceVolume ? m_pSurfaceVolume : m_pPropertyVolume;
        return pVolume && pVolume->m_status == kGraphicCompleted;
    }
    // A non-empty m_loadedFile marks the data as decoded, so repeated calls reuse the file until
    // Unload clears the name.
    if (!m_loadedFile.empty())
        return true;
    if (m_dataSource != kDataInContainer || m_data.m_length == 0)
        return false;
    std::string path;
    if (!m_data.DecodeToTempFile(path, messages))
        return false;
    // Set only after a successful decode, so a failed Load can be tried again.
    m_loadedFile = path;
    return true;
}

void CSurface::Unload(bool /*force*/)
{
    if (!m_loadedFile.empty())
        (void)RemoveFile(m_loadedFile);
    // Cleared even if the removal failed, so the next Load decodes afresh.
    m_loadedFile.clear();
}

// Two null pointers return to the computed range; otherwise a null end keeps its current value.
// With a range of 0 to 1 and only a maximum of 5 given, the user range becomes 0 to 5.
void CSurface::SetPropertyRange(const float* pMin, const float* pMax)
{
    if (!pMin && !pMax) {
        m_userRangeSet = false;
        float low = 0.0f;
        float high = 0.0f;
        ComputePropertyRange(&low, &high);
        // ComputePropertyRange signals "no values" with low above high, as the default below does;
        // the old range is then kept.
        if (low <= high) {
            m_rangeMin = low;
            m_rangeMax = high;
        }
    } else {
        if (pMin)
            m_rangeMin = *pMin;
        if (pMax)
            m_rangeMax = *pMax;
        m_userRange[0] = m_rangeMin;
        m_userRange[1] = m_rangeMax;
        m_userRangeSet = true;
    }
    ColorMesh();
}

// The volumes are let go without being deleted. Afterwards Load returns false for a dependent
// surface.
void CSurface::Detach()
{
    Unload(true);
    m_pSurfaceVolume = nullptr;
    m_pPropertyVolume = nullptr;
}

void CSurface::ComputePropertyRange(float* pMin, float* pMax)
{
    *pMin = std::numeric_limits<float>::max();
    *pMax = -std::numeric_limits<float>::max();
}

bool CSurface::ReadExchange(CExchange&, CMsgStack&)
{
    return false;
}

bool CSurface::GetIsoValue(double* pValue) const
{
    *pValue = 0.0;
    return false;
}

void CSurface::GetPropertyRange(float* pMin, float* pMax) const
{
    *pMin = m_rangeMin;
    *pMax = m_rangeMax;
}

// Callers test the result as a condition, so kQueryOk has to stay zero and the failure codes
// nonzero. Messages from loading are discarded; the code is all the caller learns.
int CSurface::LoadForQuery()
{
    CMsgStack dropped;
    // Only data still in the exchange file are read from it.
    if (m_dataSource == kDataInExchange && m_ppExchange && *m_ppExchange)
        return ReadExchange(**m_ppExchange, dropped) ? kQueryOk : kQueryExchangeFailed;
    if (GetStatus() != kGraphicCompleted)
        return kQueryNotComputed;
    return Load(dropped) ? kQueryOk : kQueryLoadFailed;
}

int CSurface::GetAreaVolume(double* pArea, double* pVolume, bool* pTruncated)
{
    // The cached figures are returned without looking at the mesh, so code that changes the
    // geometry must clear m_areaVolumeValid.
    if (!m_areaVolumeValid) {
        const bool shown = m_display;
        if (!shown) {
            // On this early return the three outputs are left unwritten and nothing is cached, so
            // a later call tries again.
            if (const int code = LoadForQuery())
                return code;
        }
        // A hidden surface was just loaded for this query and needs its mesh built regardless of
        // m_rebuild.
        if (m_rebuild || !shown)
            BuildMesh();
        m_areaTruncated =
            ComputeAreaVolume(&m_area, &m_enclosedVolume, nullptr, nullptr, nullptr, nullptr);
        m_areaVolumeValid = true;
        if (!shown)
            Unload(false);
    }
    *pArea = m_area;
    *pVolume = m_enclosedVolume;
    *pTruncated = m_areaTruncated;
    return kQueryOk;
}

int CSurface::GetPropertyLimits(float* pMin, float* pMax)
{
    *pMin = 0.0f;
    *pMax = 0.0f;
    if (m_property == -1)
        return kQueryLoadFailed;
    // The status is checked before the cache, so valid limits are not reported for a surface that
    // is not completed.
    if (GetStatus() != kGraphicCompleted)
        return kQueryNotComputed;
    // Nothing in this method sets m_limitsValid; it relies on BuildMesh to do so and tests the
    // flag again afterwards.
    if (!m_limitsValid) {
        if (m_display) {
            if (m_rebuild)
                BuildMesh();
        } else {
            if (const int code = LoadForQuery())
                return code;
            BuildMesh();
            if (m_limitsValid) {
                *pMin = m_propertyMin;
                *pMax = m_propertyMax;
            }
            Unload(false);
            return m_limitsValid ? kQueryOk : kQueryLoadFailed;
        }
    }
    if (!m_limitsValid)
        return kQueryLoadFailed;
    *pMin = m_propertyMin;
    *pMax = m_propertyMax;
    return kQueryOk;
}

namespace {

// The texts must be upper case, since only the request is converted. They match as substrings, so
// "SURFACE=HOMO" also accepts "surface=homo-1" but not "surface=ahomo", which is why the A and B
// forms are listed separately.
bool RequestHasAny(const std::string& request, std::initializer_list<const char*> texts)
{
    const std::string upper = ToUpper(request);
    for (const char* text : texts)
        if (upper.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace

bool CSurface::IsOrbital() const
{
    return RequestHasAny(m_request, {"SURFACE=HOMO", "SURFACE=LUMO", "SURFACE=AHOMO",
                                     "SURFACE=ALUMO", "SURFACE=BHOMO", "SURFACE=BLUMO",
                                     "SURFACE=SOMO"});
}

bool CSurface::IsDensity() const
{
    return RequestHasAny(m_request, {"SURFACE=DENSITY"});
}

bool CSurface::IsSpin() const
{
    return RequestHasAny(m_request, {"SURFACE=SPIN"});
}

bool CSurface::IsPotential() const
{
    return RequestHasAny(m_request, {"SURFACE=POTENTIAL", "SURFACE=ELPOT"});
}

bool CSurface::IsIonization() const
{
    return RequestHasAny(m_request, {"SURFACE=IONIZATION"});
}

bool CSurface::IsVanDerWaals() const
{
    return RequestHasAny(m_request, {"SURFACE=VDW", "SURFACE=SASA"});
}

// The tests run in sequence and a later match overrides an earlier one. Because the tests include
// "SURFACE=", a request "SURFACE=DENSITY PROPERTY=POTENTIAL" gets 0.002, not -20.
double CSurface::GetDefaultIsoValue() const
{
    double value = 0.0;
    if (IsOrbital())
        value = 0.032;
    if (IsPotential())
        value = -20.0;
    if (IsDensity())
        value = 0.002;
    if (IsSpin())
        value = 0.002;
    if (IsIonization())
        value = 20.0;
    if (IsVanDerWaals())
        value = 0.0;
    return value;
}

std::string CSurface::GetPropertyKind() const
{
    const std::string upper = ToUpper(m_request);
    const size_t at = upper.find("PROPERTY=");
    if (at == std::string::npos)
        return std::string();
    // 9 is the length of "PROPERTY=". From "property=potential grid" the result is "POTENTIAL"; a
    // blank straight after the equals sign gives an empty string.
    const size_t start = at + 9;
    const size_t end = upper.find_first_of(" \n\r\t", start);
    return upper.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool CSurface::HasPropertyKind() const
{
    const std::string kind = GetPropertyKind();
    return !kind.empty() && kind != "NONE";
}

bool CSurface::WritePlaceholder(CStream& out) const
{
    const std::string request = CGraphicsRequestParser::RemoveBars(m_request);
    // The temporary header lives until the full expression ends, so its data pointer stays valid
    // during Write.
    return out.Write(MakeGraphicHeader("Dorvane ", request).data(),
                     static_cast<uint32_t>(kGraphicHeaderSize));
}

// The sequence of Put calls is the record's layout, so a reader must take the fields in the same
// order. Style and property are narrowed to 16 bits. m_userRange is not written; SetPropertyRange
// makes it equal to the stored range when it sets the flag.
bool CSurface::WriteBaseRecord(CStream& out) const
{
    CCard card;
    card.BeginRecord(kSurfaceBaseRecord);
    card.PutString(m_name);
    card.PutString(m_request);
    card.PutBool(m_display);
    card.PutShort(static_cast<int16_t>(m_style));
    card.PutShort(static_cast<int16_t>(m_property));
    card.PutBool(m_userRangeSet);
    card.PutDouble(m_rangeMin);
    card.PutDouble(m_rangeMax);
    return card.WriteRecord(&out);
}

void CSurface::RemoveStoredStream()
{
    if (m_pStorage)
        (void)m_pStorage->RemoveStream(m_fileName);
}

std::string CSurface::GetSurfaceType() const
{
    return CGraphicsRequestParser::GetSurface(m_request);
}

std::string CSurface::GetPropertyType() const
{
    return CGraphicsRequestParser::GetProperty(m_request);
}

std::string CSurface::GetResolutionText() const
{
    return CGraphicsRequestParser::GetResolution(m_request);
}

int CSurface::PickAtPixel(int, int, int, int, int)
{
    return 0;
}

// Intersects the ray with the triangle's plane; it neither tests that the hit lies inside the
// triangle nor limits t to 0..1. The ray holds the far point, then the near one. On false, hit and
// the picked members are unchanged.
bool CSurface::StorePickedPoint(const float* a, const float* b, const float* c,
                                const double ray[6], float hit[3])
{
    float ab[3];
    float ac[3];
    float n[3];
    subtractVector3f(b, a, ab);
    subtractVector3f(c, a, ac);
    // A triangle without a usable normal has no plane to intersect.
    if (!unitNormal3f(ab, ac, n))
        return false;
    float farPoint[3];
    float nearPoint[3];
    for (int k = 0; k < 3; ++k) {
        farPoint[k] = static_cast<float>(ray[k]);
        nearPoint[k] = static_cast<float>(ray[3 + k]);
    }
    const float denominator = dotProduct3f(farPoint, n) - dotProduct3f(nearPoint, n);
    if (denominator == 0.0f)
        return false; // the ray runs parallel to the triangle
    // t is 0 at the near point and 1 at the far one. For near z = 1, far z = -1 and the plane z =
    // 0.5, t = (0.5 - 1) / -2 = 0.25, and the hit is at z = 0.5.
    const float t = (dotProduct3f(a, n) - dotProduct3f(nearPoint, n)) / denominator;
    if (!std::isfinite(t))
        return false;
    float toViewer[3];
    for (int k = 0; k < 3; ++k)
        hit[k] = t * farPoint[k] + (1.0f - t) * nearPoint[k];
    subtractVector3f(nearPoint, hit, toViewer);
    // Corner order decides which way n points, so it is flipped where needed to put the normal's
    // tip on the viewer's side.
    const float side = dotProduct3f(toViewer, n) >= 0.0f ? 1.0f : -1.0f;
    for (int k = 0; k < 3; ++k) {
        m_pickedPoint[k] = hit[k];
        m_pickedNormalTip[k] = hit[k] + side * n[k];
    }
    return true;
}

int CSurface::IntersectRay(int, const double[6])
{
    return 0;
}

// The last four pointers may be null, as GetAreaVolume passes them, so a replacement must accept
// that.
bool CSurface::ComputeAreaVolume(double* pArea, double* pVolume, double*, double*, double*, double*)
{
    *pArea = 0.0;
    *pVolume = 0.0;
    return false;
}

int CSurface::GetAccessibleArea(double* pArea)
{
    *pArea = 0.0;
    return 6;
}

int CSurface::GetPolarArea(double* pArea)
{
    *pArea = 0.0;
    return 0;
}

namespace {

// The column-major matrix m times (x, y, z, 1), divided by its w.
void ProjectPoint(const double m[16], double x, double y, double z, double out[3])
{
    double result[4];
    for (int i = 0; i < 4; ++i)
        result[i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
    for (int i = 0; i < 3; ++i)
        out[i] = result[i] / result[3];
}

// UnprojectPixel takes an all-zero matrix to mean that the context has no projection of its own to
// offer.
bool IsZeroMatrix(const double m[16])
{
    return std::all_of(m, m + 16, [](double value) { return value == 0.0; });
}

} // namespace

void UnprojectPixelWith(const double modelView[16], const double projection[16], int x, int y,
                        int width, int height, double first[3], double second[3])
{
    double inverse[16];
    multiplyMatrices4d(modelView, projection, inverse); // column-major P . M
    // Sizes below 2 are refused because the mapping below divides by width - 1 and height - 1.
    if (!invertMatrix4d(inverse, inverse) || width < 2 || height < 2) {
        // No ray: both ends at the origin, which meets no triangle.
        std::fill(first, first + 3, 0.0);
        std::fill(second, second + 3, 0.0);
        return;
    }
    // Pixel centres map onto -1..1 with both border pixels included: for width 101, x = 0, 50 and
    // 100 give -1, 0 and 1. y is not flipped, so it counts upwards from the bottom row.
    const double nx = 2.0 * x / (width - 1) - 1.0;
    const double ny = 2.0 * y / (height - 1) - 1.0;
    // Depth 1 is the far plane and -1 the near one in OpenGL's normalised coordinates.
    ProjectPoint(inverse, nx, ny, 1.0, first);
    ProjectPoint(inverse, nx, ny, -1.0, second);
}

// Needs a current OpenGL context, with the model-view matrix still the one the surface was drawn
// with; the points come out in the coordinates that matrix takes as input.
void UnprojectPixel(int x, int y, int width, int height, double first[3], double second[3])
{
    double modelView[16];
    double projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    // The view keeps its projection apart: during a selection pass the GL's
    // holds the pick region too.
    if (g_pCurrentGLContext && !IsZeroMatrix(g_pCurrentGLContext->m_projection))
        std::copy(g_pCurrentGLContext->m_projection, g_pCurrentGLContext->m_projection + 16,
                  projection);
    else
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
    UnprojectPixelWith(modelView, projection, x, y, width, height, first, second);
}
