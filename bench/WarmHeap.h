#pragma once
// Keeps the memory a benchmark frees mapped, so that every iteration of a
// timed copy works in pages an earlier iteration already faulted in.
//
// By default glibc hands a freed block at the top of the heap back to the
// system once it passes the trim threshold, and raises its mmap threshold
// as large blocks are freed.  Whether an iteration then runs in fresh pages
// (a page fault per 4 KB) or in warm ones depends on what else was freed
// before it: a deep copy of 50,000 atoms measured 11 to 85 ms (and far more
// on a loaded machine) for the same work.  Both sides of a comparison call
// this before timing, so both run in warm pages, as repeated edits in one
// session do.
#include <malloc.h>

inline void KeepFreedPagesMapped()
{
    constexpr int kNeverTrim = 1 << 30;
    // The largest threshold glibc accepts on 64-bit systems (32 MB); fixing
    // it also stops the threshold from moving with what was freed.
    constexpr int kLargestMmapThreshold = 32 << 20;
    mallopt(M_TRIM_THRESHOLD, kNeverTrim);
    mallopt(M_MMAP_THRESHOLD, kLargestMmapThreshold);
}
