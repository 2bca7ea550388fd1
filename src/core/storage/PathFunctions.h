#pragma once

#include <string>

// Splitting file-system paths at "/" and at the file name's last ".".  The
// directory, extension and base name are taken from the path with blanks,
// tabs and line ends trimmed from both ends.

// Everything before the last "/"; empty when there is none.
std::string GetPathDirectory(const std::string& path);
// The file name's last "." and what follows it; empty when the file name (the
// part after the last "/") has no dot.
std::string GetPathExtension(const std::string& path);
// The untrimmed path without GetPathExtension's characters at its end.
std::string RemovePathExtension(const std::string& path);
// The file name up to, not including, its last "."; the whole file name when
// it has no dot.
std::string GetPathBaseName(const std::string& path);
