#pragma once

#include <string>

// Removes the directory and everything under it.  Links are removed, never
// followed, and the process's working directory is left alone.  0 on success;
// 421 when the directory cannot be opened (or is a link); else the first
// failing system error number, after a line on standard output naming the
// entry ("deletePOSIXDirectory:stat on %s returned %d" or "...:delete on
// ...").
int deletePOSIXDirectory(const std::string& path);
