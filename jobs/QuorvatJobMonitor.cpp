// The job monitor program: "QuorvatJobMonitor -P <front-end pid> -R <front-end
// port>".  It moves into the background (the started process ends as soon as
// the monitor listens and its port file is written), listens on 127.0.0.1 on
// a port the system picks and writes it, "%d\n", to "QuorvatJobMonitor_<pid>"
// in the private job directory, which becomes its working directory.
#include "JobMonitor.h"

#include "core/jobfiles/JobDirectory.h"
#include "core/jobfiles/ProcessInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kStartWaitMs = 10000;
constexpr const char* kPortFilePrefix = "QuorvatJobMonitor_";
// The program's name as the system keeps it (its first 15 characters).
constexpr const char* kCommandName = "QuorvatJobMonit";

struct COptions
{
    int m_frontEndPid = 0;
    int m_frontEndPort = 0;
};

bool ParsePositive(const char* text, int& value)
{
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || number <= 0 || number > 0x7fffffff)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool ParseOptions(int argc, char** argv, COptions& options)
{
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return false;
        if (std::strcmp(argv[i], "-P") == 0 && ParsePositive(argv[i + 1], options.m_frontEndPid))
            continue;
        if (std::strcmp(argv[i], "-R") == 0 && ParsePositive(argv[i + 1], options.m_frontEndPort))
            continue;
        return false;
    }
    return true;
}

// A socket listening on 127.0.0.1 and its port; -1 on failure.
int ListenOnLoopback(int& port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(descriptor, 64) != 0 ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(descriptor);
        return -1;
    }
    port = ntohs(address.sin_port);
    return descriptor;
}

// Removes the port files of monitors that are gone (killed, so that they
// could not remove their own): a file named for a process that is no live
// monitor of this user serving this directory.  Only such a file goes: a
// regular file of this user with the exact name a monitor gives it.
void RemoveStalePortFiles(const std::string& directory)
{
    char real[PATH_MAX];
    if (::realpath(directory.c_str(), real) == nullptr)
        return;
    std::vector<int> live;
    for (const int pid : FindOwnProcesses(kCommandName))
        if (ProcessWorkingDirectory(pid) == real)
            live.push_back(pid);
    DIR* pDirectory = ::opendir(directory.c_str());
    if (pDirectory == nullptr)
        return;
    const std::string prefix = kPortFilePrefix;
    std::vector<std::string> stale;
    while (const dirent* pEntry = ::readdir(pDirectory)) {
        const std::string name = pEntry->d_name;
        int pid = 0;
        if (name.compare(0, prefix.size(), prefix) != 0 ||
            !ParsePositive(name.c_str() + prefix.size(), pid) ||
            name != prefix + std::to_string(pid) || pid == ::getpid())
            continue;
        bool isLive = false;
        for (const int monitor : live)
            isLive = isLive || monitor == pid;
        struct stat info = {};
        const std::string path = directory + "/" + name;
        if (!isLive && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::getuid())
            stale.push_back(path);
    }
    ::closedir(pDirectory);
    for (const std::string& path : stale)
        ::unlink(path.c_str());
}

// Written whole to a temporary and renamed, so a reader never sees half a port.
bool WritePortFile(const std::string& directory, int port)
{
    const std::string path = directory + "/" + kPortFilePrefix + std::to_string(::getpid());
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const std::string text = std::to_string(port) + "\n";
    const bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(descriptor);
    return written && ::rename(temporary.c_str(), path.c_str()) == 0;
}

void DetachStandardStreams()
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        return;
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO)
        ::close(null);
}

// The started process waits until the background monitor reports that it is
// ready (or gave up), so that whoever started it finds it at once.
int WaitForReady(int readEnd)
{
    pollfd entry = {readEnd, POLLIN, 0};
    char ready = 0;
    if (::poll(&entry, 1, kStartWaitMs) > 0 && ::read(readEnd, &ready, 1) == 1 && ready == 'R')
        return 0;
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Descriptors the starting program left open (its sockets, its parent's
    // pipes) are not the monitor's to keep for its whole life.
    ::close_range(3, ~0U, 0);
    COptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s -P <front-end pid> -R <front-end port>\n", argv[0]);
        return 2;
    }
    std::string directory;
    std::string message;
    if (EnsureTmpDirectory(directory, &message) != 0) {
        std::fputs(message.empty() ? "QuorvatJobMonitor: no job directory\n" : message.c_str(), stderr);
        return 1;
    }
    int port = 0;
    const int listener = ListenOnLoopback(port);
    if (listener < 0) {
        std::perror("QuorvatJobMonitor: listen");
        return 1;
    }
    int readyPipe[2];
    if (::pipe2(readyPipe, O_CLOEXEC) != 0)
        return 1;
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child > 0) {
        ::close(readyPipe[1]);
        const int result = WaitForReady(readyPipe[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::_exit(result);
    }
    ::close(readyPipe[0]);
    ::setsid();
    const pid_t monitor = ::fork();
    if (monitor != 0)
        ::_exit(monitor < 0 ? 1 : 0);
    // The monitor serves the job directory it runs in; front ends find it by it.
    if (::chdir(directory.c_str()) != 0)
        ::_exit(1);
    RemoveStalePortFiles(directory);
    if (!WritePortFile(directory, port))
        ::_exit(1);
    DetachStandardStreams();
    CJobMonitor jobMonitor(directory, listener);
    jobMonitor.AddFrontEnd(options.m_frontEndPid, options.m_frontEndPort);
    const char ready = 'R';
    (void)!::write(readyPipe[1], &ready, 1);
    ::close(readyPipe[1]);
    jobMonitor.Run();
    const std::string portFile = directory + "/" + kPortFilePrefix + std::to_string(::getpid());
    ::unlink(portFile.c_str());
    return 0;
}
