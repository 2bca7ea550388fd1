// Molecule-list exports: which molecules are written, in which order, the
// files' framing and the messages.  Every file is made whole in memory and
// then put in the target's place, so a failed export keeps the old file.
#include "gui/document/QuorDoc.h"

#include "core/fileio/FileKinds.h"
#include "core/fileio/ImportFile.h"
#include "core/molecule/Molecule.h"
#include "core/smiles/SmilesWriter.h"
#include "core/storage/MsgStack.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/DocumentWindow.h"
#include "gui/common/NameDatabase.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/dialogs/SelectMoleculesDialog.h"
#include "gui/document/QuorSession.h"
#include "platform/ReplaceFile.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <vector>

namespace {

constexpr int kExportCancelled = 8;

// The sketch file's fixed records before the molecules: version, the count
// (patched in), two zeroed records and the font (Arial, 120, plain).
constexpr uint8_t kSketchHeadVersion[] = {0x01, 0x03, 0x00, 0x04};
constexpr uint8_t kSketchHeadCount[] = {0x02, 0x04, 0x00};
constexpr uint8_t kSketchHeadRest[] = {0x61, 0x03, 0x00, 0x00, 0x58, 0x05, 0x00, 0x00, 0x00, 0x00,
                                       0x59, 0x05, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x0B, 0x00, 0x05,
                                       0x41, 0x72, 0x69, 0x61, 0x6C, 0x78, 0x00, 0x00};
constexpr uint8_t kSketchTrailer[] = {0xFF, 0x04, 0x08, 0x00, 0x04, 0x00, 0x4C,
                                      0x54, 0x50, 0x00, 0x14, 0x02, 0x00};

// One export's bytes, kept in memory until they are complete.
class CExportBuffer
{
public:
    CExportBuffer() : m_open(m_stream.OpenMemory()) {}

