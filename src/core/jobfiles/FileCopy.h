#pragma once

#include <cstdint>
#include <cstdio>

// Copies `length` bytes from `offset` of the source to the destination's
// current position in chunks of at most 1048575 bytes.  0; 409 for a length
// of 0 or less; 403 when the source cannot be positioned; -108 no memory; -39
// when the source ends early; -61 when a write wrote nothing.
int CopyFileRange(FILE* source, FILE* destination, int64_t offset, int64_t length);
// The same with every carriage return written as a line feed.
int CopyFileRangeConvertingCR(FILE* source, FILE* destination, int64_t offset, int64_t length);
// A whole file is copied by CopyFile of core/storage/DocumentLayout.h.
