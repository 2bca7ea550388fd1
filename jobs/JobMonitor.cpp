#include "JobMonitor.h"

#include "ReleaseInUseMarker.h"

#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/ListPidTable.h"
#include "core/jobfiles/MonitorClient.h"
#include "core/jobfiles/MonitorMessages.h"
#include "core/jobfiles/ProcessInfo.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr long kMaxPayload = 1 << 20;
constexpr int kReadTimeoutMs = 2000;
constexpr int kTickMs = 1000;
constexpr size_t kMaxHeader = 64;
// The last line of the database; the window makes no row of it.
constexpr const char* kClosingLine = "#END OF MONITOR DATABASE\n";
// A process's start time is whole seconds of the boot clock.
constexpr long kStartTolerance = 2;
// The list-finished statuses a runner sends: failed, and not run at all.
constexpr const char* kListFailedEnd = "1|1|1|";
constexpr const char* kListNotRunEnd = "2|0|0|";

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

// The process that reported at heardAt is still there: a process id taken
// over by a later process, after the runner ended, does not count.
bool IsSameLiveProcess(int pid, long heardAt)
{
    if (!IsLiveProcess(pid))
        return false;
    long started = 0;
    return !ProcessStartEpoch(pid, started) || started <= heardAt + kStartTolerance;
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

// Only a runner's own folder directly in the job directory is removed,
// never a path followed through a link.
bool IsRunFolderIn(const std::string& directory, const std::string& folder)
{
    const std::string prefix = directory + "/run-";
    struct stat info = {};
    return folder.size() > prefix.size() && folder.compare(0, prefix.size(), prefix) == 0 &&
           folder.find('/', prefix.size()) == std::string::npos &&
           ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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
    WriteDatabase();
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

void CJobMonitor::Run()
{
    for (;;) {
        if (WaitReadable(m_listener, kTickMs))
            AcceptOne();
        EndLostLists();
        if (ShouldEnd())
            return;
    }
}

void CJobMonitor::AcceptOne()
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
    ::close(connection);
    if (read)
        Dispatch(command, payload);
}

void CJobMonitor::NoteRunner(const std::string& payload)
{
    CRunnerState state;
    if (!ParseRunnerState(payload, state))
        return;
    CRunner& runner = m_runners[state.m_pid];
    runner.m_document = state.m_document;
    runner.m_runFolder = state.m_runFolder;
    if (runner.m_heardAt == 0)
        runner.m_heardAt = static_cast<long>(std::time(nullptr));
}

void CJobMonitor::EndLostLists()
{
    std::vector<int> gone;
    for (const auto& [pid, runner] : m_runners)
        if (!IsSameLiveProcess(pid, runner.m_heardAt))
            gone.push_back(pid);
    // A runner's every message was taken before it ended (a sender waits
    // until the monitor has read it), so its rows tell whether it reported.
    for (const int pid : gone) {
        const CRunner runner = m_runners[pid];
        m_runners.erase(pid);
        EndLostList(pid, runner);
    }
}

void CJobMonitor::EndLostList(int pid, const CRunner& runner)
{
    bool ran = false;
    if (!FailUnfinishedRows(pid, ran))
        return;
    WriteDatabase();
    Relay("GETBLK", "0|");
    // What the runner would have done at its end: its run folder goes, its
    // place in the queue of lists, and the document is handed back before
    // the front end hears of the end.
    if (IsRunFolderIn(m_directory, runner.m_runFolder)) {
        std::error_code ignored;
        std::filesystem::remove_all(runner.m_runFolder, ignored);
    }
    (void)UpdateListPidTableAt(m_directory + kListPidTableName, pid, kListPidRemove);
    if (runner.m_document.empty() || runner.m_document[0] != '/')
        return;
    (void)ReleaseInUseMarker(runner.m_document);
    Relay("UNLLST", (ran ? kListFailedEnd : kListNotRunEnd) + runner.m_document);
}

bool CJobMonitor::FailUnfinishedRows(int pid, bool& ran)
{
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
    const int descriptor = OpenPrivateFile(m_directory + "/QUORVAT_Monitor_DB", O_RDWR);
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

bool CJobMonitor::ShouldEnd()
{
    std::vector<CFrontEnd> alive;
    for (const CFrontEnd& frontEnd : m_frontEnds)
        if (IsLiveProcess(frontEnd.m_pid))
            alive.push_back(frontEnd);
    m_frontEnds.swap(alive);
    // The runners known are alive: those gone were dealt with just before.
    if (!m_frontEnds.empty() || !m_runners.empty())
        return false;
    for (const auto& row : m_rows)
        if (RowDepth(row.second) == 1 && IsLiveProcess(RowListPid(row.first)))
            return false;
    return true;
}
