/*
 * Open keeps trying until the descriptor holding the lock is also the file the path now names, and
 * ReadAll then works on that descriptor. Replace leaves the locked file's bytes alone: it fills a
 * new file and renames it over the path. After a Replace, ReadAll and Status therefore still
 * describe the old file until the next Open. The other calls rely on the path and descriptor left
 * by a successful Open.
 */
#include "core/jobfiles/ReplaceLockedFile.h"

#include "core/jobfiles/JobDirectory.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Each retry means the file was replaced while this process was taking its lock; after 20 such
// rounds Open gives EAGAIN, even when asked to wait.
constexpr int kReplacedRetries = 20;

int WriteAllBytes(int descriptor, const char* pData, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, pData, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it becomes EIO instead of looping without progress.
        if (written <= 0)
            return written < 0 ? errno : EIO;
        pData += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

} // namespace

CLockedFile::~CLockedFile()
{
    Close();
}

void CLockedFile::Close()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

int CLockedFile::OpenOnce(bool wait, bool create, bool& replaced)
{
    replaced = false;
    m_descriptor = create ? OpenPrivateFile(m_path, O_RDWR)
                          : ::open(m_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (m_descriptor < 0)
        return errno;
    if (SetFileLock(m_descriptor, wait ? F_SETLKW : F_SETLK, F_WRLCK, 0, SEEK_SET, 0) != 0) {
        const int error = errno;
        Close();
        return error;
    }
    struct stat atPath = {};
    // Both are read after the lock is held, since the path may have been renamed over during the
    // wait: fstat describes the locked file, lstat what the path names now.
    if (::fstat(m_descriptor, &m_status) != 0 || ::lstat(m_path.c_str(), &atPath) != 0) {
        const int error = errno;
        Close();
        return error;
    }
    if (!S_ISREG(m_status.st_mode)) {
        Close();
        return EINVAL;
    }
    // Inode and device together identify a file. If inode 10 was locked but the path now gives
    // inode 11, the lock guards a file that others no longer open.
    if (atPath.st_ino != m_status.st_ino || atPath.st_dev != m_status.st_dev) {
        Close();
        replaced = true;
    }
    return 0;
}

int CLockedFile::Open(const std::string& path, bool wait, bool create)
{
    Close();
    m_path = path;
    for (int attempt = 0; attempt < kReplacedRetries; ++attempt) {
        bool replaced = false;
        const int result = OpenOnce(wait, create, replaced);
        if (result != 0 || !replaced)
            return result;
    }
    return EAGAIN;
}

int CLockedFile::ReadAll(std::vector<char>& out, size_t limit)
{
    out.clear();
    struct stat info = {};
    if (::fstat(m_descriptor, &info) != 0)
        return errno;
    const auto size = static_cast<size_t>(info.st_size);
    if (limit != 0 && size > limit)
        return EFBIG;
    out.resize(size);
    size_t got = 0;
    while (got < size) {
        // pread takes its own offset and leaves the descriptor's alone, so ReadAll can be repeated
        // and starts from byte 0 each time.
        const ssize_t read = ::pread(m_descriptor, out.data() + got, size - got,
                                     static_cast<off_t>(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0)
            return errno;
        // The file became shorter after fstat; the buffer is cut to what was read.
        if (read == 0)
            break;
        got += static_cast<size_t>(read);
    }
    out.resize(got);
    return 0;
}

int CLockedFile::Replace(const void* pData, size_t size)
{
    // Being in the same directory keeps the rename within one file system, where it swaps the file
    // in one step. mkostemp overwrites the X characters with the name it chose.
    std::string temporary = m_path + ".XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    int result = WriteAllBytes(descriptor, static_cast<const char*>(pData), size);
    // Closing can report a delayed write error, so it comes before the rename; the first error is
    // the one kept.
    if (::close(descriptor) != 0 && result == 0)
        result = errno;
    if (result == 0 && ::rename(temporary.c_str(), m_path.c_str()) != 0)
        result = errno;
    if (result != 0)
        ::unlink(temporary.c_str());
    return result;
}
