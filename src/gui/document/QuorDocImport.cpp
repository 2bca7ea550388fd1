// Import into a document: what kind of file a path names, the loops that cut
// multi-molecule files into molecules, the import plug-in, other documents'
// molecules and database entry files.
#include "gui/document/QuorDoc.h"

#include "core/fileio/ImportFile.h"
#include "core/formats/TextFields.h"
#include "core/formats/TextRecordReader.h"
#include "core/formats/XyzFile.h"
#include "core/model/EntityArena.h"
#include "core/molecule/Molecule.h"
#include "core/records/Card.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/MsgStack.h"
#include "core/storage/PathFunctions.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/ChemicalNames.h"
#include "gui/common/DocumentWindow.h"
#include "gui/dialogs/MsgBox.h"
#include "gui/document/Generic.h"
#include "gui/document/PDBProgressDialog.h"
#include "gui/document/QuorSession.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr uint32_t kLineModel = 0x1000000;
constexpr uint32_t kMoleculeStartRecord = 0xBD0002B0;

// The plug-in's buffers, as its reading protocol fixes them.
constexpr int kPluginChunkSize = 4096;
constexpr int kPluginNameSize = 1024;
constexpr size_t kPluginTextGrowth = 40960;

std::string NumberedName(int number)
{
    char text[32];
    std::snprintf(text, sizeof text, "M%04d", number);
    return text;
}

void ShowFailure(const std::string& text)
{
    CMsgBox box;
    box.ShowMessage(kMsgFailure, text, __FILE__, __LINE__);
}

