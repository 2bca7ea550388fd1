#pragma once

// Benchmarks whose full size runs for minutes run a smaller one by default,
// so that a run of every benchmark stays short and unattended; the full size
// (the one their goals were first measured at) on request: the argument
// --full, or QUORVAT_BENCH_FULL=1 in the environment.
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Whether the full size was asked for.  Prints the size that runs and how to
// ask for the full one; `quick` and `full` describe the two sizes.
inline bool BenchFullSize(int argc, char** argv, const char* quick, const char* full)
{
    bool wanted = false;
    for (int i = 1; i < argc; ++i)
        wanted = wanted || std::strcmp(argv[i], "--full") == 0;
    const char* pEnvironment = std::getenv("QUORVAT_BENCH_FULL");
    wanted = wanted || (pEnvironment != nullptr && *pEnvironment != '\0' &&
                        std::strcmp(pEnvironment, "0") != 0);
    if (wanted)
        std::printf("full size: %s\n", full);
    else
        std::printf("quick size: %s; for the full size (%s) run with --full or "
                    "QUORVAT_BENCH_FULL=1\n",
                    quick, full);
    std::fflush(stdout);
    return wanted;
}
