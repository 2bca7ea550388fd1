// The graphics list meets the outside world besides the document: the
// exchange file carries shown, completed iso-surfaces with their meshes, and
// request files hand pending requests to a job through a directory.
#include "core/surfaces/Graphics.h"

#include "core/records/Exchange.h"
#include "core/storage/Directory.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/IsoSurface.h"

using Parser = CGraphicsRequestParser;

namespace {

// ReadExchange makes one surface for each record with this id. The ids above it, up to
// kLastMeshRecord, belong to meshes, and a record with another id ends the reading.
constexpr int32_t kSurfaceExchangeRecord = 11;
constexpr int32_t kLastMeshRecord = 14;
constexpr const char* kRequestFileExtension = ".qvgraphic";
constexpr size_t kGraphicPrefixLength = 7; // "Graphic"

// A shown, completed iso-surface: what an exchange file carries.
CIsoSurface* ExchangeSurface(const std::unique_ptr<CSurface>& pSurface)
{
    // The class test has to stay, because the static_cast below does no check of its own.
    // WriteExchange and GetExchangeSize both choose through this function, so a change here alters
    // the announced length and the written records alike.
    if (pSurface->GetClass() != QV_SURFACE || !pSurface->m_display ||
        pSurface->GetStatus() != kGraphicCompleted)
        return nullptr;
    return static_cast<CIsoSurface*>(pSurface.get());
}

// Every "dependent", in any case, becomes "completed".
void MarkCompleted(std::string& request)
{
    // The search runs on an upper-case copy while the replacement goes into the original. Both
    // words have nine letters, so an offset found in the copy stays valid in the original and the
    // rest of the text does not move.
    const std::string word = "DEPENDENT";
    for (size_t at = ToUpper(request).find(word); at != std::string::npos;
         at = ToUpper(request).find(word, at + 1))
        request.replace(at, word.size(), "completed");
}

// The request file of a stream "Graphic<n>": "<prefix>_<n>.qvgraphic".  Only
// the number is taken from the name, so that nothing else reaches the path.
std::string RequestFileName(const std::string& prefix, const std::string& streamName)
{
    // With the prefix "out/job" the name "Graphic12" gives "out/job_12.qvgraphic". "Graphic"
    // without a number and "Graphic1a" give an empty string, which ExportRequests counts as a
    // failure.
    if (streamName.size() <= kGraphicPrefixLength ||
        streamName.find_first_not_of("0123456789", kGraphicPrefixLength) != std::string::npos)
        return std::string();
    return prefix + "_" + streamName.substr(kGraphicPrefixLength) + kRequestFileExtension;
}

// The request at byte 30 of a graphic header, as the file has it.
std::string HeaderLine(CStream& in)
{
    char header[kGraphicHeaderSize] = {};
    // A read of 30 bytes or fewer has not reached the request. A longer but incomplete one still
    // ends in a null, because the buffer starts out zeroed and its last byte is cleared.
    if (in.Read(header, sizeof header) <= 30)
        return std::string();
    header[kGraphicHeaderSize - 1] = '\0';
    return std::string(header + 30);
}

// Case and bars are taken out, so requests that differ only in these still count as the same
// property.
std::string BarelessProperty(const std::string& request)
{
    std::string property = ToUpper(Parser::GetProperty(request));
    RemoveChar(property, '|');
    return property;
}

// The key and the resolution must both agree, whatever their case. The property is not looked at
// here; ImportResults compares it separately, and for surfaces only.
bool SameKeys(const std::string& own, const std::string& file, const char* key)
{
    return ToUpper(Parser::GetKeyValue(own, key)) == ToUpper(Parser::GetKeyValue(file, key)) &&
           ToUpper(Parser::GetResolution(own)) == ToUpper(Parser::GetResolution(file));
}

} // namespace

// WriteExchange hands this sum to BeginRecord before a single surface is written, so it must cover
// exactly the surfaces that the loop there writes.
int32_t CGraphics::GetExchangeSize() const
{
    int32_t size = 0;
    for (const auto& pSurface : m_surfaces)
        if (CIsoSurface* pIso = ExchangeSurface(pSurface))
            size += pIso->ExchangeSize();
    return size;
}

bool CGraphics::WriteExchange(CExchange& exchange) const
{
    if (!exchange.BeginRecord(CExchange::kGroupRecord, GetExchangeSize()))
        return false;
    for (const auto& pSurface : m_surfaces)
        if (CIsoSurface* pIso = ExchangeSurface(pSurface))
            if (!pIso->WriteExchange(exchange))
                return false;
    return exchange.EndRecord(CExchange::kGroupRecord);
}

