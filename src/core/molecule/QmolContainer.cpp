/*
 * Reads a molecule from a text container made of marked sections, and writes one. Both directions
 * share a CQmolFile, which holds the table of sections, the loaded text and the geometry. Reading
 * parses the header first, because it tells where the sections lie, and then loads them one by
 * one; long texts are also remembered by file position. Writing goes to a temporary file that
 * replaces the target only when complete. Afterwards, references into the old target have to be
 * moved to the new positions.
 */
#include "core/molecule/QmolContainer.h"

#include "core/calcfiles/CalculationInput.h"
#include "core/calcfiles/QmolFile.h"
#include "core/calcfiles/QmolInput.h"
#include "core/calcfiles/QmolIsoSections.h"
#include "core/formats/SybylTypes.h"
#include "core/model/ChangeBits.h"
#include "core/molecule/Molecule.h"
#include "core/storage/DebugLog.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Quote.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/storage/Token.h"
#include "platform/FileReplace.h"
#include "platform/TempFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

// With the five characters of .qmol the longest file name comes to 255.
constexpr size_t kMaxEntryNameLength = 250;
constexpr int kWriteFailed = EIO;

// Attaches the loaded section to a memory stream for a reader.
bool AttachLoaded(CQmolFile& file, CStream& scratch)
{
    return scratch.AttachBuffer(file.m_buffer.data(), "r",
                                static_cast<uint32_t>(file.m_buffer.size()));
}

void PointAt(CTextBlock& block, const CQmolFile& file, int section)
{
    // The block gets a position in the file and not the text, so a long output need not be held in
    // memory.
    block.SetLocation(file.m_path, file.ContentStart(section), file.ContentLength(section));
}

// A line of the form this writer makes ("", the quoted key, "", the rule,
// ") in the cell-definition form ("", the quoted key, the rule, ").
std::string DefinitionLine(std::string line)
{
    Trim(line);
    // Anything not in the writer's form is returned merely trimmed. The line ""k""2*x" is first
    // cut to "k""2*x, the scan stops behind the quoted k, the surplus quote there is erased, and
    // the result is ""k"2*x".
    if (line.size() < 4 || line.compare(0, 2, "\"\"") != 0 || line.back() != '"')
        return line;
    std::string inner = line.substr(1, line.size() - 2);
    size_t end = 0;
    std::string key;
    if (ScanToken(inner, end, key) == kScanQuoted && end < inner.size() && inner[end] == '"')
        inner.erase(end, 1);
    return "\"" + inner + "\"";
}

// The cells of the section: the cell-definition form, or the lines the
// writer below makes.
void ReadCellsSection(CQmolFile& file, CRules& rules)
{
    const std::vector<std::string> lines = SplitString(file.m_buffer, "\r\n");
    bool framed = false;
    for (std::string line : lines) {
        Trim(line);
        framed = framed || EqualsNoCase(line, "BEGIN_CELL_DEFINITIONS");
    }
    std::string text = file.m_buffer;
    // Lines without the frame are converted and framed here, so ReadText sees one form only.
    if (!framed) {
        text = "BEGIN_CELL_DEFINITIONS\n";
        for (const std::string& line : lines)
            text += DefinitionLine(line) + "\n";
        text += "END_CELL_DEFINITIONS\n";
    }
    CStream stream;
    if (stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())))
        rules.ReadText(stream);
}

