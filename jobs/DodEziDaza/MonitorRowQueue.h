#pragma once

// The monitor rows of a list runner, sent by a thread of their own in
// batches: one message carries every row that changed since the last one.
// A molecule's run never waits for the monitor (which writes its database
// and has the monitor window read it again for every message), and a list of
// many short jobs costs the monitor one database write a batch, not one a row.
// The rows keep their order; a batch waits at least the pause after the last
// one, so that rows gather while jobs are short.  Rows the monitor did not
// take (it did not answer) go again, ahead of the newer ones, until it does
// or the queue ends.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CMonitorRowQueue
{
public:
    // Sends one batch: rows joined by line ends; true when the monitor took
    // it.  Called on the queue's thread.
    using Sender = std::function<bool(const std::string& rows)>;

    // batchBytes: a batch longer than this goes as several messages.
    CMonitorRowQueue(Sender send, std::chrono::milliseconds pause, size_t batchBytes);
    // Sends what is still queued, then ends the thread.
    ~CMonitorRowQueue();
    CMonitorRowQueue(const CMonitorRowQueue&) = delete;
    CMonitorRowQueue& operator=(const CMonitorRowQueue&) = delete;

    // One row: a single line.
    void Add(std::string row);
    // Returns once every row added so far has been sent (or tried once),
    // without the pause.
    void Flush();

private:
    void Serve();
    // The rows of the batch the monitor did not take, in order.
    std::vector<std::string> SendBatch(const std::vector<std::string>& rows) const;

    Sender m_send;
    std::chrono::milliseconds m_pause;
    size_t m_batchBytes;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // guarded by m_mutex
    std::vector<std::string> m_rows;
    uint64_t m_added = 0;
    uint64_t m_sent = 0;
    int m_flushing = 0;
    bool m_ending = false;
    // Last: it starts once the members above exist.
    std::thread m_thread;
};
