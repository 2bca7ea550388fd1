// Storing the graphics list in the molecule's "Graphics" storage, reading it
// back with what a job left, and preparing it for another document.
#include "core/surfaces/Graphics.h"

#include "core/records/Card.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/surfaces/DensityFile.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"
#include "platform/Assert.h"

#include <functional>
#include <memory>

using Parser = CGraphicsRequestParser;

namespace {

// The graphics storage is a child of the molecule storage. The request list below is a stream of
// the molecule storage itself, so the two are opened through different handles.
constexpr const char* kStorageName = "Graphics";
constexpr const char* kRequestList = "info";
// Streams being written carry this prefix until they are renamed into place;
// one left by a save that was cut short is no graphic.
constexpr const char* kWritingPrefix = "~";
constexpr uint32_t kIsoSurfaceRecord = 0xBD0000E0;
constexpr size_t kRequestOffset = 30;
constexpr size_t kMaxRequestLength = 119;

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    // The length is tested first, so a name shorter than the prefix is simply no match.
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// Writes the stream under a temporary name and renames it into place, so
// that the stream of that name is always either the old or the new one.
bool ReplaceStream(CFileHandle& storage, const std::string& name,
                   const std::function<bool(CStream&)>& write)
{
    // Read skips names with this prefix. A leftover belongs to no graphic, so RemoveForeignStreams
    // deletes it on the next save.
    const std::string temporary = kWritingPrefix + name;
    CStream out;
    if (!out.Open(temporary, "w", &storage))
        return false;
    const bool written = write(out);
    // The close comes first in the test, so the stream is closed whether or not the write
    // succeeded, and before it is renamed or removed. If the close, the write or the rename fails,
    // only the temporary stream is dropped and the old one stays.
    if (out.CloseChecked() && written && storage.RenameStream(temporary, name))
        return true;
    (void)storage.RemoveStream(temporary);
    return false;
}

// The settings records of a dependent graphic.
bool WriteMetaRecords(const CSurface& graphic, CStream& out)
{
    if (const auto* pIso = dynamic_cast<const CIsoSurface*>(&graphic))
        return pIso->WriteSettings(out);
    if (const auto* pSlice = dynamic_cast<const CSlice*>(&graphic))
        return pSlice->WriteRecords(out);
    // A graphic that is neither an iso-surface nor a slice has just the base record to store.
    return graphic.WriteBaseRecord(out);
}

// ReadStatic jumps over the banner by this same size, so the banner must keep exactly that length
// in front of the records.
bool WriteAnnex(const CIsoSurface& surface, CStream& out)
{
    return out.Write(CIsoSurface::kAnnexBanner, CIsoSurface::kAnnexBannerSize) &&
           surface.WriteSettings(out);
}

// The request text from byte 30 of a graphic header; empty when the stream
// is too short to hold one.
std::string HeaderRequest(CStream& in)
{
    char header[kGraphicHeaderSize] = {};
    // The rewind makes the result independent of where the stream stood. A read of 30 bytes or
    // fewer has not reached the request.
    if (in.Seek(0, SEEK_SET) != 0 || in.Read(header, sizeof header) <= kRequestOffset)
        return std::string();
    // The null goes to byte 30 + 119 = 149, so the text ends after at most 119 characters even
    // when the stored header has no null of its own.
    header[kRequestOffset + kMaxRequestLength] = '\0';
    return std::string(header + kRequestOffset);
}

bool IsRequestStreamName(const std::string& name)
{
    const std::string prefix = "gr_request.";
    // At least one digit must follow the prefix and the whole name must stay below 32 characters.
    // "gr_request.7" passes, while "gr_request." and "gr_request.7a" do not. A non-zero compare
    // means that the prefix differs.
    if (name.size() <= prefix.size() || name.size() >= 32 || name.compare(0, prefix.size(), prefix))
        return false;
    return name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// Settings of the records of a MetaGraphic stream or a Static annex.
struct CStoredSettings
{
    std::string m_name;
    std::string m_request;
    bool m_display = false;
    // These defaults stand when the stream has no base record. Style 3 and property -1 are also
    // the values ApplyBase falls back to.
    int16_t m_style = 3;
    int16_t m_property = -1;
    bool m_userRange = false;
    double m_range[2] = {0.0, 0.0};
    bool m_swapped = false;
    double m_isoValue = 0.0;
    uint32_t m_colors[3] = {0, 0, 0};
    uint64_t m_modelMask = 0;
    bool m_showAccessible = false;
    // Makes the slice that a slice record's fields go to, from the name and
    // request of the base record before it; unset where no slice may stand.
    std::function<std::unique_ptr<CSlice>(const std::string&, const std::string&)> m_makeSlice;
    std::unique_ptr<CSlice> m_pSlice;

    // Reads until the end record or the first record that fails, ignoring unknown ids. Fields that
    // no record supplied keep their defaults, so a short stream still gives usable settings.
    void Read(CStream& in)
    {
        CCard card;
        uint32_t id = 0;
        while (card.ReadRecord(&in, id) && id != kRecordEnd) {
            // The fields are taken one after another, so their order here must match the order in
            // which the settings are written. The name and request must arrive before a slice
            // record, which needs them to make its slice.
            if (id == kSurfaceBaseRecord) {
                card.GetString(m_name);
                card.GetString(m_request);
                card.GetBool(m_display);
                card.GetShort(m_style);
                card.GetShort(m_property);
                card.GetBool(m_userRange);
                card.GetDouble(m_range[0]);
                card.GetDouble(m_range[1]);
            } else if (id == kIsoSurfaceRecord) {
                card.GetBool(m_swapped);
                card.GetDouble(m_isoValue);
                for (uint32_t& color : m_colors)
                    card.GetUInt(color);
                card.GetInt64(m_modelMask);
                card.GetBool(m_showAccessible);
            } else if (id == kSliceRecord && m_makeSlice) {
                // A record cut short leaves the slice's defaults.
                m_pSlice = m_makeSlice(m_name, m_request);
                (void)m_pSlice->ReadRecordFields(card);
            }
        }
    }

    // The stored range goes both to the range in use and to the user's range, so the two agree
    // after loading.
    void ApplyBase(CSurface& graphic) const
    {
        graphic.m_display = m_display;
        graphic.m_userRangeSet = m_userRange;
        graphic.m_rangeMin = graphic.m_userRange[0] = static_cast<float>(m_range[0]);
        graphic.m_rangeMax = graphic.m_userRange[1] = static_cast<float>(m_range[1]);
        // A damaged record's style or property reads as solid and none, so
        // that the graphic still draws and the document can be saved.
        graphic.m_property = m_property >= -1 && m_property <= 1 ? m_property : -1;
        // A stored style of 9 becomes 3, and a property of 4 has become -1 in the line above.
        graphic.m_style = m_style >= 1 && m_style <= 5 ? m_style : 3;
    }

    // Includes ApplyBase, so callers use one or the other. The first colour goes through SetColor,
    // and the second and third are the positive and negative colours.
    void ApplyIso(CIsoSurface& surface) const
    {
        ApplyBase(surface);
        surface.m_swapped = m_swapped;
        surface.m_isovalue = static_cast<float>(m_isoValue);
        (void)surface.SetColor(m_colors[0]);
        surface.m_positiveColor = m_colors[1];
        surface.m_negativeColor = m_colors[2];
        surface.m_showAccessible = m_showAccessible;
    }

};

} // namespace

// ---- Write ----

int CGraphics::Write(CFileHandle& molecule)
{
    // An unchanged list may still have meshes that lie only in the exchange file. The save is
    // therefore skipped only when there is no exchange file either. The result is 1 for success
    // and 0 for failure.
    if (m_modified == 0 && !m_pExchange)
        return 1;
    if (m_fileHandle.IsNull()) {
        // An empty list does not create a storage. It only removes the job's request list and
        // counts as saved.
        if (m_surfaces.empty() && m_volumes.empty()) {
            (void)molecule.RemoveStream(kRequestList);
            m_modified = 0;
            m_pExchange = nullptr;
            return 1;
        }
        if (!m_fileHandle.OpenOrCreateChild(kStorageName, &molecule)) {
            m_fileHandle.Reset();
            return 0;
        }
    }
    if (!RemoveForeignStreams())
        return 0;
    // The test compares before it decrements, so three graphics are visited as 2, 1, 0 and the
    // unsigned index never serves as a subscript after wrapping.
    for (size_t i = m_surfaces.size(); i-- > 0;)
        if (!WriteGraphic(*m_surfaces[i], molecule))
            return 0;
    // Comes before the volume loop, so that a volume it takes out of the list is not written.
    DeleteOrphanVolumes(true);
    for (const auto& pVolume : m_volumes)
        if (!WriteVolume(*pVolume, molecule))
            return 0;
    // The job's request list is taken over only once everything it named
    // has been moved.
    if (!molecule.RemoveStream(kRequestList))
        return 0;
    // The job's storage and the exchange file are let go only after every graphic and volume has
    // been written. A failure further up returns with m_modified and both sources still set, so
    // the unsaved data remain reachable.
    m_moleculeHandle.Detach();
    m_modified = 0;
    m_pExchange = nullptr;
    return 1;
}

// Surfaces and volumes share one storage, so a stream must be absent from both lists before it
// goes. The "Static" annexes carry no graphic's file name and are removed here too. WriteGraphic
// therefore has to write the annex again even for a surface whose mesh stays in place.
bool CGraphics::RemoveForeignStreams()
{
    std::vector<std::string> names;
    if (!m_fileHandle.ListStreams(names))
        return false;
    for (const std::string& name : names) {
        bool ours = false;
        for (const auto& pGraphic : m_surfaces)
            ours = ours || EqualsNoCase(pGraphic->m_fileName, name);
        for (const auto& pVolume : m_volumes)
            ours = ours || EqualsNoCase(pVolume->m_fileName, name);
        if (!ours && !m_fileHandle.RemoveStream(name))
            return false;
    }
    return true;
}

namespace {

// A graphic or volume whose stream lies in the molecule storage under a
// job's name moves into the graphics storage under a new one.
template <typename Item>
std::string TakeNewName(Item& item, const std::string& newName)
{
    // The old name is returned because the item forgets it here. The caller needs it to remove the
    // job's stream, or to put the name back if writing a grid fails.
    std::string old = item.m_fileName;
    item.m_fileName = newName;
    item.m_saveSource = kDataInStorage;
    return old;
}

} // namespace

// Chooses by status what is stored: a completed surface its mesh, a dependent graphic its settings
// only, anything else a placeholder with the request.
bool CGraphics::WriteGraphic(CSurface& graphic, CFileHandle& molecule)
{
    auto* pIso = dynamic_cast<CIsoSurface*>(&graphic);
    if (graphic.m_status == kGraphicCompleted) {
        // WriteCompleted casts to CIsoSurface without a check, so the class must be certain before
        // it is called.
        if (graphic.GetClass() != QV_SURFACE || !pIso)
            FailAssertion("VUZovu/Graphics", __LINE__, "m_surfaces[i]->m_class == QV_SURFACE");
        return WriteCompleted(graphic, molecule);
    }
    std::string moved; // the job's stream, removed once the new one is written
    // The stream still lies in the molecule storage under the job's name. The new name of a
    // dependent graphic must begin with "Meta", because Read picks the reader by that prefix.
    if (graphic.m_dataSource == kDataSelfLoaded) {
        moved = graphic.m_fileName;
        graphic.m_fileName = NewFileName(graphic.m_status == kGraphicDependent ? "MetaGraphic"
                                                                               : "Graphic");
        graphic.m_dataSource = kDataInStorage;
    }
    if (graphic.m_status == kGraphicDependent) {
        // A dependent graphic has no data stream of its own. PrepareCopy may have marked it as in
        // memory, and writing the settings settles that.
        if (graphic.m_dataSource == kDataInMemory)
            graphic.m_dataSource = kDataInStorage;
        if (!ReplaceStream(m_fileHandle, graphic.m_fileName,
                           [&graphic](CStream& out) { return WriteMetaRecords(graphic, out); }))
            return false;
    } else {
        // Pending, and requests without a status word that only a damaged
        // document brings: a placeholder keeps the request for the next job.
        if (!ReplaceStream(m_fileHandle, graphic.m_fileName,
                           [&graphic](CStream& out) { return graphic.WritePlaceholder(out); }))
            return false;
        // The placeholder keeps only the request. Name, style, range and colours go into the
        // annex, which ReadStoredStream finds by putting "Static" before the stream name.
        if (pIso && !ReplaceStream(m_fileHandle, "Static" + graphic.m_fileName,
                                   [pIso](CStream& out) { return WriteAnnex(*pIso, out); }))
            return false;
    }
    // The job's stream goes only after its replacement is in place, and only if it lies in another
    // storage. The pointer is switched afterwards, because the removal still needs the old
    // storage.
    if (!moved.empty() && graphic.m_pStorage && graphic.m_pStorage != &m_fileHandle)
        (void)graphic.m_pStorage->RemoveStream(moved);
    graphic.m_pStorage = &m_fileHandle;
    return true;
}

bool CGraphics::WriteCompleted(CSurface& graphic, CFileHandle& /*molecule*/)
{
    auto& surface = static_cast<CIsoSurface&>(graphic);
    // The density stream is written before the annex. Once it is in place the surface counts as
    // stored and its offset in the exchange file is cleared, even if the annex then fails.
    auto writeData = [this, &surface]() {
        if (!ReplaceStream(m_fileHandle, surface.m_fileName, [&surface](CStream& out) {
                WriteDensityFile(surface, out);
                return true;
            }))
            return false;
        surface.m_exchangeOffset = -1;
        surface.m_dataSource = kDataInStorage;
        return ReplaceStream(m_fileHandle, "Static" + surface.m_fileName,
                             [&surface](CStream& out) { return WriteAnnex(surface, out); });
    };
    CMsgStack dropped;
    // Data that must be read for the save are dropped again afterwards.
    auto loadWriteUnload = [&](bool loaded) {
        // The argument is the result of a read that has already taken place. If the read or the
        // write fails, nothing is unloaded and the save stops.
        if (!loaded || !writeData())
            return false;
        surface.Unload(false);
        return true;
    };
    // The branches differ in where the mesh lies now, and thus in whether it must be read before
    // it can be stored.
    switch (surface.m_dataSource) {
    case kDataInStorage: {
        CStream io;
        // The mesh is already stored, so only its header is patched, in place. If the stream does
        // not open, the patch is left out and the annex is still written.
        if (io.Open(surface.m_fileName, "r+", &m_fileHandle)) {
            surface.PatchDensityHeader(io);
            if (!io.CloseChecked())
                return false;
        }
        return ReplaceStream(m_fileHandle, "Static" + surface.m_fileName,
                             [&surface](CStream& out) { return WriteAnnex(surface, out); });
    }
    case kDataInExchange:
        // A displayed surface is taken to have its mesh in memory and is written directly. A
        // hidden one is read from the exchange file, written and unloaded again, which fails the
        // save if that file is no longer attached.
        if (surface.m_display)
            return writeData();
        return m_pExchange && loadWriteUnload(surface.ReadExchange(*m_pExchange, dropped));
    case kDataInMemory:
        return writeData();
    case kDataSelfLoaded: {
        // The job's stream in the molecule storage: read it there, store it
        // here under a new name, then remove the job's stream.
        if (!surface.m_display && !surface.Load(dropped))
            return false;
        // Storage and name are noted before the change, as both are needed afterwards to remove
        // the job's stream.
        CFileHandle* pJobStorage = surface.m_pStorage;
        const std::string old = surface.m_fileName;
        surface.m_fileName = NewFileName("Graphic");
        const bool written = writeData();
        // writeData may have switched the source already when only the annex failed. Name and
        // source are therefore both set back, so that the surface points to the job's stream
        // again.
        if (!written) {
            surface.m_fileName = old;
            surface.m_dataSource = kDataSelfLoaded;
            return false;
        }
        if (pJobStorage && pJobStorage != &m_fileHandle)
            (void)pJobStorage->RemoveStream(old);
        surface.m_pStorage = &m_fileHandle;
        // A hidden surface was loaded only for this save and gives its mesh back.
        if (!surface.m_display)
            surface.Unload(false);
        return true;
    }
    // The data come from a container, so there is no job's stream to remove, unlike in the case
    // above.
    case kDataInContainer:
        if (surface.m_display)
            return writeData();
        return loadWriteUnload(surface.Load(dropped));
    default:
        return true;
    }
}

bool CGraphics::WriteVolume(CVolume& volume, CFileHandle& molecule)
{
    CMsgStack dropped;
    // A volume that is not completed has no grid to store. Its request is kept as a placeholder,
    // and a job's stream is removed once that is written.
    if (volume.m_status != kGraphicCompleted) {
        std::string moved;
        if (volume.m_saveSource == kDataSelfLoaded)
            moved = TakeNewName(volume, NewFileName("Graphic"));
        if (!ReplaceStream(m_fileHandle, volume.m_fileName, [&volume](CStream& out) {
                volume.WritePlaceholder(out);
                return true;
            }))
            return false;
        if (!moved.empty())
            (void)molecule.RemoveStream(moved);
        return true;
    }
    auto writeGrid = [this, &volume]() {
        return ReplaceStream(m_fileHandle, volume.m_fileName, [&volume](CStream& out) {
            volume.WriteData(out);
            return true;
        });
    };
    // The grid came from memory and stays loaded; only its source changes.
    if (volume.m_saveSource == kDataInMemory) {
        if (!writeGrid())
            return false;
        volume.m_saveSource = kDataInStorage;
        return true;
    }
    // For other sources, such as kDataInStorage, no grid has to be moved and the call succeeds
    // without writing.
    if (volume.m_saveSource != kDataSelfLoaded && volume.m_saveSource != kDataInContainer)
        return true;
    if (!volume.Load(&molecule, dropped))
        return false;
    // The source is saved first because TakeNewName overwrites it. Loading had to come before
    // that, while the volume still had its old name and source.
    const int32_t source = volume.m_saveSource;
    const std::string old = TakeNewName(volume, NewFileName("Graphic"));
    const bool written = writeGrid();
    // The grid was loaded for this save, so it is released whether or not the write succeeded.
    volume.Release(false);
    if (!written) {
        volume.m_fileName = old;
        volume.m_saveSource = source;
        return false;
    }
    // Only a job's grid has a stream in the molecule storage that is now replaced. A grid from a
    // container leaves nothing to remove here.
    if (source == kDataSelfLoaded)
        (void)molecule.RemoveStream(old);
    volume.ReleaseQmolData();
    return true;
}

// ---- Read ----

int CGraphics::Read(CFileHandle& molecule, CMsgStack& messages)
{
    (void)ReadRequestList(molecule);
    // A molecule without a graphics storage is no error. The handle is reset, the stream loop is
    // passed over, and what the request list brought is still linked and loaded.
    if (m_fileHandle.IsNull() && !m_fileHandle.OpenExistingChild(kStorageName, &molecule))
        m_fileHandle.Reset();
    std::vector<std::string> names;
    if (!m_fileHandle.IsNull() && m_fileHandle.ListStreams(names)) {
        for (const std::string& name : names) {
            // Annexes are not graphics of their own. ReadStoredStream opens each one along with
            // the surface it belongs to.
            if (StartsWithNoCase(name, kWritingPrefix) || StartsWithNoCase(name, "STATIC"))
                continue;
            if (StartsWithNoCase(name, "META")) {
                CStream in;
                if (in.Open(name, "r", &m_fileHandle))
                    ReadMetaGraphic(in, name);
            } else {
                ReadStoredStream(name);
            }
        }
    }
    // Dependent graphics were created without their volume, and the stream listing may name the
    // volume later than the graphic. Linking therefore waits until all streams have been read.
    LinkDependents();
    // Displayed graphics are loaded last, once their dependents are linked. One that fails is
    // hidden instead of failing the whole read, which also keeps the rule that WriteCompleted
    // counts on: displayed means loaded.
    for (const auto& pGraphic : m_surfaces)
        if (pGraphic->m_display && !pGraphic->Load(messages))
            pGraphic->m_display = false;
    return 1;
}

// The request in the header decides what the stream becomes, and a surface key wins over a volume
// key. A stream with neither key that is not pending adds nothing to the list.
void CGraphics::ReadStoredStream(const std::string& name)
{
    CStream in;
    if (!in.Open(name, "r", &m_fileHandle))
        return;
    const std::string line = HeaderRequest(in);
    const bool surface = !Parser::GetSurface(line).empty();
    // A pending request without either key was stored as a placeholder; it
    // comes back as the pending request it was.
    if (surface || (Parser::GetVolume(line).empty() && Parser::IsPending(line))) {
        // A surface's request is stored in lower case, while a volume's keeps the case it has in
        // the header.
        const std::string request =
            ToLower(Parser::MarkPropertyOrbital(Parser::BraceOrbitalOffsets(line)));
        auto* pSurface = static_cast<CIsoSurface*>(Append(std::make_unique<CIsoSurface>(
            "", request, name, &m_fileHandle, nullptr, nullptr, nullptr)));
        // The density header is read first and the annex second, so the stored settings stand over
        // what the header set. The surface's name also comes from the annex.
        pSurface->ReadDensityHeader(in);
        CStream annex;
        if (annex.Open("Static" + name, "r", &m_fileHandle))
            ReadStatic(annex, *pSurface);
    } else if (!Parser::GetVolume(line).empty()) {
        AddVolume(std::make_unique<CVolume>(Parser::BraceOrbitalOffsets(line), name, nullptr));
    }
}

int CGraphics::ReadMetaGraphic(CStream& stream, const std::string& streamName)
{
    CStoredSettings settings;
    // Only this reader sets the callback. In an annex it stays unset, so a slice record there is
    // passed over.
    settings.m_makeSlice = [&](const std::string& name, const std::string& request) {
        // Its volume is attached when the list links its dependents.
        return std::make_unique<CSlice>(name, request, streamName, &m_fileHandle, &m_pExchange,
                                        nullptr, nullptr);
    };
    settings.Read(stream);
    // The presence of a slice record decides the type. Without one the graphic becomes an
    // iso-surface, with default settings where records are absent.
    if (settings.m_pSlice) {
        settings.ApplyBase(*settings.m_pSlice);
        settings.m_pSlice->m_status = kGraphicDependent;
        // The list takes ownership here, so all settings must have been applied before the move.
        Append(std::move(settings.m_pSlice));
    } else {
        auto pIso = std::make_unique<CIsoSurface>(settings.m_name, settings.m_request, streamName,
                                                  &m_fileHandle, nullptr, nullptr, nullptr);
        settings.ApplyIso(*pIso);
        pIso->m_status = kGraphicDependent;
        Append(std::move(pIso));
    }
    return 1;
}

int CGraphics::ReadStatic(CStream& stream, CSurface& surface)
{
    // The records start right behind the banner. If the seek fails, the surface keeps its state
    // from the density header, and this still counts as read.
    if (stream.Seek(static_cast<int32_t>(CIsoSurface::kAnnexBannerSize), SEEK_SET) != 0)
        return 1;
    CStoredSettings settings;
    settings.Read(stream);
    surface.m_name = settings.m_name;
    if (auto* pIso = dynamic_cast<CIsoSurface*>(&surface))
        settings.ApplyIso(*pIso);
    else
        settings.ApplyBase(surface);
    return 1;
}

// The list holds pairs of lines, a request and then the name of the stream with its result. The
// result is 0 only when there is no list.
int CGraphics::ReadRequestList(CFileHandle& molecule)
{
    CStream in;
    if (!in.Open(kRequestList, "r", &molecule))
        return 0;
    // The surfaces below keep the address of this member, so it must stay attached until Write has
    // moved their streams.
    m_moleculeHandle = molecule;
    std::string line;
    std::string name;
    while (in.ReadLine(line) && in.ReadLine(name)) {
        Trim(name, " \t\r\n");
        // A name of another form ends the reading altogether. Since the lines go in pairs, the
        // ones after it can no longer be told apart as request and name.
        if (!IsRequestStreamName(name))
            break;
        Trim(line, " \t\r\n");
        const std::string request = Parser::NormalizeResolution(
            Parser::MarkPropertyOrbital(Parser::BraceOrbitalOffsets(line)));
        if (!Parser::GetSurface(request).empty()) {
            CSurface* pAdded = Append(std::make_unique<CIsoSurface>(
                NewSurfaceName(QV_SURFACE), request, name, &m_moleculeHandle, nullptr, nullptr,
                nullptr));
            // This source tells WriteGraphic and WriteCompleted that the stream must be moved out
            // of the molecule storage.
            pAdded->m_dataSource = kDataSelfLoaded;
            // No exchange file holds the data of a job's stream.
            pAdded->m_ppExchange = nullptr;
        } else if (!Parser::GetVolume(request).empty()) {
            AddVolume(std::make_unique<CVolume>(request, name, nullptr))->m_saveSource =
                kDataSelfLoaded;
        } else {
            // A request with neither key adds nothing, so it must not mark the list as changed
            // either.
            continue;
        }
        // Only a save moves the job's streams into the graphics storage.
        m_modified |= kChangeGraphics;
    }
    return 1;
}

// ---- a job's results ----

bool CGraphics::OpenStorage(CFileHandle& molecule)
{
    // The child storage is created on first use, so a job can store results before the document
    // was ever saved with graphics.
    return !m_fileHandle.IsNull() || m_fileHandle.OpenOrCreateChild(kStorageName, &molecule);
}

// The grid is a separate object holding the result; the volume in the list keeps its file name.
// Request, status and source change only after the stream is in place, so a failure leaves the
// entry as it was.
bool CGraphics::StoreVolume(size_t index, const CVolume& grid, CFileHandle& molecule)
{
    if (index >= m_volumes.size() || !OpenStorage(molecule))
        return false;
    CVolume& volume = *m_volumes[index];
    if (!ReplaceStream(m_fileHandle, volume.m_fileName, [&grid](CStream& out) {
            grid.WriteData(out);
            return true;
        }))
        return false;
    volume.m_request = grid.m_request;
    volume.m_status = kGraphicCompleted;
    volume.m_saveSource = kDataInStorage;
    return true;
}

// Works like StoreVolume, with the computed surface as the source of mesh and request. The graphic
// in the list keeps its name and display settings, and no annex is written here.
bool CGraphics::StoreSurface(size_t index, const CIsoSurface& computed, CFileHandle& molecule)
{
    if (index >= m_surfaces.size() || !OpenStorage(molecule))
        return false;
    CSurface& graphic = *m_surfaces[index];
    if (!ReplaceStream(m_fileHandle, graphic.m_fileName, [&computed](CStream& out) {
            WriteDensityFile(computed, out);
            return true;
        }))
        return false;
    graphic.m_request = computed.m_request;
    graphic.m_status = kGraphicCompleted;
    graphic.m_dataSource = kDataInStorage;
    return true;
}

// ---- request text and copies ----

std::string CGraphics::GetRequestsText() const
{
    // Each request ends with a carriage return and line feed. Dependent graphics are left out,
    // while volumes are listed whatever their status.
    std::string text;
    for (const auto& pGraphic : m_surfaces)
        if (pGraphic->m_status != kGraphicDependent)
            text += Parser::RemoveBars(Parser::RemoveOrbitalBraces(pGraphic->m_request)) + "\r\n";
    for (const auto& pVolume : m_volumes)
        text += Parser::RemoveOrbitalBraces(pVolume->m_request) + "\r\n";
    return text;
}

CFileHandle* CGraphics::GridStorage(CFileHandle& source)
{
    // Grids lie in the graphics storage below the molecule's.
    return m_fileHandle.IsNull() ? &source : &m_fileHandle;
}

// Brings the data into memory while the source storage can still be read, and only then gives out
// new stream names. Loading after the renaming would look for streams under names that do not
// exist yet.
void CGraphics::PrepareCopy(CFileHandle& source)
{
    CMsgStack dropped;
    for (const auto& pGraphic : m_surfaces) {
        if (pGraphic->m_status == kGraphicCompleted) {
            // A surface that cannot be loaded keeps its source and is passed over, without
            // stopping the others.
            if (!pGraphic->IsLoaded() && !pGraphic->Load(dropped))
                continue;
            // With this source the next Write stores the mesh afresh in the new document instead
            // of only patching a header.
            pGraphic->m_dataSource = kDataInMemory;
            m_modified |= kChangeGraphics;
        } else if (pGraphic->m_status == kGraphicDependent) {
            pGraphic->m_dataSource = kDataInMemory;
            m_modified |= kChangeGraphics;
        }
    }
    for (const auto& pVolume : m_volumes) {
        if (pVolume->m_status != kGraphicCompleted)
            continue;
        if (pVolume->IsLoaded()) {
            pVolume->m_saveSource = kDataInMemory;
        } else if (pVolume->Load(GridStorage(source), dropped)) {
            pVolume->m_saveSource = kDataInMemory;
            // The grid was loaded here for the copy and not for a graphic that uses it, so it
            // counts no references.
            pVolume->m_references = 0;
        }
        m_modified |= kChangeGraphics;
    }
    // All old names are cleared before the first new one is asked for, so no volume's former name
    // is still in the list while new ones are given out.
    for (const auto& pVolume : m_volumes)
        pVolume->m_fileName.clear();
    for (const auto& pVolume : m_volumes)
        pVolume->m_fileName = NewFileName("Graphic");
    for (const auto& pGraphic : m_surfaces)
        pGraphic->m_fileName.clear();
    // The name prefix follows the status, as in WriteGraphic, because Read tells dependent
    // graphics from the others by it.
    for (const auto& pGraphic : m_surfaces)
        pGraphic->m_fileName =
            NewFileName(pGraphic->m_status == kGraphicDependent ? "MetaGraphic" : "Graphic");
}
