// The molecule's own stream ("Molecule") and the texts the output viewer asks for.
#include "core/molecule/Molecule.h"

#include "core/model/ChangeBits.h"
#include "core/records/Binary.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <sys/stat.h>

namespace {

// ReadStream stops at kEndRecord or at kRecordEnd and passes over ids it does not know.
// WriteStream writes only the name and view records, so a reader must not insist on a kEndRecord.
constexpr uint32_t kNameRecord = 0xBD0000C0;
constexpr uint32_t kViewRecord = 0xBD000150;
constexpr uint32_t kEndRecord = 0xBD0002A0;
constexpr const char* kMoleculeStream = "Molecule";
constexpr const char* kAssertSource = "VUZovu/Molecule";

// Storage may be read for a text block only while no change made its stored copy stale.
CFileHandle* StorageUnless(CMolecule& molecule, uint64_t staleBits)
{
    // One stale bit is enough to refuse the storage, and so is a null handle. The pointer returned
    // otherwise refers to the molecule's own member, so it must not outlive the molecule.
    if ((molecule.GetModified() & staleBits) != 0 || molecule.m_fileHandle.IsNull())
        return nullptr;
    return &molecule.m_fileHandle;
}

} // namespace

// The order of the Put calls is the format of the stream: ReadStream and ReadViewRecord take the
// values back in the same order, so both sides have to change together.
bool CMolecule::WriteStream(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kNameRecord);
    card.PutString(m_path);
    card.PutString(m_geometry.m_notes);
    card.PutInt(m_entryIndex);
    if (!card.WriteRecord(&stream))
        return false;
    // Elements 12..14 of the rotation are always 0 and not stored.
    card.BeginRecord(kViewRecord);
    // Rotation elements 0..11, three translation components and rotation element 15 make 12 + 3 +
    // 1 = 16 doubles, the number ReadViewRecord asks for.
    for (int i = 0; i < 12; ++i)
        card.PutDouble(m_rotation[static_cast<size_t>(i)]);
    for (double component : m_translation)
        card.PutDouble(component);
    card.PutDouble(m_rotation[15]);
    return card.WriteRecord(&stream);
}

bool CMolecule::ReadViewRecord(CCard& card)
{
    // All 16 values go to a local array first, so a short record leaves the current view
    // untouched. Slots 12..14 carry the translation; the same elements of m_rotation are not
    // written here and keep what they hold.
    double values[16];
    if (!card.GetDoubleArray(values, 16))
        return false;
    std::copy(values, values + 12, m_rotation.begin());
    m_translation = {values[12], values[13], values[14]};
    m_rotation[15] = values[15];
    return true;
}

// Handles records in whatever order they come until an end id. A failure adds one message and
// returns false, but members set by earlier records keep their new values.
bool CMolecule::ReadStream(CStream& stream, CMsgStack& messages)
{
    CCard card;
    for (;;) {
        uint32_t id = 0;
        bool read = card.ReadRecord(&stream, id);
        if (read && (id == kEndRecord || id == kRecordEnd))
            return true;
        if (read && id == kViewRecord)
            read = ReadViewRecord(card);
        if (read && id == kNameRecord) {
            read = card.GetString(m_path) && card.GetString(m_geometry.m_notes);
            // The entry index may be absent: a name record with both strings still counts as good,
            // and the index then becomes -1.
            if (read && !card.GetInt(m_entryIndex))
                m_entryIndex = -1;
        }
        // Reached with read false when the record itself, its view values or its strings could not
        // be read, so the three cases share one message.
        if (!read) {
            messages.Add(0, "Molecule stream is corrupted", kAssertSource, __LINE__);
            return false;
        }
    }
}

bool CMolecule::LoadMoleculeStream(CFileHandle& handle, CMsgStack& messages)
{
    CStream in;
    // This open only tests whether the stream exists. A storage without it is no error: the
    // function returns true and the members stay as they were.
    if (!in.Open(kMoleculeStream, "r", &handle))
        return true;
    in.Close();
    CStream memory;
    if (!ReadStreamToMemory(kMoleculeStream, handle, memory)) {
        messages.Add(0, "Molecule stream is corrupted", kAssertSource, __LINE__);
        return false;
    }
    return ReadStream(memory, messages);
}

