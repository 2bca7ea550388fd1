#pragma once

// Runs body in a forked child and returns the child's exit code (-1 when it
// could not be started or did not exit normally).  pChildPid, when given,
// receives the child's process id.

#include <functional>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

inline int RunInChild(const std::function<int()>& body, pid_t* pChildPid = nullptr)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    if (pChildPid != nullptr)
        *pChildPid = pid;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
