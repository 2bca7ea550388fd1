#include "JobMonitor.h"

#include "ReleaseInUseMarker.h"

#include "core/jobfiles/InUseOwner.h"
#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/ListPidTable.h"
#include "core/jobfiles/MonitorClient.h"
#include "core/jobfiles/MonitorMessages.h"
#include "core/jobfiles/ProcessInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr long kMaxPayload = 1 << 20;
constexpr int kReadTimeoutMs = 2000;
constexpr int kTickMs = 1000;
// How soon the receiving thread sees that it is to stop.
constexpr int kReceiveTickMs = 100;
// While a lost list's document is held elsewhere, it is tried this often.
constexpr int kRetryMs = 100;
constexpr auto kCpuReadInterval = std::chrono::seconds(1);
constexpr size_t kMaxHeader = 64;
// The last line of the database; the window makes no row of it.
constexpr const char* kClosingLine = "#END OF MONITOR DATABASE\n";
constexpr const char* kStateFile = "/QUORVAT_Monitor_Runners";
// The list-finished message a runner sends, for its lost list: failed (one
// molecule, the one it was running), or not run at all.  The runner's
// process id names the list's rows, which give the reason.
std::string LostListEnd(bool ran, int pid, const std::string& document)
{
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, ran ? "1|%x|1|" : "2|%x|0|", static_cast<unsigned>(pid));
    return numbers + document;
}

bool WaitReadable(int descriptor, int timeoutMs)
{
    pollfd entry = {descriptor, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

// One read after waiting; the bytes read, 0 at the end, -1 on error or time-out.
ssize_t ReadSome(int descriptor, char* buffer, size_t size, int timeoutMs)
{
    if (!WaitReadable(descriptor, timeoutMs))
        return -1;
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, size);
        if (got < 0 && errno == EINTR)
            continue;
        return got;
    }
}

bool IsCommandWord(const std::string& word)
{
    if (word.empty() || word.size() > 16)
        return false;
    for (char c : word)
        if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

// The process that started at startTicks is still there: a process id
// taken over by a later process, after the runner ended, does not count.
bool IsSameLiveProcess(int pid, unsigned long long startTicks)
{
    if (!IsLiveProcess(pid))
        return false;
    unsigned long long started = 0;
    // A record without its start cannot be told from a later process with the pid.
    return startTicks != 0 && ProcessStartTicks(pid, started) && started == startTicks;
}

std::string ReadWholeFile(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return std::string();
    std::string text;
    // The database is read under the lock its writers take.
    if (SetFileLock(descriptor, F_SETLKW, F_RDLCK, 0, SEEK_SET, 0) == 0) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            text.append(buffer, static_cast<size_t>(got));
        }
    }
    ::close(descriptor);
    return text;
}

void WritePrivateFile(const std::string& path, const std::string& text)
{
    const int descriptor = OpenPrivateFile(path, O_RDWR);
    if (descriptor < 0)
        return;
    // Readers take the same lock before they read the file whole.
    if (SetFileLock(descriptor, F_SETLKW, F_WRLCK, 0, SEEK_SET, 0) == 0 &&
        ::ftruncate(descriptor, 0) == 0) {
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t wrote = ::pwrite(descriptor, text.data() + written, text.size() - written,
                                           static_cast<off_t>(written));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                break;
            written += static_cast<size_t>(wrote);
        }
    }
    ::close(descriptor);
}

std::string ListIdOf(const std::string& key)
{
    return key.substr(0, kRowIdLength);
}

std::string NowJobTime()
{
    timeval now = {};
    ::gettimeofday(&now, nullptr);
    return std::to_string(now.tv_sec) + "~" + std::to_string(now.tv_usec);
}

bool IsUnfinished(const std::string& status)
{
    return status == "Pending" || status == "In Progress";
}

} // namespace

