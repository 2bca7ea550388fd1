#pragma once

// The user's job registry, "$HOME/.quorvatrc/submit_quorvat": lines
// "uid:job:number:host:builder pid:state:message" that the front ends poll
// and remove once reported.
#include <string>

// The registry's path; empty when HOME is unset.
std::string JobRegistryPath();

// Appends the line (a line feed is added) under the registry's lock, creating
// the directory (0700) and the file when missing.  0, ENOENT without HOME,
// else the system's error number.
int AppendJobRegistryLine(const std::string& line);
int AppendJobRegistryLineAt(const std::string& path, const std::string& line);
