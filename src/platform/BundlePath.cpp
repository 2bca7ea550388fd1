/*
 * Locates the program's support directory. A non-empty environment variable wins, then a directory
 * beside the executable; the last choice is a relative share path, returned without checking that
 * it exists.
 */
#include "platform/BundlePath.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// The executable's own path, read from /proc without a fixed-size limit.
std::string ExecutablePath()
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlink neither terminates the text nor reports truncation, so a length of 256 in a
        // 256-byte buffer may be cut short: the loop retries with 512.
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

bool IsDirectory(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithoutTrailingSeparators(std::string path)
{
    // "/opt/q//" becomes "/opt/q", while a lone "/" stays.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string GetBundlePath()
{
    const char* fromEnvironment = std::getenv("QUORVAT_SUPPORT_DIR");
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0')
        return WithoutTrailingSeparators(fromEnvironment);

    const std::string executable = ExecutablePath();
    const size_t slash = executable.rfind('/');
    // An unreadable executable link arrives here as an empty string and gives an empty result.
    if (slash == std::string::npos)
        return {};
    const std::string directory = executable.substr(0, slash);
    const std::string beside = directory + "/support";
    if (IsDirectory(beside))
        return beside;
    return directory + "/../share/quorvat";
}