bool ReadMonitorMessage(int descriptor, std::string& command, std::string& payload,
                        long maxPayload, int timeoutMs)
{
    // The header, byte by byte so that no payload byte is taken with it.
    std::string header;
    for (;;) {
        char c = 0;
        if (ReadSome(descriptor, &c, 1, timeoutMs) != 1 || header.size() >= kMaxHeader)
            return false;
        if (c == '\n')
            break;
        header += c;
    }
    const size_t bar = header.find('|');
    if (bar == std::string::npos)
        return false;
    command = header.substr(0, bar);
    const std::string lengthText = header.substr(bar + 1);
    char* end = nullptr;
    const long length = std::strtol(lengthText.c_str(), &end, 10);
    if (!IsCommandWord(command) || lengthText.empty() || *end != '\0' || length < 0 ||
        length > maxPayload)
        return false;
    payload.assign(static_cast<size_t>(length), '\0');
    size_t got = 0;
    while (got < payload.size()) {
        const ssize_t read = ReadSome(descriptor, payload.data() + got, payload.size() - got, timeoutMs);
        if (read <= 0)
            return false;
        got += static_cast<size_t>(read);
    }
    return true;
}

CJobMonitor::CJobMonitor(std::string directory, int listener)
    : m_directory(std::move(directory)), m_listener(listener)
{
    TakeOverEarlierState();
    WriteDatabase();
    WriteState();
}

void CJobMonitor::TakeOverEarlierState()
{
    // The runners an earlier monitor knew, on this boot: those still running
    // go on reporting here, those gone are ended by the first look at them.
    std::istringstream state(ReadWholeFile(m_directory + kStateFile));
    std::string line;
    if (!std::getline(state, line) || line != "boot " + BootId() || line == "boot ")
        return;
    while (std::getline(state, line)) {
        if (line.compare(0, 2, "U ") == 0 && line.size() == 2 + kRowIdLength) {
            m_unheardLists.insert(line.substr(2));
            continue;
        }
        CRunnerState runner;
        if (line.compare(0, 2, "R ") != 0 || !ParseRunnerState(line.substr(2), runner))
            continue;
        CRunner& known = m_runners[runner.m_pid];
        known.m_pid = runner.m_pid;
        known.m_startTicks = runner.m_startTicks;
        known.m_document = runner.m_document;
        known.m_runFolder = runner.m_runFolder;
    }
    // Their rows stay, and those of lists ended while no front end was
    // there: the front end starting this monitor shows them.
    std::istringstream rows(ReadWholeFile(m_directory + "/QUORVAT_Monitor_DB"));
    while (std::getline(rows, line)) {
        if (line.size() < kRowKeyLength || line[0] == '#')
            continue;
        const std::string key = line.substr(0, kRowKeyLength);
        if (m_runners.count(RowListPid(key)) != 0 || m_unheardLists.count(ListIdOf(key)) != 0)
            m_rows[key] = line;
    }
    m_unheardLists.clear();
}

void CJobMonitor::AddFrontEnd(int pid, int port)
{
    if (pid <= 0 || port <= 0 || port > 65535)
        return;
    for (CFrontEnd& frontEnd : m_frontEnds) {
        if (frontEnd.m_pid == pid) {
            frontEnd.m_port = port;
            return;
        }
    }
    m_frontEnds.push_back({pid, port});
}

CJobMonitor::~CJobMonitor()
{
    StopReceiving();
}

void CJobMonitor::Run()
{
    StartReceiving();
    for (;;) {
        // Nothing here holds up a runner: its message is taken on a thread
        // of its own while its sender waits, however long a relay to a
        // front end or a look at the processes takes here.
        WaitForTaken(m_pendingEnds.empty() ? kTickMs : kRetryMs);
        DispatchTaken();
        EndLostLists();
        RetryPendingEnds();
        if (ShouldEnd()) {
            // A message taken since is still handled, and the monitor goes on.
            StopReceiving();
            if (!HasTaken())
                return;
            StartReceiving();
        }
    }
}

void CJobMonitor::StartReceiving()
{
    m_stopReceiving = false;
    m_receiver = std::thread([this] {
        while (!m_stopReceiving)
            if (WaitReadable(m_listener, kReceiveTickMs))
                TakeOne();
    });
}

void CJobMonitor::StopReceiving()
{
    m_stopReceiving = true;
    if (m_receiver.joinable())
        m_receiver.join();
}

