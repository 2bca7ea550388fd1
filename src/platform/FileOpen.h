#pragma once

#include <cstdio>

// Share flags of KV_fsopen.  Files are always opened shared on this platform;
// the flag is checked for validity and has no further effect.
constexpr int _SH_DENYNO = 1;
constexpr int _SH_DENYWR = 2;

// fopen with a share flag (1 or 2); any other flag is a programming error.
FILE* KV_fsopen(const char* path, const char* mode, int shareFlag);
