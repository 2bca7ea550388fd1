/*
 * Shares a test over numbered items among worker threads, which claim whole blocks from an atomic
 * counter, and gives the answers back to one reader in list order. A worker writes a block's
 * answers first and marks the block done under the lock afterwards. The reader waits for that
 * mark, so it can then read the answers without locking.
 */
#include "gui/databases/OrderedScan.h"

#include "platform/WorkerPriority.h"

#include <algorithm>

COrderedScan::COrderedScan(size_t count, size_t threads, Test test)
    : m_count(count), m_test(std::move(test)), m_answers(count, 0),
      m_done((count + kBlockItems - 1) / kBlockItems, 0)
{
    if (threads <= 1)
        return;
    m_threads.reserve(threads);
    for (size_t slot = 0; slot < threads; ++slot) {
        m_threads.emplace_back(&COrderedScan::RunThread, this, slot);
        LowerToWorkerPriority(m_threads.back().native_handle());
    }
}

COrderedScan::~COrderedScan()
{
    m_stopping = true;
    for (std::thread& thread : m_threads)
        thread.join();
}

bool COrderedScan::Answer(size_t index)
{
    const size_t block = index / kBlockItems;
    if (m_threads.empty())
        return m_test(index, 0);
    if (block >= m_knownBlocks) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_blockDone.wait(lock, [this, block]() { return m_done[block] != 0; });
        // Blocks may finish out of order, so only the unbroken run of done ones is counted: with
        // 0, 1 and 3 done this stops at 2, and items 0 to 63 need no lock.
        while (m_knownBlocks < m_done.size() && m_done[m_knownBlocks] != 0)
            ++m_knownBlocks;
    }
    return m_answers[index] != 0;
}

void COrderedScan::RunThread(size_t slot)
{
    for (;;) {
        const size_t block = m_nextBlock++;
        if (block >= m_done.size() || m_stopping)
            return;
        TestBlock(block, slot);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_done[block] = 1;
        }
        m_blockDone.notify_one();
    }
}

void COrderedScan::TestBlock(size_t block, size_t slot)
{
    const size_t end = std::min(m_count, (block + 1) * kBlockItems);
    for (size_t index = block * kBlockItems; index < end && !m_stopping; ++index)
        m_answers[index] = m_test(index, slot) ? 1 : 0;
}
