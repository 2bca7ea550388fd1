#include "core/storage/Directory.h"

#include "core/storage/DebugLog.h"
#include "core/storage/OpenResult.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "platform/DirectoryListing.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kDocumentMarker = "_quorvatdir";
constexpr const char* kDataMarker = "_quorvat";
constexpr const char* kLockFile = "_locked";
constexpr const char* kInUseFile = "_inuse";
constexpr std::size_t kMaxEntryName = 31;

const char* const kBannerEdge =
    "*************************************************************************";
const char* const kBannerBang =
    "*                                !!!!!                                  *";
const char* const kBannerMust =
    "*   This file must be present for quorvat to recognize this directory   *";
const char* const kDataLine =
    "*   as containing valid quorvat input and output data.                  *";
const char* const kDocumentLine =
    "*   as containing a valid quorvat document.                             *";
const char* const kLockLine =
    "*   as being locked.                                                    *";

std::string Join(const std::string& dir, const std::string& name)
{
    return dir + "/" + name;
}

// Entries inside a store are classified without following symbolic links, so
// that clearing or removing a document never reaches outside it.
bool IsRegular(const std::string& path)
{
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsSubDirectory(const std::string& path)
{
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The store's own directory may be reached through a link.
bool IsDirectoryFollowing(const std::string& path)
{
    struct stat info
    {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CanAccess(const std::string& path, int how)
{
    return ::access(path.c_str(), how) == 0;
}

std::string BannerText(const char* fourthLine)
{
    std::string text;
    for (const char* line :
         {kBannerEdge, kBannerBang, kBannerMust, fourthLine, kBannerBang, kBannerEdge}) {
        text += line;
        text += '\n';
    }
    return text;
}

bool IsSymbolicLink(const std::string& path)
{
    struct stat info
    {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A banner planted as a link would make the write land outside the document.
bool WriteBanner(const std::string& path, const char* fourthLine)
{
    if (IsSymbolicLink(path)) {
        DebugLog("refused to write through the symbolic link %s", path.c_str());
        return false;
    }
    CStream stream;
    return stream.OpenFile(path, "w") && stream.WriteText(BannerText(fourthLine)) &&
           stream.CloseChecked();
}

// Empties names, then appends the entries for which isKind(entry path) holds.
int ListEntries(const std::string& path, std::vector<std::string>& names,
                bool (*isKind)(const std::string&))
{
    std::vector<std::string> all;
    const bool opened = ListDirectoryNames(path, all);
    names.clear();
    for (const std::string& name : all) {
        if (isKind(Join(path, name)))
            names.push_back(name);
    }
    return opened ? 1 : -1;
}

void RemoveFilesIn(const std::string& path, const char* keep = nullptr)
{
    std::vector<std::string> files;
    CDirectory::ListFiles(path, files);
    for (const std::string& name : files) {
        if (keep == nullptr || name != keep)
            ::unlink(Join(path, name).c_str());
    }
}

void RemoveFlatDirectory(const std::string& path)
{
    if (!IsSubDirectory(path))
        return;
    RemoveFilesIn(path);
    ::rmdir(path.c_str());
}

// Empties a document directory; the lock this process just took may be kept.
// False when its banner cannot be written back.
bool ClearDocument(const std::string& path, bool keepLock)
{
    RemoveFilesIn(path, keepLock ? kLockFile : nullptr);
    for (const char* name : {"Embedded", "Charts", "SpreadSheet"})
        RemoveFlatDirectory(Join(path, name));
    std::vector<std::string> dirs;
    CDirectory::ListDirectories(path, dirs);
    for (const std::string& name : dirs) {
        const std::string sub = Join(path, name);
        if (IsRegular(Join(sub, kDataMarker))) {
            CDirectory::ClearDataDirectory(sub);
            ::rmdir(sub.c_str());
        }
    }
    return CDirectory::WriteDocumentMarker(path);
}

// Empties a molecule directory; the lock this process just took may be kept.
void ClearData(const std::string& path, bool keepLock)
{
    RemoveFilesIn(path, keepLock ? kLockFile : nullptr);
    for (const char* name : {"Graphics", "Embedded"})
        RemoveFlatDirectory(Join(path, name));
}

bool IsOurs(const std::string& path)
{
    return IsRegular(Join(path, kDataMarker)) || IsRegular(Join(path, kDocumentMarker));
}

// A directory that is neither a document nor a molecule is left alone.
bool ClearAny(const std::string& path, bool keepLock)
{
    if (IsRegular(Join(path, kDataMarker))) {
        ClearData(path, keepLock);
        return true;
    }
    return !IsRegular(Join(path, kDocumentMarker)) || ClearDocument(path, keepLock);
}

bool IsEmptyDirectory(const std::string& path)
{
    std::vector<std::string> names;
    return ListDirectoryNames(path, names) && names.empty();
}

// First line "@ <pid>": a character, optional blanks, a decimal integer
// (what "%c %d" accepts).  Nothing for any other text.
std::optional<long> ParseLockOwner(const std::string& line)
{
    if (line.empty() || line[0] != '@')
        return std::nullopt;
    std::size_t pos = 1;
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])))
        ++pos;
    if (pos < line.size() && line[pos] == '+')
        ++pos;
    const char* first = line.data() + pos;
    const char* last = line.data() + line.size();
    int value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr == first)
        return std::nullopt;
    return value;
}

// Asks the system whether a process exists.  EPERM means it exists but
// belongs to someone else; any answer but "no such process" counts as alive.
bool ProcessIsAlive(pid_t pid)
{
    if (::kill(pid, 0) == 0)
        return true;
    return errno != ESRCH;
}

bool WriteAll(int fd, const uint8_t* pData, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, pData, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        pData += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool IsDirectoryDocument(const std::string& path)
{
    return IsRegular(Join(path, kDocumentMarker));
}

bool IsDataDirectory(const std::string& path)
{
    return IsRegular(Join(path, kDataMarker));
}

bool IsValidEntryName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.size() <= kMaxEntryName &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string SafeEntryName(std::string_view text)
{
    std::string name;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unsafe = c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
        name += unsafe ? '_' : c;
    }
    Trim(name, " ");
    if (name.size() > kMaxEntryName) {
        name = Utf8Left(name, kMaxEntryName);
        Trim(name, " ");
    }
    if (name == "." || name == "..")
        name.clear();
    return name;
}

CDirectory::CDirectory()
    : m_storageNames{{"Sheet", "SpreadSheet"}},
      m_streamNames{{"Input", "input"},     {"Output", "output"},           {"Output2", "voutput"},
                    {"Archive", "archive"}, {"PropertyArchive", "proparc"}, {"JobLog", "log"},
                    {"TextRules", "cell"},  {"TextSheet", "sheet"},         {"MatchList", "match"}}
{}

int32_t CDirectory::Open(const std::string& path, const std::string& mode)
{
    m_tookLock = false;
    m_readOnly = 0;
    const bool readOnlyMode = mode == "r";
    // The lock check also removes a stale lock, in every mode.  A lock naming
    // this process may belong to a handle of ours that still has the document
    // open (a copy reads it while it is being edited): only a writer, which
    // takes the lock over, removes it.
    if (IsRegular(Join(path, kLockFile)) && CheckLock(path, !readOnlyMode) && !readOnlyMode)
        return OPEN_LOCKED;
    if (IsInUse(path) && !readOnlyMode)
        return OPEN_IN_USE;

    const bool isDirectory = IsDirectoryFollowing(path);
    if (mode == "r") {
        if (isDirectory && CanAccess(path, R_OK)) {
            m_readOnly = 1;
            return OPEN_OK;
        }
        return OPEN_FAILED;
    }
    if (mode == "r+") {
        if (!isDirectory)
            return OPEN_FAILED;
        if (CanAccess(path, R_OK) && CanAccess(path, W_OK))
            return LockExisting(path);
        return CanAccess(path, R_OK) ? OPEN_READ_ONLY : OPEN_FAILED;
    }
    if (mode == "w")
        return OpenForWriting(path, false);
    if (mode == "w+")
        return OpenForWriting(path, true);
    return OPEN_FAILED;
}

int32_t CDirectory::OpenForWriting(const std::string& path, bool plusMode)
{
    struct stat info
    {};
    if (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0) {
        if (::mkdir(path.c_str(), 0755) != 0) {
            if (plusMode && CanAccess(path, R_OK))
                return OPEN_READ_ONLY; // another process made it meanwhile
            return OPEN_FAILED;
        }
        if (!WriteDocumentMarker(path)) {
            ::rmdir(path.c_str());
            return OPEN_FAILED;
        }
        return LockExisting(path);
    }
    if (!S_ISDIR(info.st_mode))
        return OPEN_FAILED;
    const bool readable = CanAccess(path, R_OK);
    if (CanAccess(path, W_OK) && (readable || !plusMode)) {
        // A folder of the user's own becomes a document only while empty:
        // anything in it may be the user's files, so it is never cleared.
        const bool ours = IsOurs(path);
        if (!ours && !IsEmptyDirectory(path))
            return OPEN_FAILED;
        // The lock comes first, so that a writer arriving meanwhile cannot see
        // the document emptied under it.
        const int32_t result = LockExisting(path);
        if (result != OPEN_OK)
            return result;
        if (ours ? ClearAny(path, m_tookLock) : WriteDocumentMarker(path))
            return OPEN_OK;
        if (m_tookLock)
            RemoveLock(path);
        m_tookLock = false;
        return OPEN_FAILED;
    }
    return readable ? OPEN_READ_ONLY : OPEN_FAILED;
}

int32_t CDirectory::LockExisting(const std::string& path)
{
    const int written = WriteLock(path);
    if (written == 0)
        return OPEN_LOCKED; // another writer got there between the test and now
    m_tookLock = written == 1;
    return OPEN_OK;
}

std::string CDirectory::StreamFileName(const std::string& name) const
{
    auto it = m_streamNames.find(name);
    return it == m_streamNames.end() ? name : it->second;
}

std::string CDirectory::StorageFileName(const std::string& name) const
{
    auto it = m_storageNames.find(name);
    return it == m_storageNames.end() ? name : it->second;
}

int CDirectory::ListFiles(const std::string& path, std::vector<std::string>& names)
{
    return ListEntries(path, names, IsRegular);
}

int CDirectory::ListDirectories(const std::string& path, std::vector<std::string>& names)
{
    return ListEntries(path, names, IsSubDirectory);
}

int CDirectory::MakeDirectory(const std::string& path)
{
    struct stat info
    {};
    if (::lstat(path.c_str(), &info) != 0)
        return ::mkdir(path.c_str(), 0755) == 0 ? 1 : -1;
    return IsDirectory(path);
}

int CDirectory::IsDirectory(const std::string& path)
{
    if (IsSymbolicLink(path)) {
        DebugLog("refused to enter the symbolic link %s", path.c_str());
        return -1;
    }
    return IsSubDirectory(path) ? 1 : -1;
}

int CDirectory::RemoveFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 1 : -1;
}

