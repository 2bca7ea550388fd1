/*
 * Prints the code, then leaves through std::exit, which still runs exit handlers.
 */
#include "platform/NumericStop.h"

#include <cstdio>
#include <cstdlib>

void TrapNumericStop(const int* pCode)
{
    const int code = pCode ? *pCode : 1;
    std::fprintf(stderr, "Trapped FORTRAN STOP with passed value %d\n", code);
    std::exit(code);
}
