// What the surfaces panel and the property pages read of the graphics list:
// queries by index, by name and by request text.
#include "core/surfaces/Graphics.h"

#include "core/storage/EntityClass.h"
#include "core/surfaces/GraphicsRequestParser.h"

#include <cfloat>
#include <limits>

// The queries by index rely on SurfaceAt for the graphic and add no range test of their own. The
// queries by name or request search the list first and return a fixed fallback when nothing is
// found.
std::string CGraphics::GetNameAt(size_t index) const
{
    return SurfaceAt(index)->m_name;
}

std::string CGraphics::GetRequestAt(size_t index) const
{
    return SurfaceAt(index)->m_request;
}

std::string CGraphics::GetSurfaceTypeAt(size_t index) const
{
    return SurfaceAt(index)->GetSurfaceType();
}

std::string CGraphics::GetPropertyTypeAt(size_t index) const
{
    return SurfaceAt(index)->GetPropertyType();
}

std::string CGraphics::GetResolutionAt(size_t index) const
{
    return SurfaceAt(index)->GetResolutionText();
}

// This is the stored m_status. GetStatusAt asks the graphic's GetStatus instead, so callers must
// choose deliberately between the two.
int CGraphics::GetRequestStatusAt(size_t index) const
{
    return SurfaceAt(index)->m_status;
}

int CGraphics::GetStatusAt(size_t index) const
{
    return SurfaceAt(index)->GetStatus();
}

std::string CGraphics::GetStatusTextAt(size_t index) const
{
    // The position in the table is the status number, so the order must follow the status values
    // from 0 to 4. Status 2 reads "Pending", and 7 or -1 falls back to "UnKnown".
    static const char* const kTexts[] = {"UnKnown", "Completed", "Pending", "Deleted", "Dependent"};
    const int status = GetStatusAt(index);
    return status >= 0 && status <= 4 ? kTexts[status] : kTexts[0];
}

bool CGraphics::IsComputingAt(size_t index) const
{
    return SurfaceAt(index)->IsComputing();
}

bool CGraphics::GetIsoValueAt(size_t index, double& value) const
{
    return SurfaceAt(index)->GetIsoValue(&value);
}

bool CGraphics::IsDisplayedAt(size_t index) const
{
    return SurfaceAt(index)->m_display;
}

int CGraphics::GetPropertyAt(size_t index) const
{
    return SurfaceAt(index)->m_property;
}

int CGraphics::GetStyleAt(size_t index) const
{
    return SurfaceAt(index)->m_style;
}

bool CGraphics::IsUserRangeAt(size_t index) const
{
    return SurfaceAt(index)->m_userRangeSet;
}

// The result is true for every graphic. It is there so that the searches by name and by request
// can return this call or NoRange from one expression.
bool CGraphics::GetPropertyRangeAt(size_t index, float* pMin, float* pMax) const
{
    SurfaceAt(index)->GetPropertyRange(pMin, pMax);
    return true;
}

// The index is stored even when the search fails, so the caller then finds a negative number in
// it.
bool CGraphics::FindIndex(const std::string& name, int* pIndex) const
{
    *pIndex = IndexOf(name);
    return *pIndex >= 0;
}

bool CGraphics::IsDisplayed(const std::string& name) const
{
    const CSurface* pGraphic = Find(name);
    return pGraphic && pGraphic->m_display;
}

// An unknown name gives 0, the number that GetStatusTextAt words as "UnKnown".
int CGraphics::GetStatus(const std::string& name) const
{
    const CSurface* pGraphic = Find(name);
    return pGraphic ? pGraphic->GetStatus() : 0;
}

int CGraphics::GetRequestStatus(const std::string& name) const
{
    const CSurface* pGraphic = Find(name);
    return pGraphic ? pGraphic->m_status : 0;
}

std::string CGraphics::GetSurfaceType(const std::string& name) const
{
    const CSurface* pGraphic = Find(name);
    return pGraphic ? pGraphic->GetSurfaceType() : std::string();
}

bool CGraphics::IsOrbitalSurface(const std::string& name) const
{
    const CSurface* pGraphic = Find(name);
    return pGraphic && pGraphic->IsOrbital();
}

