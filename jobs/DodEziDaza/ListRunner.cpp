#include "ListRunner.h"

#include "EngineErrors.h"
#include "EngineProcess.h"
#include "EngineResults.h"
#include "MonitorRowQueue.h"
#include "OpenJobDocument.h"
#include "ReleaseInUseMarker.h"
#include "VolumeStep.h"

#include "core/compute/MinLibrary.h"
#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/JobRegistry.h"
#include "core/jobfiles/ListPidTable.h"
#include "core/jobfiles/MonitorClient.h"
#include "core/jobfiles/MonitorMessages.h"
#include "core/jobfiles/ProcessInfo.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/molecule/Alignment.h"
#include "core/molecule/Molecule.h"
#include "core/records/MatchList.h"
#include "core/storage/FreeDeleter.h"
#include "core/storage/MsgStack.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr double kBohrPerAngstrom = 1.889726878;
constexpr double kKcalToHartree = 0.0015936001019904065;
// An engine that runs longer than a day is taken to hang.
constexpr int kEngineLimitSeconds = 24 * 60 * 60;
// A conformer search's library of the molecule: its conformers' positions
// and their energies.
constexpr const char* kConformerCoordinates = "CONF_COORDS";
constexpr const char* kConformerEnergies = "CONF_ENERGIES";
constexpr auto kTurnPoll = std::chrono::milliseconds(250);
// Row changes gather this long between two messages to the monitor, each of
// which has it rewrite its database and the window read it again.
constexpr auto kRowPause = std::chrono::milliseconds(250);
// Well below the largest message the monitor takes.
constexpr size_t kRowBatchBytes = 256 * 1024;
constexpr const char* kInputName = "job";
// The status of the rows of a list stopped before any of its molecules ran.
constexpr const char* kCancelledStatus = "Cancelled";

bool ParseInt(const char* text, long low, long high, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || number < low || number > high)
        return false;
    value = static_cast<int>(number);
    return true;
}

std::string ReadWholeFile(const std::string& path, bool& found)
{
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteWholeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

CMallocPtr<char> MallocCopy(const std::string& text)
{
    CMallocPtr<char> pText(static_cast<char*>(std::malloc(text.size() + 1)));
    if (pText)
        std::memcpy(pText.get(), text.c_str(), text.size() + 1);
    return pText;
}

// A text fit for a tagged value of the monitor database or a registry field.
std::string Plain(std::string text, char forbidden)
{
    for (char& c : text)
        if (c == '"' || c == '\n' || c == '\r' || c == '\0' || c == forbidden)
            c = ' ';
    return text;
}

std::string ShortHostName()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return "localhost";
    std::string name = host;
    return name.substr(0, name.find('.'));
}

// The processor time of this process and of the engines it has waited for,
// in microseconds: what a job of this runner has used.
long long ProcessorMicroseconds()
{
    long long total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage = {};
        if (::getrusage(who, &usage) != 0)
            continue;
        for (const timeval& time : {usage.ru_utime, usage.ru_stime})
            total += static_cast<long long>(time.tv_sec) * 1000000 + time.tv_usec;
    }
    return total;
}

void Now(long& seconds, long& microseconds)
{
    timeval now = {};
    ::gettimeofday(&now, nullptr);
    seconds = now.tv_sec;
    microseconds = now.tv_usec;
}

} // namespace

const char* ListUsage()
{
    return "usage: DodEziDaza <document> -v <level> -g <front-end pid> -r <release> -m <monitor "
           "port>\n";
}

bool ParseListOptions(int argc, const char* const* argv, CListOptions& options)
{
    options = CListOptions();
    bool seen[4] = {false, false, false, false};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        static const char* const kFlags[] = {"-v", "-g", "-r", "-m"};
        int flag = -1;
        for (int f = 0; f < 4; ++f)
            if (argument == kFlags[f])
                flag = f;
        if (flag < 0) {
            // The document: given once, never a flag.
            if (!options.m_document.empty() || argument.empty() || argument[0] == '-')
                return false;
            options.m_document = argument;
            continue;
        }
        if (seen[flag] || i + 1 >= argc)
            return false;
        seen[flag] = true;
        const char* value = argv[++i];
        bool valid = true;
        if (flag == 0)
            valid = ParseInt(value, 0, 99, options.m_verbosity);
        else if (flag == 1)
            valid = ParseInt(value, 1, INT_MAX, options.m_frontEndPid);
        else if (flag == 2)
            options.m_release = value;
        else
            valid = ParseInt(value, -1, 65535, options.m_monitorPort) && options.m_monitorPort != 0;
        if (!valid)
            return false;
    }
    return !options.m_document.empty();
}

struct CListRunner::CEntry
{
    std::string m_name;
    std::unique_ptr<CMolecule> m_pMolecule;
    bool m_loaded = false;
};

bool CListRunner::IsDone(const CEntry& entry)
{
    // Any change to the structure or the set-up clears the log: a molecule
    // whose last run succeeded still holds its results.  Surfaces or volumes
    // asked for since are new tasks: the run computes them.
    const CJobLog& log = entry.m_pMolecule->m_jobLog;
    return entry.m_loaded && !log.GetRecords().empty() && log.m_status == 0 &&
           !HasPendingGraphics(*entry.m_pMolecule);
}

struct CListRunner::CStore
{
    CFileHandle m_document;
    // The compound form's "Molecules"; null in the directory form.
    CFileHandle m_list;
    // Where the molecule entries lie: m_list, or the document itself in the
    // directory form.  Null while the document is closed.
    CFileHandle* m_pEntries = nullptr;
};

