#pragma once

// Result codes of the formula language; the evaluator shows the text of a
// non-zero code (CodeText) in place of the value.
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
constexpr int P_FAILED = 11;
constexpr int P_NOTDISPLAYED = 12;
constexpr int P_NA = 13;
constexpr int P_CONSTRUCTION = 14;
constexpr int P_UNDEFINED = 15;
constexpr int P_TRUNCATED = 16;
constexpr int P_DOF = 17;
constexpr int P_TYPE = 18;
constexpr int P_ELEMENT = 19;
constexpr int P_UNKNOWN = 20;
constexpr int P_OPERAND = 21;
constexpr int P_PARENT = 22;
constexpr int P_BREAKER = 23;
constexpr int P_MEMORY = 24;
// A regression with too few usable rows (fewer than its variables plus two).
constexpr int kFitTooFewRows = P_DOF;
