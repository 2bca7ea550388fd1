#include "core/jobfiles/InUseOwner.h"

#include "core/jobfiles/ProcessInfo.h"
#include "core/storage/DocumentLayout.h"
#include "core/storage/FileHandle.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kMarkerName = "_inuse";
constexpr const char* kSubmittedLine = "Molecule Submitted\n";

std::string HostName()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return std::string();
    return host;
}

// A value fit for one marker line.
bool IsPlainValue(const std::string& value)
{
    return value.find('\n') == std::string::npos && value.find('\0') == std::string::npos;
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
        if (equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        char* end = nullptr;
        if (key == "pid") {
            const long pid = std::strtol(value.c_str(), &end, 10);
            if (end != value.c_str() && *end == '\0' && pid > 0 && pid <= 0x7fffffff)
                owner.m_pid = static_cast<int>(pid);
        } else if (key == "start") {
            const unsigned long long ticks = std::strtoull(value.c_str(), &end, 10);
            started = end != value.c_str() && *end == '\0' && !value.empty() && value[0] != '-';
            owner.m_startTicks = started ? ticks : 0;
        } else if (key == "boot") {
            owner.m_bootId = value;
        } else if (key == "host") {
            owner.m_host = value;
        }
    }
    return owner.m_pid > 0 && started && !owner.m_host.empty();
}

bool CInUseOwner::IsGone() const
{
    if (m_pid <= 0 || m_host != HostName())
        return false;
    if (!m_bootId.empty() && m_bootId != BootId())
        return true;
    unsigned long long ticks = 0;
    return !IsLiveProcess(m_pid) || !ProcessStartTicks(m_pid, ticks) || ticks != m_startTicks;
}

bool CInUseOwner::IsSameProcess(const CInUseOwner& other) const
{
    return m_pid == other.m_pid && m_startTicks == other.m_startTicks &&
           m_bootId == other.m_bootId && m_host == other.m_host;
}

std::string RunFolderPrefix(const std::string& jobDirectory, int pid, unsigned long long startTicks)
{
    return jobDirectory + "/run-" + std::to_string(pid) + "-" + std::to_string(startTicks) + "-";
}

bool WriteInUseOwner(CFileHandle& document, const CInUseOwner& owner)
{
    CStream marker;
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

bool EndLostInUse(const std::string& path, const std::string& jobDirectory)
{
    CInUseOwner owner;
    if (!ReadInUseOwner(path, owner) || !owner.IsGone())
        return false;
    // Only the runner's own folders directly in the job directory, never a
    // path followed through a link.
    const std::string prefix = RunFolderPrefix(jobDirectory, owner.m_pid, owner.m_startTicks);
    const std::string namePrefix = prefix.substr(jobDirectory.size() + 1);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(jobDirectory, error)) {
        const std::string name = entry.path().filename().string();
        struct stat info = {};
        const std::string folder = jobDirectory + "/" + name;
        if (name.compare(0, namePrefix.size(), namePrefix) == 0 &&
            ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    return RemoveInUseMarker(path);
}