// The caller's string is changed to upper case in place, so names match in either case. An unknown
// name gives a null pointer.
const char* CMolecule::GetSectionText(std::string& name)
{
    name = ToUpper(name);
    // The masks of the three blocks differ in their top digit and share 0x00020001, so a change in
    // either shared bit keeps all three from being read from storage.
    if (name == "OUTPUT")
        return m_output.GetText(StorageUnless(*this, 0x20020001));
    if (name == "OUTPUT2")
        return m_output2.GetText(StorageUnless(*this, 0x40020001));
    if (name == "ARCHIVE")
        return m_archive.GetText(StorageUnless(*this, 0x10020001));
    if (name == "PROPERTYARCHIVE") {
        // The text is built from m_properties on the first request and reused while the block has
        // text. It gets no storage handle because its source is in memory.
        if (!m_propertyArchiveText.HasText()) {
            CStream text;
            if (text.OpenMemory() && m_properties.WriteAllText(text)) {
                text.Rewind();
                (void)m_propertyArchiveText.ReadStream(text);
            }
        }
        return m_propertyArchiveText.GetText(nullptr);
    }
    if (name == "JOBLOG")
        return m_jobLog.GetText();
    return nullptr;
}

namespace {

constexpr const char* kMarkerFile = "/_quorvat";
constexpr uint32_t kResultsFromElsewhere = 0x70800000; // archive, outputs, properties
constexpr uint32_t kStaleOutputs = CHANGE_STRUCTURE | CHANGE_RESULTS;
constexpr uint32_t kStaleProperties = CHANGE_STRUCTURE | CHANGE_RESULTS | CHANGE_PROPERTIES;
constexpr int kEmbeddedFailed = 0x40;

bool IsRegularFile(const std::string& path)
{
    struct stat info = {};
    // stat follows symbolic links, so a link to a regular file passes too. A missing path or a
    // directory gives false.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The stream's new content is built in memory first, so that a writer that
// fails leaves the stored stream as it was; then it replaces the stream in
// one write.
template <class TFill>
bool WriteWholeStream(CFileHandle& handle, const std::string& name, TFill fill)
{
    // The short circuit keeps the order: the stored stream is not touched unless the memory stream
    // opened and fill succeeded.
    CStream memory;
    return memory.OpenMemory() && fill(memory) && WriteStreamFromMemory(name, handle, memory);
}

} // namespace

// Streams whose removal waits until everything else of a save is written:
// a save that fails half way must not have taken away what was stored.
class CMolecule::CSaveState
{
public:
    CSaveState(CFileHandle& handle, CMsgStack& messages) : m_handle(handle), m_messages(messages) {}

