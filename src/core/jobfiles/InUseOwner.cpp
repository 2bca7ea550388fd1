/*
 * Ties a document's in-use marker to the process that holds it and clears up after a holder that
 * has ended. The process's identity goes into the marker as text, is parsed back later and is
 * compared with the running system. EndLostInUse runs the whole path: read the marker, judge its
 * process, remove the run folders, then the marker. Removing a folder asks for more proof than
 * removing a marker.
 */
#include "core/jobfiles/InUseOwner.h"

#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/ProcessInfo.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kMarkerName = "_inuse";
constexpr const char* kSubmittedLine = "Molecule Submitted\n";

std::string HostName()
{
    // The zeroed array and the length one short of it keep the name terminated even when it is
    // cut.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return std::string();
    return host;
}

// A value fit for one marker line.
bool IsPlainValue(const std::string& value)
{
    // A line feed inside a value would start a new marker line, which ParseMarker could take for
    // another key.
    return value.find('\n') == std::string::npos && value.find('\0') == std::string::npos;
}

// The letters mkdtemp puts in place of a template's "XXXXXX".
constexpr size_t kTemporaryLetters = 6;
// Slack for the boot time, known to the whole second only, and the clock's steps.
constexpr long kClockSlackSeconds = 2;

bool IsTemporarySuffix(const std::string& text)
{
    if (text.size() != kTemporaryLetters)
        return false;
    // The cast matters: isalnum is undefined for the negative values a plain char may hold.
    for (const char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Whether the kept path is the folder or lies inside it; unknown counts as inside.
bool HoldsPath(const std::string& folder, const std::string& keptPath)
{
    if (keptPath.empty())
        return false;
    std::error_code error;
    // The weak form accepts a kept path whose last parts do not exist yet; the folder itself must
    // exist.
    const std::filesystem::path kept = std::filesystem::weakly_canonical(keptPath, error);
    if (error)
        return true;
    const std::filesystem::path own = std::filesystem::canonical(folder, error);
    if (error)
        return true;
    const std::string keptText = kept.string();
    const std::string ownText = own.string();
    // The added slash keeps siblings apart: for the folder "/j/run-1", "/j/run-1/doc" is inside
    // but "/j/run-12" is not.
    return keptText == ownText || keptText.compare(0, ownText.size() + 1, ownText + "/") == 0;
}

} // namespace

CInUseOwner CInUseOwner::OfThisProcess()
{
    CInUseOwner owner;
    owner.m_pid = static_cast<int>(::getpid());
    (void)ProcessStartTicks(owner.m_pid, owner.m_startTicks);
    owner.m_bootId = BootId();
    owner.m_host = HostName();
    return owner;
}

std::string CInUseOwner::MarkerText() const
{
    std::string text = kSubmittedLine;
    text += "pid=" + std::to_string(m_pid) + "\n";
    text += "start=" + std::to_string(m_startTicks) + "\n";
    text += "boot=" + (IsPlainValue(m_bootId) ? m_bootId : std::string()) + "\n";
    text += "host=" + (IsPlainValue(m_host) ? m_host : std::string()) + "\n";
    return text;
}

bool CInUseOwner::ParseMarker(const std::string& text, CInUseOwner& owner)
{
    owner = CInUseOwner();
    std::istringstream lines(text);
    bool started = false;
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        // The submitter's first line has no "=" and is passed over here; unknown keys are ignored
        // further down.
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        char* end = nullptr;
        if (key == "pid") {
            const long pid = std::strtol(value.c_str(), &end, 10);
            // The whole value must be a number, so "12x" is refused, and the upper bound keeps the
            // cast to int from overflowing.
            if (end != value.c_str() && *end == '\0' && pid > 0 && pid <= 0x7fffffff)
                owner.m_pid = static_cast<int>(pid);
        } else if (key == "start") {
            const unsigned long long ticks = std::strtoull(value.c_str(), &end, 10);
            // strtoull would turn "-1" into a huge number, hence the check for a minus. The flag
            // is separate from the ticks because "start=0" is a readable value.
            started = end != value.c_str() && *end == '\0' && !value.empty() && value[0] != '-';
            owner.m_startTicks = started ? ticks : 0;
        } else if (key == "boot") {
            owner.m_bootId = value;
        } else if (key == "host") {
            owner.m_host = value;
        }
    }
    // The boot is not required; without one IsGone goes by pid and start time alone.
    return owner.m_pid > 0 && started && !owner.m_host.empty();
}

bool CInUseOwner::IsGone() const
{
    // Pids mean something only on the host that gave them out, so an owner from elsewhere is not
    // looked up.
    if (m_pid <= 0 || m_host != HostName())
        return false;
    if (!m_bootId.empty() && m_bootId != BootId())
        return true;
    unsigned long long ticks = 0;
    // The start time catches a reused pid: if the marker says pid 812 with ticks 5000 and today's
    // 812 started at 90000, the marker's process has ended.
    return !IsLiveProcess(m_pid) || !ProcessStartTicks(m_pid, ticks) || ticks != m_startTicks;
}

