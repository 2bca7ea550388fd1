/*
 * Finds the directory the job tools share and refuses it unless it is private to this user.
 * EnsureTmpDirectory creates it and then checks it, and GetMonitorDbPath builds on that.
 * OpenPrivateFile does not check the directory itself, so that call has to come first. The
 * preferences path is only put together from the environment, without a look at the disk.
 */
#include "core/jobfiles/JobDirectory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kDirectoryMode = 0700;
constexpr mode_t kFileMode = 0600;

bool IsPrivateDirectory(const struct stat& info)
{
    // Only write permission matters here: mode 0755 passes and 0775 does not.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string JobDirectoryPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable counts as unset; otherwise the path would become "/quorvat" at the root.
    if (runtime != nullptr && runtime[0] != '\0')
        return std::string(runtime) + "/quorvat";
    return "/tmp/QUORVAT-" + std::to_string(::getuid());
}

bool IsPrivateJobDirectory(const std::string& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0 && IsPrivateDirectory(info);
}

std::string NotPrivateMessage(const std::string& directory)
{
    return "Quorvat: the job directory " + directory +
           " is not a private directory of this user (a link, another owner, or writable by "
           "others); the job tools will not use it\n";
}

int EnsureTmpDirectory(std::string& path, std::string* pMessage)
{
    path = JobDirectoryPath();
    // A refused mkdir or lstat is named as such: the directory may be fine
    // and its parent the trouble.
    const auto failed = [&path, pMessage](const char* call) {
        // errno is saved first because building the message may change it.
        const int error = errno;
        if (pMessage != nullptr)
            *pMessage = "Quorvat: the job directory " + path + " cannot be used: " + call +
                        " failed: " + std::strerror(error) + "\n";
        return error;
    };
    // EEXIST is not yet success: under /tmp another user may have made the name, so the checks
    // below run for old and new directories alike.
    if (::mkdir(path.c_str(), kDirectoryMode) != 0 && errno != EEXIST)
        return failed("mkdir");
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0)
        return failed("lstat");
    if (!IsPrivateDirectory(info)) {
        if (pMessage != nullptr)
            *pMessage = NotPrivateMessage(path);
        return EACCES;
    }
    return 0;
}

int OpenPrivateFile(const std::string& path, int flags)
{
    // O_NOFOLLOW guards only the last part of the path, and the mode applies only when the file is
    // created. O_CLOEXEC closes the descriptor in programs this process executes.
    return ::open(path.c_str(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode);
}

int GetMonitorDbPath(std::string& path)
{
    const int result = EnsureTmpDirectory(path);
    if (result != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "err %d getting mondb path\n", result);
        path = text;
        return result;
    }
    path += "/QUORVAT_Monitor_DB";
    return 0;
}

int GetPrefsFolderPath(std::string& path)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] != '\0') {
        path = std::string(config) + "/quorvat";
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr)
            return ENOENT;
        path = std::string(home) + "/.config/quorvat";
    }
    path += "/MacQuorvat Prefs Folder";
    return 0;
}

int SetFileLock(int descriptor, int command, short lockType, long start, short whence,
                long length)
{
    // A length of 0 reaches to the end of the file, however far it grows. These locks belong to
    // the process, and closing any of its descriptors for the file drops them.
    struct flock lock = {};
    lock.l_type = lockType;
    lock.l_whence = whence;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(descriptor, command, &lock);
}
