/*
 * Loads index files from a list of directories on a background thread and answers lookups by
 * SMILES key. ThreadMain clears the index, then Load walks directories, files and records;
 * AddRecord files each record under its normalised key in m_entries and publishes the key's values
 * in m_lookups, so lookups can answer while loading goes on. Only a completed load builds the scan
 * rows and sets m_loaded, which Resolve requires. Searches must be stopped first and the loader
 * joined next before the index is cleared or loaded again, because other structures point into the
 * map.
 */
#include "gui/common/NameDatabase.h"

#include "core/records/IndexFile.h"
#include "core/storage/DebugLog.h"
#include "core/storage/StoragePath.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "gui/common/DocumentWindow.h"
#include "platform/DirectoryListing.h"
#include "platform/WorkerPriority.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

constexpr int kOtherMethodBit = 0x10;
// A record holds its method index as a uint16_t, which can tell 65536 methods apart.
constexpr size_t kMostMethods = 65536;
constexpr const char* kIndexExtension = ".QVINDEX";
constexpr const char* kEntryExtension = ".qventry";

struct CFixedMethod
{
    const char* m_label;
    int m_bit;
};

// A label's place here is its method index in each load: "" is 0, "3-21G" is 1. Records sort by
// that index, so reordering the table reorders them. Labels must be in upper case, because
// AddRecord converts a file's method to upper case before comparing.
constexpr CFixedMethod kFixedMethods[] = {{"", 0x10},
                                          {"3-21G", 0x1},
                                          {"6-31G*", 0x2},
                                          {"6-311+G**", 0x100},
                                          {"6-311++G(2DF,2P)", 0x10},
                                          {"EDF1/6-31G*", 0x20},
                                          {"B3LYP/6-31G*", 0x4},
                                          {"B3LYP/6-311+G**", 0x200},
                                          {"MP2/6-31G*", 0x8},
                                          {"MP2/6-311+G**", 0x400},
                                          {"G3(MP2)", 0x800},
                                          {"AM1", 0x40},
                                          {"PM3", 0x80}};

// Gives the accessors that return a reference something lasting to refer to when an index is out
// of range.
const std::string& EmptyText()
{
    static const std::string empty;
    return empty;
}

void PostIndexEvent(QObject* pReceiver)
{
    // Posting is allowed from the loader thread: Qt queues the event for the receiver's own thread
    // and deletes it after delivery. Without a window nobody is told.
    if (pReceiver != nullptr)
        QCoreApplication::postEvent(pReceiver,
                                    new QEvent(static_cast<QEvent::Type>(kNameIndexEventType)));
}

bool HasIndexExtension(const std::string& name)
{
    const size_t length = std::char_traits<char>::length(kIndexExtension);
    return name.size() >= length &&
           CompareNoCase(name.substr(name.size() - length), kIndexExtension) == 0;
}

// An entry-file name read from a shared directory names a file beside its
// index, never one elsewhere.
bool IsPlainBaseName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos;
}

std::unique_ptr<CIndexRecord> MakeRecord(const CIndexFileRecord& fields, uint16_t directoryBit)
{
    auto pRecord = std::make_unique<CIndexRecord>();
    pRecord->m_offset = fields.m_offset;
    pRecord->m_energyHartree = fields.m_energyHartree;
    pRecord->m_directoryBit = directoryBit;
    pRecord->m_checksum = fields.m_checksum;
    // Only the high byte belongs to the record: flags 0x0804 leave 0x08 here, while MergeRecord
    // adds 0x04 to the entry.
    pRecord->m_highFlags = static_cast<uint8_t>(fields.m_flags >> 8);
    pRecord->m_arrows = fields.m_arrows;
    return pRecord;
}