void CJobMonitor::TakeOne()
{
    const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return;
    // Any local user can reach a loopback port: only our own user's
    // programs may report jobs.
    std::string command;
    std::string payload;
    const bool ours = LoopbackPeerUid(connection) == static_cast<int>(::getuid());
    const bool read = ours && ReadMonitorMessage(connection, command, payload, kMaxPayload, kReadTimeoutMs);
    CRunnerState state;
    if (read && command == "LSTRUN" && ParseRunnerState(payload, state) &&
        state.m_startTicks == 0) {
        // The sender waits until the connection closes: while it does, it
        // is there to be looked at.
        (void)ProcessStartTicks(state.m_pid, state.m_startTicks);
        payload = RunnerStateArgument(state);
    }
    if (!read) {
        // A message not taken is refused outright (the connection reset), so
        // that its sender never reads the close of one taken.
        const linger reset = {1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    ::close(connection);
    if (!read)
        return;
    std::lock_guard<std::mutex> lock(m_takenMutex);
    m_taken.emplace_back(std::move(command), std::move(payload));
    m_takenArrived.notify_one();
}

void CJobMonitor::WaitForTaken(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_takenMutex);
    m_takenArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return !m_taken.empty(); });
}

bool CJobMonitor::HasTaken()
{
    std::lock_guard<std::mutex> lock(m_takenMutex);
    return !m_taken.empty();
}

void CJobMonitor::DispatchTaken()
{
    std::deque<std::pair<std::string, std::string>> taken;
    {
        std::lock_guard<std::mutex> lock(m_takenMutex);
        taken.swap(m_taken);
    }
    for (const auto& [command, payload] : taken)
        Dispatch(command, payload);
}

void CJobMonitor::NoteRunner(const std::string& payload)
{
    CRunnerState state;
    if (!ParseRunnerState(payload, state))
        return;
    // A start the sender did not tell was looked up while it waited (TakeOne).
    const auto known = m_runners.find(state.m_pid);
    if (known != m_runners.end() && known->second.m_startTicks != state.m_startTicks) {
        // The pid's earlier runner is gone (killed) and this is another one:
        // the earlier list ends with its own document and folder first.
        const CRunner lost = known->second;
        m_runners.erase(known);
        EndLostList(lost);
    }
    CRunner& runner = m_runners[state.m_pid];
    const bool changed = runner.m_pid == 0 || runner.m_document != state.m_document ||
                         runner.m_runFolder != state.m_runFolder;
    runner.m_pid = state.m_pid;
    runner.m_startTicks = state.m_startTicks;
    runner.m_document = state.m_document;
    runner.m_runFolder = state.m_runFolder;
    if (changed)
        WriteState();
}

void CJobMonitor::EndLostLists()
{
    std::vector<std::pair<int, unsigned long long>> gone;
    for (const auto& [pid, runner] : m_runners)
        if (!IsSameLiveProcess(pid, runner.m_startTicks))
            gone.emplace_back(pid, runner.m_startTicks);
    // A runner's every message was taken before it ended (a sender waits
    // until the monitor has read it): those still waiting here are handled
    // first, so that its rows tell whether it reported.
    DispatchTaken();
    bool ended = false;
    for (const auto& [pid, startTicks] : gone) {
        const auto known = m_runners.find(pid);
        if (known == m_runners.end() || known->second.m_startTicks != startTicks)
            continue;
        const CRunner runner = known->second;
        m_runners.erase(known);
        EndLostList(runner);
        ended = true;
    }
    if (ended)
        WriteState();
    SampleProcessorTimes();
}

void CJobMonitor::SampleProcessorTimes()
{
    // What the runner and its engine have used so far stays the list's
    // figure when they are killed.
    const auto now = std::chrono::steady_clock::now();
    for (auto& [pid, runner] : m_runners) {
        if (runner.m_cpuKnown && now - runner.m_cpuReadAt < kCpuReadInterval)
            continue;
        long seconds = 0;
        long microseconds = 0;
        if (ProcessTreeCpuTime(pid, seconds, microseconds)) {
            runner.m_cpuKnown = true;
            runner.m_cpuSeconds = seconds;
            runner.m_cpuMicroseconds = microseconds;
        }
        runner.m_cpuReadAt = now;
    }
}

