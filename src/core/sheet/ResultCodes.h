#pragma once

// Result codes of the formula language; the evaluator shows the text of a
// non-zero code in place of the value.
constexpr int P_OK = 0;
constexpr int P_SYNTAX = 1;
constexpr int P_TRUNC = 2;
constexpr int P_FUNC = 3;
constexpr int P_PENDING = 4;
constexpr int P_ID = 5;
constexpr int P_NULL = 6;
constexpr int P_RECURSIVE = 7;
constexpr int P_DOMAIN = 8;
constexpr int P_HUGE = 9;
constexpr int P_NAN = 10;
// A regression with too few usable rows (fewer than its variables plus two).
constexpr int kFitTooFewRows = 17;
