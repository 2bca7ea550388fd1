/*
 * Writes the graphics of a molecule container as two text sections and reads them back.
 * WriteIsoSections puts out one entity record per graphic, then passes the graphics to a
 * CIsoWriter, which picks a DataWriter for the place where the data lives and streams it as Base64
 * behind a data line. Reading goes the other way round: ReadIsoData creates graphics and volumes
 * from the data lines, and ReadIsoEntities then looks graphics up by request to apply their
 * settings. ReadIsoData therefore has to run first, or the entity records find nothing and add
 * pending surfaces of their own.
 */
#include "core/calcfiles/QmolIsoSections.h"

#include "core/calcfiles/CalculationInput.h"
#include "core/calcfiles/QmolFile.h"
#include "core/model/ChangeBits.h"
#include "core/storage/Base64.h"
#include "core/storage/EntityClass.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/storage/Token.h"
#include "core/surfaces/DensityFile.h"
#include "core/surfaces/Graphics.h"
#include "core/surfaces/GraphicsRequestParser.h"
#include "core/surfaces/IsoSurface.h"
#include "core/surfaces/Slice.h"
#include "core/surfaces/Volume.h"
#include "platform/TempFile.h"

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

using Parser = CGraphicsRequestParser;

// The mode numbers run against the styles: style 4 has the higher one and style 5 the lower.
constexpr int32_t kStyle4Mode = 1073741827; // 0x40000003
constexpr int32_t kStyle5Mode = 1073741826; // 0x40000002
// Longest value that GetTildeValue returns; anything beyond it is cut off.
constexpr size_t kMaxTildeValue = 1023;
// The search for these words is case-sensitive, so both spellings of each are listed.
constexpr const char* kStatusWords[] = {"pending",   "Pending", "completed",
                                        "Completed", "failed",  "Failed"};

// Styles other than 4 and 5 are written as their own number. StyleOfMode is the exact inverse and
// has to change together with this: 4 becomes 1073741827 in the file and 4 again on reading.
int32_t ModeOfStyle(int32_t style)
{
    return style == 4 ? kStyle4Mode : style == 5 ? kStyle5Mode : style;
}

int32_t StyleOfMode(int32_t mode)
{
    return mode == kStyle4Mode ? 4 : mode == kStyle5Mode ? 5 : mode;
}

bool IsSlice(const CSurface& graphic)
{
    return graphic.GetClass() == QV_SLICE;
}

// Goes by the request text and not by m_status, so the layout chosen in FormatIsoEntityLine
// follows the request while EntityRecord follows the status.
bool IsDependent(const CSurface& graphic)
{
    return Parser::IsDependent(graphic.m_request);
}

// An orbital property, known by "MO" anywhere in its name, loses its bars but keeps its case.
// Other properties are put in lower case, and a missing one becomes "none" so that the PROP field
// is not left empty.
std::string PropertyField(const CSurface& graphic)
{
    const std::string property = graphic.GetPropertyType();
    if (property.empty())
        return "none";
    if (ToUpper(property).find("MO") != std::string::npos)
        return Parser::RemoveBars(property);
    return ToLower(property);
}

// A name inside a "~" record: no line breaks, no field ends.
std::string FieldText(const std::string& text)
{
    std::string result = PrintableText(text);
    // A "~" left in the text would end the field early and turn the rest into a field of its own:
    // "a~b" is written as "a-b".
    for (char& c : result)
        if (c == '~')
            c = '-';
    return result;
}

// ---- writing ----

using DataWriter = std::function<bool(CStream&)>;

// The data line, the data, then the data line again with the data's length;
// a failed write leaves length 0 and the position after the line.
bool WriteEntry(CStream& out, const std::string& request, int32_t status, const DataWriter& write,
                int32_t& dataStart, int32_t& dataLength)
{
    // The position of the line is kept because the length is known only after the data has been
    // written. The line can be rewritten in place since FormatIsoDataLine pads the length to a
    // fixed width, so both versions take the same number of bytes.
    const int32_t lineStart = out.GetOffset();
    if (!out.WriteText(FormatIsoDataLine(request, status, 0)))
        return false;
    dataStart = out.GetOffset();
    dataLength = 0;
    // An empty DataWriter stands for an entry without data. Missing or unreadable data does not
    // fail the whole file: the entry keeps length 0, which ReadIsoData takes as no data, and the
    // next text goes right behind the line.
    if (!write || !write(out)) {
        out.Seek(dataStart, SEEK_SET);
        return true;
    }
    const int32_t dataEnd = out.GetOffset();
    dataLength = dataEnd - dataStart;
    // The last seek matters as much as the rewrite: without it the next entry would be written
    // over the data just stored.
    return out.Seek(lineStart, SEEK_SET) == 0 &&
           out.WriteText(FormatIsoDataLine(request, status, dataLength)) &&
           out.Seek(dataEnd, SEEK_SET) == 0;
}

