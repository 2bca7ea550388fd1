#pragma once

// Marks a function whose loops the compiler also builds for wider vector
// units (with byte shuffles), picked when the program starts on a processor
// that has them.  The operations and their results do not change; only more
// values are handled at once.  GCC only: clang names the clones differently
// and callers in other files do not find them.  Not under ThreadSanitizer:
// the clone picker runs before the sanitizer starts, and its instrumented code
// crashes the program as it loads.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#define QUORVAT_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define QUORVAT_WIDE_VECTORS
#endif
