#pragma once

#include <string>
#include <vector>

// The files of a molecule-list directory: one text file per molecule (a
// regular file whose first line contains "INPUT="), a list file ("listoutput"
// or a name ending ".qlst", any case) and the sheet file ("sheet", any case).
// Content tests are case-sensitive substring searches; every failure is
// silent.

// A regular file that opens and one of whose lines contains "MULTIPLE=" or
// "BEGIN_MOLECULE_ORDERING=".
bool IsMoleculeListFile(const std::string& path);
// A regular file that opens and whose first line contains "INPUT=".
bool IsQmolFile(const std::string& path);

// Empties names, then appends the names (not paths) of the directory's molecule
// files in the order the directory yields them; nothing when the directory
// cannot be opened.  A symbolic link counts only when it resolves to a file
// inside the directory.
void ListQmolFiles(const std::string& directory, std::vector<std::string>& names);

// The list file and sheet file of a directory or of a list file.  listPath is
// emptied first; sheetPath keeps what the caller put there unless a sheet
// file is found.  A directory is searched by name alone, a later list file
// replacing an earlier one.  A list file named directly is both list and
// sheet file, and path becomes its directory.
void FindMoleculeListFiles(std::string& path, std::string& listPath, std::string& sheetPath);
