#pragma once

#include <string>
#include <vector>

// Molecule text files of a molecule-list directory: regular files whose first
// line contains "INPUT=".

// Empties names, then appends the names (not paths) of the directory's molecule
// files in the order the directory yields them; nothing when the directory
// cannot be opened.
void ListQmolFiles(const std::string& directory, std::vector<std::string>& names);
