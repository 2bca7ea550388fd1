#pragma once

// A name index of database directories: SMILES to entry name.  Two program-wide
// indexes exist, of the molecular and of the reaction databases.  Each loads
// on a worker thread of its own, which tells the main window (event 1008) when
// it starts and when it has finished.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QObject;

constexpr int kNameIndexEventType = 1008;

struct CNameEntry
{
    std::string m_name;
    std::string m_path;
};

class CNameDatabase
{
public:
    CNameDatabase() = default;
    // Stops and joins a loader still running.
    ~CNameDatabase();
    CNameDatabase(const CNameDatabase&) = delete;
    CNameDatabase& operator=(const CNameDatabase&) = delete;

    // Stores the list (directories joined by "|") and starts the
    // loader; a loader still running is stopped first.  The loader posts its
    // events to the main window of the moment of the call.
    void StartLoading(const std::string& directoryList);
    // Sets the stop flag, joins the loader and clears the index.
    void Shutdown();
    bool IsLoading() const { return m_loading; }

    // The entry of a SMILES string with its name copied into name; null when
    // there is none.  The pointer is valid until the index is loaded again.
    const CNameEntry* FindEntry(const std::string& smiles, std::string& name) const;
    // Adds one entry (loader and tests).
    void AddEntry(const std::string& smiles, CNameEntry entry);
    size_t Size() const;

private:
    void Load(std::vector<std::string> directories, QObject* pReceiver);

    mutable std::mutex m_mutex;
    std::map<std::string, CNameEntry> m_entries;
    std::vector<std::string> m_directories;
    std::thread m_loader;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_loading{false};
};

// The molecular-database and the reaction-database name indexes.
CNameDatabase& MoleculeNameIndex();
CNameDatabase& ReactionNameIndex();