// An empty stream counts as a failure, so that its entry ends up with length 0 instead of an
// encoded nothing.
bool EncodeStream(CStream& in, CStream& out)
{
    const int32_t size = in.GetSize();
    return size > 0 && TranscodeBase64(in, static_cast<unsigned>(size), out, true) == 0;
}

// The stream is opened only when the returned writer runs, so pStorage must still be valid then.
// The name is copied into the closure. A null storage or an empty name makes the writer report
// false.
DataWriter FromStorage(CFileHandle* pStorage, const std::string& name)
{
    return [pStorage, name](CStream& out) {
        CStream in;
        return pStorage && !name.empty() && in.Open(name, "r", pStorage) && EncodeStream(in, out);
    };
}

// Holds the volume by reference, so the writer must not outlive it. The grid goes through a
// temporary file because EncodeStream reads from a stream and needs its size.
DataWriter FromGrid(const CVolume& volume)
{
    return [&volume](CStream& out) {
        if (volume.m_values.empty())
            return false;
        std::optional<CTempFile> temp = MakeTempFileName();
        if (!temp)
            return false;
        // The path is taken before the file is released from its CTempFile, as it is needed below
        // to remove the file by hand.
        const std::string path = temp->Path();
        CStream grid;
        bool ok = grid.AdoptFile(temp->ReleaseAsFile("w+b"));
        if (ok)
            volume.WriteData(grid);
        grid.Flush();
        // The error state is read after the flush, so that a failure to write out buffered data
        // counts too.
        ok = ok && grid.HasError() == 0;
        grid.Rewind();
        ok = ok && EncodeStream(grid, out);
        // Closed before the removal, since Windows may refuse to delete a file that is still open.
        grid.Close();
        (void)RemoveFile(path);
        return ok;
    };
}

// The density file of a surface's mesh, loaded for the occasion when it is
// not in memory.
DataWriter FromMesh(CSurface& graphic)
{
    // Anything but an iso surface has no mesh to write and yields false, which leaves its entry
    // without data.
    return [&graphic](CStream& out) {
        auto* pSurface = dynamic_cast<CIsoSurface*>(&graphic);
        if (!pSurface)
            return false;
        // A mesh with indices in memory counts as loaded even if IsLoaded says no, so it is
        // neither loaded over nor unloaded afterwards.
        const bool wasLoaded = pSurface->IsLoaded() || !pSurface->m_posIndex.empty();
        // Messages from this temporary load are discarded; a failure shows only as an entry of
        // length 0.
        CMsgStack dropped;
        if (!wasLoaded && !pSurface->Load(dropped))
            return false;
        std::optional<CTempFile> temp = MakeTempFileName();
        // From here on failures are carried in ok instead of returning, so that the clean-up at
        // the end is reached and a mesh loaded above is unloaded again even when no temporary file
        // could be made.
        bool ok = temp.has_value();
        std::string path;
        CStream mesh;
        if (ok) {
            path = temp->Path();
            ok = mesh.AdoptFile(temp->ReleaseAsFile("w+b"));
        }
        if (ok)
            WriteDensityFile(*pSurface, mesh);
        mesh.Flush();
        ok = ok && mesh.HasError() == 0;
        mesh.Rewind();
        ok = ok && EncodeStream(mesh, out);
        mesh.Close();
        if (!path.empty())
            (void)RemoveFile(path);
        if (!wasLoaded)
            pSurface->Unload(false);
        return ok;
    };
}

// Copies the bytes as the container already holds them, without encoding them again. The closure
// keeps a reference, so data must outlive the writer.
DataWriter FromReference(const CQmolData& data)
{
    return [&data](CStream& out) { return data.CopyTo(out); };
}

