/*
 * Provides large memory blocks that start on a 2 MB boundary and span whole 2 MB pages, and passes
 * the system hints about them. There are two pairs, one on the heap and one on mmap, and a block
 * must go back through its own pair. Outside Linux the mapped pair falls back on the heap pair,
 * and the hints do nothing.
 */
#include "platform/HugePages.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef _WIN32
#include <malloc.h>
#endif

namespace {

// 2^21 = 2097152 bytes; the masks below rely on its being a power of two.
constexpr uintptr_t kHugePage = uintptr_t{1} << 21;

// Rounds up: 3000000 bytes become 4194304, two pages. The sum wraps near SIZE_MAX, so allocating
// callers check the size first.
size_t WholeHugePages(size_t bytes)
{
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

} // namespace

void AdviseHugePages(void* pData, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto start = reinterpret_cast<uintptr_t>(pData);
    // The start is rounded up and the end down, so memory outside the range is never advised. A
    // range from 1 MB to 7 MB gives 2 MB to 6 MB; one from 1 MB to 3 MB holds no whole page and is
    // skipped.
    const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (start + bytes) & ~(kHugePage - 1);
    if (pData == nullptr || bytes < kHugePage || last <= first)
        return;
    // Refused advice (an older kernel, huge pages switched off) changes nothing.
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)pData;
    (void)bytes;
#endif
}

void PrefaultPages(void* pData, size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto start = reinterpret_cast<uintptr_t>(pData);
    // madvise wants a start on a page boundary, so the range is widened downwards: start 10000
    // becomes 8192 and the length grows by 1808.
    const uintptr_t pageStart = start & ~uintptr_t{4095};
    if (pData == nullptr || bytes == 0)
        return;
    // Older kernels refuse the advice; the pages then fault in as used.
    (void)madvise(reinterpret_cast<void*>(pageStart), start + bytes - pageStart,
                  MADV_POPULATE_WRITE);
#else
    (void)pData;
    (void)bytes;
#endif
}

void* AllocateHugePageBlock(size_t bytes)
{
    if (bytes == 0 || bytes > SIZE_MAX - kHugePage)
        return nullptr;
    const size_t rounded = WholeHugePages(bytes);
#ifdef _WIN32
    void* pBlock = _aligned_malloc(rounded, kHugePage);
#else
    // The rounded size is a multiple of the alignment, as aligned_alloc requires.
    void* pBlock = std::aligned_alloc(kHugePage, rounded);
#endif
    AdviseHugePages(pBlock, rounded);
    return pBlock;
}

void FreeHugePageBlock(void* pBlock)
{
#ifdef _WIN32
    _aligned_free(pBlock);
#else
    std::free(pBlock);
#endif
}

void* MapHugePageBlock(size_t bytes)
{
#ifdef __linux__
    // Twice the page size: once for the rounding, once for the extra page.
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    const size_t rounded = WholeHugePages(bytes);
    // A page more, so that a stretch starting on a huge page lies inside;
    // the rest is given back at once.
    const size_t mappedBytes = rounded + kHugePage;
    void* pMapped =
        mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapped == MAP_FAILED)
        return nullptr;
    const auto mapped = reinterpret_cast<uintptr_t>(pMapped);
    const uintptr_t start = (mapped + kHugePage - 1) & ~(kHugePage - 1);
    // Trims the ends. For a 2 MB block mapped at 5 MB, the mapping runs to 9 MB and the block from
    // 6 to 8 MB, so 5 to 6 and 8 to 9 MB are unmapped.
    if (start > mapped)
        (void)munmap(pMapped, start - mapped);
    const uintptr_t end = mapped + mappedBytes;
    if (end > start + rounded)
        (void)munmap(reinterpret_cast<void*>(start + rounded), end - start - rounded);
    auto* pBlock = reinterpret_cast<void*>(start);
    AdviseHugePages(pBlock, rounded);
    return pBlock;
#else
    return AllocateHugePageBlock(bytes);
#endif
}

void UnmapHugePageBlock(void* pBlock, size_t bytes)
{
#ifdef __linux__
    // Repeats the rounding of MapHugePageBlock, hence the need for the same byte count.
    if (pBlock != nullptr)
        (void)munmap(pBlock, WholeHugePages(bytes));
#else
    (void)bytes;
    FreeHugePageBlock(pBlock);
#endif
}

void LetPagesGoLazily(void* pBlock, size_t bytes)
{
#if defined(__linux__) && defined(MADV_FREE)
    // The length is rounded up as well, so this must be given a whole block, not a smaller buffer
    // whose neighbours would lose their contents.
    if (pBlock != nullptr && bytes > 0)
        (void)madvise(pBlock, WholeHugePages(bytes), MADV_FREE);
#else
    (void)pBlock;
    (void)bytes;
#endif
}
