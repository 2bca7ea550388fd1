#pragma once

// Line, string and search helpers for the job tools' text files.
#include <cstdio>
#include <string>

// From the file's position, finds the pattern (windows of 4096 bytes that
// overlap by the pattern's length - 1) and leaves the file just after it.
// 0 found; 418 not found; 417 for a pattern above 4096 characters; 416 no
// memory; -1 without a file; EIO on a read error.
int SearchFile(FILE* file, const std::string& pattern);

// Makes `base` the first free one of base + suffix, base + "_1" + suffix ...
// base + "_999" + suffix.  0; 423 when all exist; another error of the
// existence test as it is.
int MakeUniqueName(std::string& base, const std::string& suffix);

// Reads one line ended by a line feed, a form feed or a carriage return (a
// line feed after it is consumed) into the buffer, at most size - 2
// characters, and stores a line feed unless the limit was hit.  Null at the
// end of the file with nothing read.
char* ReadTextLine(char* buffer, int size, FILE* file);

// A text of at most 1024 characters that is one double-quoted string
// (blanks, tabs and a trailing line feed around it allowed) becomes the text
// inside the quotes: 1; otherwise the text stays and the result is 0.
int Unquote(char* text);

// Reads up to and including a NUL, or size - 1 characters, into the buffer
// (always NUL-terminated).  -1 at the end of the file.
int ReadCString(FILE* file, char* buffer, int size);

// Moves the file's position forward.
void SkipBytes(FILE* file, long count);

// The tag name of a line "<NAME>...": of its first 8 characters the first and
// the blanks after it are skipped and the name ends before ">".  Empty for an
// empty line or a comment ("#").
std::string ReadTagName(const char* line);

// From the start, finds the "BEGINOUTPUT" line (appends one when missing)
// and writes after it the whole source (copy set) or, with a directory, the
// line "@<directory>/output"; then "ENDOUTPUT"; the file ends there.
int WriteOutputSection(FILE* file, FILE* source, const char* directory, bool copy);
// "BEGINOUTPUT" and "ENDOUTPUT" lines.
void WriteEmptyOutputSection(FILE* file);
// The default document settings lines of a job's document.
void WriteDefaultDocumentSettings(FILE* file);