bool IsRegularFile(const std::string& path)
{
    struct stat info
    {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& path)
{
    struct stat info
    {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether some line of the regular file passes the test; only the first line
// when firstOnly.
bool AnyLine(const std::string& path, bool firstOnly,
             const std::function<bool(const std::string&)>& test)
{
    if (!IsRegularFile(path))
        return false;
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return false;
    std::string line;
    while (stream.ReadLine(line)) {
        if (test(line))
            return true;
        if (firstOnly)
            return false;
    }
    return false;
}

// A molecule list file names its molecules or their order.
bool IsMoleculeListFile(const std::string& path)
{
    return AnyLine(path, false, [](const std::string& line) {
        return line.find("MULTIPLE=") != std::string::npos ||
               line.find("BEGIN_MOLECULE_ORDERING=") != std::string::npos;
    });
}

// A list file, or the list directory the program writes: one whose "sheet"
// is such a file or that holds molecule files.
bool IsMoleculeList(const std::string& path)
{
    if (IsDirectory(path))
        return IsMoleculeListFile(path + "/sheet") || ContainsQmolFiles(path);
    return IsMoleculeListFile(path);
}

bool IsQmolFile(const std::string& path)
{
    return AnyLine(path, true, [](const std::string& line) {
        return line.find("INPUT=") != std::string::npos;
    });
}

// Whether the document takes a file of this kind's extension as one; most kinds are taken by
// their extension alone.
bool IsOpenedAs(const CFileKind& kind, const std::string& path)
{
    switch (kind.code) {
    case kFileTypeListFile:
        return IsMoleculeList(path);
    case kFileTypeQmolFile:
        return IsQmolFile(path);
    default:
        return true;
    }
}

FileTypeCode TypeByExtension(const std::string& path)
{
    for (const CFileKind* pKind : FileKindsByOpenRank()) {
        for (std::string_view extension : pKind->openExtensions) {
            if (!extension.empty() && HasExtension(path, extension) && IsOpenedAs(*pKind, path))
                return pKind->code;
        }
    }
    return 0;
}

// A calculation's data directory may lack its marker but hold both of these.
int TypeByDirectoryScan(const std::string& path)
{
    DIR* pDirectory = ::opendir(path.c_str());
    if (pDirectory == nullptr)
        return kFileTypeUnknown;
    bool marker = false;
    bool input = false;
    while (const dirent* pEntry = ::readdir(pDirectory)) {
        marker = marker || std::strcmp(pEntry->d_name, "_quorvat") == 0;
        input = input || std::strcmp(pEntry->d_name, "input") == 0;
        if (marker && input)
            break;
    }
    ::closedir(pDirectory);
    return marker && input ? kFileTypeDataDirectory : kFileTypeUnknown;
}

// What reading the next structure of a multi-molecule stream gave.
enum class ListRead
{
    Molecule, // read into the molecule
    Skipped,  // a record that could not be read, passed over: the molecule is not kept
    End       // the end of the data
};

// Reads the next structure of a multi-molecule stream into the molecule;
// dimension 2 for a flat drawing.
using StructureReader = std::function<ListRead(CMolecule&, CStream&, int&)>;

// A reader of the formats whose structures have no end mark of their own: a
// structure it cannot read ends the data.
StructureReader UntilFirstFailure(std::function<bool(CMolecule&, CStream&, int&)> read)
{
    return [read = std::move(read)](CMolecule& m, CStream& s, int& dimension) {
        return read(m, s, dimension) ? ListRead::Molecule : ListRead::End;
    };
}

// The reader of formats whose records have marked ends: each record is cut
// out of the file first, so one the reader refuses is passed over and named,
// and the records after it are read.
class CRecordList
{
public:
    using RecordReader = std::function<bool(CMolecule&, CStream&, int&, CMsgStack&)>;

    CRecordList(CTextRecordReader::Kind kind, RecordReader read)
        : m_kind(kind), m_read(std::move(read))
    {}

    StructureReader Reader()
    {
        return [this](CMolecule& m, CStream& s, int& dimension) {
            if (!m_pRecords)
                m_pRecords = std::make_unique<CTextRecordReader>(s, m_kind);
            switch (m_pRecords->ReadNext([&](CStream& record, CMsgStack& problems) {
                return m_read(m, record, dimension, problems);
            })) {
            case CTextRecordReader::Outcome::Read:
                return ListRead::Molecule;
            case CTextRecordReader::Outcome::Refused:
                return ListRead::Skipped;
            case CTextRecordReader::Outcome::End:
                break;
            }
            return ListRead::End;
        };
    }

    bool HasReport() const { return m_pRecords && !m_pRecords->Report().empty(); }

    // One message for the whole file: every record left out, every problem
    // of the records read.  A warning when molecules were read, else a failure.
    void Show(const std::string& path, bool anyRead) const
    {
        const std::string report = m_pRecords ? m_pRecords->Report() : std::string();
        if (anyRead && report.empty())
            return;
        std::string text = "\"" + path + "\": ";
        if (report.empty()) {
            text += "the file holds no molecule";
        } else {
            const int refused = m_pRecords->Refused();
            const int records = m_pRecords->Number();
            if (refused > 0)
                text += std::to_string(refused) + " of " + std::to_string(records) +
                        (records == 1 ? " record" : " records") + " could not be read and " +
                        (refused == 1 ? "was" : "were") + " left out";
            else
                text += "read with problems";
            text += ":\n" + report;
        }
        CMsgBox box;
        box.ShowMessage(anyRead ? kMsgWarning : kMsgFailure, text, __FILE__, __LINE__);
    }

private:
    CTextRecordReader::Kind m_kind;
    RecordReader m_read;
    std::unique_ptr<CTextRecordReader> m_pRecords; // made once the file is open
};

struct CListFormat
{
    int firstNumber;
    bool viewMode;
    bool ask2D;
    StructureReader read;
};

bool AskConvertTo3D()
{
    CMsgBox box;
    return box.ShowMessage(kMsgYesNo, "Auto convert 2D models to 3D?", __FILE__, __LINE__) ==
           kMsgBoxYes;
}

// The reading loop shared by the multi-molecule formats.
bool ImportList(CQuorDoc& document, const std::string& path, const CListFormat& format)
{
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return false;
    // The molecules of one file share the blocks their atoms and bonds are
    // cut from.
    CEntityArenaScope arenaScope;
    std::string misplaced;
    for (int n = format.firstNumber;;) {
        const std::string name = NumberedName(n);
        auto pMolecule = std::make_unique<CMolecule>(name, name);
        int dimension = 3;
        const ListRead got = format.read(*pMolecule, stream, dimension);
        if (got == ListRead::End)
            break;
        if (got == ListRead::Skipped)
            continue;
        ++n;
        if (format.viewMode)
            pMolecule->SetMode(static_cast<uint32_t>(MODE_VIEW), 0);
        if (format.ask2D && dimension == 2) {
            if (AskConvertTo3D()) {
                std::string message = pMolecule->ConvertTo3D();
                message.erase(std::remove(message.begin(), message.end(), '\r'), message.end());
                if (!message.empty())
                    misplaced += "\n" + pMolecule->GetPath() + ":\n" + message;
            } else
                pMolecule->SetModel(kLineModel, 0);
        }
        // A title the file gives may repeat another molecule's name.
        pMolecule->SetPath(document.UniqueMoleculeName(pMolecule->GetPath()));
        document.AppendMolecule(std::move(pMolecule));
    }
    // A molecule is never silently another isomer than its drawing.
    if (!misplaced.empty()) {
        CMsgBox box;
        box.ShowMessage(kMsgWarning, "\"" + path + "\": " + misplaced, __FILE__, __LINE__);
    }
    if (document.MoleculeCount() > 0)
        document.SetFocusIndex(0);
    document.m_changed = true;
    document.UpdateWindowTitle(true);
    return true;
}

} // namespace

int CQuorDoc::GetImportType(const std::string& path)
{
    if (g_importPlugin.Type(path) != 0)
        return kFileTypePlugin;
    if (const int type = TypeByExtension(path); type != 0)
        return type;
    if (IsCompoundDocument(path))
        return kFileTypeCompoundDocument;
    if (IsDirectoryDocument(path))
        return kFileTypeDirectoryDocument;
    if (IsDataDirectory(path))
        return kFileTypeDataDirectory;
    if (IsDirectory(path))
        return TypeByDirectoryScan(path);
    CStream stream;
    if (stream.OpenFile(path, "r"))
        return DetectFileType(stream);
    return kFileTypeUnknown;
}

bool CQuorDoc::ImportTGF(const std::string& path)
{
    return ImportList(
        *this, path,
        {0, true, true, UntilFirstFailure([](CMolecule& m, CStream& s, int& dimension) {
             return m.ReadSketchText(s, dimension);
         })});
}

bool CQuorDoc::ImportSketch(const std::string& path)
{
    return ImportList(
        *this, path,
        {0, true, true, UntilFirstFailure([](CMolecule& m, CStream& s, int& dimension) {
             return m.ReadSketch(s, dimension);
         })});
}

bool CQuorDoc::ImportSD(const std::string& path)
{
    const int before = MoleculeCount();
    CRecordList records(CTextRecordReader::Kind::Sd,
                        [](CMolecule& m, CStream& s, int& dimension, CMsgStack& problems) {
                            return m.ReadMolfile(s, dimension, problems);
                        });
    if (!ImportList(*this, path, {1, true, true, records.Reader()}))
        return false;
    const bool anyRead = MoleculeCount() > before;
    records.Show(path, anyRead);
    // An import that read nothing leaves no empty document behind.
    return anyRead;
}

bool CQuorDoc::ImportMOL2(const std::string& path)
{
    const int before = MoleculeCount();
    CRecordList records(CTextRecordReader::Kind::Mol2,
                        [](CMolecule& m, CStream& s, int&, CMsgStack& problems) {
                            return m.ReadSybylMol2Stream(s, problems);
                        });
    if (!ImportList(*this, path, {1, true, false, records.Reader()}))
        return false;
    // A file without molecules opens as it did, without a word.
    if (records.HasReport())
        records.Show(path, MoleculeCount() > before);
    return true;
}

bool CQuorDoc::ImportReactionDB(const std::string& path)
{
    return ImportList(*this, path,
                      {0, false, false, UntilFirstFailure([](CMolecule& m, CStream& s, int&) {
                           return m.ReadReactionRecord(s);
                       })});
}

bool CQuorDoc::ImportPDB(const std::string& path)
{
    CStream stream;
    if (!stream.OpenFile(path, "r")) {
        ShowFailure("Cannot open the file " + path + ".");
        return false;
    }
    {
        CPDBProgressDialog dialog(*this, stream, CQuorSession::MainWindow());
        dialog.RunToEnd();
    }
    if (MoleculeCount() > 0)
        SetFocusIndex(0);
    m_changed = true;
    UpdateWindowTitle(true);
    return true;
}

bool CQuorDoc::ImportXYZ(const std::string& path)
{
    CStream stream;
    // An empty molecule for a file that cannot be read would be kept and saved.
    if (!stream.OpenFile(path, "r")) {
        ShowFailure("Cannot open the file " + path + ".");
        return false;
    }
    // Each frame (a trajectory step, a conformer) is a molecule of its own.
    CXyzReader reader(stream);
    CMsgBox messages;
    CMolecule* pFirst = nullptr;
    for (;;) {
        auto pMolecule =
            std::make_unique<CMolecule>(UniqueMoleculeName(GetPathBaseName(path)), NewEntryName());
        const CXyzReader::Frame frame = reader.ReadFrame(pMolecule->m_geometry, messages);
        if (frame == CXyzReader::Frame::End)
            break;
        // A frame that cannot be read is named in the messages and passed
        // over; the reader passes over lines that name no atom, so a frame of
        // none is nothing read.
        if (frame != CXyzReader::Frame::Read || pMolecule->m_geometry.m_atoms.empty())
            continue;
        (void)pMolecule->UpdateCentre();
        CMolecule* pAppended = AppendMolecule(std::move(pMolecule));
        if (pFirst == nullptr)
            pFirst = pAppended;
    }
    if (pFirst == nullptr) {
        // A file without one frame that reads (a binary file, an empty one)
        // gives no molecule, and so opens no document: it says why.
        if (messages.Count() == 0)
            messages.Add(kMsgFailure, "\"" + path + "\": the file holds no molecule", __FILE__,
                         __LINE__);
        messages.Display();
        return false;
    }
    SetFocusMolecule(pFirst, true);
    messages.Display();
    m_changed = true;
    UpdateWindowTitle(true);
    return true;
}

namespace {

// The reader's message on one line, for a list of problems: its own line
// ends become spaces.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (char c : text) {
        if (c == '\r')
            continue;
        line += c == '\n' ? ' ' : c;
    }
    Trim(line);
    return line;
}

} // namespace

