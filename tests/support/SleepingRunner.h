#pragma once

// A real process standing in for a list runner: a `sleep` started for the
// guard's lifetime (or until End), and run folders made in a job directory
// as a runner makes them (mkdtemp under the runner's name).

#include "core/jobfiles/InUseOwner.h"
#include "core/jobfiles/ProcessInfo.h"

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class CSleepingRunner
{
public:
    CSleepingRunner() : m_pid(::fork())
    {
        if (m_pid == 0) {
            ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The start time is the fork's, the same before and after the exec.
        if (m_pid > 0)
            (void)ProcessStartTicks(m_pid, m_startTicks);
    }
    ~CSleepingRunner() { End(); }
    CSleepingRunner(const CSleepingRunner&) = delete;
    CSleepingRunner& operator=(const CSleepingRunner&) = delete;

    pid_t Pid() const { return m_pid; }
    unsigned long long StartTicks() const { return m_startTicks; }
    // The runner as its marker names it: this host and boot.
    CInUseOwner Owner() const
    {
        CInUseOwner owner = CInUseOwner::OfThisProcess();
        owner.m_pid = m_pid;
        owner.m_startTicks = m_startTicks;
        return owner;
    }
    // Killed outright and waited for: the process is gone.
    void End()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_ended = true;
    }

private:
    pid_t m_pid;
    unsigned long long m_startTicks = 0;
    bool m_ended = false;
};

// A run folder in the job directory named for the process as a runner names
// its own (0700, six letters or digits after the name); empty on failure.
inline std::string MakeRunFolder(const std::string& jobDirectory, int pid,
                                 unsigned long long startTicks)
{
    std::string folder = RunFolderPrefix(jobDirectory, pid, startTicks) + "XXXXXX";
    return ::mkdtemp(folder.data()) != nullptr ? folder : std::string();
}
