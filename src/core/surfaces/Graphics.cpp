#include "core/surfaces/Graphics.h"

#include "core/storage/Card.h"
#include "core/storage/EntityClass.h"
#include "core/storage/Stream.h"
#include "core/storage/Exchange.h"
#include "core/storage/MsgStack.h"

#include "core/storage/StringHelpers.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"
#include "platform/Assert.h"

#include <algorithm>
#include <limits>
#include <cstring>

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
    auto pVolume = std::make_unique<CVolume>(request, NewFileName("Graphic"), nullptr);
    pVolume->m_status = kGraphicPending;
    return AddVolume(std::move(pVolume));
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

namespace {

constexpr uint32_t kBaseRecord = 0xBD0000D0;
constexpr const char* kStorageName = "Graphics";
constexpr size_t kHeaderSize = 150;
constexpr size_t kRequestOffset = 30;
constexpr size_t kMaxRequestLength = 119;
constexpr char kHeaderTag[] = "Dorvane PC";
// 37 characters and the NUL.
constexpr char kAnnexBanner[] = "*** Static Surface Graphics Annex ***";
constexpr int16_t kDefaultStyle = 3;

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool HasKey(const std::string& request, const char* key)
{
    return ToUpper(request).find(key) != std::string::npos;
}

bool WriteBaseRecord(CStream& stream, const CGraphics::CEntry& entry)
{
    CCard card;
    card.BeginRecord(kBaseRecord);
    card.PutString(entry.m_pSurface->m_name);
    card.PutString(entry.m_request);
    const CSurface& surface = *entry.m_pSurface;
    card.PutBool(entry.m_shown);
    card.PutShort(static_cast<int16_t>(surface.m_style));
    card.PutShort(static_cast<int16_t>(surface.m_property));
    card.PutBool(surface.m_userRangeSet);
    card.PutDouble(surface.m_rangeMin);
    card.PutDouble(surface.m_rangeMax);
    return card.WriteRecord(&stream);
}

// The settings of a graphic's base record.
struct CBaseSettings
{
    std::string m_name;
    std::string m_request;
    bool m_shown = false;
    int16_t m_style = kDefaultStyle;
    int16_t m_property = -1;
    bool m_userRange = false;
    double m_range[2] = {0.0, 0.0};

    // A damaged record's style or property is read as solid and none, so
    // that the document can still be saved.
    void ApplyTo(CSurface& surface) const
    {
        surface.m_style = m_style >= 1 && m_style <= 5 ? m_style : kDefaultStyle;
        surface.m_property = m_property >= -1 && m_property <= 1 ? m_property : -1;
        surface.m_userRangeSet = m_userRange;
        surface.m_rangeMin = surface.m_userRange[0] = static_cast<float>(m_range[0]);
        surface.m_rangeMax = surface.m_userRange[1] = static_cast<float>(m_range[1]);
    }
};

// The first base record; false when there is none.
bool ReadBaseRecord(CStream& stream, CBaseSettings& settings)
{
    CCard card;
    uint32_t id = 0;
    while (card.ReadRecord(&stream, id) && id != kRecordEnd) {
        if (id == kBaseRecord) {
            card.GetString(settings.m_name);
            card.GetString(settings.m_request);
            card.GetBool(settings.m_shown);
            card.GetShort(settings.m_style);
            card.GetShort(settings.m_property);
            card.GetBool(settings.m_userRange);
            card.GetDouble(settings.m_range[0]);
            card.GetDouble(settings.m_range[1]);
            return true;
        }
    }
    return false;
}

} // namespace

CSurface* CGraphics::AddEntry(std::unique_ptr<CSurface> pSurface, const std::string& request,
                              bool pending)
{
    CEntry entry;
    entry.m_pSurface = std::move(pSurface);
    entry.m_request = request;
    entry.m_pending = pending;
    m_entries.push_back(std::move(entry));
    return m_entries.back().m_pSurface.get();
}

CSurface* CGraphics::AddRequest(const std::string& request, const std::string& name,
                                const double placement[16])
{
    CSurface* pAdded = nullptr;
    if (HasKey(request, "SLICE")) {
        auto pSlice = std::make_unique<CSlice>(name);
        pSlice->SetPlacement(placement);
        pAdded = AddEntry(std::move(pSlice), request, true);
    } else {
        pAdded = AddEntry(std::make_unique<CIsoSurface>(name), request, true);
    }
    m_modified |= kChangePending;
    return pAdded;
}

void CGraphics::PickSurface(const HitRecord& hit)
{
    CEntity* pEntity = HitEntity(hit);
    if (!pEntity || !pEntity->MatchesMask(QV_SURFACEMASK))
        FailAssertion("VUZovu/Graphics", __LINE__, "pickFrame.type & QV_SURFACEMASK");
    auto* pSurface = static_cast<CSurface*>(pEntity);
    pSurface->m_pickedPart = static_cast<int32_t>(hit[kHitEntityWord + 1]);
    pSurface->m_pickedValue = std::numeric_limits<double>::infinity();
}

