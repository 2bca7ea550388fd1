#pragma once

// A test run over the items 0..count-1 of a list on several threads, its
// answers taken back in list order by the thread that made the scan: that
// thread reports (and may stop) in list order while the others run ahead.
// Items go to the threads in blocks, so that the work is shared out evenly
// and an answer costs no lock.  With one thread the test runs on the calling
// thread, item by item as the answers are asked for.  Destroying the scan
// stops it and joins its threads.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class COrderedScan
{
public:
    // Whether item `index` passes, on thread `slot` (0..threads-1) of the
    // scan: each slot runs on one thread at a time, so what a slot owns needs
    // no lock.  Several items are tested at once on different slots.
    using Test = std::function<bool(size_t index, size_t slot)>;

    // Items per block handed to a thread.
    static constexpr size_t kBlockItems = 32;

    COrderedScan(size_t count, size_t threads, Test test);
    ~COrderedScan();
    COrderedScan(const COrderedScan&) = delete;
    COrderedScan& operator=(const COrderedScan&) = delete;

    // The answer of the item, waiting for it when needed.  Items are asked
    // for in list order, each once.
    bool Answer(size_t index);

private:
    void RunThread(size_t slot);
    void TestBlock(size_t block, size_t slot);

    const size_t m_count;
    const Test m_test;
    std::vector<char> m_answers; // each block written by one thread, then read
    std::atomic<size_t> m_nextBlock{0};
    std::atomic<bool> m_stopping{false};
    size_t m_knownBlocks = 0; // blocks up to here are done (the calling thread's)
    std::mutex m_lock;        // guards m_done
    std::condition_variable m_blockDone;
    std::vector<char> m_done; // per block
    std::vector<std::thread> m_threads;
};