void CJobMonitor::EndLostList(const CRunner& runner)
{
    bool ran = false;
    if (!FailUnfinishedRows(runner, ran))
        return;
    WriteDatabase();
    Relay("GETBLK", "0|");
    // What the runner would have done at its end: its run folder goes, its
    // place in the queue of lists, and the document is handed back before
    // the front end hears of the end.
    // Only a folder the runner provably made: a record may name any path.
    if (!runner.m_runFolder.empty()) {
        CInUseOwner owner = CInUseOwner::OfThisProcess();
        owner.m_pid = runner.m_pid;
        owner.m_startTicks = runner.m_startTicks;
        (void)RemoveLostRunFolder(m_directory, runner.m_runFolder, owner, runner.m_document);
    }
    (void)UpdateListPidTableAt(m_directory + kListPidTableName, runner.m_pid, kListPidRemove);
    if (!HasLiveFrontEnd()) {
        for (const auto& row : m_rows)
            if (RowListPid(row.first) == runner.m_pid && RowDepth(row.second) == 1)
                m_unheardLists.insert(ListIdOf(row.first));
        WriteState();
    }
    if (runner.m_document.empty() || runner.m_document[0] != '/')
        return;
    CPendingEnd end{runner, LostListEnd(ran, runner.m_pid, runner.m_document),
                    std::chrono::steady_clock::now() + kInUseReleasePatience};
    if (HandBack(end))
        Relay("UNLLST", end.m_finished);
    else
        m_pendingEnds.push_back(std::move(end));
}

bool CJobMonitor::HandBack(const CPendingEnd& end) const
{
    // A marker that names another process is another job's (the document
    // submitted again since): it stays.
    CInUseOwner owner;
    if (ReadInUseOwner(end.m_runner.m_document, owner) &&
        (owner.m_pid != end.m_runner.m_pid || owner.m_startTicks != end.m_runner.m_startTicks))
        return true;
    return TryReleaseInUseMarker(end.m_runner.m_document) != EInUseRelease::Held;
}

void CJobMonitor::RetryPendingEnds()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_pendingEnds.begin(); it != m_pendingEnds.end();) {
        if (HandBack(*it) || now >= it->m_giveUpAt) {
            Relay("UNLLST", it->m_finished);
            it = m_pendingEnds.erase(it);
        } else {
            ++it;
        }
    }
}

bool CJobMonitor::FailUnfinishedRows(const CRunner& runner, bool& ran)
{
    const int pid = runner.m_pid;
    ran = false;
    bool unfinished = false;
    std::string status;
    for (const auto& row : m_rows)
        if (RowListPid(row.first) == pid && RowDepth(row.second) == 1 &&
            RowTagValue(row.second, "JSTAT", status) && IsUnfinished(status))
            unfinished = true;
    if (!unfinished)
        return false;
    const std::string end = NowJobTime();
    for (auto& row : m_rows) {
        if (RowListPid(row.first) != pid || !RowTagValue(row.second, "JSTAT", status))
            continue;
        const bool running = RowDepth(row.second) == 1 ? IsUnfinished(status) : status == "In Progress";
        if (!running)
            continue;
        ran = ran || RowDepth(row.second) > 1;
        std::string& line = row.second;
        line = WithRowTagValue(line, "JSTAT", "Failed");
        line = WithRowTagValue(line, "DESC2", kRunnerLostReason);
        line = WithRowTagValue(line, "WEND", end);
        std::string cpu;
        if (runner.m_cpuKnown && (!RowTagValue(line, "CPU", cpu) || cpu.empty()))
            line = WithRowTagValue(line, "CPU",
                                   std::to_string(runner.m_cpuSeconds) + "~" +
                                       std::to_string(runner.m_cpuMicroseconds));
    }
    return true;
}

