#pragma once

// The job monitor: a background process of one user that keeps the monitor
// database of that user's running lists, hears the list runners' reports and
// passes them on to the front ends it knows.  It listens on 127.0.0.1 only,
// takes one message per connection ("%s|%ld\n" header and payload) and
// accepts connections of its own user only.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CJobMonitor
{
public:
    // directory: the private job directory; listener: a listening socket.
    // The lists an earlier monitor left (its runners killed with it, or ended
    // in their place while no front end heard of it) are taken over.
    CJobMonitor(std::string directory, int listener);
    ~CJobMonitor();
    CJobMonitor(const CJobMonitor&) = delete;
    CJobMonitor& operator=(const CJobMonitor&) = delete;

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

    // What a list runner last told of itself (LSTRUN): the process (pid and
    // start time), its document and run folder, and the processor time it
    // and its engine had used when last looked at.
    struct CRunner
    {
        int m_pid = 0;
        unsigned long long m_startTicks = 0;
        std::string m_document;
        std::string m_runFolder;
        bool m_cpuKnown = false;
        long m_cpuSeconds = 0;
        long m_cpuMicroseconds = 0;
        std::chrono::steady_clock::time_point m_cpuReadAt;
    };

    // A lost list's end waiting for its document: the front end hears of the
    // end once the document is handed back (or the wait has run out).
    struct CPendingEnd
    {
        CRunner m_runner;
        std::string m_finished; // the list-finished argument
        std::chrono::steady_clock::time_point m_giveUpAt;
    };

    // The receiving thread takes every message as it comes (read whole and
    // the connection closed, so that its sender goes on at once) and leaves
    // it to the monitor's loop, in order.
    void StartReceiving();
    void StopReceiving();
    void TakeOne();
    void WaitForTaken(int timeoutMs);
    bool HasTaken();
    void DispatchTaken();
    void NoteRunner(const std::string& payload);
    // Ends, in their place, the lists whose runners are gone without
    // reporting their end (killed outright).
    void EndLostLists();
    void EndLostList(const CRunner& runner);
    // Tries again to hand back the documents of lost lists; never waits.
    void RetryPendingEnds();
    // True when the document is handed back or cannot be.
    bool HandBack(const CPendingEnd& end) const;
    void SampleProcessorTimes();
    // Marks the list's unfinished rows Failed; false when it has no list row
    // still unfinished (its runner reported its end).  ran: a molecule was
    // running.
    bool FailUnfinishedRows(const CRunner& runner, bool& ran);
    void SetRow(const std::string& line);
    void DeleteRows(const std::string& keyPrefix);
    void WriteDatabase() const;
    // The runners and the unheard lists, for a monitor started after this one.
    void WriteState() const;
    void TakeOverEarlierState();
    void Relay(const std::string& command, std::string argument) const;
    bool HasLiveFrontEnd() const;
    bool ShouldEnd();

    std::string m_directory;
    int m_listener;
    std::map<std::string, std::string> m_rows; // by key: lists before their molecules
    std::vector<CFrontEnd> m_frontEnds;
    std::map<int, CRunner> m_runners; // by the runner's process id
    std::vector<CPendingEnd> m_pendingEnds;
    // Lists ended in their runners' place while no front end was there to hear it.
    std::set<std::string> m_unheardLists;
    std::thread m_receiver;
    std::atomic<bool> m_stopReceiving{false};
    std::mutex m_takenMutex;
    std::condition_variable m_takenArrived;
    std::deque<std::pair<std::string, std::string>> m_taken; // command, payload
};

// Reads one message of at most maxPayload bytes, waiting at most timeoutMs
// for each piece; false for a malformed or incomplete one.
bool ReadMonitorMessage(int descriptor, std::string& command, std::string& payload,
                        long maxPayload, int timeoutMs);
