/*
 * Starts a program with pipes on its standard streams, signals it and collects its exit status.
 * Start makes three pipes, spawns the child and keeps the parent's ends in members for the caller
 * to read and write. HasEnded, through Reap, takes the status, which EndReason then puts into
 * words. m_lock ties the use of m_pid to m_running, so Signal may come from another thread; the
 * descriptors are not covered by it.
 */
#include "gui/databases/CSDSearchProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Both ends close on exec; the child's standard streams are dup2 copies.
bool MakePipe(int ends[2])
{
    return pipe2(ends, O_CLOEXEC) == 0;
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        (void)close(fd);
    // -1 marks the descriptor as closed, so closing again does nothing and cannot hit a number
    // reused since.
    fd = -1;
}

bool MakeNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The child starts with no signal blocked and SIGALRM and SIGPIPE at their
// default actions, whatever the spawning thread had.
int PrepareAttributes(posix_spawnattr_t& attributes)
{
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGALRM);
    sigaddset(&defaults, SIGPIPE);
    int error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0)
        error = posix_spawnattr_setsigdefault(&attributes, &defaults);
    // posix_spawn ignores the mask and the default set unless these flags are set.
    if (error == 0)
        error =
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    return error;
}

int PrepareActions(posix_spawn_file_actions_t& actions, int output, int input, int error,
                   const std::string& directory)
{
    int result = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    if (result == 0)
        result = posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (result == 0)
        result = posix_spawn_file_actions_adddup2(&actions, error, STDERR_FILENO);
    if (result == 0)
        result = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    return result;
}

} // namespace

CCSDSearchProcess::~CCSDSearchProcess()
{
    CloseAll();
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_running) {
        (void)kill(m_pid, SIGKILL);
        // Can wait for the end, since SIGKILL cannot be caught or ignored.
        Reap(true);
    }
}

int CCSDSearchProcess::Start(const std::vector<std::string>& argv, const std::string& directory,
                             const std::atomic<bool>& stopRequested)
{
    CloseAll();
    m_status = -1;
    int output[2] = {-1, -1};
    int input[2] = {-1, -1};
    int error[2] = {-1, -1};
    if (!MakePipe(output) || !MakePipe(input) || !MakePipe(error)) {
        // Saved first, as the close calls may change errno.
        const int failure = errno;
        for (int* ends : {output, input, error}) {
            CloseFd(ends[0]);
            CloseFd(ends[1]);
        }
        return failure;
    }
    m_output = output[0];
    m_input = input[1];
    m_error = error[0];
    if (!MakeNonBlocking(m_output) || !MakeNonBlocking(m_error)) {
        const int failure = errno;
        CloseAll();
        for (int fd : {output[1], input[0], error[1]})
            (void)close(fd);
        return failure;
    }

    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    (void)posix_spawn_file_actions_init(&actions);
    (void)posix_spawnattr_init(&attributes);
    int result = PrepareActions(actions, output[1], input[0], error[1], directory);
    if (result == 0)
        result = PrepareAttributes(attributes);
    {
        // The lock covers the spawn and the setting of m_pid and m_running together. A stop that
        // sets stopRequested and then calls Signal either finds the child running or came first,
        // and then the flag is seen here; without the lock it could fall between the two.
        const std::lock_guard<std::mutex> guard(m_lock);
        pid_t pid = -1;
        if (result == 0)
            result =
                posix_spawn(&pid, arguments[0], &actions, &attributes, arguments.data(), environ);
        if (result == 0) {
            m_pid = pid;
            m_running = true;
            if (stopRequested)
                (void)kill(m_pid, SIGALRM);
        }
    }
    (void)posix_spawn_file_actions_destroy(&actions);
    (void)posix_spawnattr_destroy(&attributes);
    // The child has its own copies. If the parent kept the write ends open, reading the output or
    // error would never reach end of file.
    for (int fd : {output[1], input[0], error[1]})
        (void)close(fd);
    if (result != 0)
        CloseAll();
    return result;
}

void CCSDSearchProcess::CloseOutput()
{
    CloseFd(m_output);
}

void CCSDSearchProcess::CloseError()
{
    CloseFd(m_error);
}

void CCSDSearchProcess::CloseInput()
{
    CloseFd(m_input);
}

void CCSDSearchProcess::CloseAll()
{
    CloseOutput();
    CloseError();
    CloseInput();
}

int CCSDSearchProcess::Signal(int signal)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    if (!m_running)
        return ESRCH;
    return kill(m_pid, signal) == 0 ? 0 : errno;
}

bool CCSDSearchProcess::HasEnded()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_running)
        Reap(false);
    return !m_running;
}

// The caller must hold m_lock.
void CCSDSearchProcess::Reap(bool block)
{
    int status = 0;
    pid_t reaped = -1;
    do
        reaped = waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (reaped < 0 && errno == EINTR);
    // With WNOHANG, 0 means the child still runs, so nothing changes and a later call asks again.
    if (reaped == 0)
        return;
    // Also cleared when waitpid fails, so that no signal goes to a process id that may no longer
    // be the child's; the status is then unknown, -1.
    m_running = false;
    m_status = reaped == m_pid ? status : -1;
}

std::string CCSDSearchProcess::EndReason() const
{
    if (m_status < 0)
        return "its end could not be followed";
    if (WIFEXITED(m_status))
        return WEXITSTATUS(m_status) == 0 ? std::string()
                                          : "exit status " + std::to_string(WEXITSTATUS(m_status));
    if (WIFSIGNALED(m_status))
        return "ended by signal " + std::to_string(WTERMSIG(m_status));
    return "ended abnormally";
}
