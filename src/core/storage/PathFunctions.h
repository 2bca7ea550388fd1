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

// Untrimmed splits for the job files and molecule-list directories.  A null
// output is skipped.
// At the last "/": the directory without the slash and the name after it; a
// path without "/" has an empty directory and is all name.
void splitPath(const std::string& path, std::string* directory, std::string* name);
// At the last ".": base and the extension after the dot.  A name without a dot,
// or whose only dot is its first character, is all base.
void splitExtension(const std::string& name, std::string* base, std::string* extension);
