#pragma once

// Ends the process after a consistency failure of the numerical routines
// (the natural-neighbour library): writes "Trapped FORTRAN STOP with passed
// value <code>" on standard error and exits with the code as exit status.  A
// null pointer stops with code 1.  Never called for outside input.
[[noreturn]] void TrapNumericStop(const int* pCode);
