/*
 * Replaces a file or directory tree by renaming a finished copy into its place. Begin picks a
 * temporary name beside the target and may fill it from a source; the caller completes that item,
 * then calls Sync, Commit and RemoveOld in this order. Staying in the target's directory keeps the
 * renames within one directory. Until Commit succeeds the destructor deletes the temporary item,
 * and afterwards m_oldPath names what was displaced. The process id in each temporary name lets a
 * later Begin recognise leftovers of processes that have ended.
 */
#include "core/storage/StagedStorage.h"

#include "core/storage/PathFunctions.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr const char* kTempSuffix = ".qvsave";
constexpr const char* kAsideSuffix = ".qvold";
constexpr const char* kLockFile = "_locked";
constexpr size_t kCopyBlock = 1 << 20;

// The descriptor is closed on every path out.
class CFd
{
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }
    // Closes now and tells whether the close went well (it may report a
    // delayed write error).
    bool Close()
    {
        // The member is cleared first so that the destructor does not close the same number again,
        // which might by then belong to another file.
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd = -1;
};

// Looks at a link itself, not at what it points to. On failure errno still holds the reason, which
// RemovePathTree and Commit read right after the call.
std::optional<struct stat> LStat(const std::string& path)
{
    struct stat info
    {};
    if (::lstat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

std::string DirectoryOf(const std::string& path)
{
    const std::string directory = GetPathDirectory(path);
    return directory.empty() ? std::string(".") : directory;
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "." + name + "." : what every temporary and aside name of the target starts with.
std::string SiblingPrefix(const std::string& targetPath)
{
    return "." + FileNameOf(targetPath) + ".";
}

// For a target named "set" and process 812 the first name tried is ".set.812-0.qvsave", then
// ".set.812-1.qvsave" and so on. The name is only found free, not reserved.
std::string FreeSibling(const std::string& targetPath, const char* suffix)
{
    const std::string base = DirectoryOf(targetPath) + "/" + SiblingPrefix(targetPath) +
                             std::to_string(::getpid()) + "-";
    for (int number = 0;; ++number) {
        std::string candidate = base + std::to_string(number) + suffix;
        // Any other failure than a free name makes the caller's create fail.
        if (!LStat(candidate))
            return candidate;
    }
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The process id in a sibling name "<prefix><pid>-<n><suffix>"; nullopt when
// the name is not of that shape.
std::optional<pid_t> SiblingOwner(const std::string& name, const std::string& prefix,
                                  const std::string& suffix)
{
    if (name.compare(0, prefix.size(), prefix) != 0 || !EndsWith(name, suffix))
        return std::nullopt;
    const std::string middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    // At most nine digits are accepted, so the sum below fits in 32 bits. For ".set.812-0.qvsave"
    // the middle is "812-0", the dash is at 3 and the result is 812.
    if (dash == 0 || dash == std::string::npos || dash > 9)
        return std::nullopt;
    pid_t pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (middle[i] < '0' || middle[i] > '9')
            return std::nullopt;
        pid = pid * 10 + (middle[i] - '0');
    }
    return pid;
}

bool ProcessRuns(pid_t pid)
{
    // Signal 0 delivers nothing and only checks for the process. EPERM means that it exists but
    // belongs to another user.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// A write may take only part of the data, so the loop goes on from where the last one ended; an
// interrupted call is repeated.
bool WriteAll(int fd, const char* pData, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, pData, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        pData += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool CopyBytes(int in, int out)
{
    // The kernel copies without a round trip through this process where it can.
    for (;;) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, kCopyBlock, 0);
        if (copied == 0)
            return true;
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            // These errors mean that the kernel cannot copy between this pair of files. Both file
            // positions have advanced by what was copied so far, so the loop below carries on from
            // there.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)
                break;
            return false;
        }
    }
    std::vector<char> buffer(kCopyBlock);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(got)))
            return false;
    }
}

bool CopyRegularFile(const std::string& source, const std::string& target, mode_t mode)
{
    CFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        return false;
    // O_EXCL refuses an existing target rather than writing into it.
    CFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777));
    if (out.Get() < 0)
        return false;
    // The mode given to open is reduced by the process's umask; fchmod sets the full permission
    // bits.
    const bool copied = CopyBytes(in.Get(), out.Get()) && ::fchmod(out.Get(), mode & 07777) == 0;
    // Close comes first so that it runs even after a failed copy, and its own failure counts.
    return out.Close() && copied;
}