// Writes the entries of one ISODATA section. A single instance has to serve all graphics of the
// section, because the list of volumes already written lives in it. It keeps references to the
// stream, the old path and the move list, which must outlive it.
class CIsoWriter
{
public:
    CIsoWriter(CStream& out, const std::string& oldPath, std::vector<CQmolDataMove>& moves)
        : m_out(out), m_oldPath(oldPath), m_moves(moves)
    {}

    bool Surface(CSurface& graphic);
    bool Volume(CVolume& volume, CFileHandle* pStorage);
    // A pending graphic gets only its line, with length 0, so that its request survives saving.
    bool Pending(const CSurface& graphic)
    {
        return m_out.WriteText(FormatIsoDataLine(graphic.m_request, kGraphicPending, 0));
    }

private:
    bool Entry(const std::string& request, int32_t status, const DataWriter& write,
               CQmolData* pReference);

    CStream& m_out;
    const std::string& m_oldPath;
    std::vector<CQmolDataMove>& m_moves;
    // Data lines of the volumes written so far, each with length 0, used by Volume to leave out
    // repeats.
    std::vector<std::string> m_writtenVolumes;
};

bool CIsoWriter::Entry(const std::string& request, int32_t status, const DataWriter& write,
                       CQmolData* pReference)
{
    int32_t start = 0, length = 0;
    if (!WriteEntry(m_out, request, status, write, start, length))
        return false;
    // Only data really copied out of the old file is listed. The reference itself is left alone
    // here, because its old place stays the valid one until the new file has taken over. A
    // reference into another file needs no move.
    if (pReference && length > 0 && pReference->m_path == m_oldPath)
        m_moves.push_back({pReference, start, length});
    return true;
}

// Expects a completed graphic, as the status is written as completed without a look at m_status.
// Only data held in a container passes a reference on to Entry, since only such data has a place
// in a file that can move.
bool CIsoWriter::Surface(CSurface& graphic)
{
    DataWriter write;
    CQmolData* pReference = nullptr;
    if (graphic.m_dataSource == kDataInStorage) {
        // A mesh made in memory has no stream yet.
        write = [stored = FromStorage(graphic.m_pStorage, graphic.m_fileName),
                 mesh = FromMesh(graphic)](CStream& out) {
            // If reading the stored stream fails halfway, the position goes back to the start
            // before the mesh is tried, so that the two outputs do not end up behind each other.
            const int32_t start = out.GetOffset();
            return stored(out) || (out.Seek(start, SEEK_SET) == 0 && mesh(out));
        };
    } else if (graphic.m_dataSource == kDataInContainer) {
        write = FromReference(graphic.m_data);
        pReference = &graphic.m_data;
    } else {
        write = FromMesh(graphic);
    }
    return Entry(graphic.m_request, kGraphicCompleted, write, pReference);
}

// Several dependent graphics can use the same volume. Request and status together form the key, so
// a second graphic with an equal volume adds nothing and still gets true.
bool CIsoWriter::Volume(CVolume& volume, CFileHandle* pStorage)
{
    const std::string line = FormatIsoDataLine(volume.m_request, volume.m_status, 0);
    for (const std::string& written : m_writtenVolumes)
        if (written == line)
            return true;
    m_writtenVolumes.push_back(line);
    DataWriter write;
    CQmolData* pReference = nullptr;
    // A volume that is not completed, or whose source matches none of the cases, keeps an empty
    // writer and is stored as a line with length 0.
    if (volume.m_status != kGraphicCompleted) {
        // a pending volume has no data
    } else if (volume.m_saveSource == kDataInStorage || volume.m_saveSource == kDataSelfLoaded) {
        // The volume's stream is looked up in the storage of the graphic that uses it, which the
        // caller passes in.
        write = FromStorage(pStorage, volume.m_fileName);
    } else if (volume.m_saveSource == kDataInMemory) {
        write = FromGrid(volume);
    } else if (volume.m_saveSource == kDataInContainer && volume.m_pQmolData) {
        write = FromReference(*volume.m_pQmolData);
        pReference = volume.m_pQmolData.get();
    }
    return Entry(volume.m_request, volume.m_status, write, pReference);
}