CListRunner::CListRunner(CListOptions options, const volatile std::sig_atomic_t& stop)
    : m_options(std::move(options)), m_self(CInUseOwner::OfThisProcess()), m_stop(stop),
      m_pStore(std::make_unique<CStore>())
{
    m_listName = ListNameOf(m_options.m_document);
    if (m_options.m_monitorPort > 0)
        m_pRows = std::make_unique<CMonitorRowQueue>(
            [this](const std::string& rows) { return Send("SETROW", rows); }, kRowPause,
            kRowBatchBytes);
}

CListRunner::~CListRunner()
{
    CloseDocument();
    m_pRows.reset();
}

void CListRunner::AddStep(std::unique_ptr<CAfterEngineStep> pStep)
{
    m_steps.push_back(std::move(pStep));
}

int CListRunner::Run()
{
    TellRunFolder(std::string());
    if (!OpenDocument())
        return EndEarly("cannot open the document " + m_options.m_document);
    std::string message;
    if (EnsureTmpDirectory(m_jobDirectory, &message) != 0) {
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        return EndEarly(message);
    }
    CTally tally;
    bool work = false;
    for (const auto& pEntry : m_entries)
        work = work || !IsDone(*pEntry);
    if (!work) {
        Finish(kListNothingToDo, tally);
        return 0;
    }
    (void)AddListPidRecord(static_cast<int>(::getpid()), kListPidNotStarted);
    SendRow(0, m_listName, "Pending");
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!IsDone(*m_entries[i]))
            SendRow(static_cast<int>(i) + 1, m_entries[i]->m_name, "Pending");
    WaitForTurn();
    SendRow(0, m_listName, "In Progress");
    RunEntries(tally);
    Finish(tally.m_failed == 0 ? kListCompleted : kListFailed, tally);
    return 0;
}

bool CListRunner::OpenDocument()
{
    CStore& store = *m_pStore;
    // The front end's in-use check opens the document for a moment every few
    // seconds; a submission meeting that moment waits it out.
    const int32_t opened = OpenJobDocument(store.m_document, m_options.m_document);
    if (opened != OPEN_OK && opened != OPEN_IN_USE) {
        store.m_document.Close();
        return false;
    }
    // The marker the front end left names this runner from now on, so that
    // a marker outliving it (killed together with the job monitor) can be
    // told from one of a job still running.
    if (opened == OPEN_IN_USE)
        (void)WriteInUseOwner(store.m_document, m_self);
    std::vector<std::string> names;
    CFileHandle* pList = store.m_document.OpenExistingMoleculeList(store.m_list, names);
    if (pList == nullptr) {
        store.m_document.Close();
        return false;
    }
    store.m_pEntries = pList;
    for (const std::string& name : names) {
        auto pEntry = std::make_unique<CEntry>();
        pEntry->m_name = name;
        pEntry->m_pMolecule = std::make_unique<CMolecule>(name, name);
        CFileHandle child;
        CMsgStack messages;
        pEntry->m_loaded =
            child.OpenExistingChild(name, pList) && pEntry->m_pMolecule->Load(child, messages) == 1;
        child.Detach();
        m_entries.push_back(std::move(pEntry));
    }
    return true;
}

void CListRunner::WaitForTurn()
{
    // A list goes when the front end starts it (flag 1) or when no list
    // still running was queued before it; a list missing from the table (a
    // full one) waits for no one.
    const std::string table = m_jobDirectory + kListPidTableName;
    const int self = static_cast<int>(::getpid());
    while (m_stop == 0) {
        bool earlier = false;
        bool listed = false;
        bool started = false;
        for (const auto& record : ReadListPidRecordsAt(table)) {
            if (record.first == self) {
                listed = true;
                started = record.second == kListPidStarted;
                break;
            }
            earlier = earlier || IsLiveProcess(record.first);
        }
        if (!listed || started || !earlier)
            break;
        std::this_thread::sleep_for(kTurnPoll);
    }
    (void)UpdateListPidTable(self, kListPidStarted);
}

void CListRunner::RunEntries(CTally& tally)
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        CEntry& entry = *m_entries[i];
        const int row = static_cast<int>(i) + 1;
        if (IsDone(entry))
            continue;
        if (m_stop != 0) {
            // A stop that came before any molecule ran (the list still
            // waiting its turn) is recorded on the first one left, so that
            // the list ends as stopped, never as completed.  No row of the
            // list is left waiting: a list cancelled before it ran says so.
            const char* status = tally.m_run == 0 ? kCancelledStatus : "Aborted";
            if (!tally.m_stopRecorded)
                MarkTerminated(entry, tally);
            for (size_t j = i; j < m_entries.size(); ++j)
                if (!IsDone(*m_entries[j]))
                    SendRow(static_cast<int>(j) + 1, m_entries[j]->m_name, status,
                            "terminated by user request");
            break;
        }
        ++tally.m_run;
        SendRow(row, entry.m_name, "In Progress");
        // Until the run's own end is stored, the document tells that it was
        // cut short: a runner killed outright leaves that, never the last
        // run's success.
        entry.m_pMolecule->m_jobLog.Clear();
        entry.m_pMolecule->m_jobLog.Add(kJobRunnerLost, kRunnerLostReason);
        (void)SaveLog(entry);
        std::string error;
        const unsigned code = RunMolecule(entry, error);
        tally.m_stopRecorded = tally.m_stopRecorded || code == kJobTerminated;
        if (code != 0) {
            ++tally.m_failed;
            if (tally.m_firstError.empty())
                tally.m_firstError = error;
        }
        const char* status = code == 0                ? "Completed"
                             : code == kJobTerminated ? "Aborted"
                                                      : "Failed";
        SendRow(row, entry.m_name, status, code == 0 ? std::string() : error);
    }
}