CNameDatabase::CEntryMap::node_type MakeEntryNode(const CIndexFileRecord& fields)
{
    auto pEntry = std::make_unique<CIndexEntry>();
    pEntry->m_weight = fields.m_weight;
    std::copy(std::begin(fields.m_screens), std::end(fields.m_screens), pEntry->m_screens);
    pEntry->m_name = fields.m_name;
    std::string key = CNameDatabase::NormalizeChirality(fields.m_smiles);
    // Must come before the key is moved into the map node below.
    pEntry->CountRingClosures(key);
    // Emplacing into a spare map and extracting again allocates the node here, so that AddRecord
    // can later link it in under the lock without allocating.
    CNameDatabase::CEntryMap spare;
    return spare.extract(spare.emplace(std::move(key), std::move(pEntry)).first);
}

// The values of the record that belong to its compound, then the record itself.
void MergeRecord(const CIndexFileRecord& fields, std::unique_ptr<CIndexRecord> pRecord,
                 CIndexEntry& entry)
{
    if (entry.m_cas == 0)
        entry.m_cas = fields.m_cas;
    if ((fields.m_flags & kIndexHeatOfFormation) != 0)
        entry.m_heatKJPerMol = fields.m_heatKJPerMol;
    entry.m_lowFlags |= static_cast<uint8_t>(fields.m_flags & 0xFF);
    entry.AddRecord(std::move(pRecord));
}

int64_t FileSize(const std::string& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // With -1 for a file that cannot be sized, no offset passes the range check in ReadIndexFile,
    // so its records are skipped.
    return error ? -1 : static_cast<int64_t>(size);
}

} // namespace

CNameDatabase::~CNameDatabase()
{
    // The thread uses this object's members, and destroying a std::thread that is still joinable
    // ends the program.
    StopLoader();
}

void CNameDatabase::Start(const std::string& directoryList)
{
    StopSearches();
    StopLoader();
    StartLoader(directoryList);
}

void CNameDatabase::Reload(const std::string& directoryList)
{
    // The loader empties the map first: a search walking it must end before.
    StopSearches();
    StopLoader();
    StartLoader(directoryList);
}

void CNameDatabase::Shutdown()
{
    DebugLog("CNameDatabase::Shutdown: database shutdown started\n");
    StopSearches();
    m_stopRequested = true;
    if (m_loader.joinable())
        m_loader.join();
    DebugLog("CNameDatabase::Shutdown: thread was joined\n");
    m_stopRequested = false;
    m_loading = false;
    // Left until the searches and the loader have ended, since either may still be using the map.
    Clear();
}

void CNameDatabase::Clear()
{
    // The lookup table first: its cells point into the map.
    m_lookups.Clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loaded = false;
    // Handles made earlier carry the old number, so Resolve refuses them even if a new record
    // later lands at the same address.
    ++m_generation;
    // The rows point at the map's keys and entries, so they go before the map does.
    m_scanRows = {};
    m_entries.clear();
    m_directoryList.clear();
    m_entryFiles.clear();
    m_origins.clear();
    m_methods.clear();
    m_methodBits.clear();
}

// Blocks until the loader ends. False means that the load was stopped, that its directory list
// could not be parsed, or that none was started.
bool CNameDatabase::Wait()
{
    if (m_loader.joinable())
        m_loader.join();
    return m_loaded;
}

void CNameDatabase::TakeMessages(CMsgStack& messages)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Copied and emptied under one lock, so a message the loader adds meanwhile is neither lost
    // nor handed out twice.
    for (const CMsgRecord& record : m_messages.Records())
        messages.Add(record.m_type, record.m_text, record.m_sourceFile, record.m_line);
    m_messages.Clear();
}

void CNameDatabase::AddSearchStopper(const void* pOwner, std::function<void()> stopAndJoin)
{
    // The list has no lock: adding, removing and StopSearches must not overlap between threads. A
    // stopper must not add or remove stoppers itself, as StopSearches is walking the list when it
    // calls it.
    m_searchStoppers.emplace_back(pOwner, std::move(stopAndJoin));
}

void CNameDatabase::RemoveSearchStopper(const void* pOwner)
{
    m_searchStoppers.erase(
        std::remove_if(m_searchStoppers.begin(), m_searchStoppers.end(),
                       [pOwner](const auto& stopper) { return stopper.first == pOwner; }),
        m_searchStoppers.end());
}

