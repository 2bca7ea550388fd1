#include "core/storage/DebugLog.h"

#include "core/storage/SettingsStore.h"

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kDebugLogKey = "VEZevurerDebug";
// Paths this long or longer did not fit the platform's preference buffer;
// such a value is taken as unset rather than cut to another path.
constexpr std::size_t kMaxLogPath = 4096;
constexpr std::size_t kMessageLimit = 8192;

// Set once by OpenDebugLog and never closed; read by every thread.
std::atomic<FILE*> g_debugLogFile{nullptr};
std::atomic<int> g_debugLogPid{0};

// One fwrite and one flush per line: stdio locks the FILE for each call, so
// lines written by several threads at once stay whole.  The message is cut
// at 8191 characters.
void WriteLogLine(FILE* pFile, const std::string& prefix, const char* format, va_list args)
{
    std::string message(kMessageLimit, '\0');
    int written = std::vsnprintf(message.data(), message.size(), format, args);
    message.resize(written < 0 ? 0 : std::min<std::size_t>(written, kMessageLimit - 1));
    std::string line = "[FE " + std::to_string(g_debugLogPid.load()) + "]" + FormatTimeStamp() +
                       ": " + prefix + message;
    std::fwrite(line.data(), 1, line.size(), pFile);
    std::fflush(pFile);
}

void LogUser()
{
    const uid_t uid = geteuid();
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* pEntry = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &pEntry) == 0 && pEntry != nullptr) {
        DebugLog("Effective UID is %s \"%s\"(%u)\n", pEntry->pw_name,
                 pEntry->pw_gecos != nullptr ? pEntry->pw_gecos : "", static_cast<unsigned>(uid));
    } else {
        DebugLog("ERROR getting user information\n");
    }
}

} // namespace

void OpenDebugLog(const CSettingsStore& settings)
{
    if (g_debugLogFile.load() != nullptr)
        return;
    std::optional<std::string> path = settings.Value(kDebugLogKey);
    if (!path || path->empty() || path->size() >= kMaxLogPath)
        return;
    FILE* pFile = std::fopen(path->c_str(), "a+");
    if (pFile == nullptr)
        return;
    g_debugLogPid = static_cast<int>(getpid());
    g_debugLogFile = pFile;
    DebugLog("---QuorvatFE started---\n");
    LogUser();
}

void DebugLog(const char* format, ...)
{
    FILE* pFile = g_debugLogFile.load();
    if (pFile == nullptr)
        return;
    va_list args;
    va_start(args, format);
    WriteLogLine(pFile, std::string(), format, args);
    va_end(args);
}

void DebugLogTimed(std::chrono::steady_clock::time_point& reference, const char* format, ...)
{
    const auto now = std::chrono::steady_clock::now();
    const double elapsedMs = std::chrono::duration<double, std::milli>(now - reference).count();
    reference = now;
    FILE* pFile = g_debugLogFile.load();
    if (pFile == nullptr)
        return;
    std::array<char, 64> dtime{};
    std::snprintf(dtime.data(), dtime.size(), "DTime:%f ", elapsedMs);
    va_list args;
    va_start(args, format);
    WriteLogLine(pFile, dtime.data(), format, args);
    va_end(args);
}

std::string FormatTimeStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // asctime_r writes at most 26 bytes for years of four digits.
    std::array<char, 64> text{};
    if (localtime_r(&now, &local) == nullptr || asctime_r(&local, text.data()) == nullptr)
        return std::string();
    std::string stamp(text.data());
    std::size_t end = stamp.find_last_of("\n\r");
    if (end != std::string::npos)
        stamp.erase(end);
    return stamp;
}
