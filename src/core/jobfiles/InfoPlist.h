#pragma once

#include <string>

// Kinds of document directory WriteInfoPlist marks.
constexpr int kInfoPlistDirectoryDocument = 0; // 0 to 2: "_quorvatdir" marker
constexpr int kInfoPlistMoleculeList = 4;      // "Contents/Info.plist"

// Kind 4 makes the directory a package: "Contents" (0700) holding
// "Contents/Info.plist".  Kinds 0 to 2 write the "_quorvatdir" marker that
// makes the directory a directory document.  Other kinds write nothing.  0 on
// success, else the system error number (ENOENT for a missing directory).
int WriteInfoPlist(const std::string& directory, int kind);
