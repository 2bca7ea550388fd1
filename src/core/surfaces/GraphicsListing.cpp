#include "core/surfaces/Graphics.h"

#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/Slice.h"

#include <cstdlib>

namespace {

// A pending entry keeps its request in the list; a loaded one in its graphic.
const std::string& RequestOf(const CGraphics::CEntry& entry)
{
    return entry.m_request.empty() ? entry.m_pSurface->m_request : entry.m_request;
}

bool IsSlice(const CGraphics::CEntry& entry)
{
    return dynamic_cast<const CSlice*>(entry.m_pSurface.get()) != nullptr;
}

} // namespace

std::string CGraphics::GetSurfaceTypeAt(size_t index) const
{
    const CEntry& entry = EntryAt(index);
    return IsSlice(entry) ? CGraphicsRequestParser::GetSlice(RequestOf(entry))
                          : CGraphicsRequestParser::GetSurface(RequestOf(entry));
}

std::string CGraphics::GetPropertyTypeAt(size_t index) const
{
    return CGraphicsRequestParser::GetProperty(RequestOf(EntryAt(index)));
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
    const CEntry& entry = EntryAt(index);
    if (IsSlice(entry))
        return false;
    const CSurface* pSurface = entry.m_pSurface.get();
    // A value set on the surface wins over the one it was requested with.
    if (pSurface->m_isovalue != 0.0f) {
        value = pSurface->m_isovalue;
        return true;
    }
    const std::string requested = CGraphicsRequestParser::GetValue(RequestOf(entry));
    if (requested.empty())
        return false;
    value = std::atof(requested.c_str());
    return true;
}

std::string CGraphics::GetResolutionAt(size_t index) const
{
    return CGraphicsRequestParser::GetResolution(RequestOf(EntryAt(index)));
}

std::string CGraphics::GetNameAt(size_t index) const
{
    return SurfaceAt(index)->m_name;
}

bool CGraphics::IsDisplayedAt(size_t index) const
{
    return EntryAt(index).m_shown;
}