int CDirectory::RemoveTree(const std::string& path, int depth)
{
    if (!IsSubDirectory(path))
        return -1;
    RemoveFilesIn(path);
    if (depth != 0) {
        std::vector<std::string> dirs;
        ListDirectories(path, dirs);
        for (const std::string& name : dirs)
            RemoveTree(Join(path, name), depth - 1);
    }
    return ::rmdir(path.c_str()) == 0 ? 1 : -1;
}

bool CDirectory::WriteDataMarker(const std::string& path)
{
    return WriteBanner(Join(path, kDataMarker), kDataLine);
}

bool CDirectory::WriteDocumentMarker(const std::string& path)
{
    return WriteBanner(Join(path, kDocumentMarker), kDocumentLine);
}

int CDirectory::WriteLock(const std::string& path)
{
    // The text is built in memory so that its line ends follow the stream's
    // setting, then written into a file that only this call can have created:
    // two writers racing for the lock cannot both win.
    CStream text;
    if (!text.OpenMemory() ||
        !text.WriteText("@ " + std::to_string(static_cast<long>(::getpid())) + "\n") ||
        !text.WriteText(BannerText(kLockLine)))
        return -1;

    const std::string lockPath = Join(path, kLockFile);
    const int fd = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno == EEXIST && IsRegular(lockPath) ? 0 : -1;
    const bool written = WriteAll(fd, text.GetData(), static_cast<std::size_t>(text.GetSize()));
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(lockPath.c_str());
        return -1;
    }
    return 1;
}

