#include "core/surfaces/Graphics.h"

#include "core/storage/EntityClass.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "platform/Assert.h"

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
    m_volumes.clear();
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

CVolume* CGraphics::AddVolume(std::unique_ptr<CVolume> pVolume)
{
    m_volumes.push_back(std::move(pVolume));
    return m_volumes.back().get();
}

std::string CGraphics::NewSurfaceName(uint64_t classCode) const
{
    if (classCode != QV_SURFACE)
        FailAssertion("VUZovu/Graphics", __LINE__, "classCode == QV_SURFACE");
    for (int n = 1;; ++n) {
        const std::string name = "Surface" + std::to_string(n);
        if (!Find(name))
            return name;
    }
}

std::string CGraphics::NewFileName(const std::string& prefix) const
{
    auto used = [this](const std::string& name) {
        for (const CEntry& entry : m_entries)
            if (EqualsNoCase(entry.m_pSurface->m_fileName, name))
                return true;
        for (const auto& pVolume : m_volumes)
            if (EqualsNoCase(pVolume->m_fileName, name))
                return true;
        return false;
    };
    for (int n = 1;; ++n) {
        const std::string name = prefix + std::to_string(n);
        if (!used(name))
            return name;
    }
}

bool CGraphics::FindByRequest(const std::string& request, int& index) const
{
    using Parser = CGraphicsRequestParser;
    auto sameAs = [&request](const std::string& other) {
        for (const char* key : {"SURFACE=", "SLICE=", "PROPERTY=", "VALUE="})
            if (ToUpper(Parser::GetKeyValue(request, key)) !=
                ToUpper(Parser::GetKeyValue(other, key)))
                return false;
        return ToUpper(Parser::GetResolution(request)) == ToUpper(Parser::GetResolution(other));
    };
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (sameAs(m_entries[i].m_pSurface->m_request)) {
            index = static_cast<int>(i);
            return true;
        }
    }
    index = -1;
    return false;
}

CVolume* CGraphics::FindOrRequestVolume(const std::string& kind, const std::string& resolution)
{
    for (const auto& pVolume : m_volumes)
        if (EqualsNoCase(CGraphicsRequestParser::GetVolume(pVolume->m_request), kind) &&
            EqualsNoCase(CGraphicsRequestParser::GetResolution(pVolume->m_request), resolution))
            return pVolume.get();
    const std::string request = "volume=" + ToLower(kind) + " resolution=" + ToLower(resolution);
    return AddVolume(std::make_unique<CVolume>(request, NewFileName("Graphic"), nullptr));
}

void CGraphics::LinkDependents()
{
    for (const CEntry& entry : m_entries) {
        CSurface& graphic = *entry.m_pSurface;
        if (graphic.m_status != kGraphicDependent)
            continue;
        const std::string resolution = graphic.GetResolutionText();
        const std::string property = graphic.GetPropertyType();
        if (graphic.GetClass() == QV_SURFACE && !graphic.GetSurfaceType().empty())
            graphic.m_pSurfaceVolume = FindOrRequestVolume(graphic.GetSurfaceType(), resolution);
        if (!property.empty() && !EqualsNoCase(property, "none"))
            graphic.m_pPropertyVolume = FindOrRequestVolume(property, resolution);
    }
}
