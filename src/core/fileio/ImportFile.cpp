#include "core/fileio/ImportFile.h"

#include "core/biopolymers/PDBDictionary.h"
#include "core/calcfiles/CalculationInput.h"
#include "core/formats/CdxReader.h"
#include "core/formats/JcampReader.h"
#include "core/formats/MacroModelFile.h"
#include "core/formats/Molfile.h"
#include "core/formats/ReadPDB.h"
#include "core/formats/StructureExport.h"
#include "core/formats/SybylMol.h"
#include "core/formats/SybylMol2Reader.h"
#include "core/formats/TextRecordReader.h"
#include "core/model/ChangeBits.h"
#include "core/model/Entity.h"
#include "core/molecule/Molecule.h"
#include "core/molecule/SpinState.h"
#include "core/records/PropertyArchive.h"
#include "core/storage/Directory.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "platform/Assert.h"
#include "platform/ReplaceFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kHeadSize = 2048;

// Puts the stream back at its start on every way out of the detection.
class CRewindGuard
{
public:
    explicit CRewindGuard(CStream& stream) : m_stream(stream) {}
    ~CRewindGuard() { (void)m_stream.Seek(0, SEEK_SET); }
    CRewindGuard(const CRewindGuard&) = delete;
    CRewindGuard& operator=(const CRewindGuard&) = delete;

private:
    CStream& m_stream;
};

// Whether `text` holds `pattern` at `offset`, without regard to case; bytes
// beyond the text never match.
bool HasAt(std::string_view text, std::size_t offset, std::string_view pattern)
{
    return text.size() >= offset + pattern.size() &&
           EqualsNoCase(text.substr(offset, pattern.size()), pattern);
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return HasAt(text, 0, prefix);
}

bool MatchesSignature(std::string_view head, const CFileContent& content)
{
    const std::string_view signature = content.patterns[0];
    if (content.exactCase)
        return head.size() >= content.offset + signature.size() &&
               head.substr(content.offset, signature.size()) == signature;
    return HasAt(head, content.offset, signature);
}

FileTypeCode TypeBySignature(std::string_view head)
{
    for (const CFileKind* pKind : FileKindsByContent(FileContentTest::Signature)) {
        if (MatchesSignature(head, pKind->content))
            return pKind->code;
    }
    return kFileTypeUnknown;
}

FileTypeCode TypeByLineStart(std::string_view line)
{
    for (const CFileKind* pKind : FileKindsByContent(FileContentTest::LineStart)) {
        for (std::string_view prefix : pKind->content.patterns) {
            if (!prefix.empty() && StartsWith(line, prefix))
                return pKind->code;
        }
    }
    return kFileTypeUnknown;
}

// A MacroModel file's second line is its first atom: type, first bond partner, bond order.
bool IsMacroModelAtomLine(const std::string& line)
{
    int type = 0;
    int partner = 0;
    int order = 0;
    return std::sscanf(line.c_str(), " %3d %5d %1d", &type, &partner, &order) == 3 && type >= 1 &&
           type <= 64 && order >= 0 && order <= 4;
}

} // namespace

FileTypeCode DetectFileType(CStream& stream)
{
    CRewindGuard rewind(stream);
    if (stream.Seek(0, SEEK_SET) != 0)
        return kFileTypeUnknown;
    std::array<char, kHeadSize> head{};
    const uint32_t headSize = stream.Read(head.data(), kHeadSize);
    if (headSize > 0) {
        const FileTypeCode type = TypeBySignature(std::string_view(head.data(), headSize));
        if (type != kFileTypeUnknown)
            return type;
    }

    (void)stream.Seek(0, SEEK_SET);
    std::string line;
    while (stream.ReadLine(line)) {
        const FileTypeCode type = TypeByLineStart(line);
        if (type != kFileTypeUnknown)
            return type;
    }

    (void)stream.Seek(0, SEEK_SET);
    std::string second;
    if (stream.ReadLine(line) && stream.ReadLine(second) && IsMacroModelAtomLine(second))
        return kFileTypeMacroModel;
    return kFileTypeUnknown;
}

