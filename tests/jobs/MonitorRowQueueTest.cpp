// The runner's queue of monitor rows: rows added while a batch is on its way
// go together in the next one, in order; Flush and the end wait for every
// row; a batch over its size goes as several messages.
#include "MonitorRowQueue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A monitor stand-in whose first message waits until it is let go.
class CHeldSender
{
public:
    bool operator()(const std::string& rows)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_batches.push_back(rows);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released || m_batches.size() > 1; });
        return true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    void WaitForFirst()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_batches.empty(); });
    }
    std::vector<std::string> Batches()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_batches;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_batches;
    bool m_released = false;
};

std::vector<std::string> Lines(const std::vector<std::string>& batches)
{
    std::vector<std::string> lines;
    for (const std::string& batch : batches) {
        std::istringstream in(batch);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    return lines;
}

TEST(CMonitorRowQueue, RowsAddedWhileABatchIsOnItsWayGoTogetherInOrder)
{
    CHeldSender sender;
    // A pause far longer than the test: only Flush lets the second batch go.
    CMonitorRowQueue queue([&](const std::string& rows) { return sender(rows); }, 1h, 1 << 20);
    queue.Add("row 1");
    sender.WaitForFirst();
    std::vector<std::string> expected = {"row 1"};
    for (int i = 2; i <= 50; ++i) {
        queue.Add("row " + std::to_string(i));
        expected.push_back("row " + std::to_string(i));
    }
    sender.Release();
    queue.Flush();
    const std::vector<std::string> batches = sender.Batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0], "row 1");
    EXPECT_EQ(Lines(batches), expected);
    // Nothing is left to send: a second Flush returns at once and sends nothing.
    queue.Flush();
    EXPECT_EQ(sender.Batches().size(), 2u);
}

TEST(CMonitorRowQueue, TheEndSendsWhatIsStillQueued)
{
    std::vector<std::string> batches;
    std::mutex mutex;
    {
        CMonitorRowQueue queue(
            [&](const std::string& rows) {
                std::lock_guard<std::mutex> lock(mutex);
                batches.push_back(rows);
                return true;
            },
            1h, 1 << 20);
        for (int i = 1; i <= 5; ++i)
            queue.Add("row " + std::to_string(i));
    }
    EXPECT_EQ(Lines(batches),
              (std::vector<std::string>{"row 1", "row 2", "row 3", "row 4", "row 5"}));
}

TEST(CMonitorRowQueue, ABatchOverItsSizeGoesAsSeveralMessages)
{
    std::vector<std::string> sent;
    std::mutex mutex;
    CMonitorRowQueue queue(
        [&](const std::string& rows) {
            std::lock_guard<std::mutex> lock(mutex);
            sent.push_back(rows);
            return true;
        },
        1h, 25);
    const std::vector<std::string> rows = {"aaaaaaaaaa", "bbbbbbbbbb", "cccccccccc",
                                           std::string(40, 'd'), "eeeeeeeeee"};
    for (const std::string& row : rows)
        queue.Add(row);
    queue.Flush();
    EXPECT_EQ(Lines(sent), rows);
    for (const std::string& message : sent)
        EXPECT_TRUE(message.size() <= 25 || message.find('\n') == std::string::npos) << message;
    EXPECT_GE(sent.size(), 3u);
}

// Rows the monitor did not take (it did not answer) go again ahead of the
// newer ones, with the next batch or after the pause, until it takes them;
// at the end they get one last try and the queue ends all the same.
TEST(CMonitorRowQueue, RowsTheMonitorDidNotTakeGoAgainInOrder)
{
    std::vector<std::string> taken;
    int refusals = 0;
    bool answering = false;
    std::mutex mutex;
    {
        CMonitorRowQueue queue(
            [&](const std::string& rows) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!answering) {
                    ++refusals;
                    return false;
                }
                taken.push_back(rows);
                return true;
            },
            1h, 25);
        queue.Add("row 1");
        queue.Add("row 2");
        queue.Flush();
        queue.Add("row 3");
        queue.Flush();
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_TRUE(taken.empty());
            EXPECT_GE(refusals, 2);
            answering = true;
        }
        queue.Add("row 4");
        queue.Flush();
        EXPECT_EQ(Lines(taken), (std::vector<std::string>{"row 1", "row 2", "row 3", "row 4"}));
        std::lock_guard<std::mutex> lock(mutex);
        answering = false;
        refusals = 0;
        taken.clear();
        queue.Add("row 5");
    }
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(taken.empty());
}

} // namespace