// INPUT, PROPARC and ARCHIVE (steps that depend on a good INPUT read).
int ReadInputAndArchives(CQmolFile& file, CStream& in, CMolecule& molecule)
{
    int result = LoadQmolSection(file, in, kQmolInput, true);
    if (result == kQmolOk)
        result = ReadQmolSections(file);
    // Failing to load PROPARC is not kept in result, so it does not stop the read. The scratch
    // stream ends with its block, before the next load changes the buffer it is attached to.
    if (result == kQmolOk && LoadQmolSection(file, in, kQmolPropArc, false) == kQmolOk) {
        CStream scratch;
        if (AttachLoaded(file, scratch))
            molecule.ReadPropertyArchiveText(scratch);
        PointAt(molecule.m_propertyArchiveText, file, kQmolPropArc);
    }
    // A missing INPUT still lets ARCHIVE be read, and result is then overwritten, so a container
    // without INPUT can end in success. Any other failure stops here.
    if (result != kQmolOk && result != kQmolAbsent)
        return result;
    result = LoadQmolSection(file, in, kQmolArchive, false);
    if (result == kQmolOk) {
        CStream scratch;
        // Messages from the archive are dropped and its result is ignored: an archive that cannot
        // be applied does not fail the container, and its text stays reachable through the block.
        CMsgStack discarded;
        if (AttachLoaded(file, scratch))
            (void)molecule.ReadArchive(scratch, discarded);
        PointAt(molecule.m_archive, file, kQmolArchive);
    }
    return result == kQmolAbsent ? kQmolOk : result;
}

int ReadCellsAndView(CQmolFile& file, CStream& in, CMolecule& molecule)
{
    if (LoadQmolSection(file, in, kQmolCells, false) == kQmolOk)
        ReadCellsSection(file, molecule.m_rules);
    int result = LoadQmolSection(file, in, kQmolMolState, true);
    if (result == kQmolOk)
        result = ReadMolState(file, molecule.m_rotation);
    // The centre is taken even if the view could not be read, since it depends on the atoms alone.
    molecule.m_geometry.GetCentroid(molecule.m_center.data());
    return result;
}

// ---- writing ----

