#pragma once

// How the formula language reads a plain decimal number, and whether a cell
// rule is "=" and one such number, as a value typed into a cell is.  Here so
// that the lists holding rules can tell their numbers once, as the rules are
// written, by the same reading the evaluator does.

// A plain decimal of at most 15 significant digits, with an optional "-",
// point and exponent, read at pText: the value as strtod gives it and the
// end of what was read.  False for anything else (a leading "+", more digits,
// a power of ten beyond 22 either way, hexadecimal), which strtod then reads.
bool ReadShortDecimal(const char* pText, double& value, const char*& pEnd);

// Whether the NUL-terminated rule is "=" and one plain number, and that
// number as the grammar reads it (a unary minus on a short decimal).
bool IsNumberRule(const char* pRule, double& number);