// For an unknown name the value is left untouched, because the second call is not made.
bool CGraphics::GetIsoValue(const std::string& name, double* pValue) const
{
    const CSurface* pGraphic = Find(name);
    return pGraphic && pGraphic->GetIsoValue(pValue);
}

// An unknown name gives -1, the same number that a graphic without a property carries.
int CGraphics::GetProperty(const std::string& name) const
{
    const CSurface* pGraphic = Find(name);
    return pGraphic ? pGraphic->m_property : -1;
}

namespace {

// The range is inverted on purpose, with the minimum above the maximum, so it contains no value. A
// caller that widens it with 0.5 ends up with 0.5 at both ends.
bool NoRange(float* pMin, float* pMax)
{
    *pMin = FLT_MAX;
    *pMax = -FLT_MAX;
    return false;
}

// Returned through the same int as the graphic's own result codes, so it must stay different from
// those.
constexpr int kNoSuchGraphic = 5;

} // namespace

bool CGraphics::GetPropertyRange(const std::string& name, float* pMin, float* pMax) const
{
    const int index = IndexOf(name);
    return index >= 0 ? GetPropertyRangeAt(static_cast<size_t>(index), pMin, pMax)
                      : NoRange(pMin, pMax);
}

bool CGraphics::IsUserRange(const std::string& name) const
{
    const CSurface* pGraphic = Find(name);
    return pGraphic && pGraphic->m_userRangeSet;
}

// The limits are zeroed only once the graphic is found. With kNoSuchGraphic the caller's variables
// keep their old contents.
int CGraphics::GetPropertyLimits(const std::string& name, float* pMin, float* pMax)
{
    CSurface* pGraphic = Find(name);
    if (!pGraphic)
        return kNoSuchGraphic;
    *pMin = 0.0f;
    *pMax = 0.0f;
    return pGraphic->GetPropertyLimits(pMin, pMax);
}

int CGraphics::GetAreaVolume(const std::string& name, double* pArea, double* pVolume,
                             bool* pTruncated)
{
    CSurface* pGraphic = Find(name);
    return pGraphic ? pGraphic->GetAreaVolume(pArea, pVolume, pTruncated) : kNoSuchGraphic;
}

// As with the limits, the area is set to zero before the graphic computes it and stays untouched
// for an unknown name.
int CGraphics::GetPolarArea(const std::string& name, double* pArea)
{
    CSurface* pGraphic = Find(name);
    if (!pGraphic)
        return kNoSuchGraphic;
    *pArea = 0.0;
    return pGraphic->GetPolarArea(pArea);
}

int CGraphics::GetAccessibleArea(const std::string& name, double* pArea)
{
    CSurface* pGraphic = Find(name);
    if (!pGraphic)
        return kNoSuchGraphic;
    *pArea = 0.0;
    return pGraphic->GetAccessibleArea(pArea);
}

// Infinity stands for an unknown name, since zero could be a real picked value.
double CGraphics::GetPickedValue(const std::string& name) const
{
    const CSurface* pGraphic = Find(name);
    return pGraphic ? pGraphic->m_pickedValue : std::numeric_limits<double>::infinity();
}

// The fallback -1 lies outside the styles 1 to 5 that reading a document accepts.
int CGraphics::GetStyle(const std::string& name) const
{
    const CSurface* pGraphic = Find(name);
    return pGraphic ? pGraphic->m_style : -1;
}

// Finds the graphic by its request text instead of its name and answers with the inverted range
// when no request matches.
bool CGraphics::GetRequestPropertyRange(const std::string& request, float* pMin,
                                        float* pMax) const
{
    const int index = IndexOfRequest(request);
    return index >= 0 ? GetPropertyRangeAt(static_cast<size_t>(index), pMin, pMax)
                      : NoRange(pMin, pMax);
}

// The sign is tested before the cast, as -1 turned into size_t would become a huge index.
bool CGraphics::IsRequestUserRange(const std::string& request) const
{
    const int index = IndexOfRequest(request);
    return index >= 0 && IsUserRangeAt(static_cast<size_t>(index));
}
