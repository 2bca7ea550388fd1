#include "gui/databases/OrderedScan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

bool Expected(size_t index)
{
    return index % 3 == 0 || index % 7 == 1;
}

// Counts the calls per item and catches a slot used on two threads at once.
class CTestLog
{
public:
    CTestLog(size_t count, size_t threads)
        : m_calls(std::make_unique<std::atomic<int>[]>(count)),
          m_inUse(std::make_unique<std::atomic<bool>[]>(threads)), m_threads(threads)
    {}

    bool Test(size_t index, size_t slot)
    {
        if (slot >= m_threads || m_inUse[slot].exchange(true))
            m_badSlot = true;
        ++m_calls[index];
        if (slot < m_threads)
            m_inUse[slot] = false;
        return Expected(index);
    }

    int Calls(size_t index) const { return m_calls[index]; }
    bool BadSlot() const { return m_badSlot; }

private:
    std::unique_ptr<std::atomic<int>[]> m_calls;
    std::unique_ptr<std::atomic<bool>[]> m_inUse;
    size_t m_threads;
    std::atomic<bool> m_badSlot{false};
};

} // namespace

TEST(COrderedScan, AnswersEveryItemOnceInListOrder)
{
    constexpr size_t kBlock = COrderedScan::kBlockItems;
    const size_t counts[] = {0, 1, kBlock - 1, kBlock, kBlock + 1, 20 * kBlock + 5};
    const size_t threadCounts[] = {1, 2, 5};
    for (size_t count : counts) {
        for (size_t threads : threadCounts) {
            SCOPED_TRACE("count " + std::to_string(count) + ", threads " + std::to_string(threads));
            CTestLog log(count, threads);
            {
                COrderedScan scan(count, threads,
                                  [&log](size_t i, size_t slot) { return log.Test(i, slot); });
                for (size_t i = 0; i < count; ++i)
                    EXPECT_EQ(scan.Answer(i), Expected(i)) << "item " << i;
            }
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(log.Calls(i), 1) << "item " << i;
            EXPECT_FALSE(log.BadSlot());
        }
    }
}

TEST(COrderedScan, AScanLeftEarlyJoinsItsThreadsWhenDestroyed)
{
    constexpr size_t kCount = 1000 * COrderedScan::kBlockItems;
    std::atomic<size_t> calls{0};
    {
        COrderedScan scan(kCount, 3, [&calls](size_t i, size_t) {
            ++calls;
            return Expected(i);
        });
        EXPECT_EQ(scan.Answer(0), Expected(0));
    }
    // Joined: no call comes after the scan is gone.
    const size_t afterwards = calls;
    EXPECT_LE(afterwards, kCount);
    std::this_thread::yield();
    EXPECT_EQ(calls.load(), afterwards);
}
