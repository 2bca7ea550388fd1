#include "MonitorRowQueue.h"

#include <csignal>
#include <cstddef>
#include <utility>

#include <pthread.h>
#include <signal.h>

namespace {

// Starts the thread with every signal blocked: a stop request (SIGTERM) must
// reach the runner's own thread, whose waits it cuts short.
std::thread StartWithSignalsBlocked(std::function<void()> body)
{
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread thread(std::move(body));
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}

} // namespace

CMonitorRowQueue::CMonitorRowQueue(Sender send, std::chrono::milliseconds pause, size_t batchBytes)
    : m_send(std::move(send)), m_pause(pause), m_batchBytes(batchBytes),
      m_thread(StartWithSignalsBlocked([this] { Serve(); }))
{}

CMonitorRowQueue::~CMonitorRowQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CMonitorRowQueue::Add(std::string row)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rows.push_back(std::move(row));
        ++m_added;
    }
    m_changed.notify_all();
}

void CMonitorRowQueue::Flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_flushing;
    m_changed.notify_all();
    const uint64_t wanted = m_added;
    m_changed.wait(lock, [&] { return m_sent >= wanted; });
    --m_flushing;
}

void CMonitorRowQueue::Serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_rows.empty() || m_ending; });
        if (m_rows.empty())
            return;
        std::vector<std::string> batch;
        batch.swap(m_rows);
        const uint64_t upTo = m_added;
        lock.unlock();
        std::vector<std::string> untaken = SendBatch(batch);
        const auto sentAt = std::chrono::steady_clock::now();
        lock.lock();
        // Tried again with the next batch, ahead of the rows added since; at
        // the end there is no next one.
        if (!untaken.empty() && !m_ending) {
            untaken.insert(untaken.end(), m_rows.begin(), m_rows.end());
            m_rows.swap(untaken);
        }
        m_sent = upTo;
        m_changed.notify_all();
        // Rows gather during the pause, unless someone waits for them.
        m_changed.wait_until(lock, sentAt + m_pause, [&] { return m_flushing > 0 || m_ending; });
    }
}

std::vector<std::string> CMonitorRowQueue::SendBatch(const std::vector<std::string>& rows) const
{
    std::vector<std::string> untaken;
    std::string text;
    size_t first = 0; // the first row of the text
    const auto sendText = [&](size_t end) {
        if (!text.empty() && !m_send(text))
            untaken.insert(untaken.end(), rows.begin() + static_cast<std::ptrdiff_t>(first),
                           rows.begin() + static_cast<std::ptrdiff_t>(end));
        text.clear();
        first = end;
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!text.empty() && text.size() + rows[i].size() + 1 > m_batchBytes)
            sendText(i);
        if (!text.empty())
            text += '\n';
        text += rows[i];
    }
    sendText(rows.size());
    return untaken;
}