FileTypeCode FileTypeFromExtension(std::string path)
{
    for (const CFileKind& kind : FileKinds()) {
        for (std::string_view extension : kind.exportExtensions) {
            if (!extension.empty() && HasExtension(path, extension))
                return kind.code;
        }
    }
    return kFileTypeUnknown;
}

namespace {

// What one reader made of the data: whether it got to the end without a
// fault, and whether anything at all arrived in the molecule.
struct CReadOutcome
{
    bool complete = false;
    bool anythingRead = false;
};

CReadOutcome StructureOutcome(bool complete, const CMolecule& molecule)
{
    return {complete, !molecule.m_geometry.m_atoms.empty()};
}

// The molecule's own GrowHydrogens also keeps an undo copy, which a molecule
// still being imported has no use for.
void GrowHydrogens(CMolecule& molecule)
{
    if (molecule.m_geometry.FillValences(false) > 0) {
        molecule.UpdateView();
        molecule.m_geometry.ClearCaches();
    }
}

// The first record of a multi-record file that its reader takes: a record
// it refuses is passed over to its end and named, and the molecule is
// emptied for the next.  The records passed over and the problems of the
// record read make one message.
template <class TRead>
bool ReadFirstRecord(CMolecule& molecule, CStream& stream, CTextRecordReader::Kind kind,
                     CMsgStack& messages, TRead readRecord)
{
    CTextRecordReader records(stream, kind);
    CTextRecordReader::Outcome outcome = CTextRecordReader::Outcome::Refused;
    while (outcome == CTextRecordReader::Outcome::Refused) {
        outcome = records.ReadNext(readRecord);
        if (outcome == CTextRecordReader::Outcome::Refused)
            molecule.m_geometry.Clear();
    }
    const bool read = outcome == CTextRecordReader::Outcome::Read;
    if (const std::string report = records.Report(); !report.empty())
        messages.Add(read ? kMsgWarning : kMsgFailure, report, __FILE__, __LINE__);
    return read;
}

CReadOutcome ImportMolfile(CMolecule& molecule, CStream& stream, std::string& nameOut,
                           CMsgStack& messages)
{
    std::string title;
    const bool complete =
        ReadFirstRecord(molecule, stream, CTextRecordReader::Kind::Sd, messages,
                        [&](CStream& record, CMsgStack& problems) {
                            CMolfile molfile;
                            title.clear();
                            return molfile.ReadSdRecord(record, molecule.m_geometry,
                                                        molecule.m_rules, title, problems);
                        });
    // An ion's or a radical's calculation starts at the charge and in the
    // spin state the file gives it.
    StartSpinStateFromAtoms(molecule.m_geometry);
    if (complete && !title.empty()) {
        // The title is the file's text: only a form of it that cannot reach
        // outside the document becomes the entry name; the label keeps it whole.
        const std::string entryName = SafeEntryName(title);
        if (!entryName.empty())
            molecule.m_path = entryName;
        nameOut = title;
    }
    return StructureOutcome(complete, molecule);
}

CReadOutcome ImportMol2(CMolecule& molecule, CStream& stream, std::string& nameOut,
                        CMsgStack& messages)
{
    const bool complete =
        ReadFirstRecord(molecule, stream, CTextRecordReader::Kind::Mol2, messages,
                        [&](CStream& record, CMsgStack& problems) {
                            nameOut.clear();
                            CSybylMol2Reader reader;
                            return reader.Read(record, nameOut, molecule.m_geometry, problems);
                        });
    if (!complete)
        nameOut.clear();
    return StructureOutcome(complete, molecule);
}

// The spectra are read aside, so that "anything read" does not depend on what
// the molecule's archive held before.
CReadOutcome ImportJcamp(CMolecule& molecule, CStream& stream, CMsgStack& messages)
{
    CJcampReader reader;
    CPropertyArchive spectra;
    const bool complete = reader.Read(stream, spectra, messages);
    std::vector<std::string> keys;
    spectra.ListArrayKeys(keys);
    for (const std::string& key : keys) {
        int32_t rows = 0;
        int32_t cols = 0;
        const std::vector<double>* pValues = spectra.GetValues(key, rows, cols);
        (void)molecule.m_properties.SetValues(key, rows, cols, pValues->data());
    }
    if (!keys.empty())
        molecule.m_modified |= static_cast<uint32_t>(CHANGE_PROPERTIES);
    return {complete, !keys.empty()};
}

CReadOutcome ImportCdx(CMolecule& molecule, CStream& stream, CMsgStack& messages)
{
    // A drawing opens turned a quarter about the view axis, in the schematic
    // line style.
    CMolecule::Matrix view = CMolecule::kIdentity;
    view[0] = 0;
    view[1] = -1;
    view[4] = 1;
    view[5] = 0;
    (void)molecule.SetViewMatrix(view.data());
    molecule.ClearModelBits(static_cast<uint32_t>(SET_MODELMASK),
                            static_cast<uint32_t>(SET_MODELMASK >> 32));
    constexpr uint32_t kSchematicLine = 0x1000000;
    molecule.AddModelBits(kSchematicLine, 0);

    const CReadOutcome outcome = StructureOutcome(ReadCDX(stream, molecule.m_geometry), molecule);
    if (!outcome.anythingRead)
        return outcome;
    StartSpinStateFromAtoms(molecule.m_geometry);
    // The build-up places every atom anew, so the drawing's scale does not
    // matter; it keeps the configurations the wedges define.
    const std::string misplaced = molecule.ConvertTo3D();
    if (!misplaced.empty())
        messages.Add(kMsgWarning, misplaced, __FILE__, __LINE__);
    GrowHydrogens(molecule);
    return outcome;
}

std::optional<CReadOutcome> ReadByType(FileTypeCode type, CMolecule& molecule, CStream& stream,
                                       std::string& nameOut, CMsgStack& messages)
{
    CGeometry& geometry = molecule.m_geometry;
    switch (type) {
    case kFileTypeInputText:
        return StructureOutcome(ReadInput(geometry, stream, &molecule.m_rules), molecule);
    case kFileTypeSybylMol:
        return StructureOutcome(ReadSybylMol(stream, geometry), molecule);
    case kFileTypeSybylMol2:
        return ImportMol2(molecule, stream, nameOut, messages);
    case kFileTypeMacroModel: {
        // The reader passes over lines it cannot use; it has no other fault.
        CMacroModelFile().Read(stream, geometry);
        return StructureOutcome(true, molecule);
    }
    case kFileTypePdb: {
        // Its problems are warnings on the message list.
        CPDBDictionary dictionary;
        (void)ReadPDB(dictionary, stream, 1, geometry, messages);
        return StructureOutcome(true, molecule);
    }
    case kFileTypeMolfile:
        return ImportMolfile(molecule, stream, nameOut, messages);
    case kFileTypeJcamp:
        return ImportJcamp(molecule, stream, messages);
    case kFileTypeCdx:
        return ImportCdx(molecule, stream, messages);
    default:
        return std::nullopt;
    }
}

std::string TypeName(FileTypeCode type)
{
    return std::string(FileKindOf(type).name);
}

// The text a writer made, in memory until it is complete.
class CExportText
{
public:
    CExportText() { m_open = m_stream.OpenMemory(); }
    bool IsOpen() const { return m_open; }
    CStream& Stream() { return m_stream; }
    const uint8_t* Data() const { return m_stream.GetData(); }
    std::size_t Size() { return static_cast<std::size_t>(std::max(m_stream.GetSize(), 0)); }

private:
    CStream m_stream;
    bool m_open = false;
};

bool WriteByType(FileTypeCode type, CMolecule& molecule, CStream& out, CMsgStack& messages)
{
    CGeometry& geometry = molecule.m_geometry;
    const std::string& name = molecule.m_path;
    switch (type) {
    case kFileTypeInputText:
        return molecule.WriteInput(out);
    case kFileTypeSybylMol:
        return WriteSybylMol(out, name, geometry, messages);
    case kFileTypeSybylMol2:
        return WriteSybylMol2(out, name, geometry);
    case kFileTypeMacroModel:
        return CMacroModelFile().Write(out, name, geometry, messages) == 1;
    case kFileTypePdb: {
        CPDBDictionary dictionary;
        return WritePDBExport(dictionary, out, name, geometry);
    }
    case kFileTypeConnectionQuery:
        return WriteConnectionQuery(geometry, out, false);
    case kFileTypeOutputText:
        return molecule.m_output.WriteStream(out);
    case kFileTypeArchiveText:
        return molecule.m_archive.WriteStream(out);
    case kFileTypePropertyArchive:
        return molecule.m_properties.WriteAllText(out);
    default:
        FailAssertion(__FILE__, __LINE__, "false");
    }
}

} // namespace

