#include "EngineProcess.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr auto kTermGrace = std::chrono::seconds(3);

bool IsExecutableFile(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Waits without blocking; true once the child has ended (status filled).
bool Reaped(pid_t child, int& status)
{
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done < 0 && errno == EINTR)
            continue;
        return done == child || done < 0;
    }
}

// Ends the child's process group: SIGTERM, then SIGKILL after a grace time.
void EndGroup(pid_t child, int& status)
{
    ::kill(-child, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kTermGrace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Reaped(child, status)) {
            ::kill(-child, SIGKILL); // helpers the engine left behind
            return;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    ::kill(-child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::string FindOnPath(const std::string& name)
{
    const char* pPath = std::getenv("PATH");
    if (pPath == nullptr || name.empty() || name.find('/') != std::string::npos)
        return std::string();
    const std::string path = pPath;
    size_t start = 0;
    for (;;) {
        const size_t colon = path.find(':', start);
        const std::string directory =
            path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty entry would mean the working directory: never searched.
        if (!directory.empty() && directory[0] == '/') {
            const std::string candidate = directory + "/" + name;
            if (IsExecutableFile(candidate))
                return candidate;
        }
        if (colon == std::string::npos)
            return std::string();
        start = colon + 1;
    }
}

namespace {

// What the engine's child process does between fork and exec: only calls
// that are safe after a fork.  On failure it writes its error number into
// the report pipe and ends.
[[noreturn]] void BecomeEngine(const char* program, char* const* argv, const char* directory,
                               const char* logFile, pid_t runner, int report)
{
    // The engine ends with its runner, even when the runner is killed
    // outright; a runner gone before this took effect is caught by asking.
    (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != runner)
        ::_exit(127);
    // The engine leads its own group, so ending it ends the helpers it
    // starts; it gets the default signal handling back.
    (void)::setpgid(0, 0);
    struct sigaction defaults = {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGPIPE, SIGCHLD})
        (void)::sigaction(signal, &defaults, nullptr);
    int error = 0;
    int input = -1;
    int output = -1;
    if (::chdir(directory) != 0 || (input = ::open("/dev/null", O_RDONLY)) < 0 ||
        (output = ::open(logFile, O_WRONLY | O_CREAT | O_TRUNC, 0600)) < 0 ||
        ::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
        ::dup2(output, STDERR_FILENO) < 0) {
        error = errno;
    } else {
        ::execve(program, argv, environ);
        error = errno;
    }
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// The child's error number from the report pipe, 0 once it has become the
// engine (the pipe closed at exec).
int ReadStartError(int report)
{
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(report, &error, sizeof error);
        if (got < 0 && errno == EINTR)
            continue;
        return got == static_cast<ssize_t>(sizeof error) ? error : 0;
    }
}

} // namespace

CEngineRun RunEngine(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, const std::string& logFile, int limitSeconds,
                     const volatile std::sig_atomic_t& stop)
{
    CEngineRun run;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        run.m_value = errno;
        return run;
    }
    const pid_t runner = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        BecomeEngine(program.c_str(), argv.data(), directory.c_str(), logFile.c_str(), runner,
                     report[1]);
    }
    ::close(report[1]);
    if (child < 0) {
        run.m_value = errno;
        ::close(report[0]);
        return run;
    }
    // Set here as well, so that a stop at once finds the group made.
    (void)::setpgid(child, child);
    const int startError = ReadStartError(report[0]);
    ::close(report[0]);
    if (startError != 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        run.m_value = startError;
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    int status = 0;
    for (;;) {
        if (Reaped(child, status))
            break;
        if (stop != 0 || std::chrono::steady_clock::now() >= deadline) {
            run.m_end = stop != 0 ? CEngineRun::EEnd::Stopped : CEngineRun::EEnd::TimeLimit;
            EndGroup(child, status);
            return run;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    if (WIFSIGNALED(status)) {
        run.m_end = CEngineRun::EEnd::Signalled;
        run.m_value = WTERMSIG(status);
    } else {
        run.m_end = CEngineRun::EEnd::Exited;
        run.m_value = WEXITSTATUS(status);
    }
    return run;
}
