#pragma once

#include <string>
#include <vector>

// The names in a directory, in the order the system yields them, "." and ".."
// left out; false (names empty) when the directory cannot be opened.
[[nodiscard]] bool ListDirectoryNames(const std::string& path, std::vector<std::string>& names);
