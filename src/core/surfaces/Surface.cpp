#include "core/surfaces/Surface.h"

#include "core/render/GL.h"
#include "core/storage/MsgStack.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/Volume.h"
#include "platform/TempFile.h"

#include <algorithm>
#include <cmath>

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
    for (const auto& axes : projections) {
        const int i = axes[0];
        const int j = axes[1];
        const float det = ab[i] * ac[j] - ab[j] * ac[i];
        if (std::fabs(det) <= kMinDeterminant)
            continue;
        const float s = (ap[i] * ac[j] - ap[j] * ac[i]) / det;
        const float t = (ab[i] * ap[j] - ab[j] * ap[i]) / det;
        const float value = va + s * (vb - va) + t * (vc - va);
        const float low = std::min({va, vb, vc});
        const float high = std::max({va, vb, vc});
        return std::clamp(value, low, high);
    }
    return (va + vb + vc) / 3.0f;
}

CSurface::CSurface(std::string name, std::string request, std::string fileName,
                   const CQmolData* pData)
    : CEntity(std::move(name), 0), m_request(std::move(request)), m_fileName(std::move(fileName))
{
    if (pData) {
        m_data = *pData;
        m_dataSource = kDataInContainer;
    }
}

CSurface::~CSurface()
{
    Unload(true);
}

bool CSurface::Load(CMsgStack& messages)
{
    if (m_status == kGraphicDependent) {
        const CVolume* pVolume = m_pSurfaceVolume ? m_pSurfaceVolume : m_pPropertyVolume;
        return pVolume && pVolume->m_status == kGraphicCompleted;
    }
    if (!m_loadedFile.empty())
        return true;
    if (m_dataSource != kDataInContainer || m_data.m_length == 0)
        return false;
    std::string path;
    if (!m_data.DecodeToTempFile(path, messages))
        return false;
    m_loadedFile = path;
    return true;
}

void CSurface::Unload(bool /*force*/)
{
    if (!m_loadedFile.empty())
        (void)RemoveFile(m_loadedFile);
    m_loadedFile.clear();
}

void CSurface::SetPropertyRange(const float* pMin, const float* pMax)
{
    if (pMin)
        m_userRange[0] = *pMin;
    if (pMax)
        m_userRange[1] = *pMax;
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

int CSurface::IntersectRay(int, const double[6])
{
    return 0;
}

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

void UnprojectPixel(int x, int y, int width, int height, double first[3], double second[3])
{
    double modelView[16];
    double projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    const GLint viewport[4] = {0, 0, width, height};
    // Window depth 1 is the far clipping plane, 0 the near one.
    gluUnProject(x, y, 1.0, modelView, projection, viewport, &first[0], &first[1], &first[2]);
    gluUnProject(x, y, 0.0, modelView, projection, viewport, &second[0], &second[1], &second[2]);
}

int RampIndex(float value, float first, float second, double span)
{
    if (std::isnan(value))
        return kRampNoValue;
    const double width = std::fabs(static_cast<double>(second) - first);
    if (!(width > 0.0))
        return 128;
    const double scaled = second > first ? (static_cast<double>(value) - first) * span / width
                                         : (static_cast<double>(first) - value) * span / width;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 255.0)
        return 255;
    return static_cast<int>(scaled);
}