void CListRunner::MarkTerminated(CEntry& entry, CTally& tally)
{
    const std::string error = "terminated by user request";
    CJobLog& log = entry.m_pMolecule->m_jobLog;
    log.Clear();
    log.Add(kJobTerminated, error);
    (void)SaveEntry(entry);
    tally.m_stopRecorded = true;
    ++tally.m_failed;
    if (tally.m_firstError.empty())
        tally.m_firstError = error;
}

namespace {

constexpr auto kStopPoll = std::chrono::milliseconds(20);

// Passes a stop request to a search running on this thread: the signal
// handler may only set its flag, and the search watches its own.
class CStopWatcher
{
public:
    CStopWatcher(const volatile std::sig_atomic_t& stop, std::atomic<bool>& cancel)
        : m_thread([this, &stop, &cancel] {
              while (!m_done.load()) {
                  // Set again on every poll: the search clears its flag as it starts.
                  if (stop != 0)
                      cancel.store(true);
                  std::this_thread::sleep_for(kStopPoll);
              }
          })
    {
    }
    ~CStopWatcher()
    {
        m_done.store(true);
        m_thread.join();
    }
    CStopWatcher(const CStopWatcher&) = delete;
    CStopWatcher& operator=(const CStopWatcher&) = delete;

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

std::vector<CMatch> CopyMatches(const CMatchList& list)
{
    std::vector<CMatch> matches;
    for (size_t i = 0; i < list.Count(); ++i)
        matches.push_back(*list.GetAt(i));
    return matches;
}

} // namespace

unsigned CListRunner::RunSimilarity(CMolecule& molecule, std::string& error)
{
    CStream log;
    if (!log.OpenMemory()) {
        error = "No memory for the similarity log";
        return kJobStorage;
    }
    const std::vector<CMatch> earlier = CopyMatches(molecule.m_matches);
    CAlignment alignment;
    {
        const CStopWatcher watcher(m_stop, alignment.m_cancel);
        alignment.SearchLibraries(molecule, log);
    }
    if (m_stop != 0) {
        // A stopped search is no result: the earlier matches and output stay.
        molecule.m_matches.Clear();
        for (const CMatch& match : earlier)
            molecule.m_matches.Add(match);
        error = "terminated by user request";
        return kJobTerminated;
    }
    const std::string text(reinterpret_cast<const char*>(log.GetData()),
                           static_cast<size_t>(std::max(log.GetSize(), 0)));
    molecule.m_output.SetData(MallocCopy(text));
    molecule.m_modified |= static_cast<uint32_t>(CHANGE_OUTPUT);
    return 0;
}

unsigned CListRunner::RunMolecule(CEntry& entry, std::string& error)
{
    CMolecule& molecule = *entry.m_pMolecule;
    unsigned code = 0;
    CEngineJob job;
    bool similarity = false;
    if (!entry.m_loaded) {
        code = kJobStorage;
        error = "The molecule could not be read from the document";
    } else if (IsSimilarityCalculation(molecule.m_geometry.m_calculations)) {
        similarity = true;
        code = RunSimilarity(molecule, error);
    } else {
        code = TranslateCalculation(molecule.m_geometry.m_calculations, job, error);
    }
    m_searchLog.clear();
    if (code == 0 && !similarity && job.m_conformersExamined > 0)
        code = RunConformerSearch(entry, job, error);
    if (code == 0 && !similarity)
        code = RunInWorkingDirectory(entry, job, error);
    if (code != 0) {
        // The results of an earlier run stay when this one failed: only its log changes.
        molecule.m_jobLog.Clear();
        molecule.m_jobLog.Add(code, error);
        (void)SaveEntry(entry);
        return code;
    }
    return SaveResults(entry, error);
}

unsigned CListRunner::RunInWorkingDirectory(CEntry& entry, const CEngineJob& job,
                                            std::string& error)
{
    // A force-field job runs in this process and leaves no files: it needs no
    // folder, nor the monitor's word of one.
    const bool inFolder = job.m_engine != EEngine::ForceField;
    std::string directory;
    if (inFolder) {
        // Named after this process, so that whoever ends the list in its place
        // finds it from the document's marker.
        directory =
            RunFolderPrefix(m_jobDirectory, m_self.m_pid, m_self.m_startTicks) + "XXXXXX";
        if (::mkdtemp(directory.data()) == nullptr) {
            error = std::string("No working directory: ") + std::strerror(errno);
            return kJobStorage;
        }
        // An engine runs for seconds at least: the monitor hears of the rows
        // now, so that a runner killed while it runs is ended by its rows.
        if (m_pRows)
            m_pRows->Flush();
        TellRunFolder(directory);
    }
    bool keepFiles = false;
    unsigned code = RunEngine(entry, job, directory, error, keepFiles);
    for (size_t i = 0; code == 0 && i < m_steps.size(); ++i)
        code = m_steps[i]->Run(*entry.m_pMolecule, job, directory, error);
    if (!inFolder)
        return code;
    // The folder goes once what it tells is in the molecule; a failed run's
    // output that could not be kept stays there, and the message says where.
    if (code != 0 && keepFiles) {
        TellRunFolder(std::string());
        error += " (the engine's files are kept in " + directory + ")";
        return code;
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
    TellRunFolder(std::string());
    return code;
}

unsigned CListRunner::SaveResults(CEntry& entry, std::string& error)
{
    // The results go in under a failure log, and "Completed" only replaces it
    // once they are all stored: a save that fails part way leaves a molecule
    // that a later submission runs again, never one that seems done.
    static const char* const kNotStored = "The results could not be written into the document";
    CJobLog& log = entry.m_pMolecule->m_jobLog;
    log.Clear();
    log.Add(kJobStorage, kNotStored);
    bool saved = SaveEntry(entry);
    if (saved) {
        log.Clear();
        log.Add(0, "Completed");
        saved = SaveLog(entry);
    }
    if (!saved) {
        log.Clear();
        log.Add(kJobStorage, kNotStored);
        (void)SaveLog(entry);
        error = kNotStored;
        return kJobStorage;
    }
    error = "Completed";
    return 0;
}

namespace {

std::vector<CCenter*> RealAtoms(CMolecule& molecule)
{
    std::vector<CCenter*> atoms;
    for (const auto& pAtom : molecule.m_geometry.m_atoms)
        if (pAtom->m_element > 0)
            atoms.push_back(pAtom.get());
    return atoms;
}

unsigned EngineEndCode(const CEngineRun& run, const std::string& engine, std::string& error)
{
    switch (run.m_end) {
    case CEngineRun::EEnd::Exited:
        if (run.m_value == 0)
            return 0;
        FormatString(error, "Engine %s failed with exit status %d", engine.c_str(), run.m_value);
        return kJobEngineFailed;
    case CEngineRun::EEnd::Signalled:
        FormatString(error, "Engine %s was killed by signal %d", engine.c_str(), run.m_value);
        return kJobEngineSignal + static_cast<unsigned>(run.m_value);
    case CEngineRun::EEnd::TimeLimit:
        FormatString(error, "Engine %s exceeded its time limit", engine.c_str());
        return kJobTimeLimit;
    case CEngineRun::EEnd::Stopped:
        error = "terminated by user request";
        return kJobTerminated;
    case CEngineRun::EEnd::NotStarted:
        break;
    }
    FormatString(error, "Engine %s could not be started: %s", engine.c_str(),
                 std::strerror(run.m_value));
    return kJobEngineMissing;
}

// The archive text the document reads back: the final geometry in Bohr and
// the energy (kcal/mol for semi-empirical and force-field theories, which the
// reader converts; hartree otherwise).
std::string ArchiveText(const CMolecule& molecule, const std::vector<CCenter*>& atoms,
                        const CEngineJob& job, double hartree)
{
    std::string text = "Archive of " + Plain(molecule.GetPath(), '\0') + "\n";
    text += job.m_method + (job.m_basis.empty() ? std::string() : "/" + job.m_basis) + "\n";
    AppendFormat(text, "%4d\nGEOMETRY\n", static_cast<int>(atoms.size()));
    for (const CCenter* pAtom : atoms)
        AppendFormat(text, "%d %.10f %.10f %.10f\n", pAtom->m_element,
                     pAtom->GetX() * kBohrPerAngstrom, pAtom->GetY() * kBohrPerAngstrom,
                     pAtom->GetZ() * kBohrPerAngstrom);
    const std::string& theory = molecule.m_geometry.m_calculations.m_theory;
    const bool kcal = theory == "SEMI" || theory == "MECH";
    AppendFormat(text, "ENERGY\n%.12f\n", kcal ? hartree / kKcalToHartree : hartree);
    return text;
}

// The orbital energies and the frontier orbitals (the highest occupied and
// the one above it, numbered from 1), under the keys of one spin.
void StoreOrbitals(CPropertyArchive& properties, const COrbitals& orbitals, const std::string& spin)
{
    const auto count = static_cast<int32_t>(orbitals.m_energies.size());
    if (count == 0)
        return;
    properties.SetValues("MO_ENERGY" + spin, 1, count, orbitals.m_energies.data(), "HARTREE");
    int32_t homo = 0;
    for (int32_t i = 0; i < count; ++i)
        if (orbitals.m_occupancies[static_cast<size_t>(i)] > 0.0)
            homo = i + 1;
    if (homo == 0)
        return;
    const double number = homo;
    properties.SetValues("HOMO_N" + spin, 1, 1, &number);
    properties.SetValues("E_HOMO" + spin, 1, 1, &orbitals.m_energies[static_cast<size_t>(homo - 1)],
                         "HARTREE");
    if (homo < count)
        properties.SetValues("E_LUMO" + spin, 1, 1, &orbitals.m_energies[static_cast<size_t>(homo)],
                             "HARTREE");
}

void StoreResults(CMolecule& molecule, const CEngineJob& job, const CEngineResults& results,
                  const std::string& output)
{
    const std::vector<CCenter*> atoms = RealAtoms(molecule);
    if (!results.m_coordinates.empty()) {
        for (size_t i = 0; i < atoms.size(); ++i)
            atoms[i]->SetPosition(&results.m_coordinates[3 * i]);
        molecule.m_geometry.UpdateLinks();
    }
    const bool kcal = results.m_energyIsHeatOfFormation || results.m_energyIsForceField;
    const double hartree = kcal ? results.m_energy * kKcalToHartree : results.m_energy;
    molecule.m_archive.SetData(MallocCopy(ArchiveText(molecule, atoms, job, hartree)));
    molecule.m_output.SetData(MallocCopy(output));
    molecule.m_geometry.m_energies.assign(1, hartree);
    CPropertyArchive& properties = molecule.m_properties;
    const auto n = static_cast<int32_t>(atoms.size());
    const char* energyKey = results.m_energyIsHeatOfFormation ? "HEAT_OF_FORMATION"
                            : results.m_energyIsForceField    ? "FORCE_FIELD_ENERGY"
                                                              : "TOTAL_ENERGY";
    properties.SetValues(energyKey, 1, 1, &results.m_energy, kcal ? "KCAL/MOL" : "HARTREE");
    if (results.m_charges.size() == atoms.size())
        properties.SetValues("MULCHARGES", 1, n, results.m_charges.data(), "BYATOM");
    if (results.m_dipole.size() == 3) {
        properties.SetValues("DIPOLE_VEC", 1, 3, results.m_dipole.data(), "DEBYE");
        const double magnitude = std::sqrt(results.m_dipole[0] * results.m_dipole[0] +
                                           results.m_dipole[1] * results.m_dipole[1] +
                                           results.m_dipole[2] * results.m_dipole[2]);
        properties.SetValues("DIPOLE", 1, 1, &magnitude, "DEBYE");
    }
    const auto modes = static_cast<int32_t>(results.m_frequencies.size());
    if (modes > 0 && results.m_modes.size() == results.m_frequencies.size() * 3 * atoms.size()) {
        properties.SetValues("FREQ_VAL", 1, modes, results.m_frequencies.data(), "CM-1");
        // The engine's symmetry labels name the modes; without them the
        // labels stay empty.
        properties.SetStrings("FREQ_LAB", 1, modes,
                              results.m_modeLabels.size() == results.m_frequencies.size()
                                  ? &results.m_modeLabels
                                  : nullptr);
        properties.SetValues("FREQ_MODES", modes, 3 * n, results.m_modes.data());
        // An earlier run's intensities never stand beside these modes.
        if (results.m_intensities.size() == results.m_frequencies.size())
            properties.SetValues("IR_INTENS", 1, modes, results.m_intensities.data(), "KM/MOL");
        else
            properties.Remove("IR_INTENS");
    }
    StoreOrbitals(properties, results.m_orbitals, "");
    StoreOrbitals(properties, results.m_betaOrbitals, "_BETA");
    molecule.m_propertyArchiveText.Clear();
    molecule.ApplyPropertyArchive();
    molecule.m_modified |=
        static_cast<uint32_t>(CHANGE_OUTPUT | CHANGE_ARCHIVE | CHANGE_PROPERTIES);
}

// A failed run's output becomes the molecule's when the engine said why it
// failed or ended abnormally, its reason joining the message.  An output the
// engine finished that says nothing and cannot be read (damaged, cut short)
// leaves the molecule's earlier one, and the run's files stay for a look.
unsigned KeepFailedOutput(CMolecule& molecule, unsigned code, const std::string& output,
                          bool mopac, std::string& error, bool& keepFiles)
{
    const std::vector<std::string> reasons = EngineErrorLines(output, mopac);
    if (!reasons.empty())
        error += ": " + JoinErrorLines(reasons);
    if (code == kJobOutputDamaged && reasons.empty()) {
        keepFiles = true;
        return code;
    }
    if (output.empty())
        return code;
    molecule.m_output.SetData(MallocCopy(output));
    molecule.m_modified |= static_cast<uint32_t>(CHANGE_OUTPUT);
    return code;
}

} // namespace

unsigned CListRunner::RunEngine(CEntry& entry, const CEngineJob& job, const std::string& directory,
                                std::string& error, bool& keepFiles)
{
    CMolecule& molecule = *entry.m_pMolecule;
    const std::vector<CCenter*> atoms = RealAtoms(molecule);
    if (atoms.empty()) {
        error = "The molecule has no atoms";
        return kJobNoAtoms;
    }
    if (job.m_engine == EEngine::ForceField)
        return RunForceField(entry, job, error);
    std::vector<CEngineAtom> input;
    for (const CCenter* pAtom : atoms)
        input.push_back({pAtom->m_element, {pAtom->GetX(), pAtom->GetY(), pAtom->GetZ()}});
    const bool mopac = job.m_engine == EEngine::Mopac;
    const std::string engine = mopac ? "mopac" : "nwchem";
    const std::string program = FindOnPath(engine);
    if (program.empty()) {
        FormatString(error, "Engine %s not found", engine.c_str());
        return kJobEngineMissing;
    }
    const std::string title = Plain(entry.m_name, '\0');
    const std::string inputName = std::string(kInputName) + (mopac ? ".mop" : ".nw");
    const std::string log = directory + "/" + kInputName + ".log";
    if (!WriteWholeFile(directory + "/" + inputName,
                        mopac ? MopacInput(job, input, title) : NwchemInput(job, input, title))) {
        error = "The engine input could not be written";
        return kJobStorage;
    }
    const std::string outputPath = directory + "/" + kInputName + (mopac ? ".out" : ".log");
    // A viewer the front end shows follows the output while the engine writes it.
    Send("OUTPTH",
         "0|M|\"" + m_options.m_document + "/" + entry.m_name + "\" \"" + outputPath + "\"");
    const CEngineRun run =
        ::RunEngine(program, {program, inputName}, directory, log, kEngineLimitSeconds, m_stop);
    bool found = false;
    const std::string output = ReadWholeFile(outputPath, found);
    const unsigned code = EngineEndCode(run, engine, error);
    if (code == kJobTerminated)
        return code;
    if (code != 0)
        return KeepFailedOutput(molecule, code, output, mopac, error, keepFiles);
    CEngineResults results;
    const bool moved = job.m_task != ETask::SinglePoint;
    bool read = false;
    if (found && mopac) {
        const std::string aux = ReadWholeFile(directory + "/" + kInputName + ".aux", found);
        read = ReadMopacAux(aux, static_cast<int>(atoms.size()), moved, job.m_frequencies, results,
                            error) &&
               (!job.m_printOrbitals || ReadMopacOrbitals(aux, results, error));
    } else if (found) {
        read = ReadNwchemOutput(output, job.m_method, static_cast<int>(atoms.size()), job.m_charge,
                                moved, job.m_frequencies, results, error) &&
               (!job.m_printOrbitals || ReadNwchemOrbitals(output, results, error));
    }
    if (read && found && mopac && !IsWholeMopacOutput(output)) {
        read = false;
        error = "Engine mopac output is incomplete";
    }
    if (!read || !found) {
        if (!found)
            FormatString(error, "Engine %s left no output", engine.c_str());
        return KeepFailedOutput(molecule, kJobOutputDamaged, output, mopac, error, keepFiles);
    }
    StoreResults(molecule, job, results, m_searchLog + output);
    return 0;
}

namespace {

// The minimiser library "VUZar.dll" of the runner's own bundle: the runner
// lives in its "Contents/SharedSupport", the library in its
// "Contents/Frameworks".  The loader tries the bundle of the environment
// after that.
std::string MinimizerLibraryName()
{
    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "VUZar.dll";
    const std::string program(path, static_cast<size_t>(length));
    return program.substr(0, program.rfind('/')) + "/../Frameworks/VUZar.dll";
}

// The force-field run in progress: the library's callbacks carry no context.
struct CForceFieldRun
{
    CMinLibrary* m_pBridge = nullptr;
    const volatile std::sig_atomic_t* m_pStop = nullptr;
    std::string m_log;
    bool m_cancelled = false;
};

CForceFieldRun* g_pForceFieldRun = nullptr;

constexpr int kMinimizerConverged = 0;
constexpr int kMinimizerStopped = 2;

void ForceFieldStep(const double* pCoordinates, const double* pEnergy, const double* pConvergence,
                    const int* pCount)
{
    CForceFieldRun* pRun = g_pForceFieldRun;
    if (pRun == nullptr)
        return;
    pRun->m_pBridge->StoreStep(pCoordinates, pEnergy, pConvergence, pCount);
    // A stop request ends the minimisation at its next step.
    if (*pRun->m_pStop != 0 && !pRun->m_cancelled) {
        pRun->m_cancelled = true;
        pRun->m_pBridge->Cancel();
    }
}

void ForceFieldOutput(const char* pText)
{
    if (g_pForceFieldRun != nullptr && pText != nullptr)
        g_pForceFieldRun->m_log += std::string(pText) + "\n";
}

std::string LastLine(const std::string& text)
{
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return std::string();
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// Sets up the minimiser on the geometry with the keywords and runs it, its
// log lines joining `log`: 0, or a job error code with its text.  The
// caller finishes the run (after reading its results).
unsigned RunMinimizer(CMinLibrary& minimizer, CGeometry& geometry, const std::string& keys,
                      const std::string& what, const volatile std::sig_atomic_t& stop,
                      std::string& log, std::string& error)
{
    CMsgStack messages;
    if (!minimizer.CheckLibrary(messages)) {
        error = "Engine VUZar.dll not found";
        return kJobEngineMissing;
    }
    if (!minimizer.Setup(geometry, keys, messages, &geometry)) {
        error = "The minimiser refused the molecule";
        if (messages.Count() > 0)
            error += ": " + messages.Text(0);
        return kJobEngineFailed;
    }
    CForceFieldRun run;
    run.m_pBridge = &minimizer;
    run.m_pStop = &stop;
    g_pForceFieldRun = &run;
    minimizer.SetOutputCallback(&ForceFieldOutput);
    minimizer.SetStepCallback(&ForceFieldStep);
    const int result = minimizer.Run();
    minimizer.SetStepCallback(nullptr);
    minimizer.SetOutputCallback(nullptr);
    g_pForceFieldRun = nullptr;
    log += run.m_log;
    if (run.m_cancelled || result == kMinimizerStopped) {
        error = "terminated by user request";
        return kJobTerminated;
    }
    if (result != kMinimizerConverged) {
        FormatString(error, "%s failed with result %d", what.c_str(), result);
        const std::string reason = LastLine(run.m_log);
        if (!reason.empty())
            error += ": " + Plain(reason, '\0');
        return kJobEngineFailed;
    }
    return 0;
}

// The run's last coordinates into the molecule's geometry.  The copy marks
// the structure edited, which would drop the results being stored with it: a
// result of the run is no edit.
bool CopyResultCoordinates(CMolecule& molecule, CMinLibrary& minimizer)
{
    CGeometry& geometry = molecule.m_geometry;
    const bool edited = (molecule.GetModified() & CHANGE_STRUCTURE) != 0;
    if (!minimizer.CopyMinimizerCoordinates(geometry, &geometry))
        return false;
    if (!edited)
        molecule.ClearModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return true;
}

// The conformers the search kept, lowest first, as the molecule's conformer
// library: the positions of the atoms heavier than hydrogen (about the
// geometry's centre) and the energies in kcal/mol.
void StoreConformers(CMolecule& molecule, CMinLibrary& minimizer, int count)
{
    const auto& atoms = molecule.m_geometry.m_atoms;
    const auto centre = [&](const std::vector<double>& xyz) {
        std::array<double, 3> sum = {0.0, 0.0, 0.0};
        for (size_t i = 0; i + 2 < xyz.size(); i += 3)
            for (size_t k = 0; k < 3; ++k)
                sum[k] += xyz[i + k] / static_cast<double>(xyz.size() / 3);
        return sum;
    };
    std::vector<double> here;
    for (const auto& pAtom : atoms)
        for (const double value : {pAtom->GetX(), pAtom->GetY(), pAtom->GetZ()})
            here.push_back(value);
    const std::array<double, 3> geometryCentre = centre(here);
    std::vector<double> rows;
    std::vector<double> energies;
    for (int i = 0; i < count; ++i) {
        double energy = 0.0;
        double second = 0.0;
        double transform[16];
        double number = 0.0;
        int matched = 0;
        int reflected = 0;
        if (minimizer.GetAlignment(i, energy, second, matched, transform, number, reflected) != 0)
            break;
        const std::vector<double> xyz = minimizer.CoordinateBuffer();
        if (xyz.size() != 3 * atoms.size())
            break;
        const std::array<double, 3> conformerCentre = centre(xyz);
        for (size_t a = 0; a < atoms.size(); ++a)
            if (atoms[a]->m_element >= 2)
                for (size_t k = 0; k < 3; ++k)
                    rows.push_back(xyz[3 * a + k] - conformerCentre[k] + geometryCentre[k]);
        energies.push_back(energy);
    }
    const auto kept = static_cast<int32_t>(energies.size());
    CPropertyArchive& properties = molecule.m_properties;
    if (kept == 0 || rows.empty()) {
        properties.Remove(kConformerCoordinates);
        properties.Remove(kConformerEnergies);
    } else {
        properties.SetValues(kConformerCoordinates, kept, static_cast<int32_t>(rows.size()) / kept,
                             rows.data());
        properties.SetValues(kConformerEnergies, 1, kept, energies.data(), "KCAL/MOL");
    }
    molecule.m_modified |= static_cast<uint32_t>(CHANGE_PROPERTIES);
}

} // namespace

unsigned CListRunner::RunConformerSearch(CEntry& entry, const CEngineJob& job, std::string& error)
{
    CMolecule& molecule = *entry.m_pMolecule;
    if (RealAtoms(molecule).empty()) {
        error = "The molecule has no atoms";
        return kJobNoAtoms;
    }
    CMinLibrary& minimizer = Minimizer();
    std::string keys;
    FormatString(keys, "CONFANAL MMFF94 NCONF=%d CONFSKEPT=%d", job.m_conformersExamined,
                 std::max(job.m_conformersKept, 1));
    std::string log = "Conformer search, keywords: " + keys + "\n";
    unsigned code = RunMinimizer(minimizer, molecule.m_geometry, keys, "The conformer search",
                                 m_stop, log, error);
    if (code == 0 && !CopyResultCoordinates(molecule, minimizer)) {
        error = "The conformer search gave no coordinates";
        code = kJobEngineFailed;
    }
    if (code == 0) {
        double found = 0.0;
        (void)minimizer.GetProperty("@PROP(CONFORMER_COUNT)", nullptr, nullptr, found);
        StoreConformers(molecule, minimizer,
                        job.m_conformersKept > 0 ? static_cast<int>(found) : 0);
        AppendFormat(log, "Lowest conformer: %.6f kcal/mol\n\n", minimizer.GetStep().m_energy);
    }
    minimizer.Finish();
    m_searchLog = log;
    return code;
}

CMinLibrary& CListRunner::Minimizer()
{
    if (!m_pMinimizer)
        m_pMinimizer = std::make_unique<CMinLibrary>(MinimizerLibraryName());
    return *m_pMinimizer;
}

unsigned CListRunner::RunForceField(CEntry& entry, const CEngineJob& job, std::string& error)
{
    CMinLibrary& minimizer = Minimizer();
    CMolecule& molecule = *entry.m_pMolecule;
    CGeometry& geometry = molecule.m_geometry;
    const std::string keys = ForceFieldKeys(job);
    std::string log = "Force-field calculation, keywords: " + keys + "\n";
    unsigned code =
        RunMinimizer(minimizer, geometry, keys, "Force field " + job.m_method, m_stop, log, error);
    if (code == 0 && job.m_task != ETask::SinglePoint &&
        !CopyResultCoordinates(molecule, minimizer)) {
        error = "The minimiser gave no coordinates";
        code = kJobEngineFailed;
    }
    const CMinimizerStep step = minimizer.GetStep();
    minimizer.Finish();
    if (code != 0)
        return code;
    CEngineResults results;
    results.m_energy = step.m_energy;
    results.m_energyIsForceField = true;
    AppendFormat(log, "Final energy: %.6f kcal/mol\n", step.m_energy);
    StoreResults(molecule, job, results, m_searchLog + log);
    return 0;
}

bool CListRunner::SaveEntry(CEntry& entry)
{
    CMolecule& molecule = *entry.m_pMolecule;
    if (!entry.m_loaded)
        return SaveLog(entry); // only the log goes into an entry that could not be read
    CMsgStack messages;
    CFileHandle handle = molecule.m_fileHandle;
    const bool saved = molecule.Save(handle, messages) != 0;
    handle.Detach();
    m_pStore->m_document.Flush();
    return saved;
}

bool CListRunner::SaveLog(CEntry& entry)
{
    CFileHandle child;
    const bool opened = child.OpenExistingChild(entry.m_name, m_pStore->m_pEntries);
    const bool saved = opened && entry.m_pMolecule->m_jobLog.Save(child);
    child.Detach();
    m_pStore->m_document.Flush();
    return saved;
}

void CListRunner::CloseDocument()
{
    for (auto& pEntry : m_entries)
        pEntry->m_pMolecule->ReleaseStorage();
    m_pStore->m_pEntries = nullptr;
    m_pStore->m_list.Detach();
    m_pStore->m_document.Close();
}

void CListRunner::Finish(int status, const CTally& tally)
{
    CloseDocument();
    // One word for one outcome: a stopped list reads as its stopped molecule does.
    if (status != kListNothingToDo)
        SendRow(0, m_listName,
                status == kListCompleted ? "Completed"
                : tally.m_stopRecorded   ? (tally.m_run == 0 ? kCancelledStatus : "Aborted")
                                         : "Failed",
                status == kListCompleted ? std::string() : tally.m_firstError);
    Report(status, tally);
}

int CListRunner::EndEarly(const std::string& reason)
{
    std::fprintf(stderr, "DodEziDaza: %s\n", reason.c_str());
    CloseDocument();
    SendRow(0, m_listName, "Failed", reason);
    CTally tally;
    tally.m_failed = 1;
    tally.m_firstError = reason;
    Report(kListNotRun, tally);
    return 1;
}

void CListRunner::Report(int status, const CTally& tally)
{
    // The monitor holds every row before the end: it ends a list in the
    // runner's place by the rows still unfinished.
    if (m_pRows)
        m_pRows->Flush();
    // The document goes back to the front end before it hears of the end: its
    // reload on the list-finished message then reads the molecules' logs.
    (void)ReleaseInUseMarker(m_options.m_document);
    // The process id names the list's monitor rows: the front end reads the
    // reasons there when it cannot read them from the document.
    std::string payload;
    FormatString(payload, "%d|%x|%x|", status, static_cast<unsigned>(::getpid()),
                 static_cast<unsigned>(tally.m_failed));
    const bool told = Send("UNLLST", payload + m_options.m_document);
    // The end is reported once: by the front end on the list-finished message
    // when the monitor took it, otherwise through the job registry.
    if (status != kListNothingToDo && !told) {
        const char* pBuilder = std::getenv("BUILDER_PID");
        const int builder = pBuilder != nullptr ? std::atoi(pBuilder) : -1;
        std::string line;
        FormatString(line, "%d:%s:0:%s:%d:", static_cast<int>(::getuid()),
                     Plain(m_listName, ':').c_str(), ShortHostName().c_str(), builder);
        line +=
            status == kListCompleted ? "completed:" : "error:" + Plain(tally.m_firstError, '\0');
        (void)AppendJobRegistryLine(line);
    }
    (void)UpdateListPidTable(static_cast<int>(::getpid()), kListPidRemove);
}

std::string CListRunner::RowId() const
{
    return ListRowId(m_listName, static_cast<int>(::getpid()));
}

void CListRunner::SendRow(int index, const std::string& description, const std::string& status,
                          const std::string& analysis)
{
    long seconds = 0;
    long microseconds = 0;
    Now(seconds, microseconds);
    const bool ended = status != "Pending" && status != "In Progress";
    CRowTimes& times = m_rowTimes[index];
    if (status == "In Progress" || times.m_startSeconds == 0) {
        times.m_startSeconds = seconds;
        times.m_startMicroseconds = microseconds;
        times.m_startProcessor = ProcessorMicroseconds();
    }
    std::string row = RowId();
    AppendFormat(row, "0001:%04d:0000:0000:0000", index);
    AppendFormat(row, "DESC=\"%s\"DESC2=\"%s\"JSTAT=\"%s\"PID=\"%d\"PARPID=\"%d\"WSTART=\"%ld~%ld\"",
                 Plain(description, '\0').c_str(), Plain(analysis, '\0').c_str(), status.c_str(),
                 static_cast<int>(::getpid()),
                 m_options.m_frontEndPid, times.m_startSeconds, times.m_startMicroseconds);
    if (ended) {
        const long long used = std::max(0LL, ProcessorMicroseconds() - times.m_startProcessor);
        AppendFormat(row, "WEND=\"%ld~%ld\"CPU=\"%lld~%lld\"", seconds, microseconds,
                     used / 1000000, used % 1000000);
    }
    else
        row += "WEND=\"0\"";
    if (m_pRows)
        m_pRows->Add(std::move(row));
}

void CListRunner::TellRunFolder(const std::string& directory)
{
    CRunnerState state;
    state.m_pid = m_self.m_pid;
    state.m_startTicks = m_self.m_startTicks;
    state.m_runFolder = directory;
    state.m_document = m_options.m_document;
    Send("LSTRUN", RunnerStateArgument(state));
}

bool CListRunner::Send(const std::string& command, const std::string& payload) const
{
    if (m_options.m_monitorPort <= 0)
        return false;
    return SendMonitorMessage("127.0.0.1", std::to_string(m_options.m_monitorPort), command,
                              payload.data(), static_cast<long>(payload.size())) == 0;
}
