// The job server "quorvatd <document> [--host H [--user U] --remote-name N]",
// started by the submit helper.  Without a host it becomes the list runner
// beside it.  With one it submits the runner as a Slurm batch job for that
// node, notes the job as "pending" in the user's job registry and leaves a
// watcher behind that writes "completed" or "error:<state>" once Slurm says
// the job has ended.
#include "ReleaseInUseMarker.h"
#include "ServerOptions.h"
#include "SlurmJob.h"

#include "core/jobfiles/JobRegistry.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFirstWatchIntervalMs = 1000;
constexpr int kLongestWatchIntervalMs = 8000;

// The kernel's link already names the program by its resolved path.
std::string OwnDirectory()
{
    char resolved[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", resolved, sizeof resolved);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof resolved))
        return std::string();
    return DirectoryOfPath(std::string(resolved, static_cast<size_t>(length)));
}

// The front end's process id that the submit helper passed on; -1 unknown.
long FrontEndPid()
{
    const char* pText = std::getenv("BUILDER_PID");
    if (pText == nullptr || *pText == '\0')
        return -1;
    char* pEnd = nullptr;
    const long pid = std::strtol(pText, &pEnd, 10);
    return *pEnd == '\0' && pid > 0 && pid <= INT_MAX ? pid : -1;
}

std::vector<std::string> RunnerCommand(const std::string& runner, const std::string& document)
{
    const long frontEnd = FrontEndPid();
    const long owner = frontEnd > 0 ? frontEnd : static_cast<long>(::getppid());
    return {runner, document, "-v", "4", "-g", std::to_string(owner), "-r", "P4", "-m", "-1"};
}

// The list's name as the registry shows it: the document's file name without
// its extension, with the registry's field separator and line ends blanked.
std::string RegistryName(const std::string& document)
{
    std::string name = document.substr(document.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    for (char& c : name)
        if (c == ':' || c == '\n' || c == '\r')
            c = ' ';
    return name;
}

void AppendRegistry(const CServerOptions& options, const std::string& jobId, long frontEnd,
                    const std::string& state)
{
    std::string line = std::to_string(::getuid()) + ":" + RegistryName(options.m_document) + ":" +
                       jobId + ":" + options.m_host + ":" + std::to_string(frontEnd) + ":" + state;
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    if (AppendJobRegistryLine(line) != 0)
        std::fprintf(stderr, "quorvatd: cannot write the job registry\n");
}

// Forks the watcher of the job, detached from the submit helper, and returns.
void LeaveWatcher(const CServerOptions& options, const std::string& jobId, long frontEnd)
{
    const pid_t child = ::fork();
    if (child < 0) {
        std::fprintf(stderr, "quorvatd: cannot watch Slurm job %s\n", jobId.c_str());
        return;
    }
    if (child > 0)
        return;
    (void)::setsid();
    // Whoever reads the server's output is not kept waiting for the watch.
    const int nothing = ::open("/dev/null", O_RDWR);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        ::close(nothing);
    }
    const std::string state = WatchSlurmJob(jobId, kFirstWatchIntervalMs, kLongestWatchIntervalMs);
    // A job that ended before its runner ran leaves the document marked.
    if (state.rfind("error:", 0) == 0)
        (void)ReleaseInUseMarker(options.m_document);
    AppendRegistry(options, jobId, frontEnd, state);
    std::fflush(stderr);
    ::_exit(0);
}

int RunHere(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::perror(("quorvatd: cannot run " + command[0]).c_str());
    return 1;
}

int RunOnSlurm(const CServerOptions& options, const std::vector<std::string>& command)
{
    const long frontEnd = FrontEndPid();
    // The watcher reports the job; the runner's own registry line would be a
    // second report of it, so the job's runner is given no front end to name.
    ::setenv("BUILDER_PID", "0", 1);
    std::string error;
    const CSlurmSubmission submission{options.m_document, options.m_host, options.m_remoteName,
                                      command};
    const std::string jobId = SubmitToSlurm(submission, error);
    if (jobId.empty()) {
        std::fprintf(stderr, "quorvatd: %s\n", error.c_str());
        (void)ReleaseInUseMarker(options.m_document);
        AppendRegistry(options, "0", frontEnd, "error:" + error);
        return 1;
    }
    AppendRegistry(options, jobId, frontEnd, "pending:");
    std::fflush(stderr);
    LeaveWatcher(options, jobId, frontEnd);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CServerOptions options;
    std::string error;
    if (!ParseServerOptions(argc, argv, options, error)) {
        std::fprintf(stderr,
                     "quorvatd: %s\nusage: quorvatd <document> [--host H [--user U] "
                     "--remote-name N]\n",
                     error.c_str());
        return 2;
    }
    // The user database is read only when there is a user to compare.
    const std::string login = options.m_user.empty() ? std::string() : LoginUserName();
    const std::string refusal = CheckServerOptions(options, login);
    if (!refusal.empty()) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return 2;
    }
    const std::string directory = OwnDirectory();
    if (directory.empty()) {
        std::fprintf(stderr, "quorvatd: cannot find its own directory\n");
        return 1;
    }
    const std::vector<std::string> command =
        RunnerCommand(directory + "/DodEziDaza", options.m_document);
    return options.m_host.empty() ? RunHere(command) : RunOnSlurm(options, command);
}