bool CQuorDoc::ImportSmiles(const std::string& path)
{
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return false;
    const int before = MoleculeCount();
    bool anyAtoms = false;
    std::string problems;
    std::string line;
    // As in ImportList: the file's molecules share their entities' blocks.
    CEntityArenaScope arenaScope;
    // A SMILES line has no length limit: a long one read in pieces would
    // become several molecules.
    for (int n = 0; ReadWholeLine(stream, line); ++n) {
        Trim(line);
        const size_t end = line.find_first_of(" \r\n\t");
        const std::string smiles = line.substr(0, end);
        std::string wanted = end == std::string::npos ? std::string() : line.substr(end);
        TrimLeft(wanted);
        auto pMolecule = std::make_unique<CMolecule>(UniqueMoleculeName(wanted), NumberedName(n));
        const std::string message = pMolecule->ReadSmiles(smiles, "");
        // A line the reader refused is no molecule, not even the part of it
        // read before the fault.
        if (!message.empty()) {
            problems += "\nline " + std::to_string(n + 1) + ": " + OneLine(message);
            continue;
        }
        anyAtoms = anyAtoms || pMolecule->NumberOfAtoms() > 0;
        pMolecule->SetMode(static_cast<uint32_t>(MODE_VIEW), 0);
        AppendMolecule(std::move(pMolecule));
    }
    if (!problems.empty()) {
        const std::string what =
            anyAtoms ? "lines that could not be read were left out:" : "no line could be read:";
        CMsgBox box;
        box.ShowMessage(anyAtoms ? kMsgWarning : kMsgFailure,
                        "\"" + path + "\": " + what + problems, __FILE__, __LINE__);
        if (!anyAtoms) {
            // Nothing but blank lines was read: the refused file leaves no
            // empty molecules behind.
            while (MoleculeCount() > before)
                DeleteMolecule(MoleculeCount() - 1, false);
            return false;
        }
    }
    if (MoleculeCount() > 0)
        SetFocusIndex(0);
    m_changed = true;
    UpdateWindowTitle(true);
    return true;
}

