#pragma once

// Timing a step from the same cache state at every size.  A step timed
// right after what prepared its data starts with as much of that data in the
// processor's caches as fits: all of a small input, a sliver of a large one.
// Its growth between sizes then counts the cache state its predecessor left
// as much as its own work.  Swept first, every size starts alike: its data
// in no cache and its pages in no TLB.
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

// The process's processor time (every thread) in seconds: on a shared
// machine the wall clock also counts the time others ran.
inline double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The middle of the values (the mean of the two middle ones for an even
// count); 0 for none.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    if (values.size() % 2 != 0)
        return values[middle];
    const double upper = values[middle];
    return (upper + *std::max_element(values.begin(), values.begin() + middle)) / 2.0;
}

// A buffer read line by line before each timed run, which leaves neither
// the caches nor the TLB holding what ran before.  256 MB is several times
// the last-level cache one core can use on desktop and server processors
// (tens of MB); in 4 KB pages it names far more pages than a TLB holds.  A
// sweep reads it in about 10 ms.
class CCacheSweep
{
public:
    CCacheSweep()
    {
        void* pMemory =
            mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pMemory == MAP_FAILED)
            return;
        // Small pages, so that the sweep also turns over the TLB; written
        // once, as untouched pages would all read the same zero page.
        madvise(pMemory, kBytes, MADV_NOHUGEPAGE);
        std::memset(pMemory, 1, kBytes);
        m_pBuffer = static_cast<const std::uint8_t*>(pMemory);
    }
    ~CCacheSweep()
    {
        if (m_pBuffer)
            munmap(const_cast<std::uint8_t*>(m_pBuffer), kBytes);
    }
    CCacheSweep(const CCacheSweep&) = delete;
    CCacheSweep& operator=(const CCacheSweep&) = delete;

    // Whether the buffer could be made (without it a sweep does nothing).
    bool IsReady() const { return m_pBuffer != nullptr; }

    void Sweep()
    {
        if (!m_pBuffer)
            return;
        std::uint64_t sum = 0;
        for (std::size_t at = 0; at < kBytes; at += kLine)
            sum += m_pBuffer[at];
        m_sink = m_sink + sum; // a result kept, so the reads are made
    }

private:
    static constexpr std::size_t kBytes = std::size_t{256} << 20;
    static constexpr std::size_t kLine = 64;
    const std::uint8_t* m_pBuffer = nullptr;
    volatile std::uint64_t m_sink = 0;
};
