#include "platform/MachineResources.h"

#include <unistd.h>

long ProcessorCount()
{
    return sysconf(_SC_NPROCESSORS_ONLN);
}

uint64_t PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}