// Builds the entity line followed by "@" lines. The graphic's own request comes first, and a
// dependent one adds those of its volumes; ApplyEntityRecord relies on this, taking the first as
// the graphic's own and more than one as the sign of a dependent surface.
std::string EntityRecord(const CSurface& graphic)
{
    std::string text = FormatIsoEntityLine(graphic, 0) + FormatIsoRequestLine(graphic.m_request);
    if (graphic.m_status != kGraphicDependent)
        return text;
    if (!IsSlice(graphic) && graphic.GetSurfaceVolume())
        text += FormatIsoRequestLine(graphic.GetSurfaceVolume()->m_request);
    if (graphic.GetPropertyVolume())
        text += FormatIsoRequestLine(graphic.GetPropertyVolume()->m_request);
    return text;
}

// ---- reading ----

// Orbital offsets braced, an orbital property barred, lower case, "med".
std::string NormalizeRequest(const std::string& request)
{
    // FormatQmolRequest strips braces and bars when writing, so both readers put them back here
    // before a request is stored or looked up.
    std::string result = Parser::MarkPropertyOrbital(Parser::BraceOrbitalOffsets(request));
    MakeLower(result);
    return Parser::NormalizeResolution(result);
}

// Takes out the first occurrence of each word and leaves the blank before it: "resolution=med
// completed" becomes "resolution=med ".
std::string WithoutStatusWords(std::string request)
{
    for (const char* word : kStatusWords) {
        const size_t at = request.find(word);
        if (at != std::string::npos)
            request.erase(at, std::strlen(word));
    }
    return request;
}

void ApplyPropertyRange(CSurface& graphic, const std::string& value)
{
    if (value.empty())
        return;
    char* end = nullptr;
    const float minimum = std::strtof(value.c_str(), &end);
    // The number ends at the separator, which is skipped by the + 1. With " -0.0500@  0.0500" the
    // minimum is -0.05 and the maximum 0.05. Without a separator end is at the terminator, nothing
    // is read beyond it and the maximum is 0.
    const float maximum = *end != '\0' ? std::strtof(end + 1, nullptr) : 0.0f;
    graphic.m_userRangeSet = true;
    graphic.SetPropertyRange(&minimum, &maximum);
}

// Fields that are absent leave the graphic as it is, apart from DMODE, whose absence sets style 0.
// DISP can switch the display on but not off.
void ApplyEntityFields(CSurface& graphic, const std::string& entity, bool readIsovalue)
{
    const auto mode = ParseLeadingInt(GetTildeValue(entity, "DMODE="));
    graphic.m_style = mode ? StyleOfMode(mode->value) : 0;
    if (LeadingInt(GetTildeValue(entity, "DISP=")) != 0)
        graphic.m_display = true;
    if (LeadingInt(GetTildeValue(entity, "PDISP=")) == 1)
        graphic.SetPropertyDisplay(1);
    // Only PREFISO is read. The ISOVAL field of a dependent surface holds the word "adjustable",
    // so its number is kept in this field.
    const std::string isovalue = GetTildeValue(entity, "PREFISO=");
    if (readIsovalue && !isovalue.empty())
        graphic.m_isovalue = static_cast<float>(LeadingDouble(isovalue));
    ApplyPropertyRange(graphic, GetTildeValue(entity, "PVAL="));
}

// The graphics collection takes ownership; the returned reference is for applying further
// settings.
CSurface& AddIsoSurface(CGraphics& graphics, const std::string& request, const char* filePrefix,
                        int32_t status)
{
    auto pSurface = std::make_unique<CIsoSurface>(graphics.NewSurfaceName(QV_SURFACE), request,
                                                  graphics.NewFileName(filePrefix), nullptr,
                                                  nullptr, nullptr, nullptr);
    pSurface->m_status = status;
    return *graphics.Add(std::move(pSurface));
}