int ImportMoleculeFile(CMolecule& molecule, const std::string& path, std::string& nameOut,
                       CMsgStack& messages)
{
    nameOut.clear();
    CStream stream;
    if (!stream.OpenFile(path, "r")) {
        messages.Add(kMsgFailure, "Unable to open: " + path, __FILE__, __LINE__);
        return 0;
    }
    return ImportMoleculeStream(molecule, stream, nameOut, messages);
}

int ImportMoleculeStream(CMolecule& molecule, CStream& stream, std::string& nameOut,
                         CMsgStack& messages)
{
    nameOut.clear();
    const FileTypeCode type = DetectFileType(stream);
    const std::optional<CReadOutcome> outcome =
        ReadByType(type, molecule, stream, nameOut, messages);
    if (!outcome) {
        messages.Add(kMsgFailure, "Unable to determine import file type.", __FILE__, __LINE__);
        return 0;
    }
    // The reader's own messages say where it stopped; these say what became of the import.
    const std::string what = type == kFileTypeJcamp ? "spectrum" : "molecule";
    if (!outcome->anythingRead) {
        messages.Add(kMsgFailure,
                     "No " + what + " could be read from the " + TypeName(type) + " file.",
                     __FILE__, __LINE__);
        return 0;
    }
    if (!outcome->complete)
        messages.Add(kMsgWarning,
                     "The " + TypeName(type) + " file could not be read to its end; the " + what +
                         " holds what was read.",
                     __FILE__, __LINE__);
    (void)molecule.UpdateCentre();
    return 1;
}

bool ExportMoleculeFile(CMolecule& molecule, const std::string& path, CMsgStack& messages)
{
    const FileTypeCode type = FileTypeFromExtension(path);
    if (type == kFileTypeUnknown) {
        messages.Add(kMsgFailure, "Unknown file type: \"" + path + "\"", __FILE__, __LINE__);
        return false;
    }
    const std::string cannotOpen = "Unable to open \"" + path + "\" for writing.";
    CExportText text;
    if (!text.IsOpen()) {
        messages.Add(kMsgFailure, cannotOpen, __FILE__, __LINE__);
        return false;
    }
    if (WriteByType(type, molecule, text.Stream(), messages)) {
        switch (ReplaceFileContents(path, text.Data(), text.Size())) {
        case ReplaceFileResult::Done:
            return true;
        case ReplaceFileResult::CannotCreate:
            messages.Add(kMsgFailure, cannotOpen, __FILE__, __LINE__);
            return false;
        case ReplaceFileResult::CannotWrite:
            break;
        }
    }
    messages.Add(kMsgFailure, "Unable to write \"" + path + "\".", __FILE__, __LINE__);
    return false;
}
