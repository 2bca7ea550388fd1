#pragma once

// The list runner: computes the molecules of one document whose calculation
// is not done, with MOPAC (semi-empirical methods) or NWChem (the others),
// writes the results into the document and reports through the job monitor.
#include "EngineJob.h"

#include "core/jobfiles/InUseOwner.h"

#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CMinLibrary;
class CMolecule;
class CMonitorRowQueue;

// "DodEziDaza <document> -v <level> -g <front-end pid> -r <release> -m <monitor port>".
struct CListOptions
{
    std::string m_document;
    int m_verbosity = 0;
    int m_frontEndPid = 0;
    std::string m_release;
    int m_monitorPort = -1; // -1: unknown, nothing is reported
};

// False for an unknown flag, a missing or malformed value, a repeated flag,
// a missing document or one given twice.
bool ParseListOptions(int argc, const char* const* argv, CListOptions& options);
const char* ListUsage();

// A step that runs after the engine, in the engine's working directory,
// before it is removed (the engine's files are still there): it adds to the
// molecule what it makes of them.  0, or a job error code with its text.
// The directory is empty for a force-field job, which runs in the runner
// itself and leaves no files.
class CAfterEngineStep
{
public:
    virtual ~CAfterEngineStep() = default;
    virtual unsigned Run(CMolecule& molecule, const CEngineJob& job, const std::string& directory,
                         std::string& error) = 0;
};

// The list's end states, sent as the status of the list-finished message.
constexpr int kListCompleted = 0;
constexpr int kListFailed = 1;
constexpr int kListNothingToDo = 109;
// The list could not run at all (the document or the job directory refused):
// the list row's analysis column gives the reason.
constexpr int kListNotRun = 2;

class CListRunner
{
public:
    // stop: set (by the SIGTERM handler) to end the running engine and the list.
    CListRunner(CListOptions options, const volatile std::sig_atomic_t& stop);
    ~CListRunner();
    CListRunner(const CListRunner&) = delete;
    CListRunner& operator=(const CListRunner&) = delete;

    void AddStep(std::unique_ptr<CAfterEngineStep> pStep);
    // The whole run: the program's exit status (0, or 1 when the list could
    // not run: the document could not be opened or the job directory made).
    int Run();

private:
    struct CEntry;
    struct CTally
    {
        int m_run = 0;
        int m_failed = 0;
        std::string m_firstError;
        bool m_stopRecorded = false; // a molecule's log records the stop
    };

    // The molecule's last run succeeded and nothing changed since.
    static bool IsDone(const CEntry& entry);
    bool OpenDocument();
    void WaitForTurn();
    void RunEntries(CTally& tally);
    // A molecule not run because the list was stopped: its log records the
    // stop, and it counts as failed.
    void MarkTerminated(CEntry& entry, CTally& tally);
    unsigned RunMolecule(CEntry& entry, std::string& error);
    // The engine and the after-engine steps in a run folder of their own,
    // which goes afterwards unless a failure's files are kept (error says where);
    // a force-field job, in this process, without one.
    unsigned RunInWorkingDirectory(CEntry& entry, const CEngineJob& job, std::string& error);
    // keepFiles: set when a failed run's output could not be kept in the molecule.
    unsigned RunEngine(CEntry& entry, const CEngineJob& job, const std::string& directory,
                       std::string& error, bool& keepFiles);
    // A similarity calculation: the search of the molecule's libraries, its
    // log as the molecule's output and its matches in the molecule's list.
    unsigned RunSimilarity(CMolecule& molecule, std::string& error);
    // A force-field job in the minimiser library, in this process.
    unsigned RunForceField(CEntry& entry, const CEngineJob& job, std::string& error);
    // The conformer task's search, in the minimiser library: its lowest
    // conformer becomes the geometry, the conformers kept the molecule's
    // conformer library, and its log the start of the job's output.
    unsigned RunConformerSearch(CEntry& entry, const CEngineJob& job, std::string& error);
    // The minimiser library, loaded by the first force-field job.
    CMinLibrary& Minimizer();
    // Stores a successful run: 0, or kJobStorage with the document holding a
    // failure log.
    unsigned SaveResults(CEntry& entry, std::string& error);
    bool SaveEntry(CEntry& entry);
    // Only the molecule's job log.
    bool SaveLog(CEntry& entry);
    void CloseDocument();
    void Finish(int status, const CTally& tally);
    // A list that could not run: said on stderr and reported as every end is.
    int EndEarly(const std::string& reason);
    // The end to the monitor (or the registry), the document handed back.
    void Report(int status, const CTally& tally);

    // Monitor rows and messages; nothing without a port.
    void SendRow(int index, const std::string& description, const std::string& status,
                 const std::string& analysis = std::string());
    // The monitor ends the list in the runner's place when the runner is
    // gone without reporting: it learns the document and the run folder of
    // the moment (empty: none) from this.
    void TellRunFolder(const std::string& directory);
    // True when the monitor took the message.
    bool Send(const std::string& command, const std::string& payload) const;
    std::string RowId() const;

    CListOptions m_options;
    // This process as the document's in-use marker and the monitor name it.
    CInUseOwner m_self;
    const volatile std::sig_atomic_t& m_stop;
    std::vector<std::unique_ptr<CAfterEngineStep>> m_steps;
    std::vector<std::unique_ptr<CEntry>> m_entries;
    struct CStore;
    std::unique_ptr<CStore> m_pStore;
    std::string m_jobDirectory;
    std::unique_ptr<CMinLibrary> m_pMinimizer; // loaded by the first force-field job
    // The conformer search's log of the molecule running, the start of its output.
    std::string m_searchLog;
    std::string m_listName;
    // When each monitor row (0: the list) started running, and the processor
    // time used until then.
    struct CRowTimes
    {
        long m_startSeconds = 0;
        long m_startMicroseconds = 0;
        long long m_startProcessor = 0;
    };
    std::map<int, CRowTimes> m_rowTimes;
    // The rows on their way to the monitor; null without a port.
    std::unique_ptr<CMonitorRowQueue> m_pRows;
};
