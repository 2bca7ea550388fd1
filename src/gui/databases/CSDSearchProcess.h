#pragma once

// The CSD search program as a child process with its standard streams on
// pipes.  It is started from an argument list with posix_spawn (no shell
// reads a path) in the given working directory, so the process's own working
// directory never changes.  Signals reach it only while it is known not to be
// reaped, so a stop can never hit a reused process id.
#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class CCSDSearchProcess
{
public:
    CCSDSearchProcess() = default;
    // Kills and reaps a child that still runs, closes what is open.
    ~CCSDSearchProcess();
    CCSDSearchProcess(const CCSDSearchProcess&) = delete;
    CCSDSearchProcess& operator=(const CCSDSearchProcess&) = delete;

    // Starts argv[0] with the arguments in the directory; 0, or the error
    // number of what failed.  When stopRequested is set by the time the child
    // runs, it is sent SIGALRM at once (a stop that came before the start).
    int Start(const std::vector<std::string>& argv, const std::string& directory,
              const std::atomic<bool>& stopRequested);
    // Descriptors of the parent's ends: the program's output and error (both
    // non-blocking) and its input; -1 once closed.
    int OutputFd() const { return m_output; }
    int ErrorFd() const { return m_error; }
    int InputFd() const { return m_input; }
    void CloseOutput();
    void CloseError();
    void CloseInput();
    // Sends the signal while the child runs: 0, ESRCH when it does not run,
    // or the error number of the failed send.
    int Signal(int signal);
    // Reaps the child without blocking; true once it has ended (a failing
    // check counts as the end).
    bool HasEnded();
    // After HasEnded: the wait status, or -1 when it is not known.
    int WaitStatus() const { return m_status; }
    // Empty for a normal exit with status 0, else what ended it.
    std::string EndReason() const;

private:
    void CloseAll();
    void Reap(bool block);

    std::mutex m_lock; // guards m_pid and m_running against a stop
    pid_t m_pid = -1;  // kept after the child ended
    bool m_running = false;
    int m_status = -1;
    int m_output = -1;
    int m_error = -1;
    int m_input = -1;
};
