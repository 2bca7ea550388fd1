#include "core/surfaces/Graphics.h"

#include "core/storage/StringHelpers.h"

#include <algorithm>

namespace {

uint64_t Word(uint32_t lo, uint32_t hi)
{
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

} // namespace

CSurface* CGraphics::Add(std::unique_ptr<CSurface> pSurface, double extent)
{
    CEntry entry;
    entry.m_pSurface = std::move(pSurface);
    entry.m_pending = false;
    entry.m_extent = extent;
    m_entries.push_back(std::move(entry));
    return m_entries.back().m_pSurface.get();
}

void CGraphics::Clear()
{
    m_entries.clear();
}

CSurface* CGraphics::Find(const std::string& name) const
{
    for (const CEntry& entry : m_entries)
        if (EqualsNoCase(entry.m_pSurface->m_name, name))
            return entry.m_pSurface.get();
    return nullptr;
}

void CGraphics::ResetToPending()
{
    for (CEntry& entry : m_entries)
        entry.m_pending = true;
    m_modified |= kChangePending;
}

bool CGraphics::ShowEntryAt(size_t index, bool on)
{
    if (index >= m_entries.size())
        return false;
    m_entries[index].m_shown = on;
    return true;
}

bool CGraphics::ShowEntry(const std::string& name, bool on)
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (EqualsNoCase(m_entries[i].m_pSurface->m_name, name))
            return ShowEntryAt(i, on);
    return false;
}

double CGraphics::GetMaxExtent() const
{
    double extent = 0.0;
    for (const CEntry& entry : m_entries)
        extent = std::max(extent, entry.m_extent);
    return extent;
}

uint64_t CGraphics::SetModified(uint32_t lo, uint32_t hi)
{
    m_modified |= Word(lo, hi);
    return m_modified;
}

uint64_t CGraphics::ClearModified(uint32_t lo, uint32_t hi)
{
    m_modified &= ~Word(lo, hi);
    return m_modified;
}

void CGraphics::Draw(bool passFlag, ToolMode mode)
{
    constexpr ToolMode kSecondDrawingMode = 0x20000000;
    if (mode != MODE_VIEW && mode != kSecondDrawingMode)
        return;
    for (CEntry& entry : m_entries)
        if (entry.m_shown)
            entry.m_pSurface->Draw(passFlag ? 0x2 : 0, 0);
}