    // Only the first failure is reported. A failure does not stop the save, because the write has
    // already run as the argument by the time Check is called, so later parts are still attempted.
    void Check(bool written, const std::string& what)
    {
        if (written || !m_ok)
            return;
        m_ok = false;
        m_messages.Add(kMsgFailure, "Unable to save " + what + ".", kAssertSource, __LINE__);
    }
    void RemoveLater(const std::string& name) { m_doomed.push_back(name); }
    // Must be the last step of a save. After an earlier failure nothing is removed; a removal that
    // fails is recorded through Check, and the loop still goes on to the other names.
    bool Finish()
    {
        if (!m_ok)
            return false;
        for (const std::string& name : m_doomed)
            Check(m_handle.RemoveStream(name), "(removing) " + name);
        return m_ok;
    }
    bool Ok() const { return m_ok; }

private:
    CFileHandle& m_handle;
    CMsgStack& m_messages;
    std::vector<std::string> m_doomed;
    bool m_ok = true;
};

// The binary archive wins, and the text form is read only when the binary one cannot be opened.
// Results of the reads are dropped, so damaged results do not make the molecule fail to load.
void CMolecule::LoadResults(CFileHandle& handle, CMsgStack& messages)
{
    CStream in;
    if (in.Open("BinaryPropertyArchive", "r", &handle))
        (void)ReadBinaryPropertyArchive(in, messages);
    else if (in.Open("PropertyArchive", "r", &handle))
        ReadPropertyArchiveText(in);
    in.Close();
    if (in.Open("MatchList", "r", &handle))
        (void)m_matches.Read(in);
}

// Returns 0 when the molecule stream or the rules fail, otherwise what the geometry read gave,
// with 1 for success. The rules come before the geometry because its read takes them; job log, CSD
// data and embedded files may fail without ending the load.
int CMolecule::Load(CFileHandle& handle, CMsgStack& messages)
{
    m_fileHandle = handle;
    if (!LoadMoleculeStream(handle, messages))
        return 0;
    (void)m_jobLog.Load(handle, messages);
    (void)m_csdData.GetRawFromStorage(handle);
    if (!m_rules.Load(&handle, messages))
        return 0;
    m_graphics.Read(handle, messages);
    const int read = m_geometry.Read(&handle, &m_rules, &messages);
    if (read != 1)
        return read;
    LoadResults(handle, messages);
    (void)m_embedded.Load(handle, messages);
    UpdateCentre();
    return 1;
}

// Reads again what can change in storage and keeps the rules, CSD data and embedded files already
// loaded. Unlike in Load, a job log that fails ends it, and that happens before anything is
// cleared.
int CMolecule::Refresh(CFileHandle& handle, CMsgStack& messages)
{
    m_fileHandle = handle;
    if (!LoadMoleculeStream(handle, messages) || !m_jobLog.Load(handle, messages))
        return 0;
    for (CTextBlock* pBlock : {&m_output, &m_output2, &m_archive, &m_propertyArchiveText})
        pBlock->Clear();
    m_properties.Clear();
    m_graphics.Clear();
    m_graphics.Read(handle, messages);
    m_geometry.Clear();
    const int read = m_geometry.Read(&handle, &m_rules, &messages);
    if (read != 1)
        return read;
    LoadResults(handle, messages);
    UpdateCentre();
    return 1;
}

int CMolecule::ImportDirectory(const std::string& path, CMsgStack& messages)
{
    // The marker name begins with a slash, so path is given without one at its end: "/tmp/a" tests
    // "/tmp/a/_quorvat".
    if (!IsRegularFile(path + kMarkerFile)) {
        messages.Add(kMsgFailure, path + " is not a molecule directory.", kAssertSource, __LINE__);
        return 0;
    }
    CFileHandle directory;
    const int32_t opened = directory.Open(path, "r", true);
    if (opened != OPEN_OK) {
        if (opened == OPEN_IN_USE)
            directory.Close();
        messages.Add(kMsgFailure, "Unable to open: " + path, kAssertSource, __LINE__);
        return 0;
    }
    (void)Load(directory, messages);
    // Called for the side effect: the texts have to be fetched while the directory is still open.
    for (CTextBlock* pBlock : {&m_output, &m_output2, &m_archive})
        (void)pBlock->GetText(&directory);
    m_graphics.PrepareCopy(directory);
    LoadEmbeddedForCopy(messages);
    // Marks the results as changed, so that the next save writes them instead of relying on
    // streams already stored.
    m_modified |= kResultsFromElsewhere;
    // Load made this directory the molecule's storage, so the molecule lets go of it before the
    // handle is closed.
    ReleaseStorage();
    directory.Close();
    return 1;
}

void CMolecule::LoadEmbeddedForCopy(CMsgStack& messages)
{
    // The embedded files leave with the directory's storage: their bytes are
    // read now and marked, so that the next save writes them into the document.
    std::vector<std::string> names;
    m_embedded.ListNames(names);
    for (const std::string& name : names) {
        CBinary* pBlob = m_embedded.Find(name);
        uint32_t size = 0;
        if (pBlob != nullptr && m_embedded.GetBlobData(*pBlob, size, messages) != nullptr)
            pBlob->SetFlags(static_cast<uint32_t>(CBinary::kChangeEmbedded), 0);
    }
}

// Text in the block is written if its bit is set or the storage has no such stream, as when saving
// to a new place. No text with the bit set queues the stream for removal; no text with the bit
// clear leaves it alone.
void CMolecule::SaveTextBlock(CTextBlock& block, uint32_t bit, uint32_t modified, CSaveState& state)
{
    CFileHandle& handle = m_fileHandle;
    // Remembers that the text was brought in just for this save, so that it can be dropped again
    // afterwards.
    const bool loadedHere = !block.HasText() && block.LoadExternal();
    if (block.HasText()) {
        if ((modified & bit) != 0 || !block.ExistsInStorage(handle))
            state.Check(block.WriteToStorage(handle), block.GetStreamName());
        if (loadedHere)
            block.SetData(nullptr);
    } else if ((modified & bit) != 0) {
        state.RemoveLater(block.GetStreamName());
    }
}

void CMolecule::SavePropertyArchive(uint32_t modified, CSaveState& state)
{
    CFileHandle& handle = m_fileHandle;
    // With nothing stale the archive text is carried along as it stands and neither stored form is
    // removed.
    if ((modified & kStaleProperties) == 0) {
        const bool loadedHere =
            !m_propertyArchiveText.HasText() && m_propertyArchiveText.LoadExternal();
        if (m_propertyArchiveText.HasText())
            state.Check(m_propertyArchiveText.WriteToStorage(handle), "PropertyArchive");
        if (loadedHere)
            m_propertyArchiveText.SetData(nullptr);
        return;
    }
    if (m_properties.IsEmpty()) {
        state.RemoveLater("PropertyArchive");
        state.RemoveLater("BinaryPropertyArchive");
    } else if (GetPreferences().m_binaryPropArc != 0) {
        state.Check(WriteWholeStream(handle, "BinaryPropertyArchive",
                                     [this](CStream& s) { return m_properties.WriteBinary(s); }),
                    "BinaryPropertyArchive");
        state.RemoveLater("PropertyArchive");
    } else {
        state.Check(WriteWholeStream(handle, "PropertyArchive",
                                     [this](CStream& s) { return m_properties.WriteAllText(s); }),
                    "PropertyArchive");
        // LoadResults prefers the binary form, so an old binary stream left here would hide the
        // text just written.
        state.RemoveLater("BinaryPropertyArchive");
    }
}

// Returns 0 on failure, otherwise the result of WriteCommands, to which kEmbeddedFailed may be
// added.
int CMolecule::Save(CFileHandle& handle, CMsgStack& messages)
{
    const auto modified = static_cast<uint32_t>(GetModified());
    const uint64_t geometryModified = m_geometry.GetModified();
    m_fileHandle = handle;
    CSaveState state(handle, messages);
    state.Check(handle.WriteMarkerFile(), "the molecule marker");
    state.Check(WriteWholeStream(handle, "Molecule", [this](CStream& s) { return WriteStream(s); }),
                "Molecule");
    state.Check(m_rules.Save(&handle, messages), "Rules");
    state.Check(m_csdData.WriteToStorage(handle), "CSDData");
    state.Check(m_jobLog.Save(handle), "JobLog");
    // A change of structure or results drops both outputs, while the archive below is dropped for
    // a structure change only.
    if ((modified & kStaleOutputs) != 0) {
        state.RemoveLater("Output");
        state.RemoveLater("Output2");
    } else {
        SaveTextBlock(m_output, static_cast<uint32_t>(CHANGE_OUTPUT), modified, state);
        SaveTextBlock(m_output2, static_cast<uint32_t>(CHANGE_OUTPUT2), modified, state);
    }
    if ((modified & CHANGE_STRUCTURE) != 0)
        state.RemoveLater("Archive");
    else
        SaveTextBlock(m_archive, static_cast<uint32_t>(CHANGE_ARCHIVE), modified, state);
    SavePropertyArchive(modified, state);

    int result = 1;
    CStream commands;
    if (commands.Open("Commands", "w", &handle))
        result = WriteCommands(commands, messages);
    state.Check(commands.CloseChecked(), "Commands");
    state.Check(m_matches.Save(handle), "MatchList");
    state.Check(m_geometry.Write(&handle, m_path), "the structure");
    state.Check(m_graphics.Write(handle) == 1, "Graphics");
    // Embedded files that fail do not fail the save: a result of 1 becomes 0x41, and the change
    // bits are still cleared at the end.
    if (!m_embedded.Save(handle, messages))
        result |= kEmbeddedFailed;
    if (!state.Finish()) {
        // The structure may have been written while a later part failed: its
        // results were not removed, so the next save must see the edit again.
        m_geometry.m_modified |= geometryModified;
        return 0;
    }
    m_modified = 0;
    return result;
}

int CMolecule::WriteCommands(CStream& stream, CMsgStack& messages)
{
    // Has to precede BuildCommandList, which works from the calculations held in the geometry.
    m_geometry.UpdateCalculationKeywords();
    std::string line;
    const int result = m_geometry.m_calculations.BuildCommandList(
        m_path, GetIsotopeText(), GetElementCountText(), m_properties.GetStringRow("PROP_KEYWORDS"),
        m_graphics.GetRequestsText(), m_properties.GetStringRow("INITIAL_KEYWORDS"), line,
        messages);
    // A failed write is the stream's error state, which its closing reports.
    (void)stream.WriteText(line);
    return result;
}
