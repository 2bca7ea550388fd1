#pragma once

// Runs an engine as a child of its own process group: argument list only (no
// shell), in the given working directory, its standard output and error into
// a file there, with a wall-clock limit.  The engine is killed when its runner
// ends, however the runner ends.
#include <csignal>
#include <string>
#include <vector>

// The first executable file of that name in the directories of PATH; empty
// when there is none.
std::string FindOnPath(const std::string& name);

struct CEngineRun
{
    enum class EEnd
    {
        Exited,    // m_value: the exit status
        Signalled, // m_value: the signal
        TimeLimit, // ended by the runner after the limit
        Stopped,   // ended by the runner on the stop request
        NotStarted // m_value: the error number
    };
    EEnd m_end = EEnd::NotStarted;
    int m_value = 0;
};

// Starts program with the arguments (argv[0] is the program) and waits.
// While it runs, a set stop flag or the limit ends the engine's whole process
// group.
CEngineRun RunEngine(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, const std::string& logFile, int limitSeconds,
                     const volatile std::sig_atomic_t& stop);