void CNameDatabase::StopSearches()
{
    for (const auto& stopper : m_searchStoppers)
        stopper.second();
}

void CNameDatabase::StartLoader(const std::string& directoryList)
{
    // Handles and searches are refused from now on, not only once the loader
    // has begun to empty the map.
    m_loaded = false;
    m_stopRequested = false;
    m_loading = true;
    // Fetched on the calling thread and passed on as a bare pointer. The window must outlive the
    // load, because ThreadMain posts to it once more at the end.
    QObject* pReceiver = CDocumentWindow::Current();
    // The previous loader must have been joined by now: assigning to a std::thread that is still
    // joinable ends the program. The directory list is copied for the thread.
    m_loader = std::thread(&CNameDatabase::ThreadMain, this, directoryList, pReceiver);
    LowerToWorkerPriority(m_loader.native_handle());
}

void CNameDatabase::StopLoader()
{
    // The loader looks at this flag between directories, files and records, so the join waits for
    // about one record's work.
    m_stopRequested = true;
    if (m_loader.joinable())
        m_loader.join();
    // Lowered again so that the request does not outlast the thread it was meant for.
    m_stopRequested = false;
}

void CNameDatabase::ThreadMain(std::string directoryList, QObject* pReceiver)
{
    m_loaded = false;
    PostIndexEvent(pReceiver);
    Clear();
    Load(directoryList);
    // Cleared before the second event, so that its handler finds the load ended. The first event
    // was posted before the index was emptied.
    m_loading = false;
    PostIndexEvent(pReceiver);
}

void CNameDatabase::Load(const std::string& directoryList)
{
    std::vector<std::string> directories;
    CMsgStack parsed;
    // Parsed into local objects without the lock. On failure the messages are kept for
    // TakeMessages, and the index stays empty with m_loaded false.
    if (!ParseDirectoryList(directoryList, directories, parsed, true)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const CMsgRecord& record : parsed.Records())
            m_messages.Add(record.m_type, record.m_text, record.m_sourceFile, record.m_line);
        return;
    }
    for (size_t i = 0; i < directories.size(); ++i)
        DebugLog("CNameDatabase::Load: m_directoryList[%d] is %s\n", static_cast<int>(i),
                 directories[i].c_str());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopRequested)
            return;
        // Set in full before any file is read, so a directory's bit follows its place in the list
        // rather than the files found in it.
        m_directoryList = directories;
        // The two vectors run in parallel for the fixed methods only; MethodIndexOf extends
        // m_methods alone.
        for (const CFixedMethod& method : kFixedMethods) {
            m_methods.emplace_back(method.m_label);
            m_methodBits.push_back(method.m_bit);
        }
    }
    m_directoryLimitShown = false;
    for (const std::string& directory : directories) {
        if (m_stopRequested)
            break;
        LoadDirectory(directory);
    }
    DebugLog("Database load complete\n");
    // A stopped load keeps what it has published for lookups, but gets no scan rows and never
    // counts as loaded.
    if (m_stopRequested)
        return;
    // Built before m_loaded is set, so whoever sees the index loaded finds the rows complete.
    MakeScanRows();
    m_loaded = true;
}

// The entries' values change no more once the load has ended: the rows stay
// true to them until the next Clear.
void CNameDatabase::MakeScanRows()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scanRows.clear();
    m_scanRows.reserve(m_entries.size());
    // The rows keep addresses of keys and entries, which a map leaves in place when others are
    // added.
    for (const auto& [key, pEntry] : m_entries)
        m_scanRows.emplace_back(key, *pEntry);
}

void CNameDatabase::LoadDirectory(const std::string& directory)
{
    std::vector<std::string> names;
    // A directory that cannot be listed is passed over and the load goes on with the next.
    if (!ListDirectoryNames(directory, names))
        return;
    // A fixed order, so that "first" and "last" among files mean the same on every load.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (m_stopRequested)
            return;
        if (!HasIndexExtension(name))
            continue;
        const std::string path = directory + "/" + name;
        DebugLog("CNameDatabase::Loading %s\n", path.c_str());
        ReadIndexFile(path);
    }
}

