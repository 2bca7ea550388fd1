#pragma once

#include <cstddef>

// Asks the system to back the whole 2 MB pages inside [pData, pData + bytes)
// with huge pages, as numerical libraries do for their large arrays: filling
// a grid or a mesh of hundreds of megabytes then takes one page fault per
// 2 MB instead of one per 4 kB.  Only advice: does nothing for small ranges
// or where the system has no such pages.
void AdviseHugePages(void* pData, size_t bytes);

// Memory for a large buffer that is filled at once: `bytes` rounded up to
// whole 2 MB pages, starting on a 2 MB boundary and advised as above, so the
// first fill takes one page fault per 2 MB.  Null when no memory is left.
// Given back with FreeHugePageBlock.
void* AllocateHugePageBlock(size_t bytes);
void FreeHugePageBlock(void* pBlock);

// The same straight from the system, bypassing the C library's heap, for a
// cache of blocks that outlives its users: such blocks neither sit in the
// heap's way nor sway how the heap trims itself.  Given back with
// UnmapHugePageBlock and the same byte count.
void* MapHugePageBlock(size_t bytes);
void UnmapHugePageBlock(void* pBlock, size_t bytes);

// Lets the system take back the pages of a block that is kept for later
// whenever it needs the memory; until it does, using them again costs no
// page fault or clearing.  Their contents are undefined afterwards (zero
// where taken).  Does nothing where the system cannot.
void LetPagesGoLazily(void* pBlock, size_t bytes);

// Faults in every page of [pData, pData + bytes) with one call, ahead of a
// fill that would otherwise fault them in one by one (huge pages where the
// range was advised so and the system has them).  Only a speed-up: does
// nothing where the system cannot.
void PrefaultPages(void* pData, size_t bytes);