// The caller has already read the first record header into id and length. On success they hold the
// first header that does not belong to a surface or mesh, so the caller can go on from there.
// Surfaces appended before a failure stay in the list.
bool CGraphics::ReadExchange(CExchange& exchange, int32_t& id, int32_t& length)
{
    while (id == kSurfaceExchangeRecord) {
        int32_t reserved = 0;
        std::string request;
        // The integer ahead of the request is read only to get past it.
        if (!exchange.ReadInts(&reserved, 1) || !exchange.ReadString(request))
            return false;
        // The surface comes with its own mesh and is built without a volume, so a request that
        // still said "dependent" would contradict its data.
        MarkCompleted(request);
        request = Parser::MarkPropertyOrbital(Parser::BraceOrbitalOffsets(request));
        auto* pSurface = static_cast<CIsoSurface*>(Append(std::make_unique<CIsoSurface>(
            NewSurfaceName(QV_SURFACE), request, NewFileName("Graphic"), &m_fileHandle, nullptr,
            nullptr, nullptr)));
        // This call moves id and length on to the header after the surface's settings. An
        // end-of-data id is accepted only if no bytes are left.
        pSurface->ReadStaticRecords(exchange, id, &length);
        if (id == CExchange::kEndOfData && exchange.Remaining() > 0)
            return false; // a damaged record
        // The header of the next record is already in id, so the offset just behind it is kept
        // while the mesh is read and then restored. Without the seek, the next turn or SkipRecord
        // would start at the wrong byte.
        const int32_t next = exchange.GetOffset();
        CMsgStack messages;
        if (!pSurface->ReadExchange(exchange, messages) || exchange.Seek(next, SEEK_SET) != 0)
            return false;
        // The mesh now lives in memory and the next save stores it.
        pSurface->m_dataSource = kDataInMemory;
        pSurface->m_loaded = true;
        m_modified |= kChangeGraphics;
    }
    // Mesh records without their surface record are passed over.
    while (id > kSurfaceExchangeRecord && id <= kLastMeshRecord) {
        // For ids 12, 13 and 14 the body is skipped by the length from its header before the next
        // header is read. An id of 15 stops the loop and stays in id for the caller.
        if (!exchange.SkipRecord(length) || !exchange.ReadRecordHeader(id, &length))
            return false;
    }
    return true;
}

// Returns the number of files written. A graphic whose file fails is passed over without stopping
// the others, and it is not marked as computing.
int CGraphics::ExportRequests(const std::string& prefix)
{
    int count = 0;
    auto writeFile = [&](const std::string& streamName, const auto& write) {
        const std::string path = RequestFileName(prefix, streamName);
        CStream out;
        if (path.empty() || !out.OpenFile(path, "w"))
            return false;
        // The close is tested first, so the file is closed even after a failed write, and an error
        // that shows up only on closing also counts as a failure.
        const bool written = write(out);
        if (!out.CloseChecked() || !written)
            return false;
        ++count;
        return true;
    };
    for (const auto& pGraphic : m_surfaces) {
        // ImportResults sets m_requested when a request file comes back still pending, which keeps
        // that graphic from being exported again.
        if (pGraphic->m_status != kGraphicPending || pGraphic->m_requested)
            continue;
        if (writeFile(pGraphic->m_fileName,
                      [&pGraphic](CStream& out) { return pGraphic->WritePlaceholder(out); }))
            pGraphic->m_computing = true;
    }
    for (const auto& pVolume : m_volumes) {
        if (pVolume->m_status != kGraphicPending || pVolume->m_requested)
            continue;
        if (writeFile(pVolume->m_fileName, [&pVolume](CStream& out) {
                pVolume->WritePlaceholder(out);
                return true;
            }))
            pVolume->m_computing = true;
    }
    return count;
}

namespace {

// The graphic takes the density file as its completed result; false (the
// graphic unchanged but for a message) when the file does not read.
bool TakeSurfaceResult(CIsoSurface& surface, const std::string& request, CStream& in,
                       CMsgStack& messages)
{
    // HeaderLine has already consumed the start of the stream, so the mesh reader needs the
    // rewind. Nothing is assigned to the surface here until the mesh has been read.
    if (in.Seek(0, SEEK_SET) != 0 || !surface.ReadMesh(in, messages))
        return false;
    surface.m_request = request;
    surface.m_status = kGraphicCompleted;
    const std::string property = ToUpper(surface.GetPropertyType());
    // A surface with a property gets its limits from the mesh just read. They become the shown
    // range unless the user set one, and colouring waits until that range is settled. With "NONE"
    // or no property, m_property becomes -1 and the mesh is not coloured.
    if (!property.empty() && property != "NONE") {
        surface.m_property = 1;
        surface.ComputePropertyRange(&surface.m_propertyMin, &surface.m_propertyMax);
        surface.m_limitsValid = true;
        if (!surface.m_userRangeSet) {
            surface.m_rangeMin = surface.m_propertyMin;
            surface.m_rangeMax = surface.m_propertyMax;
        }
        surface.ColorMesh();
    } else {
        surface.m_property = -1;
    }
    surface.m_dataSource = kDataInMemory;
    surface.m_loaded = true;
    return true;
}

bool TakeVolumeResult(CVolume& volume, const std::string& line, CStream& in, CMsgStack& messages)
{
    if (in.Seek(0, SEEK_SET) != 0 || !volume.LoadData(in, messages))
        return false;
    // The volume keeps the header line with braced offsets only. The property marking that
    // ImportResults adds for its comparison is not stored.
    volume.m_request = Parser::BraceOrbitalOffsets(line);
    volume.m_status = kGraphicCompleted;
    volume.m_saveSource = kDataInMemory;
    return true;
}

} // namespace