namespace {

// One molecule's text and title as the plug-in hands them over.
class CPluginReader
{
public:
    CPluginReader(int handle, std::string path) : m_handle(handle), m_path(std::move(path))
    {
        m_text.reserve(kPluginTextGrowth);
    }

    enum class Outcome
    {
        Molecule, // m_text and m_name hold one molecule
        End,      // the file is exhausted
        Failed    // the user has been told
    };

    Outcome Next()
    {
        m_text.clear();
        // A plug-in that leaves the title alone must not give this molecule
        // the previous one's name.
        std::fill(m_name.begin(), m_name.end(), '\0');
        for (;;) {
            const int count = g_importPlugin.Read(m_handle, m_chunk.data(), kPluginChunkSize,
                                                  m_name.data(), kPluginNameSize);
            // The bridge terminates both buffers whatever the plug-in wrote.
            m_chunk[kPluginChunkSize] = '\0';
            m_name[kPluginNameSize] = '\0';
            if (count < 0) {
                m_chunk[kPluginChunkSize - 1] = '\0';
                ShowFailure(m_chunk.data());
                return Outcome::Failed;
            }
            if (count > kPluginChunkSize) {
                ShowFailure("Generic file reader returned " + std::to_string(count) +
                            " bytes for a buffer of " + std::to_string(kPluginChunkSize) + ": " +
                            m_path);
                return Outcome::Failed;
            }
            if (count == 0)
                return m_text.empty() ? Outcome::End : Outcome::Molecule;
            if (m_text.size() + static_cast<size_t>(count) >= m_text.capacity())
                m_text.reserve(m_text.capacity() + kPluginTextGrowth);
            m_text.append(m_chunk.data(), static_cast<size_t>(count));
        }
    }