bool CDirectory::IsLocked(const std::string& path)
{
    return CheckLock(path, true);
}

bool CDirectory::CheckLock(const std::string& path, bool removeOwnLock)
{
    const std::string lockPath = Join(path, kLockFile);
    if (!CanAccess(path, F_OK) || !CanAccess(lockPath, F_OK))
        return false;
    if (!IsRegular(lockPath))
        return false; // not a lock file at all; opening a pipe here could block

    CStream lockFile;
    if (!lockFile.OpenFile(lockPath, "r"))
        return true;
    std::string line;
    if (!lockFile.ReadLine(line))
        return true;
    const std::optional<long> owner = ParseLockOwner(line);
    // A process id of 0 or less names no single process: the file is not
    // understood and keeps the document locked.
    if (!owner || *owner <= 0)
        return true;
    const auto pid = static_cast<pid_t>(*owner);
    if (pid == ::getpid() ? !removeOwnLock : ProcessIsAlive(pid))
        return true;
    lockFile.Close();
    ::unlink(lockPath.c_str());
    return false;
}

bool CDirectory::IsInUse(const std::string& path)
{
    return IsRegular(Join(path, kInUseFile));
}

void CDirectory::RemoveLock(const std::string& path)
{
    ::unlink(Join(path, kLockFile).c_str());
}

void CDirectory::Clear(const std::string& path)
{
    (void)ClearAny(path, false);
}

void CDirectory::ClearDataDirectory(const std::string& path)
{
    ClearData(path, false);
}

bool CDirectory::ClearDocumentDirectory(const std::string& path)
{
    return ClearDocument(path, false);
}

bool CDirectory::RemoveDirectoryDocument(const std::string& path)
{
    Clear(path);
    ::unlink(Join(path, kDocumentMarker).c_str());
    ::unlink(Join(path, kLockFile).c_str());
    return ::rmdir(path.c_str()) == 0;
}