std::string CGraphics::GetRequestsText() const
{
    std::string text;
    for (const CEntry& entry : m_entries)
        text += entry.m_request + "\r\n";
    return text;
}

bool CGraphics::ReadPlaceholder(const std::string& streamName)
{
    CStream stream;
    if (!stream.Open(streamName, "r", &m_storage))
        return false;
    char header[kHeaderSize] = {};
    if (stream.Read(header, kHeaderSize) < kRequestOffset + 1)
        return false;
    header[kHeaderSize - 1] = '\0';
    const std::string request(header + kRequestOffset);
    if (!HasKey(request, "SURFACE=") && !HasKey(request, "VOLUME="))
        return false;
    CBaseSettings settings;
    CStream annex;
    if (annex.Open("Static" + streamName, "r", &m_storage) &&
        annex.Seek(sizeof kAnnexBanner, SEEK_SET) == 0)
        ReadBaseRecord(annex, settings);
    CSurface* pSurface = AddEntry(std::make_unique<CIsoSurface>(settings.m_name), request,
                                  !HasKey(request, "COMPLETED"));
    settings.ApplyTo(*pSurface);
    m_entries.back().m_shown = settings.m_shown;
    m_entries.back().m_streamName = streamName;
    return true;
}

bool CGraphics::ReadMetaGraphic(const std::string& streamName)
{
    CStream stream;
    CBaseSettings settings;
    if (!stream.Open(streamName, "r", &m_storage) || !ReadBaseRecord(stream, settings))
        return false;
    settings.ApplyTo(*AddEntry(std::make_unique<CSlice>(settings.m_name), settings.m_request,
                               true));
    m_entries.back().m_shown = settings.m_shown;
    m_entries.back().m_streamName = streamName;
    return true;
}

int CGraphics::Read(CFileHandle& molecule, CMsgStack& /*messages*/)
{
    if (m_storage.IsNull() && !m_storage.OpenExistingChild(kStorageName, &molecule))
        return 1;
    std::vector<std::string> names;
    if (!m_storage.ListStreams(names))
        return 1;
    for (const std::string& streamName : names) {
        if (StartsWithNoCase(streamName, "META"))
            ReadMetaGraphic(streamName);
        else if (!StartsWithNoCase(streamName, "STATIC"))
            ReadPlaceholder(streamName);
    }
    return 1;
}

void CGraphics::LoadAll(CFileHandle& /*molecule*/) {}

bool CGraphics::RemoveStaleStreams()
{
    std::vector<std::string> names;
    if (!m_storage.ListStreams(names))
        return false;
    for (const std::string& streamName : names) {
        const bool ours = std::any_of(m_entries.begin(), m_entries.end(), [&](const CEntry& e) {
            return EqualsNoCase(e.m_streamName, streamName) ||
                   EqualsNoCase("Static" + e.m_streamName, streamName);
        });
        if (!ours && !m_storage.RemoveStream(streamName))
            return false;
    }
    return true;
}

namespace {

constexpr int32_t kSurfaceExchangeRecord = 11;
constexpr int32_t kLastMeshRecord = 14;

// A shown, completed iso-surface: what an exchange file carries.
CIsoSurface* ExchangeSurface(const CGraphics::CEntry& entry)
{
    CSurface* pSurface = entry.m_pSurface.get();
    if (pSurface->GetClass() != QV_SURFACE || !pSurface->m_display ||
        pSurface->GetStatus() != kGraphicCompleted)
        return nullptr;
    return static_cast<CIsoSurface*>(pSurface);
}

} // namespace

int CGraphics::CountExchangeSurfaces() const
{
    int count = 0;
    for (const CEntry& entry : m_entries)
        if (ExchangeSurface(entry))
            ++count;
    return count;
}

int32_t CGraphics::GetExchangeSize() const
{
    int32_t size = 0;
    for (const CEntry& entry : m_entries)
        if (CIsoSurface* pSurface = ExchangeSurface(entry))
            size += pSurface->ExchangeSize();
    return size;
}

bool CGraphics::WriteExchange(CExchange& exchange) const
{
    if (!exchange.BeginRecord(CExchange::kGroupRecord, GetExchangeSize()))
        return false;
    for (const CEntry& entry : m_entries)
        if (CIsoSurface* pSurface = ExchangeSurface(entry))
            if (!pSurface->WriteExchange(exchange))
                return false;
    return exchange.EndRecord(CExchange::kGroupRecord);
}