    bool IsOpen() const { return m_open; }
    CStream& Stream() { return m_stream; }
    ReplaceFileResult Commit(const std::string& path)
    {
        const int32_t size = std::max(m_stream.GetSize(), 0);
        return ReplaceFileContents(path, m_stream.GetData(), static_cast<size_t>(size));
    }

private:
    CStream m_stream;
    bool m_open = false;
};

template <size_t N> bool WriteBytes(CStream& stream, const uint8_t (&bytes)[N])
{
    return stream.Write(bytes, static_cast<uint32_t>(N));
}

bool WriteSketchHeader(CStream& stream, size_t count)
{
    const uint8_t countBytes[] = {static_cast<uint8_t>(count & 0xFF),
                                  static_cast<uint8_t>((count >> 8) & 0xFF)};
    return WriteBytes(stream, kSketchHeadVersion) && WriteBytes(stream, kSketchHeadCount) &&
           WriteBytes(stream, countBytes) && WriteBytes(stream, kSketchHeadRest);
}

bool WriteTGFHeader(CStream& stream, size_t count)
{
    return stream.WriteText("$Version: 4\n$Totobjs: " + std::to_string(count) +
                            "\n\n$Pen_RGB2Color: 0 0 0\n$Fill_RBG2Color: 0 0 0\n"
                            "$Font: \"Arial\" 120 0\n\n");
}

// The default molecule names: M and one to four digits, case as it stands.
bool IsDefaultName(const std::string& name)
{
    if (name.size() < 2 || name.size() > 5 || name[0] != 'M')
        return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The file is for other programs, so it holds standard SMILES; the name
// index keys on the program's own text.  A molecule too large for that text
// gets none in the file either.
bool WriteSmilesLine(CMolecule& molecule, CStream& stream)
{
    std::string smiles;
    (void)molecule.GetSmiles(smiles);
    std::string name = molecule.GetPath();
    if (IsDefaultName(name)) {
        std::string key = smiles;
        std::string found;
        uint32_t cas = 0;
        if (MoleculeNameIndex().LookupName(key, found, cas))
            name = found;
    }
    std::string standard;
    if (!smiles.empty()) {
        std::string arrows;
        WriteCanonicalSmiles(molecule.m_geometry, SmilesDialect::Standard, standard, arrows);
    }
    return stream.WriteText(standard + " " + name + "\n");
}

bool WriteSDRecord(CMolecule& molecule, CStream& stream)
{
    return molecule.WriteSdRecord(stream);
}

struct CListFormat
{
    const char* extension;
    std::function<bool(CStream&, size_t)> header;
    std::function<bool(CMolecule&, CStream&)> write;
    bool trailer;
};

void AddMessage(CMsgStack& messages, int32_t type, const std::string& text)
{
    messages.Add(type, text, "", 0);
}

// The molecules a list writer writes: all, or the focus molecule when the
// user says so; nullopt when the user cancelled.
std::optional<std::vector<CMolecule*>> ChooseMolecules(CQuorDoc& document)
{
    CSelectMoleculesDialog dialog(CQuorSession::MainWindow());
    if (document.MoleculeCount() >= 2 && RunModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    std::vector<CMolecule*> molecules;
    if (dialog.WriteAll()) {
        for (int i = 0; i < document.MoleculeCount(); ++i)
            molecules.push_back(document.GetMolecule(i));
    } else if (document.GetFocus() != nullptr) {
        molecules.push_back(document.GetFocus());
    }
    return molecules;
}

// Puts the finished bytes in the file's place; false with the message of
// what went wrong.
bool CommitList(CExportBuffer& buffer, const std::string& file, const std::string& documentName,
                CMsgStack& messages)
{
    switch (buffer.Commit(file)) {
    case ReplaceFileResult::Done:
        return true;
    case ReplaceFileResult::CannotCreate:
        AddMessage(messages, kMsgLimit, "Unable to open " + file);
        return false;
    case ReplaceFileResult::CannotWrite:
        break;
    }
    AddMessage(messages, kMsgFailure, "Attempt to export " + documentName + " failed.");
    return false;
}

// The file a list export writes: the path as given when it already ends
// with an extension of the list's kind (".smi" as well as ".smiles", any
// case), else the path with the list's own extension added.
std::string ListFile(const std::string& basePath, const char* extension)
{
    const std::string given = GetPathExtension(basePath);
    if (given.size() < basePath.size() && ExtensionsOfOneKind(given, extension))
        return basePath;
    return basePath + extension;
}

int ExportList(CQuorDoc& document, const std::string& basePath, CMsgStack& messages,
               const CListFormat& format)
{
    messages.Clear();
    const std::optional<std::vector<CMolecule*>> molecules = ChooseMolecules(document);
    if (!molecules)
        return kExportCancelled;
    const std::string file = ListFile(basePath, format.extension);
    CExportBuffer buffer;
    CStream& stream = buffer.Stream();
    bool written = buffer.IsOpen() && (!format.header || format.header(stream, molecules->size()));
    for (CMolecule* pMolecule : *molecules)
        written = written && format.write(*pMolecule, stream);
    written = written && (!format.trailer || WriteBytes(stream, kSketchTrailer));
    if (!written) {
        AddMessage(messages, kMsgFailure, "Attempt to export " + document.m_name + " failed.");
        return 0;
    }
    if (!CommitList(buffer, file, document.m_name, messages))
        return 0;
    AddMessage(messages, kMsgLimit, document.m_name + " exported to " + file);
    return 1;
}

// Writes the focus molecule alone with the writer.
bool ExportFocusWith(CQuorDoc& document, const std::string& file,
                     const std::function<bool(CMolecule&, CStream&)>& write)
{
    CMolecule* pFocus = document.GetFocus();
    if (pFocus == nullptr)
        return false;
    CExportBuffer buffer;
    return buffer.IsOpen() && write(*pFocus, buffer.Stream()) &&
           buffer.Commit(file) == ReplaceFileResult::Done;
}

} // namespace

int CQuorDoc::ExportSD(const std::string& basePath, CMsgStack& messages)
{
    return ExportList(*this, basePath, messages, {".sdf", nullptr, WriteSDRecord, false});
}

int CQuorDoc::ExportMOL2(const std::string& basePath, CMsgStack& messages)
{
    return ExportList(
        *this, basePath, messages,
        {".mol2", nullptr, [](CMolecule& m, CStream& s) { return m.WriteSybylMol2(s); }, false});
}

int CQuorDoc::ExportSketch(const std::string& basePath, CMsgStack& messages)
{
    return ExportList(*this, basePath, messages,
                      {".skc", WriteSketchHeader,
                       [](CMolecule& m, CStream& s) { return m.WriteSketch(s); }, true});
}

int CQuorDoc::ExportTGF(const std::string& basePath, CMsgStack& messages)
{
    return ExportList(*this, basePath, messages,
                      {".tgf", WriteTGFHeader,
                       [](CMolecule& m, CStream& s) { return m.WriteSketchText(s); }, false});
}

int CQuorDoc::ExportSmiles(const std::string& basePath, CMsgStack& messages)
{
    return ExportList(*this, basePath, messages, {".smiles", nullptr, WriteSmilesLine, false});
}

bool CQuorDoc::ExportInput(const std::string& basePath)
{
    return ExportFocusWith(*this, basePath + ".qvinput",
                           [](CMolecule& m, CStream& s) { return m.WriteInput(s); });
}

bool CQuorDoc::ExportXYZ(const std::string& basePath)
{
    return ExportFocusWith(*this, basePath + ".xyz",
                           [](CMolecule& m, CStream& s) { return m.WriteXYZ(s); });
}

bool CQuorDoc::ExportMolfile(const std::string& path)
{
    return ExportFocusWith(*this, path, [](CMolecule& m, CStream& s) { return m.WriteMolfile(s); });
}

bool CQuorDoc::ExportReactionDB(const std::string& basePath)
{
    CExportBuffer buffer;
    bool written = buffer.IsOpen();
    for (int i = 0; written && i < MoleculeCount(); ++i)
        written = GetMolecule(i)->WriteReactionRecord(buffer.Stream());
    return written && buffer.Commit(basePath + ".db") == ReplaceFileResult::Done;
}

bool CQuorDoc::ExportEntry(const std::string& basePath)
{
    const std::string entryPath = basePath + ".qventry";
    const std::string entryName = GetPathBaseName(entryPath);
    CExportBuffer entries;
    CExportBuffer index;
    bool written = entries.IsOpen() && index.IsOpen();
    for (int i = 0; written && i < MoleculeCount(); ++i) {
        CMolecule* pMolecule = GetMolecule(i);
        pMolecule->m_entryIndex = i;
        const int32_t offset = entries.Stream().GetOffset();
        uint16_t flags = 0;
        written = pMolecule->WriteDatabaseEntry(entries.Stream(), flags) &&
                  pMolecule->WriteIndexRecord(index.Stream(), entryName, offset, "", 0, flags, 0);
    }
    return written && entries.Commit(entryPath) == ReplaceFileResult::Done &&
           index.Commit(basePath + ".qvindex") == ReplaceFileResult::Done;
}

int CQuorDoc::ExportFocus(const std::string& path)
{
    if (m_pFocus == nullptr)
        return 0;
    // The texts written come from storage on demand.
    std::string section;
    const std::string extension = ToUpper(GetPathExtension(path));
    if (extension == ".TXT")
        section = "Output";
    else if (extension == ".QUORCHIVE")
        section = "Archive";
    else if (extension == ".QVPROPARC")
        section = "PropertyArchive";
    if (!section.empty())
        (void)m_pFocus->GetSectionText(section);
    CMsgBox messages;
    const bool written = ExportMoleculeFile(*m_pFocus, path, messages);
    messages.Display();
    return written ? 1 : 0;
}