void CJobMonitor::Dispatch(const std::string& command, const std::string& payload)
{
    if (command == "GUIPID") {
        int pid = 0;
        int port = 0;
        if (std::sscanf(payload.c_str(), "%d|%d", &pid, &port) == 2)
            AddFrontEnd(pid, port);
    } else if (command == "SETROW") {
        SetRow(payload);
    } else if (command == "DELROW") {
        DeleteRows(payload);
    } else if (command == "LSTRUN") {
        NoteRunner(payload);
    } else if (command == "UNLLST" || command == "OPNLST" || command == "OUTPTH" ||
               command == "UNLMOL" || command == "GETBLK") {
        Relay(command, payload);
    }
}

void CJobMonitor::SetRow(const std::string& lines)
{
    // A row is one line with its whole key.  A runner sends every row that
    // changed since its last message in one, in order: the database is
    // written and the window refreshed once for them all.
    bool changed = false;
    for (size_t start = 0; start < lines.size();) {
        const size_t end = std::min(lines.find('\n', start), lines.size());
        const std::string line = lines.substr(start, end - start);
        start = end + 1;
        if (line.size() < kRowKeyLength || line.find('\0') != std::string::npos)
            continue;
        m_rows[line.substr(0, kRowKeyLength)] = line;
        changed = true;
    }
    if (!changed)
        return;
    WriteDatabase();
    Relay("GETBLK", "0|");
}

void CJobMonitor::DeleteRows(const std::string& keyPrefix)
{
    if (keyPrefix.empty())
        return;
    for (auto it = m_rows.lower_bound(keyPrefix); it != m_rows.end();) {
        if (it->first.compare(0, keyPrefix.size(), keyPrefix) != 0)
            break;
        it = m_rows.erase(it);
    }
    WriteDatabase();
    Relay("GETBLK", "0|");
}

void CJobMonitor::WriteDatabase() const
{
    std::string text;
    for (const auto& row : m_rows)
        text += row.second + "\n";
    text += kClosingLine;
    WritePrivateFile(m_directory + "/QUORVAT_Monitor_DB", text);
}

void CJobMonitor::WriteState() const
{
    std::string text = "boot " + BootId() + "\n";
    for (const auto& [pid, runner] : m_runners) {
        CRunnerState state{pid, runner.m_runFolder, runner.m_document, runner.m_startTicks};
        const std::string argument = RunnerStateArgument(state);
        if (argument.find('\n') == std::string::npos)
            text += "R " + argument + "\n";
    }
    for (const std::string& list : m_unheardLists)
        if (list.find('\n') == std::string::npos)
            text += "U " + list + "\n";
    // Whole or not at all: a monitor killed while writing it leaves the last one.
    const std::string path = m_directory + kStateFile;
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    WritePrivateFile(temporary, text);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        ::unlink(temporary.c_str());
}

void CJobMonitor::Relay(const std::string& command, std::string argument) const
{
    if (!argument.empty() && argument.back() == '\n')
        argument.pop_back();
    // The front end reads a command line and one argument line, nothing more.
    if (argument.find('\n') != std::string::npos || argument.find('\0') != std::string::npos)
        return;
    const std::string message = command + "\n" + argument + "\n";
    for (const CFrontEnd& frontEnd : m_frontEnds)
        SendMonitorBytes("127.0.0.1", std::to_string(frontEnd.m_port), message.data(),
                         static_cast<long>(message.size()));
}

bool CJobMonitor::HasLiveFrontEnd() const
{
    for (const CFrontEnd& frontEnd : m_frontEnds)
        if (IsLiveProcess(frontEnd.m_pid))
            return true;
    return false;
}

bool CJobMonitor::ShouldEnd()
{
    std::vector<CFrontEnd> alive;
    for (const CFrontEnd& frontEnd : m_frontEnds)
        if (IsLiveProcess(frontEnd.m_pid))
            alive.push_back(frontEnd);
    m_frontEnds.swap(alive);
    // The runners known are alive: those gone were dealt with just before.
    if (!m_frontEnds.empty() || !m_runners.empty() || !m_pendingEnds.empty())
        return false;
    // A list not yet ended whose runner has not told of itself yet.
    std::string status;
    for (const auto& row : m_rows)
        if (RowDepth(row.second) == 1 && RowTagValue(row.second, "JSTAT", status) &&
            IsUnfinished(status) && IsLiveProcess(RowListPid(row.first)))
            return false;
    return true;
}
