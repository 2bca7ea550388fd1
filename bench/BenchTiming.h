#pragma once

// The best-of-five timing the property panel's benchmarks share.
#include <algorithm>
#include <chrono>
#include <functional>

// The best of five runs of `repeats` calls, in seconds per call.
inline double SecondsPerCall(int repeats, const std::function<void()>& call)
{
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeats; ++i)
            call();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds / repeats);
    }
    return best;
}
