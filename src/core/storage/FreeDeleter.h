#pragma once

#include <cstdlib>
#include <memory>

// Releases a buffer that came from malloc.  Text blocks and blobs keep their bytes
// in malloc'ed buffers so that buffers handed over by other code can be taken as
// they are.
struct CFreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};

// A malloc'ed buffer with one owner.
template <typename T> using CMallocPtr = std::unique_ptr<T, CFreeDeleter>;
