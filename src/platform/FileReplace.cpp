/*
 * Renames a finished file over a target once the target has passed its tests for reading, writing
 * and locks; the first test that fails decides the answer.
 */
#include "platform/FileReplace.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kNotWritable = 4;
constexpr int kBusy = 128;

// The descriptor is closed on every path out.
class CDescriptor
{
public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd = -1;
};

// Asks whether a write lock on the whole file (length 0 reaches to the end) would conflict; l_type
// comes back as F_UNLCK when nothing is in the way. Needed beside flock, which on Linux does not
// see fcntl locks.
bool HasRecordLock(int fd)
{
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

int RenameOver(const std::string& tempPath, const std::string& target)
{
    return std::rename(tempPath.c_str(), target.c_str()) == 0 ? 1 : errno;
}

} // namespace

int ReplaceFileByRename(const std::string& tempPath, const std::string& target)
{
    if (access(target.c_str(), F_OK) != 0)
        return RenameOver(tempPath, target);
    if (access(target.c_str(), R_OK) != 0)
        return errno;
    if (access(target.c_str(), W_OK) != 0)
        return kNotWritable;
    // The descriptor lives until after the rename, so the lock is held throughout it. O_NONBLOCK
    // keeps open itself from waiting.
    const CDescriptor fd(open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0 || flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 || HasRecordLock(fd.Get()))
        return kBusy;
    return RenameOver(tempPath, target);
}
