/*
 * Replaces a file's contents by writing a sibling file, flushing it, copying the old permissions
 * and renaming it over the target. The target's name is touched only by the final rename, so
 * earlier failures leave it alone. The sibling sits in the same directory because rename cannot
 * cross file systems.
 */
#include "platform/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameAttempts = 100;

// Creates a file that did not exist beside the target; the mode bits 0666
// pass through the umask as for any new file.
int CreateSibling(const std::string& path, std::string& siblingPath)
{
    // O_EXCL refuses a name already in use, and only that refusal moves on to the next number;
    // other errors end the search at once.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        siblingPath = path + ".qvtmp" + std::to_string(getpid()) + "_" + std::to_string(attempt);
        const int descriptor =
            open(siblingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    return -1;
}

// write may take fewer bytes than asked: if 4096 of 10000 go out, the loop goes on with the
// remaining 5904. An interrupted call is simply repeated.
bool WriteAll(int descriptor, const void* pData, std::size_t size)
{
    const char* pNext = static_cast<const char*>(pData);
    while (size > 0) {
        const ssize_t written = write(descriptor, pNext, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        pNext += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Nothing for a missing or non-regular target; the new file then keeps its umask-derived mode.
std::optional<mode_t> ExistingMode(const std::string& path)
{
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info.st_mode & 07777;
}

} // namespace

ReplaceFileResult ReplaceFileContents(const std::string& path, const void* pData, std::size_t size)
{
    std::string siblingPath;
    const int descriptor = CreateSibling(path, siblingPath);
    if (descriptor < 0)
        return ReplaceFileResult::CannotCreate;
    // Flushed before the rename, so that a crash cannot leave the target's name on unwritten data.
    bool written = WriteAll(descriptor, pData, size) && fsync(descriptor) == 0;
    if (const auto mode = ExistingMode(path); written && mode)
        written = fchmod(descriptor, *mode) == 0;
    // close stands first so that it runs even after an earlier failure.
    written = close(descriptor) == 0 && written;
    if (!written) {
        (void)unlink(siblingPath.c_str());
        return ReplaceFileResult::CannotWrite;
    }
    if (std::rename(siblingPath.c_str(), path.c_str()) != 0) {
        (void)unlink(siblingPath.c_str());
        return ReplaceFileResult::CannotCreate;
    }
    return ReplaceFileResult::Done;
}
