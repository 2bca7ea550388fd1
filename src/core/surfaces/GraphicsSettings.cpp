// Settings of one graphic of the list, chosen by name: the property panel,
// the surfaces panel and the mode bar change them through the document.
#include "core/surfaces/Graphics.h"

#include "core/storage/StringHelpers.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The smallest and largest value that is a number; false when there is none.
bool DataRange(const std::vector<float>& values, float& low, float& high)
{
    low = std::numeric_limits<float>::max();
    high = -low;
    for (const float value : values) {
        if (std::isnan(value))
            continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    return low <= high;
}

bool OwnDataRange(const CSurface& surface, float& low, float& high)
{
    if (const auto* pIso = dynamic_cast<const CIsoSurface*>(&surface))
        return DataRange(pIso->m_potential, low, high);
    if (const auto* pSlice = dynamic_cast<const CSlice*>(&surface))
        return DataRange(pSlice->m_values, low, high);
    return false;
}

} // namespace

bool CGraphics::SetShape(const std::string& name, int shape)
{
    auto* pSlice = dynamic_cast<CSlice*>(Find(name));
    if (pSlice == nullptr)
        return false;
    pSlice->m_shape = shape;
    pSlice->m_rebuild = 1;
    m_modified |= kChangeDisplay;
    return true;
}

bool CGraphics::SetContours(const std::string& name, int count)
{
    auto* pSlice = dynamic_cast<CSlice*>(Find(name));
    if (pSlice == nullptr || count <= 0)
        return false;
    if (pSlice->m_contours != count) {
        pSlice->m_contours = count;
        pSlice->m_rebuild = 1;
    }
    m_modified |= kChangeDisplay;
    return true;
}

bool CGraphics::SetAccessible(const std::string& name, bool on)
{
    auto* pIso = dynamic_cast<CIsoSurface*>(Find(name));
    if (pIso == nullptr)
        return false;
    if (pIso->m_showAccessible != on) {
        pIso->m_showAccessible = on;
        pIso->m_rebuild = 1;
    }
    m_modified |= kChangeDisplay;
    return true;
}

bool CGraphics::SetIsoValue(const std::string& name, double value)
{
    auto* pIso = dynamic_cast<CIsoSurface*>(Find(name));
    if (pIso == nullptr)
        return false;
    pIso->m_isovalue = static_cast<float>(value);
    m_modified |= kChangeDisplay;
    return true;
}

bool CGraphics::SwapPhase(const std::string& name)
{
    auto* pIso = dynamic_cast<CIsoSurface*>(Find(name));
    if (pIso == nullptr || pIso->m_meshType != CIsoSurface::kOrbitalMesh)
        return false;
    std::swap(pIso->m_posMesh, pIso->m_negMesh);
    std::swap(pIso->m_posIndex, pIso->m_negIndex);
    pIso->m_swapped = !pIso->m_swapped;
    m_modified |= kChangeDisplay;
    return true;
}

bool CGraphics::SetFrame(const std::string& name, int on)
{
    auto* pSlice = dynamic_cast<CSlice*>(Find(name));
    if (pSlice == nullptr)
        return false;
    pSlice->m_showFrame = on;
    m_modified |= kChangeDisplay;
    return true;
}

bool CGraphics::SetGrid(const std::string& name, int on)
{
    auto* pSlice = dynamic_cast<CSlice*>(Find(name));
    if (pSlice == nullptr)
        return false;
    pSlice->m_showGrid = on;
    m_modified |= kChangeDisplay;
    return true;
}

bool CGraphics::SetPropertyShown(const std::string& name, int on)
{
    CSurface* pSurface = Find(name);
    if (pSurface == nullptr)
        return false;
    // A graphic without a property keeps -1.
    if (pSurface->m_property >= 0)
        pSurface->m_property = on != 0 ? 1 : 0;
    m_modified |= kChangeDisplay;
    return true;
}

bool CGraphics::SetStyle(const std::string& name, int style)
{
    CSurface* pSurface = Find(name);
    if (pSurface == nullptr)
        return false;
    pSurface->m_style = style;
    m_modified |= kChangeDisplay;
    return true;
}

bool CGraphics::SetPropertyRange(const std::string& name, const float* pMin, const float* pMax)
{
    CSurface* pSurface = Find(name);
    if (pSurface == nullptr)
        return false;
    if (pMin == nullptr && pMax == nullptr) {
        float low = 0.0f;
        float high = 0.0f;
        if (OwnDataRange(*pSurface, low, high)) {
            pSurface->m_rangeMin = low;
            pSurface->m_rangeMax = high;
        }
        pSurface->m_userRangeSet = false;
    } else {
        pSurface->SetPropertyRange(pMin, pMax);
        if (pMin != nullptr)
            pSurface->m_rangeMin = *pMin;
        if (pMax != nullptr)
            pSurface->m_rangeMax = *pMax;
        pSurface->m_userRangeSet = true;
    }
    pSurface->ColorMesh();
    m_modified |= kChangeDisplay;
    return true;
}

bool CGraphics::GetPropertyRange(const std::string& name, float* pMin, float* pMax) const
{
    const CSurface* pSurface = Find(name);
    if (pSurface == nullptr)
        return false;
    *pMin = pSurface->m_rangeMin;
    *pMax = pSurface->m_rangeMax;
    return true;
}

bool CGraphics::DeleteByName(const std::string& name)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const CEntry& entry) {
        return EqualsNoCase(entry.m_pSurface->m_name, name);
    });
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    m_modified |= kChangeDisplay | kChangePending;
    return true;
}