// Needs at least one request, which ReadIsoEntities makes sure of. A surface record with several
// requests creates a dependent surface, one with a single request updates the graphic already read
// from ISODATA, and if there is none a pending surface is added.
void ApplyEntityRecord(CGraphics& graphics, const std::string& entity,
                       const std::vector<std::string>& requests)
{
    const std::string first = NormalizeRequest(requests[0]);
    if (GetTildeValue(entity, "TYPE=").find("slice") == std::string::npos) {
        CSurface* pGraphic = nullptr;
        int index = -1;
        if (requests.size() > 1)
            pGraphic =
                &AddIsoSurface(graphics, first + " Dependent", "MetaGraphic", kGraphicDependent);
        else if (graphics.FindRequest(first, &index))
            pGraphic = graphics.SurfaceAt(static_cast<size_t>(index));
        else
            pGraphic = &AddIsoSurface(graphics, first, "Graphic", kGraphicPending);
        // The lookup may return a graphic of another class, and the isovalue is meant for iso
        // surfaces alone.
        ApplyEntityFields(*pGraphic, entity, pGraphic->GetClass() == QV_SURFACE);
        return;
    }
    // A slice's request is rebuilt from the entity line, only the resolution coming from the "@"
    // line. PROP=density with resolution med gives "slice=slice property=density resolution=med
    // Dependent".
    const std::string request = "slice=slice property=" + GetTildeValue(entity, "PROP=") +
                                " resolution=" + Parser::GetResolution(first) + " Dependent";
    auto pSlice = std::make_unique<CSlice>(graphics.NewSurfaceName(QV_SURFACE), request,
                                           graphics.NewFileName("MetaGraphic"), nullptr);
    pSlice->m_status = kGraphicDependent;
    ApplyEntityFields(*graphics.Add(std::move(pSlice)), entity, false);
}

void FinishEntities(CGraphics& graphics)
{
    graphics.SetModified(static_cast<uint32_t>(CHANGE_DISPLAY), 0);
    // Linking comes before the loop, so that no displayed dependent is loaded while still
    // unlinked.
    graphics.LinkDependents();
    for (size_t i = 0; i < graphics.Count(); ++i) {
        CSurface& graphic = *graphics.SurfaceAt(i);
        CMsgStack discarded;
        // A graphic that cannot be loaded is merely hidden; reading the file goes on and no
        // message is shown.
        if (graphic.m_display && !graphic.Load(discarded))
            graphic.m_display = false;
    }
}

// One data line: the graphic or volume it names, pointing at its data.
void AddDataEntry(CGraphics& graphics, const std::string& request, const CQmolData& data)
{
    const std::string normalized = NormalizeRequest(request);
    const int32_t status = ToLower(request).find("completed") != std::string::npos
                               ? kGraphicCompleted
                               : kGraphicPending;
    // Length 0 stands for an entry without data, so no reference is handed on.
    const CQmolData* pData = data.m_length > 0 ? &data : nullptr;
    // The keys are matched in lower case, as FormatQmolRequest writes them. A line with neither
    // key, such as that of a pending slice, creates nothing.
    if (request.find("surface=") != std::string::npos) {
        auto pSurface = std::make_unique<CIsoSurface>(graphics.NewSurfaceName(QV_SURFACE),
                                                      normalized, graphics.NewFileName("Graphic"),
                                                      nullptr, nullptr, nullptr, pData);
        pSurface->m_status = status;
        graphics.Add(std::move(pSurface));
    } else if (request.find("volume=") != std::string::npos) {
        auto pVolume =
            std::make_unique<CVolume>(normalized, graphics.NewFileName("Graphic"), pData);
        pVolume->m_status = status;
        graphics.AddVolume(std::move(pVolume));
    }
}

} // namespace

// Brings a request into the form used in the file. Keys come in a fixed order and other words,
// such as "Dependent", are dropped, so requests that differ only in key order give the same text.
// The resolution is always written, and the blank behind it separates the status word added by
// FormatIsoDataLine.
std::string FormatQmolRequest(const std::string& request)
{
    std::string form;
    for (const char* key : {"SURFACE=", "SLICE=", "VOLUME=", "PROPERTY=", "VALUE="}) {
        std::string value = Parser::GetKeyValue(request, key);
        if (value.empty())
            continue;
        if (std::strcmp(key, "PROPERTY=") == 0 && ToUpper(value).find("MO") != std::string::npos)
            value = Parser::RemoveBars(value);
        form += ToLower(key) + ToLower(value) + " ";
    }
    form += "resolution=" + ToLower(Parser::GetResolution(request)) + " ";
    return Parser::RemoveOrbitalBraces(form);
}

std::string FormatIsoRequestLine(const std::string& request)
{
    return "@" + FormatQmolRequest(request) + "\n";
}

// The length takes twelve digits with leading zeros, so 1234 is written as "~000000001234".
// WriteEntry depends on this constant width. Any status but completed is written as "pending".
std::string FormatIsoDataLine(const std::string& request, int status, int32_t length)
{
    const std::string text =
        FormatQmolRequest(request) + (status == kGraphicCompleted ? "completed" : "pending");
    std::string line;
    return FormatString(line, "%s~%012d\n", text.c_str(), length);
}