void CNameDatabase::ReadIndexFile(const std::string& path)
{
    CFileState file;
    // The bit comes first: a file whose directory is beyond the limit is not even opened.
    if (!DirectoryBitOf(path, file.m_directoryBit))
        return;
    file.m_directory = path.substr(0, path.rfind('/'));
    CStream stream;
    if (!stream.OpenFile(path, "r"))
        return;
    CIndexFileReader reader(stream);
    CIndexFileRecord fields;
    while (!m_stopRequested) {
        const IndexReadResult result = reader.Next(fields);
        if (result == IndexReadResult::OtherVersion)
            AddMessage("Database Index file " + path + " is a version " +
                       std::to_string(reader.Version()) + " file.\nThis program requires version " +
                       std::to_string(kIndexFileVersion) + " files.\nThe file will be ignored.");
        // The end of the file, an error and another version all stop here; records read before
        // that stay in the index.
        if (result != IndexReadResult::Record)
            return;
        if (!IsPlainBaseName(fields.m_entryFile)) {
            DebugLog("CNameDatabase: %s: entry file name \"%s\" skipped\n", path.c_str(),
                     fields.m_entryFile.c_str());
            continue;
        }
        // The size is asked once for a run of records naming the same entry file. While it is
        // negative it is asked again for each record.
        if (fields.m_entryFile != file.m_sizedEntryFile || file.m_entryFileSize < 0) {
            file.m_sizedEntryFile = fields.m_entryFile;
            file.m_entryFileSize =
                FileSize(file.m_directory + "/" + fields.m_entryFile + kEntryExtension);
        }
        // An offset must lie inside the entry file: 500 bytes allow 0 to 499, and an empty file
        // allows none.
        if (fields.m_offset < 0 || fields.m_offset >= file.m_entryFileSize) {
            DebugLog("CNameDatabase: %s: offset %d lies beyond entry file \"%s\"\n", path.c_str(),
                     static_cast<int>(fields.m_offset), fields.m_entryFile.c_str());
            continue;
        }
        AddRecord(fields, file);
    }
}

bool CNameDatabase::DirectoryBitOf(const std::string& path, uint16_t& bit)
{
    const std::string directory = path.substr(0, path.rfind('/'));
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find(m_directoryList.begin(), m_directoryList.end(), directory);
    const size_t index = static_cast<size_t>(found - m_directoryList.begin());
    // A directory not found has the index it would take if appended, so this one test covers known
    // and new directories alike.
    if (index >= kMostDirectories) {
        // Once for the load, not once for each file: one box per file would bury the user.
        if (!m_directoryLimitShown)
            m_messages.Add(kMsgLimit, "QCD 16 directory limit exceeded.", __FILE__, __LINE__);
        m_directoryLimitShown = true;
        return false;
    }
    if (found == m_directoryList.end())
        m_directoryList.push_back(directory);
    // Index 3 gives 0x0008. RecordDirectory reverses this, so entries of m_directoryList must not
    // be moved while records exist.
    bit = static_cast<uint16_t>(1u << index);
    return true;
}

// The caller holds m_mutex. Only the previous text is compared, so A, A, B, A takes three slots;
// that costs a few duplicates but spares a search of the whole table for each record.
void CNameDatabase::InternTexts(const CIndexFileRecord& fields, CFileState& file)
{
    // Runs of equal texts share one table slot; the first record of a file starts a new one.
    if (file.m_entryFileIndex < 0 || fields.m_entryFile != file.m_entryFile) {
        m_entryFiles.push_back(fields.m_entryFile);
        file.m_entryFileIndex = static_cast<int32_t>(m_entryFiles.size() - 1);
        file.m_entryFile = fields.m_entryFile;
    }
    if (file.m_originIndex < 0 || fields.m_origin != file.m_origin) {
        m_origins.push_back(fields.m_origin);
        file.m_originIndex = static_cast<int32_t>(m_origins.size() - 1);
        file.m_origin = fields.m_origin;
    }
}