    // The text up to its first NUL, as the input reader takes it.
    size_t TextLength() const { return std::strlen(m_text.c_str()); }
    const char* Text() const { return m_text.c_str(); }
    std::string Title() const { return m_name.data(); }

private:
    int m_handle;
    std::string m_path;
    std::string m_text;
    std::vector<char> m_chunk = std::vector<char>(kPluginChunkSize + 1, '\0');
    std::vector<char> m_name = std::vector<char>(kPluginNameSize + 1, '\0');
};

} // namespace

bool CQuorDoc::ImportGeneric(const std::string& path)
{
    const int handle = g_importPlugin.Open(path);
    if (handle == 0) {
        ShowFailure("Generic open failed: " + path);
        return false;
    }
    CPluginReader reader(handle, path);
    int unnamed = 0;
    while (reader.Next() == CPluginReader::Outcome::Molecule) {
        const std::string title = reader.Title();
        const std::string name =
            UniqueMoleculeName(title.empty() ? NumberedName(unnamed++) : title);
        auto pMolecule = std::make_unique<CMolecule>(name, NewEntryName());
        CStream text;
        if (text.AttachBuffer(const_cast<char*>(reader.Text()), "r",
                              static_cast<uint32_t>(reader.TextLength())))
            (void)pMolecule->ReadInput(text);
        AppendMolecule(std::move(pMolecule));
    }
    g_importPlugin.Close(handle);
    if (MoleculeCount() > 0)
        SetFocusIndex(0);
    m_changed = true;
    UpdateWindowTitle(true);
    return true;
}

bool CQuorDoc::ImportDocumentMolecules(const std::string& path)
{
    CFileHandle other;
    if (other.Open(path, "r", false) != 1) {
        other.Close();
        return false;
    }
    CFileHandle listHandle;
    std::vector<std::string> entries;
    CFileHandle* pList = other.OpenExistingMoleculeList(listHandle, entries);
    if (pList == nullptr) {
        other.Close();
        return false;
    }
    SortChemicalNames(entries);
    for (const std::string& entry : entries) {
        CFileHandle child;
        if (!child.OpenExistingChild(entry, pList))
            continue;
        CStream records;
        {
            CMolecule molecule(entry, entry);
            CMsgStack messages;
            // A molecule that could not be read whole is not brought over
            // half read; the message names it and what was wrong.
            const bool loaded = molecule.Load(child, messages) == 1;
            const bool written =
                loaded && records.OpenMemory() && molecule.WriteToStream(records) == 0;
            molecule.ReleaseStorage();
            child.Reset();
            if (!loaded)
                ShowFailure(ReadFailureText(entry, messages));
            if (!written)
                continue;
        }
        records.Rewind();
        (void)PasteMolecules(records, -1);
    }
    if (MoleculeCount() > 0)
        SetFocusIndex(MoleculeCount() - 1);
    listHandle.Detach();
    other.Close();
    return true;
}

