#pragma once

// A name index of database directories: every index file (".qvindex") of a
// list of directories read into memory, one entry per normalised SMILES key.
// Two program-wide indexes exist, of the molecular and of the reaction
// databases.  Each loads on a worker thread of its own, which tells the main
// window (event 1008) when a load starts and when it has ended; lookups may
// run on any thread meanwhile and see the keys read so far, without waiting
// for the loader.
#include "core/storage/MsgStack.h"
#include "gui/common/IndexEntry.h"
#include "gui/common/NameLookupTable.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QObject;
struct CIndexFileRecord;

constexpr int kNameIndexEventType = 1008;

// A record as hits and hit tables keep it: good only in the load it was taken
// from, so that a handle kept across a reload is refused, never followed.
struct CRecordHandle
{
    const CIndexRecord* m_pRecord = nullptr;
    uint64_t m_generation = 0;
};

class CNameDatabase
{
public:
    using CEntryMap = std::map<std::string, std::unique_ptr<CIndexEntry>>;

    // The index of directory bits: a record names one of the first 16.
    static constexpr size_t kMostDirectories = 16;

    CNameDatabase() = default;
    // Stops and joins a loader still running.
    ~CNameDatabase();
    CNameDatabase(const CNameDatabase&) = delete;
    CNameDatabase& operator=(const CNameDatabase&) = delete;

    // ---- life cycle (GUI thread) ----
    // Stores the directory list (directories joined by "|") and starts the
    // loader; a search and a loader still running are stopped and joined
    // first.  The loader
    // posts its events to the main window of the moment of the call.
    void Start(const std::string& directoryList);
    // The index reads as not loaded until the next load has ended.
    void MarkNotLoaded() { m_loaded = false; }
    // Stops and joins the running search and loader, then loads the new list.
    void Reload(const std::string& directoryList);
    // Stops and joins the running search and loader and empties the index.
    void Shutdown();
    // Empties the index; not loaded; every record handle taken so far goes
    // stale.  Only the loader, or a caller while no loader or search runs.
    void Clear();
    // Waits for the running loader to end; whether the index is loaded.
    bool Wait();
    // Whether a loader runs.
    bool IsLoading() const { return m_loading; }
    // The whole load ran to its end.  Searches and record handles need it.
    bool IsLoaded() const { return m_loaded; }
    // Moves the messages of the loads into messages (GUI thread, to show them).
    void TakeMessages(CMsgStack& messages);

    // ---- searches of the index (GUI thread) ----
    // A searcher walks the map without the lock, so the index stops and joins
    // it before the map can change: each searcher registers its stop-and-join
    // call when it is made and removes it before it goes.
    void AddSearchStopper(const void* pOwner, std::function<void()> stopAndJoin);
    void RemoveSearchStopper(const void* pOwner);

    // ---- lookups (any thread; none takes the lock) ----
    // The entry of the key (normalised on a copy) with its name; null for an
    // empty or unknown key.  Valid until the index is next cleared.
    const CIndexEntry* FindEntry(const std::string& key, std::string& name) const;
    // Normalises the key in place.  The entry's name and CAS number (0 for
    // none); false, outputs untouched, for an empty or unknown key.
    bool LookupName(std::string& key, std::string& name, uint32_t& cas) const;
    // Normalises the key in place.  The heat of formation in kJ/mol; false,
    // output untouched, for an empty or unknown key; 0.0 and false for an
    // entry without one.
    bool LookupHeat(std::string& key, double& heatKJPerMol) const;
    size_t EntryCount() const;
    // The directories of the last load, in the order of their directory bits
    // (a copy taken under the lock: the loader may still add to it).
    std::vector<std::string> DirectoryList() const;

    // Mirror images share a key: a SMILES whose first chirality mark is "@@"
    // has every "@@" and "@" exchanged; any other is its own key.
    static std::string NormalizeChirality(const std::string& smiles);

    // ---- records and tables (no lock: only while IsLoaded()) ----
    const CEntryMap& Entries() const { return m_entries; }
    // One row per entry, in the map's order, made when the load ends.
    const std::vector<CEntryScanRow>& ScanRows() const { return m_scanRows; }
    // The directory of the record's bit; empty for a bit beyond the list.
    std::string RecordDirectory(const CIndexRecord& record) const;
    const std::string& EntryFileName(const CIndexRecord& record) const;
    const std::string& OriginText(const CIndexRecord& record) const;
    // The method label; empty beyond the table.
    const std::string& MethodLabel(const CIndexRecord& record) const;
    // The search filter bit of the record's method; 0x10 ("other") beyond the fixed labels.
    int MethodBits(const CIndexRecord& record) const;
    // Directory + "/" + entry-file base name + ".qventry".
    std::string EntryFilePath(const CIndexRecord& record) const;
    // The handle of a record of the current load.
    CRecordHandle HandleOf(const CIndexRecord& record) const;
    // The handle's record while the index is loaded and has not been emptied
    // since the handle was taken; null otherwise.
    const CIndexRecord* Resolve(const CRecordHandle& handle) const;

private:
    // What the loader keeps of one index file while it reads it.
    struct CFileState
    {
        uint16_t m_directoryBit = 0;
        std::string m_directory;
        // The texts last interned for this file and their table indexes.
        int32_t m_entryFileIndex = -1;
        int32_t m_originIndex = -1;
        std::string m_entryFile;
        std::string m_origin;
        // The size of the entry file last asked for; -1 when it has none.
        std::string m_sizedEntryFile;
        int64_t m_entryFileSize = -1;
    };

    void StartLoader(const std::string& directoryList);
    void StopSearches();
    void StopLoader();
    void ThreadMain(std::string directoryList, QObject* pReceiver);
    void Load(const std::string& directoryList);
    void LoadDirectory(const std::string& directory);
    void ReadIndexFile(const std::string& path);
    bool DirectoryBitOf(const std::string& path, uint16_t& bit);
    void InternTexts(const CIndexFileRecord& fields, CFileState& file);
    uint16_t MethodIndexOf(const std::string& upper);
    void AddRecord(const CIndexFileRecord& fields, CFileState& file);
    void AddMessage(const std::string& text);
    void MakeScanRows();

    mutable std::mutex m_mutex; // guards the map, the entries' records and the tables
    CEntryMap m_entries;
    std::vector<CEntryScanRow> m_scanRows; // of the entries once the load has ended
    CNameLookupTable m_lookups;            // the map's keys for lookups; written by the loader
    std::vector<std::string> m_directoryList;
    // Deques: a text read by a search stays where it is while the loader appends.
    std::deque<std::string> m_entryFiles;
    std::deque<std::string> m_origins;
    std::deque<std::string> m_methods; // upper case
    std::vector<int> m_methodBits;
    CMsgStack m_messages;               // for the GUI thread; guarded by m_mutex
    bool m_directoryLimitShown = false; // loader thread only
    std::thread m_loader;
    std::vector<std::pair<const void*, std::function<void()>>> m_searchStoppers; // GUI thread
    std::atomic<uint64_t> m_generation{1}; // advanced by every Clear
    std::atomic<bool> m_loaded{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_loading{false};
};

// The molecular-database and the reaction-database name indexes.
CNameDatabase& MoleculeNameIndex();
CNameDatabase& ReactionNameIndex();