// The caller holds m_mutex. The first method that is not in the fixed table gets index 13, the
// next one 14. When the table is full, further methods share the last slot.
uint16_t CNameDatabase::MethodIndexOf(const std::string& upper)
{
    const auto found = std::find(m_methods.begin(), m_methods.end(), upper);
    if (found != m_methods.end())
        return static_cast<uint16_t>(found - m_methods.begin());
    if (m_methods.size() >= kMostMethods)
        return static_cast<uint16_t>(kMostMethods - 1);
    m_methods.push_back(upper);
    return static_cast<uint16_t>(m_methods.size() - 1);
}

void CNameDatabase::AddRecord(const CIndexFileRecord& fields, CFileState& file)
{
    // What allocates is made before the lock is taken: the record, and the key
    // with a new entry in a map node of its own, used when the key is new.
    std::unique_ptr<CIndexRecord> pRecord = MakeRecord(fields, file.m_directoryBit);
    CEntryMap::node_type node = MakeEntryNode(fields);
    const std::string method = ToUpper(fields.m_method);
    // Only the loader changes the map while it runs, so the loader may search
    // it without the lock: the lock covers the change alone.
    auto place = m_entries.lower_bound(node.key());
    const bool newKey = place == m_entries.end() || place->first != node.key();
    {
        // The lock is held per record, so that a search waits for one record at most.
        std::lock_guard<std::mutex> lock(m_mutex);
        InternTexts(fields, file);
        pRecord->m_entryFileIndex = file.m_entryFileIndex;
        pRecord->m_originIndex = file.m_originIndex;
        pRecord->m_methodIndex = MethodIndexOf(method);
        // A new key links the finished node into the map. For a known key the node goes unused and
        // is freed after the lock is released, and the record keeps its name only where it differs
        // from the entry's.
        if (newKey)
            place = m_entries.insert(place, std::move(node));
        else if (fields.m_name != place->second->m_name)
            pRecord->m_name = fields.m_name;
        MergeRecord(fields, std::move(pRecord), *place->second);
    }
    // Lookups take no lock at all: they read the key's values from the table,
    // which grows here, outside the lock.
    m_lookups.Publish(place->first, *place->second);
}

void CNameDatabase::AddMessage(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.Add(kMsgLimit, text, __FILE__, __LINE__);
}

const CIndexEntry* CNameDatabase::FindEntry(const std::string& key, std::string& name) const
{
    if (key.empty())
        return nullptr;
    CNameLookupTable::CAnswer answer;
    // On a miss the caller's name is left as it was. The entry returned belongs to the index and
    // is gone after the next Clear.
    if (!m_lookups.Find(NormalizeChirality(key), answer))
        return nullptr;
    name = answer.m_name;
    return answer.m_pEntry;
}

bool CNameDatabase::LookupName(std::string& key, std::string& name, uint32_t& cas) const
{
    // The caller's key is replaced by its normalised form even when the lookup then fails.
    key = NormalizeChirality(key);
    CNameLookupTable::CAnswer answer;
    if (key.empty() || !m_lookups.Find(key, answer))
        return false;
    name = answer.m_name;
    cas = answer.m_cas;
    return true;
}

bool CNameDatabase::LookupHeat(std::string& key, double& heatKJPerMol) const
{
    key = NormalizeChirality(key);
    CNameLookupTable::CAnswer answer;
    if (key.empty() || !m_lookups.Find(key, answer))
        return false;
    // A known compound without a heat sets the value to 0.0 and returns false; an unknown key
    // leaves the value untouched.
    if ((answer.m_lowFlags & kIndexHeatOfFormation) == 0) {
        heatKJPerMol = 0.0;
        return false;
    }
    heatKJPerMol = answer.m_heatKJPerMol;
    return true;
}

size_t CNameDatabase::EntryCount() const
{
    // Counts published keys, so the number grows while a load is running.
    return m_lookups.Size();
}

