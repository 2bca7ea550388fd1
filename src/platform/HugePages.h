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

// Faults in every page of [pData, pData + bytes) with one call, ahead of a
// fill that would otherwise fault them in one by one (huge pages where the
// range was advised so and the system has them).  Only a speed-up: does
// nothing where the system cannot.
void PrefaultPages(void* pData, size_t bytes);