bool CInUseOwner::IsGoneFromThisBoot() const
{
    const std::string boot = BootId();
    // IsGone lets an unknown boot pass; here both boots must be known and equal. Ticks of 0 count
    // as unknown, the value ParseMarker leaves for an unreadable start.
    return m_startTicks != 0 && !boot.empty() && m_bootId == boot && IsGone();
}

bool CInUseOwner::IsSameProcess(const CInUseOwner& other) const
{
    return m_pid == other.m_pid && m_startTicks == other.m_startTicks &&
           m_bootId == other.m_bootId && m_host == other.m_host;
}

std::string RunFolderPrefix(const std::string& jobDirectory, int pid, unsigned long long startTicks)
{
    // Pid 12 with ticks 50 gives "run-12-50-"; the closing dash keeps a folder of ticks 500 from
    // matching.
    return jobDirectory + "/run-" + std::to_string(pid) + "-" + std::to_string(startTicks) + "-";
}

bool WriteInUseOwner(CFileHandle& document, const CInUseOwner& owner)
{
    CStream marker;
    // Opening for reading first tests that the marker exists, so a document without one is refused
    // before anything is opened for writing.
    if (!marker.Open(kMarkerName, "r", &document))
        return false;
    marker.Close();
    const bool written =
        marker.Open(kMarkerName, "w", &document) && marker.WriteText(owner.MarkerText());
    marker.Close();
    document.Flush();
    return written;
}

bool ReadInUseOwner(const std::string& path, CInUseOwner& owner)
{
    CFileHandle document;
    const int32_t opened = document.Open(path, "r", false);
    std::string text;
    // A document reported as in use is the very case of interest, so that result is accepted too.
    // If neither holds, the text stays empty and ParseMarker returns false.
    if (opened == OPEN_OK || opened == OPEN_IN_USE) {
        CStream marker;
        if (marker.Open(kMarkerName, "r", &document)) {
            for (std::string line; marker.ReadWholeLine(line);)
                text += line + "\n";
            marker.Close();
        }
    }
    document.Close();
    return CInUseOwner::ParseMarker(text, owner);
}

bool IsLostRunFolder(const std::string& jobDirectory, const std::string& folder,
                     const CInUseOwner& runner, const std::string& keptPath)
{
    if (!runner.IsGoneFromThisBoot() || !IsPrivateJobDirectory(jobDirectory))
        return false;
    const std::string prefix = RunFolderPrefix(jobDirectory, runner.m_pid, runner.m_startTicks);
    // The size test comes first so that substr starts within the string. A suffix of letters and
    // digits holds no slash, which makes the folder a direct child of the job directory.
    if (folder.size() <= prefix.size() || folder.compare(0, prefix.size(), prefix) != 0 ||
        !IsTemporarySuffix(folder.substr(prefix.size())))
        return false;
    struct stat info = {};
    // lstat looks at the entry itself, so a link bearing a run folder's name is not taken for a
    // directory.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return false;
    // A folder last changed before the runner started is older than it: of
    // another boot whose job directory survived, with the same name by chance.
    long started = 0;
    // For a start at second 1000, a change at 998 still passes and one at 997 does not.
    if (!StartTicksEpoch(runner.m_startTicks, started) ||
        static_cast<long>(info.st_ctime) < started - kClockSlackSeconds)
        return false;
    return !HoldsPath(folder, keptPath);
}

bool RemoveLostRunFolder(const std::string& jobDirectory, const std::string& folder,
                         const CInUseOwner& runner, const std::string& keptPath)
{
    if (!IsLostRunFolder(jobDirectory, folder, runner, keptPath))
        return false;
    // The directory is private, so nothing can be put in the folder's place
    // meanwhile; links inside it are removed, never followed.
    std::error_code error;
    // On an error some of the contents may already be gone, yet the folder is not counted as
    // removed.
    std::filesystem::remove_all(folder, error);
    return !error;
}

int RemoveLostRunFolders(const std::string& jobDirectory, const CInUseOwner& runner,
                         const std::string& keptPath)
{
    if (!runner.IsGoneFromThisBoot() || !IsPrivateJobDirectory(jobDirectory))
        return 0;
    std::vector<std::string> folders;
    std::error_code error;
    // Names are gathered before anything is removed, so the directory does not change under the
    // iterator. They are rebuilt on jobDirectory as given, to match the text of RunFolderPrefix.
    // An unreadable directory yields no names.
    for (const auto& entry : std::filesystem::directory_iterator(jobDirectory, error))
        folders.push_back(jobDirectory + "/" + entry.path().filename().string());
    int removed = 0;
    for (const std::string& folder : folders)
        removed += RemoveLostRunFolder(jobDirectory, folder, runner, keptPath) ? 1 : 0;
    return removed;
}

bool EndLostInUse(const std::string& path, const std::string& jobDirectory)
{
    CInUseOwner owner;
    // The marker must go last: it is the only source here of the pid and ticks by which the run
    // folders are found.
    if (!ReadInUseOwner(path, owner) || !owner.IsGone())
        return false;
    (void)RemoveLostRunFolders(jobDirectory, owner, path);
    return RemoveInUseMarker(path);
}