// Gives a key and its mirror image one spelling, the one whose first chirality mark is "@". When
// the first mark is "@@", every mark is swapped: N[C@@H](C)[C@H]O becomes N[C@H](C)[C@@H]O. A
// second pass changes nothing, so normalised keys may be passed in again.
std::string CNameDatabase::NormalizeChirality(const std::string& smiles)
{
    const size_t first = smiles.find('@');
    if (first == std::string::npos || first + 1 >= smiles.size() || smiles[first + 1] != '@')
        return smiles;
    std::string mirrored;
    mirrored.reserve(smiles.size() + 8);
    for (size_t i = 0; i < smiles.size(); ++i) {
        if (smiles[i] != '@') {
            mirrored += smiles[i];
        } else if (i + 1 < smiles.size() && smiles[i + 1] == '@') {
            mirrored += '@';
            // Steps over the second "@" of the pair, which would otherwise be read as a mark of
            // its own.
            ++i;
        } else {
            mirrored += "@@";
        }
    }
    return mirrored;
}

std::vector<std::string> CNameDatabase::DirectoryList() const
{
    // Returns a copy made under the lock, because the loader may append to the list.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_directoryList;
}

std::string CNameDatabase::RecordDirectory(const CIndexRecord& record) const
{
    // Read without the lock, as are the tables in the accessors below, so use these only while no
    // loader is changing them. Bit 0x0004 matches at i = 2, the third directory; a bit that
    // matches none gives an empty text.
    for (size_t i = 0; i < kMostDirectories && i < m_directoryList.size(); ++i)
        if (record.m_directoryBit == (1u << i))
            return m_directoryList[i];
    return {};
}

const std::string& CNameDatabase::EntryFileName(const CIndexRecord& record) const
{
    // A negative index turns into a huge size_t, so the one comparison below rejects it as well.
    const auto index = static_cast<size_t>(record.m_entryFileIndex);
    return index < m_entryFiles.size() ? m_entryFiles[index] : EmptyText();
}

const std::string& CNameDatabase::OriginText(const CIndexRecord& record) const
{
    const auto index = static_cast<size_t>(record.m_originIndex);
    return index < m_origins.size() ? m_origins[index] : EmptyText();
}

const std::string& CNameDatabase::MethodLabel(const CIndexRecord& record) const
{
    return record.m_methodIndex < m_methods.size() ? m_methods[record.m_methodIndex] : EmptyText();
}

int CNameDatabase::MethodBits(const CIndexRecord& record) const
{
    // Methods first met in files have an index past the end of m_methodBits and all report
    // kOtherMethodBit.
    return record.m_methodIndex < m_methodBits.size() ? m_methodBits[record.m_methodIndex]
                                                      : kOtherMethodBit;
}

std::string CNameDatabase::EntryFilePath(const CIndexRecord& record) const
{
    // Directory "/data" and entry file "amines" give "/data/amines.qventry", the same path whose
    // size ReadIndexFile checked.
    return RecordDirectory(record) + "/" + EntryFileName(record) + kEntryExtension;
}

CRecordHandle CNameDatabase::HandleOf(const CIndexRecord& record) const
{
    // The generation ties the handle to the present contents; the next Clear makes it stale.
    return {&record, m_generation};
}

const CIndexRecord* CNameDatabase::Resolve(const CRecordHandle& handle) const
{
    // Checked before the pointer is given out: a handle from an earlier load may point at a freed
    // record, and during a load no handle resolves.
    if (!m_loaded || handle.m_generation != m_generation)
        return nullptr;
    return handle.m_pRecord;
}

CNameDatabase& MoleculeNameIndex()
{
    // Made at the first call and kept until the program exits. Molecules and reactions have
    // separate objects, so each has its own loader, lock and generation, and a handle must go back
    // to the index that made it.
    static CNameDatabase index;
    return index;
}

CNameDatabase& ReactionNameIndex()
{
    static CNameDatabase index;
    return index;
}
