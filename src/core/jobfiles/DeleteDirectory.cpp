/*
 * Deletes a directory tree depth first. DeleteContents lists an open directory and calls
 * DeleteEntry for each name, which calls DeleteContents again for a subdirectory before removing
 * it. Work below the top goes through directory descriptors; the path strings serve the messages.
 * The first failure stops everything and its code travels up, leaving what was already deleted
 * gone.
 */
#include "core/jobfiles/DeleteDirectory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kCannotOpenDirectory = 421;
// With O_NOFOLLOW a symbolic link is not opened as a directory, so a link given as the top path
// answers kCannotOpenDirectory.
constexpr int kDirectoryOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int DeleteContents(int directory, const std::string& path);

// Removes one entry of the open directory; a directory is emptied first.
int DeleteEntry(int directory, const std::string& path, const char* name)
{
    const std::string entryPath = path + "/" + name;
    // The link itself is examined, not its target, so a link to a directory is unlinked below and
    // the target keeps its contents.
    struct stat info = {};
    if (::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // Saved first, because printf may change errno.
        const int error = errno;
        std::printf("deletePOSIXDirectory:stat on %s returned %d\n", entryPath.c_str(), error);
        return error;
    }
    if (S_ISDIR(info.st_mode)) {
        const int child = ::openat(directory, name, kDirectoryOpenFlags);
        if (child < 0)
            return kCannotOpenDirectory;
        const int result = DeleteContents(child, entryPath);
        if (result != 0)
            return result;
        if (::unlinkat(directory, name, AT_REMOVEDIR) != 0)
            return errno;
        return 0;
    }
    if (::unlinkat(directory, name, 0) != 0) {
        const int error = errno;
        std::printf("deletePOSIXDirectory:delete on %s returned %d\n", entryPath.c_str(), error);
        return error;
    }
    return 0;
}

// Deletes every entry of the directory and closes its descriptor.
int DeleteContents(int directory, const std::string& path)
{
    // On success the stream owns the descriptor and closedir closes it; on failure it must be
    // closed here.
    DIR* pListing = ::fdopendir(directory);
    if (pListing == nullptr) {
        ::close(directory);
        return kCannotOpenDirectory;
    }
    int result = 0;
    while (result == 0) {
        // A null from readdir means either the end or an error, and only errno, cleared
        // beforehand, tells them apart: 0 at the end.
        errno = 0;
        const dirent* pEntry = ::readdir(pListing);
        if (pEntry == nullptr) {
            result = errno;
            break;
        }
        if (std::strcmp(pEntry->d_name, ".") == 0 || std::strcmp(pEntry->d_name, "..") == 0)
            continue;
        result = DeleteEntry(::dirfd(pListing), path, pEntry->d_name);
    }
    ::closedir(pListing);
    return result;
}

} // namespace

int deletePOSIXDirectory(const std::string& path)
{
    const int directory = ::open(path.c_str(), kDirectoryOpenFlags);
    if (directory < 0)
        return kCannotOpenDirectory;
    const int result = DeleteContents(directory, path);
    if (result != 0)
        return result;
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}
