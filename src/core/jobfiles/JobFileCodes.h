#pragma once

// Results of the job-file functions: 0 success; a positive system error
// number or one of the format codes below; or a negative code.
constexpr int kJobNoMemory = -108;
constexpr int kJobNoFile = -38; // no file given, or no temporary file
constexpr int kJobEndOfFile = -39;
constexpr int kJobWroteNothing = -61;
constexpr int kJobNotFound = -43;

constexpr int kSectionAbsent = 400;        // offset 0
constexpr int kSectionNoBegin = 401;       // BEGIN tag not on the first line, number out of range
constexpr int kSectionTagMisplaced = 402;  // BEGIN or END tag not where the index says
constexpr int kSectionBeyondFile = 403;    // seek failed, offset or end beyond the file
constexpr int kSectionEmptyFile = 404;     // empty or unreadable file, or the END line reached
constexpr int kSectionShortIndex = 405;    // under 256 bytes or not starting with "INPUT="
constexpr int kSectionMissingKey = 406;    // a required key missing
constexpr int kSectionNegative = 407;      // negative offset or length
constexpr int kSectionNoTilde = 408;       // "~" missing after a number
constexpr int kSectionBadLength = 409;     // length 0 when present, not 0 when absent, copy of
                                           // nothing, index too long
constexpr int kSectionNoEquals = 410;      // a key not followed by "="
constexpr int kSearchNoMemory = 416;
constexpr int kSearchPatternTooLong = 417; // above 4096 characters
constexpr int kSearchNotFound = 418;
constexpr int kDirectoryUnreadable = 421;
constexpr int kNoUniqueName = 423;         // within 1000 tries