bool CGraphics::ReadExchange(CExchange& exchange, int32_t& id, int32_t& length)
{
    using Parser = CGraphicsRequestParser;
    while (id == kSurfaceExchangeRecord) {
        int32_t reserved = 0;
        std::string request;
        if (!exchange.ReadInts(&reserved, 1) || !exchange.ReadString(request))
            return false;
        ReplaceAll(request, "dependent", "completed");
        request = Parser::MarkPropertyOrbital(Parser::BraceOrbitalOffsets(request));
        auto pSurface = std::make_unique<CIsoSurface>(NewSurfaceName(QV_SURFACE), request,
                                                      NewFileName("Graphic"), &m_storage, nullptr,
                                                      nullptr, nullptr);
        CIsoSurface& surface = *pSurface;
        AddEntry(std::move(pSurface), request, false);
        surface.ReadStaticRecords(exchange, id, &length);
        if (id == CExchange::kEndOfData && exchange.Remaining() > 0)
            return false; // a damaged record
        const int32_t next = exchange.GetOffset();
        CMsgStack messages;
        if (!surface.ReadExchange(exchange, messages) || exchange.Seek(next, SEEK_SET) != 0)
            return false;
        // The mesh now lives in memory and is written from there.
        surface.m_dataSource = kDataInMemory;
        m_modified |= kChangePending;
    }
    // Mesh records without their surface record are passed over.
    while (id > kSurfaceExchangeRecord && id <= kLastMeshRecord) {
        if (!exchange.SkipRecord(length) || !exchange.ReadRecordHeader(id, &length))
            return false;
    }
    return true;
}

bool CGraphics::WriteEntry(CEntry& entry, int number, const std::string& computed)
{
    const bool slice = entry.m_pSurface->IsClass(QV_SLICE);
    entry.m_streamName = (slice ? "MetaGraphic" : "Graphic") + std::to_string(number);
    CStream stream;
    if (!stream.Open(entry.m_streamName, "w", &m_storage))
        return false;
    if (slice)
        return WriteBaseRecord(stream, entry) && stream.CloseChecked();
    if (!computed.empty()) {
        if (!stream.Write(computed.data(), static_cast<uint32_t>(computed.size())) ||
            !stream.CloseChecked())
            return false;
    } else {
        char header[kHeaderSize] = {};
        std::memcpy(header, kHeaderTag, sizeof kHeaderTag - 1);
        const std::string request = entry.m_request.substr(0, kMaxRequestLength);
        std::memcpy(header + kRequestOffset, request.data(), request.size());
        if (!stream.Write(header, kHeaderSize) || !stream.CloseChecked())
            return false;
    }
    CStream annex;
    return annex.Open("Static" + entry.m_streamName, "w", &m_storage) &&
           annex.Write(kAnnexBanner, sizeof kAnnexBanner) && WriteBaseRecord(annex, entry) &&
           annex.CloseChecked();
}

int CGraphics::Write(CFileHandle& molecule)
{
    if (m_modified == 0)
        return 1;
    if (m_storage.IsNull()) {
        if (m_entries.empty()) {
            m_modified = 0;
            return 1;
        }
        if (!m_storage.OpenOrCreateChild(kStorageName, &molecule))
            return 0;
    }
    // Streams are numbered afresh; the ones no entry names any more go only
    // once every entry is written, so a failed save keeps the old list.
    // Computed grids are read before any stream is renumbered over them.
    std::vector<std::string> computed;
    for (const CEntry& entry : m_entries)
        computed.push_back(entry.m_pending ? std::string() : ComputedData(entry.m_streamName));
    int number = 1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!WriteEntry(m_entries[i], number++, computed[i]))
            return 0;
    if (!RemoveStaleStreams())
        return 0;
    m_modified = 0;
    return 1;
}

std::string CGraphics::ComputedData(const std::string& streamName)
{
    CStream in;
    if (streamName.empty() || !in.Open(streamName, "r", &m_storage))
        return std::string();
    const int32_t size = in.GetSize();
    if (size < static_cast<int32_t>(kHeaderSize))
        return std::string();
    std::string bytes(static_cast<size_t>(size), '\0');
    // Volume files and density files are kept; anything else is rewritten.
    if (in.Read(bytes.data(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size) ||
        (bytes.compare(0, 6, "volume") != 0 && bytes.compare(0, 8, "mo_march") != 0 &&
         bytes.compare(0, 8, "su_march") != 0))
        return std::string();
    return bytes;
}

bool CGraphics::StoreVolume(size_t index, const CVolume& volume, CFileHandle& molecule)
{
    if (index >= m_entries.size())
        return false;
    if (m_storage.IsNull() && !m_storage.OpenOrCreateChild(kStorageName, &molecule))
        return false;
    CEntry& entry = m_entries[index];
    if (entry.m_streamName.empty())
        entry.m_streamName = NewFileName("Graphic");
    CStream out;
    if (!out.Open(entry.m_streamName, "w", &m_storage))
        return false;
    volume.WriteData(out);
    if (!out.CloseChecked())
        return false;
    entry.m_request = volume.m_request;
    entry.m_pending = false;
    return true;
}
