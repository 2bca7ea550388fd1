#pragma once

#include <string>

// Kinds of package WriteInfoPlist describes.
constexpr int kInfoPlistMoleculeList = 4;

// Makes the directory a package of the kind: "Contents" (0700) holding
// "Contents/Info.plist".  0 on success, else the system error number.
int WriteInfoPlist(const std::string& directory, int kind);
