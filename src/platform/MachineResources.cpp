/*
 * Asks the system for processor counts and memory size, turning failures into a fallback or 0.
 */
#include "platform/MachineResources.h"

#include <sched.h>
#include <unistd.h>

long ProcessorCount()
{
    return sysconf(_SC_NPROCESSORS_ONLN);
}

long UsableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed call or an empty set falls back on the online count.
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) <= 0)
        return ProcessorCount();
    return CPU_COUNT(&set);
}

uint64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened before multiplying, so a 32-bit long cannot wrap.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}