// Takes back the files whose names ExportRequests formed. A file is tied to its graphic first by
// stream name and then by request text. Files that do not open or match are passed over, and
// pMessages may be null.
void CGraphics::ImportResults(const std::string& prefix, CMsgStack* pMessages)
{
    CMsgStack dropped;
    CMsgStack& messages = pMessages ? *pMessages : dropped;
    // "out/job" splits into the directory "out" and the file prefix "JOB_". A prefix without a
    // slash looks in the current directory.
    const size_t slash = prefix.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : prefix.substr(0, slash);
    const std::string filePrefix =
        ToUpper(slash == std::string::npos ? prefix : prefix.substr(slash + 1)) + "_";
    const std::string extension = ToUpper(kRequestFileExtension);
    std::vector<std::string> names;
    // Regular files directly in the directory only: a link is never followed.
    if (CDirectory::ListFiles(directory, names) < 0)
        return;
    for (const std::string& entry : names) {
        const std::string upper = ToUpper(entry);
        // The length test demands at least one character between prefix and extension and keeps
        // the offsets of both comparisons within the name. For "JOB_" and ".QVGRAPHIC" 14
        // characters are too few, while "job_3.qvgraphic" with 15 passes.
        if (upper.size() <= filePrefix.size() + extension.size() ||
            upper.compare(0, filePrefix.size(), filePrefix) != 0 ||
            upper.compare(upper.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        // The last underscore counts, because the prefix may contain others: "my_job_12.qvgraphic"
        // gives "Graphic12".
        const size_t underscore = entry.rfind('_');
        if (underscore == std::string::npos)
            continue;
        const std::string streamName =
            "Graphic" + entry.substr(underscore + 1,
                                     entry.size() - extension.size() - underscore - 1);
        CStream in;
        if (!in.OpenFile(directory + "/" + entry, "r"))
            continue;
        const std::string line = HeaderLine(in);
        const std::string file = Parser::MarkPropertyOrbital(Parser::BraceOrbitalOffsets(line));
        // Whatever is not marked completed is handled as pending, so an unfinished file never has
        // its data read.
        const int status = Parser::IsCompleted(file) ? kGraphicCompleted : kGraphicPending;
        if (!Parser::GetSurface(file).empty()) {
            for (const auto& pGraphic : m_surfaces) {
                if (pGraphic->m_fileName != streamName)
                    continue;
                // A file under this name ends the computing state even if its request differs. In
                // that case the graphic keeps its request, status and data, so a result for an
                // older request is not taken over.
                pGraphic->m_computing = false;
                if (!SameKeys(pGraphic->m_request, file, "SURFACE=") ||
                    BarelessProperty(pGraphic->m_request) != BarelessProperty(file))
                    continue;
                auto* pIso = dynamic_cast<CIsoSurface*>(pGraphic.get());
                // The file came back without a result. The graphic stays pending but is noted as
                // requested, and ExportRequests will leave it out.
                if (status == kGraphicPending) {
                    pGraphic->m_status = kGraphicPending;
                    pGraphic->m_requested = true;
                } else if (pIso) {
                    (void)TakeSurfaceResult(*pIso, file, in, messages);
                }
            }
        } else if (!Parser::GetVolume(file).empty()) {
            for (const auto& pVolume : m_volumes) {
                if (pVolume->m_fileName != streamName)
                    continue;
                pVolume->m_computing = false;
                // Volumes are matched by their key and resolution alone.
                if (!SameKeys(pVolume->m_request, file, "VOLUME="))
                    continue;
                if (status == kGraphicPending) {
                    pVolume->m_status = kGraphicPending;
                    pVolume->m_requested = true;
                } else {
                    (void)TakeVolumeResult(*pVolume, line, in, messages);
                }
            }
        }
    }
}