CQuorDoc::CPasteResult CQuorDoc::PasteMolecules(CStream& stream, int index)
{
    CPasteResult result;
    CMolecule* pLastRead = nullptr;
    CCard card;
    for (;;) {
        uint32_t id = 0;
        if (!card.ReadRecord(&stream, id)) {
            result.m_damaged = true;
            break;
        }
        if (id == kRecordEnd)
            break;
        if (id != kMoleculeStartRecord)
            continue;
        const int position = index < 0 || index >= MoleculeCount() ? MoleculeCount() : index;
        CMolecule* pMolecule = NewMolecule(position, "", true);
        const std::string placeholder = pMolecule->GetPath();
        CMsgBox messages;
        const int read = pMolecule->ReadFromStream(stream, messages);
        messages.Display();
        if (read != 1) {
            // A molecule cut short is not kept half read.
            DeleteMolecule(position, false);
            if (pLastRead != nullptr)
                SetFocusMolecule(pLastRead, false);
            result.m_damaged = true;
            break;
        }
        const std::string stored = pMolecule->GetPath();
        if (index != -1)
            ++index;
        // The molecule holds its placeholder name in the document's list of
        // names until it is given the stored one.
        pMolecule->SetPath(placeholder);
        if (!EqualsNoCase(stored, placeholder) && !stored.empty()) {
            pMolecule->SetPath(UniqueMoleculeName(stored));
            MoleculeNamesChanged();
        }
        pLastRead = pMolecule;
        ++result.m_count;
    }
    return result;
}

bool CQuorDoc::ImportEntry(const std::string& path)
{
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return false;
    (void)PasteMolecules(stream, -1);
    return true;
}

bool CQuorDoc::RenameMolecule(int index, const std::string& name)
{
    std::string trimmed = name;
    Trim(trimmed);
    CMolecule* pMolecule = GetMolecule(index);
    if (trimmed.empty() || pMolecule == nullptr)
        return false;
    for (int i = 0; i < MoleculeCount(); ++i) {
        if (i != index && EqualsNoCase(GetMolecule(i)->GetPath(), trimmed)) {
            ShowFailure("A molecule \"" + trimmed + "\" already exists in this document.");
            return false;
        }
    }
    pMolecule->SetPath(trimmed);
    MoleculeNamesChanged();
    if (pMolecule == m_pFocus)
        UpdateWindowTitle(false);
    UpdateMainWindow();
    UpdateViews(false);
    return true;
}

bool CQuorDoc::AppendMolecules(const std::string& path)
{
    switch (GetImportType(path)) {
    case kFileTypeUnknown:
        ShowFailure("Unable to determine import file type.");
        return false;
    case kFileTypePng:
        if (m_pFocus != nullptr) {
            CMsgStack dropped;
            if (m_pFocus->m_embedded.AddFile(path, dropped)) {
                m_changed = true;
                UpdateViews(false);
            }
        }
        break;
    case kFileTypeCompoundDocument:
    case kFileTypeDirectoryDocument:
        (void)ImportDocumentMolecules(path);
        m_changed = true;
        break;
    case kFileTypePdb:
        (void)ImportPDB(path);
        m_changed = true;
        break;
    case kFileTypeDataDirectory:
        (void)ImportDataDirectory(path);
        m_changed = true;
        break;
    default:
        (void)ImportMolecule(path);
        m_changed = true;
        break;
    }
    UpdateWindowTitle(false);
    // What was added is shown whole.
    CQuorSession::FitViewToScene();
    UpdateMainWindow();
    return true;
}