// Chooses among three layouts: dependent slice, other dependent graphic, and independent graphic.
// Each field ends with "~", also the last, which keeps the line break out of the values
// GetTildeValue returns.
std::string FormatIsoEntityLine(const CSurface& graphic, int swap)
{
    const std::string type = Parser::RemoveBars(graphic.GetSurfaceType());
    const std::string property = PropertyField(graphic);
    const std::string resolution = graphic.GetResolutionText();
    const std::string label = FieldText(graphic.m_name);
    const int mode = ModeOfStyle(graphic.m_style);
    const int shown = graphic.m_display ? 1 : 0;
    std::string line;
    if (IsDependent(graphic) && IsSlice(graphic)) {
        FormatString(line, "TYPE=slice~PROP=%s~DMODE=%d~DISP=%d~REZ=%s~PDISP=%d~SWAP=%d~LABEL=%s~",
                     property.c_str(), mode, shown, resolution.c_str(), graphic.m_propertyDisplay,
                     swap, label.c_str());
        // The range is written only if the user has set one, because on reading the mere presence
        // of PVAL marks it as set by the user.
        if (graphic.m_userRangeSet)
            AppendFormat(line, "PVAL=%8.4f@%8.4f~", graphic.m_userRange[0], graphic.m_userRange[1]);
        return line + "\n";
    }
    if (IsDependent(graphic))
        return FormatString(line,
                            "TYPE=%s~PROP=%s~ISOVAL=adjustable~DMODE=%d~DISP=%d~REZ=%s~PDISP=%d~"
                            "PREFISO=%4.3f~SWAP=%d~LABEL=%s~\n",
                            type.c_str(), property.c_str(), mode, shown, resolution.c_str(),
                            graphic.m_propertyDisplay, graphic.m_isovalue, swap, label.c_str());
    return FormatString(line,
                        "TYPE=%s~PROP=%s~ISOVAL=%4.3f~DMODE=%d~DISP=%d~REZ=%s~SWAP=%d~LABEL=%s~\n",
                        type.c_str(), property.c_str(), graphic.m_isovalue, mode, shown,
                        resolution.c_str(), swap, label.c_str());
}

// Moves the caller's cursor behind the field and its "~", so repeated calls walk along the line.
// At a line end or terminator the cursor stays put and further calls return empty text.
std::string TakeTildeField(const char*& cursor)
{
    std::string field;
    while (*cursor != '\0' && *cursor != '~' && *cursor != '\n' && *cursor != '\r')
        field += *cursor++;
    if (*cursor == '~')
        ++cursor;
    return field;
}

std::string GetTildeValue(const std::string& line, const std::string& key)
{
    // A key counts only at the start of a field, so "DISP=" is not found
    // inside "PDISP=".
    size_t at = 0;
    // With "PDISP=1~DISP=0" and the key "DISP=", the hit at 1 follows a "P" and is refused; the
    // search goes on and accepts the hit at 8, giving "0". A missing key and an empty value both
    // return empty text.
    for (;;) {
        at = line.find(key, at);
        if (at == std::string::npos)
            return std::string();
        if (at == 0 || line[at - 1] == '~')
            break;
        ++at;
    }
    const size_t start = at + key.size();
    const size_t end = line.find('~', start);
    const size_t length = (end == std::string::npos ? line.size() : end) - start;
    return line.substr(start, std::min(length, kMaxTildeValue));
}

