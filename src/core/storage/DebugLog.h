#pragma once

#include <chrono>
#include <string>

class CSettingsStore;

// The process-wide debug log: time-stamped lines appended to the file named by
// the setting "VEZevurerDebug".  Opened once at start-up and kept open until
// the process ends; while it is not open every call does nothing.  Safe to call
// from several threads: each line is one write followed by a flush.

// Opens the log when the setting names a file, then logs the start line and
// the user line.  A later call leaves an open log as it is.
void OpenDebugLog(const CSettingsStore& settings);
// Appends "[FE <pid>]<time stamp>: <message>"; messages are cut at 8191
// characters and carry their own line end.
[[gnu::format(printf, 1, 2)]] void DebugLog(const char* format, ...);
// As DebugLog with "DTime:<ms> " before the message: the milliseconds since
// `reference`, which is then set to now.
[[gnu::format(printf, 2, 3)]] void DebugLogTimed(std::chrono::steady_clock::time_point& reference,
                                                 const char* format, ...);
// The current local time as asctime text without its line end
// ("Sat Dec 12 16:58:13 2026").
std::string FormatTimeStamp();
