#include "ServerOptions.h"

#include "core/storage/DocumentLayout.h"

#include <algorithm>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsHostCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_' || c == '-';
}

bool IsValidHost(const std::string& host)
{
    return !host.empty() && std::all_of(host.begin(), host.end(), IsHostCharacter);
}

bool IsValidRemoteName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool IsExistingDocument(const std::string& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return IsDirectoryDocument(path);
    return S_ISREG(info.st_mode) && IsCompoundDocument(path);
}

// The option's slot, or null for a text that is no option.
std::string* OptionSlot(const std::string& flag, CServerOptions& options)
{
    if (flag == "--host")
        return &options.m_host;
    if (flag == "--user")
        return &options.m_user;
    if (flag == "--remote-name")
        return &options.m_remoteName;
    return nullptr;
}

} // namespace

bool ParseServerOptions(int argc, const char* const* argv, CServerOptions& options,
                        std::string& error)
{
    options = CServerOptions();
    if (argc < 2) {
        error = "a document is needed";
        return false;
    }
    options.m_document = argv[1];
    std::vector<std::string> seen;
    for (int i = 2; i < argc; i += 2) {
        const std::string flag = argv[i];
        std::string* pSlot = OptionSlot(flag, options);
        if (pSlot == nullptr) {
            error = "unknown argument " + flag;
            return false;
        }
        if (std::find(seen.begin(), seen.end(), flag) != seen.end() || i + 1 >= argc) {
            error = flag + " needs one value, given once";
            return false;
        }
        seen.push_back(flag);
        *pSlot = argv[i + 1];
    }
    const bool remote = std::find(seen.begin(), seen.end(), "--host") != seen.end();
    const bool named = std::find(seen.begin(), seen.end(), "--remote-name") != seen.end();
    if (remote != named || (!remote && !seen.empty())) {
        error = "--host and --remote-name go together; --user needs them";
        return false;
    }
    return true;
}

std::string CheckServerOptions(const CServerOptions& options, const std::string& loginUser)
{
    if (options.m_document.empty() || options.m_document[0] != '/')
        return "quorvatd: the document path must be absolute";
    if (!IsExistingDocument(options.m_document))
        return "quorvatd: no document at " + options.m_document;
    if (options.m_host.empty() && options.m_remoteName.empty())
        return std::string();
    if (!IsValidHost(options.m_host))
        return kInvalidHostMessage;
    if (!options.m_user.empty() && options.m_user != loginUser)
        return kOtherUserMessage;
    if (!IsValidRemoteName(options.m_remoteName))
        return "quorvatd: invalid remote name";
    return std::string();
}

std::string LoginUserName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<size_t>(std::max(size, 1024L)));
    passwd entry = {};
    passwd* pFound = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &pFound) != 0 ||
        pFound == nullptr)
        return std::string();
    return pFound->pw_name;
}

std::string DirectoryOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
