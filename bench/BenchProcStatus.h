#pragma once

// A field of /proc/self/status in KiB ("VmRSS" resident now, "VmHWM" at its
// peak); 0 when it is not there.
#include <cstdlib>
#include <fstream>
#include <string>

inline long StatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string head = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, head.size(), head) == 0)
            return std::atol(line.c_str() + head.size());
    return 0;
}
