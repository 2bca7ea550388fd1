// The submit helper "qv_submit <request descriptor> <reply descriptor>": the
// front end starts it once and writes requests into the pipe on the first
// descriptor (see core/jobfiles/SubmitRequests.h).  A request
// "chdir:" <directory> changes the helper's working directory; any other
// request names a program in the helper's own directory, started with the
// remaining arguments (no shell, no PATH search).  A request that fits
// neither is refused on standard error and the next one is read.  The
// helper reaps its children, saying on standard error which of them failed
// (exit status or signal), and ends when the pipe closes (the lists still
// running go on, and report their own ends).
#include "core/jobfiles/SubmitRequests.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kReapIntervalMs = 1000;
constexpr const char* kName = "qv_submit";

bool ParseDescriptor(const char* text, int& descriptor)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 0 || value > INT_MAX)
        return false;
    descriptor = static_cast<int>(value);
    return true;
}

std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string DirectoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

class CSubmitHelper
{
public:
    explicit CSubmitHelper(std::string directory) : m_directory(std::move(directory)) {}

    void Perform(const std::vector<std::string>& request)
    {
        if (request[0] == "chdir:")
            ChangeDirectory(request);
        else
            Start(request);
    }

    // Reaps the children that have ended and reports those that failed.
    void ReapChildren()
    {
        for (;;) {
            int status = 0;
            const pid_t child = ::waitpid(-1, &status, WNOHANG);
            if (child < 0 && errno == EINTR)
                continue;
            if (child <= 0)
                return;
            ReportEnd(child, status);
        }
    }

private:
    void ChangeDirectory(const std::vector<std::string>& request) const
    {
        if (request.size() != 2) {
            std::fprintf(stderr, "%s: refused: \"chdir:\" takes one directory\n", kName);
            return;
        }
        if (::chdir(request[1].c_str()) != 0)
            std::fprintf(stderr, "%s: cannot change to %s: %s\n", kName, request[1].c_str(),
                         std::strerror(errno));
    }

    // The program's path when it lies in the helper's own directory (given by
    // name alone or by a path there); empty otherwise.
    std::string ProgramPath(const std::string& name) const
    {
        const std::string given =
            name.find('/') == std::string::npos ? m_directory + "/" + name : name;
        const std::string resolved = RealPath(given);
        if (resolved.empty() || DirectoryOf(resolved) != m_directory)
            return std::string();
        struct stat info = {};
        if (::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return std::string();
        return resolved;
    }

    void Start(const std::vector<std::string>& request)
    {
        const std::string program = ProgramPath(request[0]);
        if (program.empty()) {
            std::fprintf(stderr, "%s: refused: %s is not a program in %s\n", kName,
                         request[0].c_str(), m_directory.c_str());
            return;
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (size_t i = 1; i < request.size(); ++i)
            argv.push_back(const_cast<char*>(request[i].c_str()));
        argv.push_back(nullptr);
        pid_t child = 0;
        const int result =
            ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
        if (result != 0)
            std::fprintf(stderr, "%s: cannot start %s: %s\n", kName, program.c_str(),
                         std::strerror(result));
        else
            m_children[child] = program;
    }

    void ReportEnd(pid_t child, int status)
    {
        const auto found = m_children.find(child);
        const std::string program = found != m_children.end() ? found->second : "a child";
        if (found != m_children.end())
            m_children.erase(found);
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            std::fprintf(stderr, "%s: %s (process %d) ended with exit status %d\n", kName,
                         program.c_str(), static_cast<int>(child), WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            std::fprintf(stderr, "%s: %s (process %d) was killed by signal %d\n", kName,
                         program.c_str(), static_cast<int>(child), WTERMSIG(status));
    }

    std::string m_directory;
    std::map<pid_t, std::string> m_children; // the running children's programs
};

} // namespace

int main(int argc, char** argv)
{
    int requests = -1;
    int replies = -1;
    if (argc != 3 || !ParseDescriptor(argv[1], requests) || !ParseDescriptor(argv[2], replies)) {
        std::fprintf(stderr, "usage: %s <request descriptor> <reply descriptor>\n", kName);
        return 2;
    }
    const std::string self = RealPath("/proc/self/exe");
    if (self.empty()) {
        std::fprintf(stderr, "%s: cannot find its own directory\n", kName);
        return 1;
    }
    CSubmitHelper helper(DirectoryOf(self));
    CSubmitRequestReader reader;
    std::vector<std::vector<std::string>> pending;
    char buffer[4096];
    for (;;) {
        pollfd entry = {requests, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kReapIntervalMs);
        helper.ReapChildren();
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t got = ::read(requests, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        reader.Feed(buffer, static_cast<size_t>(got), pending);
        for (const auto& request : pending)
            helper.Perform(request);
        pending.clear();
    }
    if (reader.HasPartial())
        std::fprintf(stderr, "%s: the last request was not finished\n", kName);
    helper.ReapChildren();
    return 0;
}