// Start and length of each section are taken from the stream position, so they have to be set
// right before and right after its text. The moves hold pointers into the graphics, which must
// therefore stay alive until the moves have been applied.
bool WriteIsoSections(CGraphics& graphics, CStream& out, CQmolFile& file,
                      const std::string& oldPath, std::vector<CQmolDataMove>& moves)
{
    SetQmolSectionStart(file, out, kQmolIsoEntity);
    std::string entities = "BEGINISOENTITY\n";
    for (size_t i = 0; i < graphics.Count(); ++i) {
        const CSurface& graphic = *graphics.SurfaceAt(i);
        // Graphics in other states are left out here, and the data loop below passes over them
        // too.
        if (graphic.m_status == kGraphicCompleted || graphic.m_status == kGraphicPending ||
            graphic.m_status == kGraphicDependent)
            entities += EntityRecord(graphic);
    }
    if (!out.WriteText(entities + "ENDISOENTITY\n"))
        return false;
    SetQmolSectionLength(file, out, kQmolIsoEntity);

    SetQmolSectionStart(file, out, kQmolIsoData);
    if (!out.WriteText("BEGINISODATA\n"))
        return false;
    CIsoWriter writer(out, oldPath, moves);
    for (size_t i = 0; i < graphics.Count(); ++i) {
        CSurface& graphic = *graphics.SurfaceAt(i);
        bool ok = true;
        if (graphic.m_status == kGraphicPending) {
            ok = writer.Pending(graphic);
        } else if (graphic.m_status == kGraphicDependent) {
            // A dependent graphic gets no data line of its own; only its volumes are stored, and
            // ReadIsoEntities creates the graphic again from its entity record.
            if (graphic.GetSurfaceVolume())
                ok = writer.Volume(*graphic.GetSurfaceVolume(), graphic.m_pStorage);
            if (ok && graphic.GetPropertyVolume())
                ok = writer.Volume(*graphic.GetPropertyVolume(), graphic.m_pStorage);
        } else if (graphic.m_status == kGraphicCompleted) {
            ok = writer.Surface(graphic);
        }
        if (!ok)
            return false;
    }
    if (!out.WriteText("ENDISODATA\n"))
        return false;
    SetQmolSectionLength(file, out, kQmolIsoData);
    return true;
}

// Does not decode the data: each entry is only noted by path, offset and length, and its bytes are
// skipped.
int ReadIsoData(CGraphics& graphics, CStream& in, CQmolFile& file)
{
    if (const int code = CheckQmolSectionBegin(file, in, kQmolIsoData))
        return code;
    const QmolSection& section = file.m_sections[kQmolIsoData];
    // Data must lie before the END line; a length reaching past it is damage.
    const int64_t sectionEnd =
        int64_t{section.m_offset} + section.m_length - std::strlen(section.m_end) - 1;
    std::string line;
    for (;;) {
        const int code = ReadQmolStreamLine(file, in, line, kQmolLineSize, kQmolIsoData);
        if (code == kQmolEnd)
            return kQmolOk;
        if (code != kQmolOk)
            return code;
        const char* cursor = line.c_str();
        const std::string request = TakeTildeField(cursor);
        const auto parsed = ParseLeadingInt(TakeTildeField(cursor));
        // A length that is missing, unreadable or negative is treated as 0.
        const int32_t length = parsed && parsed->value > 0 ? parsed->value : 0;
        const int32_t dataStart = in.GetReadOffset();
        // Added in 64 bits so that a huge length cannot wrap around and pass; the 32-bit sum in
        // the seek below relies on this check. With the section at 1000, 500 bytes long and a
        // 10-letter END word, the limit is 1489, so data starting at 1400 may have 89 bytes at
        // most.
        if (int64_t{dataStart} + length > sectionEnd)
            return kQmolOutside;
        // Moves behind the data, so that the next turn reads a data line and not Base64 text.
        if (length > 0 && in.Seek(dataStart + length, SEEK_SET) != 0)
            return kQmolOutside;
        AddDataEntry(graphics, request, CQmolData(file.m_path, length > 0 ? dataStart : 0, length));
    }
}

int ReadIsoEntities(CGraphics& graphics, CStream& in, CQmolFile& file)
{
    if (const int code = LoadQmolSection(file, in, kQmolIsoEntity, false))
        return code;
    std::string line;
    int code = ReadQmolSectionLine(file, line, kQmolLineSize, kQmolIsoEntity);
    while (code == kQmolOk) {
        const std::string entity = line;
        std::vector<std::string> requests;
        // Reads ahead until a line does not start with "@". That line is the next entity and stays
        // in line for the next turn of the outer loop, which is why the current one was copied
        // before.
        while ((code = ReadQmolSectionLine(file, line, kQmolLineSize, kQmolIsoEntity)) == kQmolOk &&
               !line.empty() && line[0] == '@')
            requests.push_back(WithoutStatusWords(line.substr(1)));
        // An entity line without requests cannot be matched to a graphic and is skipped.
        if (!requests.empty())
            ApplyEntityRecord(graphics, entity, requests);
    }
    // Only a proper end of section leads to linking and loading. After an error the records
    // applied so far stay in the graphics, but this last step is left out.
    if (code != kQmolEnd)
        return code;
    FinishEntities(graphics);
    return kQmolOk;
}
