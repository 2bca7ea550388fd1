#include "EngineProcess.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

CEngineRun RunEngine(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, const std::string& logFile, int limitSeconds,
                     const volatile std::sig_atomic_t& stop)
{
    CEngineRun run;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The engine leads its own group, so ending it ends the helpers it starts;
    // it gets the default signal handling back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        run.m_value = spawned;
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
