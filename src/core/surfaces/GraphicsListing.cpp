#include "core/surfaces/Graphics.h"

#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/Slice.h"

#include <cstdlib>

std::string CGraphics::GetSurfaceTypeAt(size_t index) const
{
    return SurfaceAt(index)->GetSurfaceType();
}

std::string CGraphics::GetPropertyTypeAt(size_t index) const
{
    return SurfaceAt(index)->GetPropertyType();
}

int CGraphics::GetStatusAt(size_t index) const
{
    const CEntry& entry = EntryAt(index);
    if (!entry.m_pending)
        return kGraphicCompleted;
    return entry.m_pSurface->m_status == kGraphicDependent ? kGraphicDependent : kGraphicPending;
}

std::string CGraphics::GetStatusTextAt(size_t index) const
{
    static const char* const kTexts[] = {"UnKnown", "Completed", "Pending", "Deleted", "Dependent"};
    const int status = GetStatusAt(index);
    return status >= 0 && status <= 4 ? kTexts[status] : kTexts[0];
}

int CGraphics::GetStoredStatusAt(size_t index) const
{
    return SurfaceAt(index)->m_status;
}

bool CGraphics::GetIsoValueAt(size_t index, double& value) const
{
    const CSurface* pSurface = SurfaceAt(index);
    if (dynamic_cast<const CSlice*>(pSurface) != nullptr)
        return false;
    // A value set on the surface wins over the one it was requested with.
    if (pSurface->m_isovalue != 0.0f) {
        value = pSurface->m_isovalue;
        return true;
    }
    const std::string requested = CGraphicsRequestParser::GetValue(pSurface->m_request);
    if (requested.empty())
        return false;
    value = std::atof(requested.c_str());
    return true;
}

std::string CGraphics::GetResolutionAt(size_t index) const
{
    return SurfaceAt(index)->GetResolutionText();
}

std::string CGraphics::GetNameAt(size_t index) const
{
    return SurfaceAt(index)->m_name;
}

bool CGraphics::IsDisplayedAt(size_t index) const
{
    return EntryAt(index).m_shown;
}
