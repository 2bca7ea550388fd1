#pragma once

#include <cstdio>

// Reading text files line by line with any line end (LF, CR or CR LF), and
// whole files as line arrays.

// Reads one line into buffer (at most size - 1 characters and a NUL).  A CR or
// CR LF is stored as a single LF; a line longer than the buffer is cut and the
// rest is left for the next call.  Returns buffer, or null when the file ended
// before any character was read or a read error occurred.
char* readTextLine(char* buffer, int size, FILE* file);

// Removes trailing blanks, tabs and LFs (CRs stay) and leading blanks and tabs,
// in place; returns the new length.
int trimBlanks(char* text);

// Reads the rest of the file into a line array: a malloc'ed array of
// malloc'ed NUL-terminated lines, each keeping its final LF, ended by a null
// entry.  Lines are read in chunks of chunk bytes; the array starts with
// initialSlots entries and grows by growSlots.  A last line without a line end
// is not kept.  Null (with a message on standard error) when memory runs out or
// the file reports a read error.  Release it with freeLineArray.
char** storeFile(FILE* file, int initialSlots, int growSlots, int chunk);

// Frees every line up to the null entry, then the array; null is allowed.
void freeLineArray(char** lines);

// Deleter for holding a line array in a std::unique_ptr<char*[], CLineArrayDeleter>.
struct CLineArrayDeleter
{
    void operator()(char** lines) const { freeLineArray(lines); }
};
