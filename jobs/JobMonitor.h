#pragma once

// The job monitor: a background process of one user that keeps the monitor
// database of that user's running lists, hears the list runners' reports and
// passes them on to the front ends it knows.  It listens on 127.0.0.1 only,
// takes one message per connection ("%s|%ld\n" header and payload) and
// accepts connections of its own user only.
#include <map>
#include <string>
#include <vector>

class CJobMonitor
{
public:
    // directory: the private job directory; listener: a listening socket.
    CJobMonitor(std::string directory, int listener);

    void AddFrontEnd(int pid, int port);
    // Serves until no front end it knows is alive and no list runs.
    void Run();

    // Handles one message; public for the program's own checks of a command.
    void Dispatch(const std::string& command, const std::string& payload);

private:
    struct CFrontEnd
    {
        int m_pid;
        int m_port;
    };

    // What a list runner last told of itself (LSTRUN), and when.
    struct CRunner
    {
        std::string m_document;
        std::string m_runFolder;
        long m_heardAt = 0;
    };

    void AcceptOne();
    void NoteRunner(const std::string& payload);
    // Ends, in their place, the lists whose runners are gone without
    // reporting their end (killed outright).
    void EndLostLists();
    void EndLostList(int pid, const CRunner& runner);
    // Marks the list's unfinished rows Failed; false when it has no list row
    // still unfinished (its runner reported its end).  ran: a molecule was
    // running.
    bool FailUnfinishedRows(int pid, bool& ran);
    void SetRow(const std::string& line);
    void DeleteRows(const std::string& keyPrefix);
    void WriteDatabase() const;
    void Relay(const std::string& command, std::string argument) const;
    bool ShouldEnd();

    std::string m_directory;
    int m_listener;
    std::map<std::string, std::string> m_rows; // by key: lists before their molecules
    std::vector<CFrontEnd> m_frontEnds;
    std::map<int, CRunner> m_runners; // by the runner's process id
};

// Reads one message of at most maxPayload bytes, waiting at most timeoutMs
// for each piece; false for a malformed or incomplete one.
bool ReadMonitorMessage(int descriptor, std::string& command, std::string& payload,
                        long maxPayload, int timeoutMs);
