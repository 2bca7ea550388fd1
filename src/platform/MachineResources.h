#pragma once

#include <cstdint>

// The number of processors the system reports online; 0 or less when it
// cannot tell.
long ProcessorCount();
// The processors this process may run on (fewer than online when it is
// bound to some); ProcessorCount() when the system cannot tell.
long UsableProcessorCount();

// The machine's physical memory in bytes, as 64 bits (a 32-bit count wraps
// above 4 GiB); 0 when the system cannot tell.
uint64_t PhysicalMemoryBytes();
