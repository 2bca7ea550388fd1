/*
 * Reports a failed check on standard error, then aborts without unwinding the stack.
 */
#include "platform/Assert.h"

#include <cstdio>
#include <cstdlib>

void FailAssertion(const char* source, unsigned line, const char* expression)
{
    std::fprintf(stderr, "%s:%u: failed assertion `%s'\n", source, line, expression);
    std::abort();
}

void FailureHook() {}
