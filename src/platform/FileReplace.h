#pragma once

#include <string>

// Moves a finished temporary file over a target by rename, so the target is
// either the old file or the whole new one.  An existing target must be
// readable (else the system error number), writable (else 4) and not held
// with an exclusive lock by anyone else (else 128, the target untouched).
// Answers 1 on success, or the system error number of a failed rename.
[[nodiscard]] int ReplaceFileByRename(const std::string& tempPath, const std::string& target);