// A plain file name: no separators, NUL or control characters, not "." or "..".
bool IsSafeEntryName(const std::string& name)
{
    // The name becomes part of the target path, where a separator would lead to another directory.
    // The cast below is needed because iscntrl is undefined for negative values, which non-ASCII
    // bytes have where char is signed.
    if (name.empty() || name.size() > kMaxEntryNameLength || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || std::iscntrl(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// A text block written into a section, and where its text now lies.
struct CTextSectionWrite
{
    CTextBlock* m_pBlock;
    // Tells whether the text was in memory before the write; if not, SettleReferences may let it
    // go again.
    bool m_hadText;
    int32_t m_offset;
    int32_t m_length;
};

// Serves one write: WriteAll first, then SettleReferences once the outcome of the replacement is
// known. It holds references to the molecule and the stream, so both must outlive it.
class CQmolWriter
{
public:
    CQmolWriter(CMolecule& molecule, CStream& out, const std::string& target)
        : m_molecule(molecule), m_out(out), m_target(target)
    {
        m_file.m_pGeometry = &molecule.m_geometry;
    }

    bool WriteAll();
    // After the new file replaced the target (or failed to): references into
    // the target move to the new file, texts loaded only for writing go.
    void SettleReferences(bool replaced);

private:
    bool Section(int section, const std::string& text);
    bool Input();
    bool MolState();
    bool Cells();
    bool TextSection(int section, CTextBlock& block);

    CMolecule& m_molecule;
    CStream& m_out;
    std::string m_target;
    CQmolFile m_file;
    std::vector<CTextSectionWrite> m_texts;
    std::vector<CQmolDataMove> m_dataMoves;
};

// BEGIN line, text, END line, with the section's start and length recorded.
bool CQmolWriter::Section(int section, const std::string& text)
{
    const QmolSection& s = m_file.m_sections[section];
    // The start is recorded before the BEGIN line and the length after the END line, so the two
    // calls must enclose the write.
    SetQmolSectionStart(m_file, m_out, section);
    if (!m_out.WriteText(std::string(s.m_begin) + "\n" + text + s.m_end + "\n"))
        return false;
    SetQmolSectionLength(m_file, m_out, section);
    return true;
}

// Built from several writers working directly on the stream, hence the start and length calls here
// instead of a call to Section.
bool CQmolWriter::Input()
{
    CGeometry& geometry = m_molecule.m_geometry;
    SetQmolSectionStart(m_file, m_out, kQmolInput);
    std::string head;
    AppendFormat(head, "%s\n%d %d\n", PrintableText(m_molecule.GetPath()).c_str(),
                 geometry.m_calculations.m_charge, geometry.m_calculations.m_multiplicity);
    if (!m_out.WriteText("BEGININPUT\n") || !WriteKeywordLines(geometry, m_out) ||
        !m_out.WriteText(head) || !WriteQmolInputBlocks(m_file, m_out) ||
        !m_out.WriteText("ENDINPUT\n"))
        return false;
    SetQmolSectionLength(m_file, m_out, kQmolInput);
    return true;
}

bool CQmolWriter::MolState()
{
    const auto& m = m_molecule.m_rotation;
    std::string text = "MODEL=0~HYDROGEN=0~LABELS=0\n";
    // The sixteen matrix elements go out as two lines of eight; the second line starts at element
    // 8.
    for (size_t row = 0; row < 2; ++row) {
        const double* v = m.data() + row * 8;
        AppendFormat(text, "%12.8f%12.8f%12.8f%12.8f%12.8f%12.8f%12.8f%12.8f\n", v[0], v[1], v[2],
                     v[3], v[4], v[5], v[6], v[7]);
    }
    return Section(kQmolMolState, text);
}

bool CQmolWriter::Cells()
{
    const CRules& rules = m_molecule.m_rules;
    // Without rules no section is written at all, and that counts as success.
    if (rules.Count() == 0)
        return true;
    std::string text;
    for (int i = 0; i < rules.Count(); ++i) {
        std::string rule = PrintableText(rules.GetRule(i) ? rules.GetRule(i) : "");
        AppendFormat(text, "\"%s\"%s\"\n", QuoteAlways(PrintableText(rules.GetKey(i))).c_str(),
                     rule.c_str());
    }
    return Section(kQmolCells, text);
}

bool CQmolWriter::TextSection(int section, CTextBlock& block)
{
    const bool hadText = block.HasText();
    // A block without a stream name is asked for its text without the molecule's storage handle.
    const char* pText =
        block.GetText(block.GetStreamName().empty() ? nullptr : &m_molecule.m_fileHandle);
    if (pText == nullptr || *pText == '\0')
        return true;
    // The text is copied so that a line end can be added without changing the block.
    std::string text(pText);
    // The END marker must start a line of its own.
    if (text.back() != '\n' && text.back() != '\r')
        text += '\n';
    if (!Section(section, text))
        return false;
    m_texts.push_back(
        {&block, hadText, m_file.ContentStart(section), m_file.ContentLength(section)});
    return true;
}

bool CQmolWriter::WriteAll()
{
    std::string header;
    // This first header only reserves the space, as no position is known yet. The one written at
    // the end overwrites it in place and must have the same length, or it would run into INPUT or
    // leave remains of the first.
    FormatQmolHeader(m_file, header);
    if (!m_out.WriteText(header) || !Input() || !MolState())
        return false;
    const uint64_t modified = m_molecule.GetModified();
    // A text is written only while nothing it describes has changed; otherwise its section is left
    // out, so that the file does not pair a new structure with old results.
    auto unchanged = [modified](uint64_t bits) { return (modified & bits) == 0; };
    if (unchanged(CHANGE_STRUCTURE | CHANGE_ARCHIVE) &&
        !TextSection(kQmolArchive, m_molecule.m_archive))
        return false;
    SetQmolSectionStart(m_file, m_out, kQmolPropIn);
    if (!WritePropInSection(m_molecule.m_geometry, m_out))
        return false;
    SetQmolSectionLength(m_file, m_out, kQmolPropIn);
    if (unchanged(CHANGE_STRUCTURE | CHANGE_RESULTS | CHANGE_PROPERTIES) &&
        !TextSection(kQmolPropArc, m_molecule.m_propertyArchiveText))
        return false;
    if (!Cells())
        return false;
    if (!WriteIsoSections(m_molecule.m_graphics, m_out, m_file, m_target, m_dataMoves))
        return false;
    if (unchanged(CHANGE_STRUCTURE | CHANGE_RESULTS) &&
        (!TextSection(kQmolOutput, m_molecule.m_output) ||
         !TextSection(kQmolVout, m_molecule.m_output2)))
        return false;
    FormatQmolHeader(m_file, header);
    m_out.Rewind();
    if (!m_out.WriteText(header))
        return false;
    m_out.Flush();
    // Checked after the flush, because buffered data may fail only when it is really written.
    return m_out.HasError() == 0;
}

void CQmolWriter::SettleReferences(bool replaced)
{
    for (const CTextSectionWrite& written : m_texts) {
        CTextBlock& block = *written.m_pBlock;
        // A copy, as SetLocation changes the location of the same block.
        const CQmolData location = block.GetLocation();
        if (replaced && location.m_path == m_target)
            block.SetLocation(m_target, written.m_offset, written.m_length);
        else if (!written.m_hadText && !location.m_path.empty())
            block.SetLocation(location.m_path, location.m_offset, location.m_length);
    }
    if (replaced)
        for (const CQmolDataMove& move : m_dataMoves)
            move.m_pData->Set(m_target, move.m_offset, move.m_length);
}

} // namespace

int GetFromQmol(CMolecule& molecule, CStream& file, const std::string& path)
{
    CQmolFile qmol;
    qmol.m_path = path;
    DebugLog("GetFromQmol: processing qmol %s\n", path.c_str());
    // A bad header ends the read before the molecule is touched.
    if (const int code = ParseQmolHeader(qmol, file))
        return code;
    qmol.m_pGeometry = &molecule.m_geometry;
    int result = ReadInputAndArchives(qmol, file, molecule);
    // The output texts are pointed at even when the sections before them failed.
    if (qmol.m_sections[kQmolOutput].m_length > 0)
        PointAt(molecule.m_output, qmol, kQmolOutput);
    if (qmol.m_sections[kQmolVout].m_length > 0)
        PointAt(molecule.m_output2, qmol, kQmolVout);
    if (result == kQmolOk) {
        result = ReadIsoData(molecule.m_graphics, file, qmol);
        if (result == kQmolOk)
            result = ReadIsoEntities(molecule.m_graphics, file, qmol);
    }
    // Missing surface data does not stop the read; from here on the result is that of the cells
    // and view.
    if (result == kQmolOk || result == kQmolAbsent)
        result = ReadCellsAndView(qmol, file, molecule);
    return result;
}

// Returns 1 when the target was replaced, EINVAL for an unusable entry name, 0 when no temporary
// file could be had and EIO when writing failed; other values come from the replacement itself.
int WriteQmolFile(CMolecule& molecule, const std::string& directory)
{
    const std::string& entryName = molecule.GetPath();
    if (!IsSafeEntryName(entryName))
        return EINVAL;
    const std::string target = directory + "/" + entryName + ".qmol";
    // Made in the target's own directory, so the rename stays within one file system.
    std::optional<CTempFile> temp = MakeTempFileInDir(directory, "qmol");
    if (!temp)
        return 0;
    const std::string tempPath = temp->Path();
    CStream out;
    if (!out.AdoptFile(temp->ReleaseAsFile("w+b"))) {
        (void)RemoveFile(tempPath);
        return 0;
    }
    // The directory counts one byte per line end, whatever the preferences say.
    out.SetLineEnd(1);
    int unmappedAtoms = 0, unmappedBonds = 0;
    AssignInputSerials(molecule.m_geometry);
    AssignSybylTypes(molecule.m_geometry, unmappedAtoms, unmappedBonds);
    CQmolWriter writer(molecule, out, target);
    const bool written = writer.WriteAll() && out.CloseChecked();
    // CloseChecked is skipped when WriteAll fails, so this makes sure the file is closed before it
    // is renamed or removed.
    out.Close();
    const int result = written ? ReplaceFileByRename(tempPath, target) : kWriteFailed;
    if (result != 1)
        (void)RemoveFile(tempPath);
    // Needed after a failure too, to let go of texts loaded for the write.
    writer.SettleReferences(result == 1);
    return result;
}