// Collects the names before returning, so callers may delete entries while they go through the
// list. ok tells an empty directory from one that could not be opened.
std::vector<std::string> DirectoryEntries(const std::string& path, bool& ok)
{
    std::vector<std::string> names;
    DIR* pDir = ::opendir(path.c_str());
    ok = pDir != nullptr;
    if (pDir == nullptr)
        return names;
    while (const dirent* pEntry = ::readdir(pDir)) {
        const std::string name = pEntry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(pDir);
    return names;
}

bool CopyTree(const std::string& source, const std::string& target, mode_t mode)
{
    // The copy starts out writable for its owner and gets the source's mode last; a read-only mode
    // set now would stop its own entries from being created.
    if (::mkdir(target.c_str(), 0700) != 0)
        return false;
    bool ok = false;
    // ok is set by the listing first and then by each copy, so a failed entry ends the loop at the
    // next round and makes the result false.
    for (const std::string& name : DirectoryEntries(source, ok)) {
        if (!ok)
            break;
        // Skipped at each level of the tree, so a lock entry of the source does not travel into
        // the copy.
        if (name == kLockFile)
            continue;
        const std::string from = source + "/" + name;
        const auto info = LStat(from);
        if (!info)
            return false;
        if (S_ISDIR(info->st_mode))
            ok = CopyTree(from, target + "/" + name, info->st_mode);
        else if (S_ISREG(info->st_mode))
            ok = CopyRegularFile(from, target + "/" + name, info->st_mode);
    }
    return ok && ::chmod(target.c_str(), mode & 07777) == 0;
}

// Works for files and directories alike; syncing a directory is what makes the names in it
// durable.
bool SyncDescriptor(const std::string& path, bool wholeSystem)
{
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    // A tree of many small files: one call flushes them all.
    const bool synced = wholeSystem ? ::syncfs(fd.Get()) == 0 : ::fsync(fd.Get()) == 0;
    return fd.Close() && synced;
}

// 0 on success, else the system error number.
int RenameExchange(const std::string& from, const std::string& to)
{
#if defined(SYS_renameat2) && defined(RENAME_EXCHANGE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0)
        return 0;
    return errno;
#else
    (void)from;
    (void)to;
    // Reported as unsupported, which sends Commit to its two-step rename.
    return ENOSYS;
#endif
}

// An item that appeared at the target meanwhile is never overwritten where
// the system can tell.  0 on success, else the system error number.
int RenameNoReplace(const std::string& from, const std::string& to)
{
#if defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Other errors, such as EEXIST for an occupied target, are final. Only a missing feature leads
    // on to the plain rename.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Tells an exchange that cannot be done here from one that was refused. Commit works around the
// first and gives up on the second.
bool ExchangeUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

} // namespace

// Compares device and inode after following links, so two spellings of a path, or a link and its
// target, count as the same. False when either does not exist.
bool IsSameItem(const std::string& a, const std::string& b)
{
    struct stat first
    {};
    struct stat second
    {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool RemovePathTree(const std::string& path)
{
    const auto info = LStat(path);
    // A path that is already gone counts as removed.
    if (!info)
        return errno == ENOENT;
    // Links are deleted themselves and never followed, so nothing outside the tree is touched.
    if (!S_ISDIR(info->st_mode))
        return ::unlink(path.c_str()) == 0;
    bool ok = false;
    // Single failures need no tracking: an entry that stays behind makes the rmdir below fail.
    for (const std::string& name : DirectoryEntries(path, ok))
        (void)RemovePathTree(path + "/" + name);
    return ::rmdir(path.c_str()) == 0;
}

bool CopyPathTree(const std::string& sourcePath, const std::string& targetPath)
{
    struct stat info
    {};
    // The top item is followed if it is a link, whereas entries inside a tree are examined without
    // following.
    if (::stat(sourcePath.c_str(), &info) != 0)
        return false;
    const bool copied = S_ISDIR(info.st_mode) ? CopyTree(sourcePath, targetPath, info.st_mode)
                        : S_ISREG(info.st_mode)
                            ? CopyRegularFile(sourcePath, targetPath, info.st_mode)
                            : false;
    // A partial copy is not left behind.
    if (!copied)
        (void)RemovePathTree(targetPath);
    return copied;
}

CStagedStorage::CStagedStorage(std::string targetPath) : m_targetPath(std::move(targetPath)) {}

CStagedStorage::~CStagedStorage()
{
    // After a commit the temporary name may hold the old item, which is left for RemoveOld.
    if (!m_committed && !m_tempPath.empty())
        (void)RemovePathTree(m_tempPath);
}

void CStagedStorage::RemoveStaleTemporaries(const std::string& targetPath)
{
    const std::string directory = DirectoryOf(targetPath);
    const std::string prefix = SiblingPrefix(targetPath);
    const bool targetExists = LStat(targetPath).has_value();
    bool ok = false;
    for (const std::string& name : DirectoryEntries(directory, ok)) {
        const std::optional<pid_t> temp = SiblingOwner(name, prefix, kTempSuffix);
        // An old item set aside is the only copy while the target is missing.
        const std::optional<pid_t> aside =
            targetExists ? SiblingOwner(name, prefix, kAsideSuffix) : std::nullopt;
        const std::optional<pid_t> owner = temp ? temp : aside;
        // Leftovers under this process's own id go too, so one staging of a target has to end
        // before the same process begins another.
        if (owner && (*owner == ::getpid() || !ProcessRuns(*owner)))
            (void)RemovePathTree(directory + "/" + name);
    }
}

bool CStagedStorage::Begin(const std::string& sourcePath)
{
    // An object stages one item only; a second Begin after a successful one is refused.
    if (!m_tempPath.empty() || m_targetPath.empty())
        return false;
    RemoveStaleTemporaries(m_targetPath);
    m_tempPath = FreeSibling(m_targetPath, kTempSuffix);
    // Without a source nothing is created: the name is chosen and the caller makes the item there.
    if (sourcePath.empty())
        return true;
    if (IsSameItem(sourcePath, m_tempPath) || !CopyPathTree(sourcePath, m_tempPath)) {
        // Clearing the name lets Begin be tried again and leaves the destructor nothing to remove.
        m_tempPath.clear();
        return false;
    }
    return true;
}

// Belongs before Commit, after which the temporary name no longer refers to the new item. Commit
// does not call it, so the caller has to. Directories are flushed with their whole file system,
// single files alone.
bool CStagedStorage::Sync() const
{
    const auto info = LStat(m_tempPath);
    return info && SyncDescriptor(m_tempPath, S_ISDIR(info->st_mode));
}

bool CStagedStorage::Commit()
{
    if (m_committed || m_tempPath.empty())
        return false;
    if (!LStat(m_targetPath)) {
        // errno is still that of the failed lookup, so only a target that truly does not exist
        // takes this way; a lookup that failed for another reason ends the commit.
        if (errno != ENOENT || RenameNoReplace(m_tempPath, m_targetPath) != 0)
            return false;
    } else {
        // With the exchange switched off, ENOSYS selects the same fallback as a system that lacks
        // it.
        const int error = m_exchangeAllowed ? RenameExchange(m_tempPath, m_targetPath) : ENOSYS;
        if (error == 0) {
            // The two names have swapped contents, so the old item now sits under the temporary
            // name.
            m_oldPath = m_tempPath;
        } else if (ExchangeUnsupported(error)) {
            // Without an exchanging rename the old item steps aside first; a
            // directory could not be renamed over in any case.
            const std::string aside = FreeSibling(m_targetPath, kAsideSuffix);
            if (std::rename(m_targetPath.c_str(), aside.c_str()) != 0)
                return false;
            // If the new item cannot move in, the old one is put back under its name; the staged
            // item stays where it was.
            if (std::rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0) {
                (void)std::rename(aside.c_str(), m_targetPath.c_str());
                return false;
            }
            m_oldPath = aside;
        } else {
            return false;
        }
    }
    // The renames have taken effect, so a failed directory sync below does not turn the result
    // into a failure.
    m_committed = true;
    // The new name itself must survive a crash.
    (void)SyncDescriptor(DirectoryOf(m_targetPath), false);
    return true;
}

// Kept apart from Commit so that the caller decides when the displaced item goes. It does nothing
// if the target did not exist before or if it was called already.
void CStagedStorage::RemoveOld()
{
    if (!m_oldPath.empty())
        (void)RemovePathTree(m_oldPath);
    m_oldPath.clear();
}
