#pragma once

// Names and paths of the job tools as UTF-8 text: conversions to and from
// 255-unit UTF-16 file names and Latin-1, and opening a file by its path.
#include "core/storage/FreeDeleter.h"

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int kEncodingLatin1 = 0x0500;
constexpr int kEncodingUTF8 = 0x08000100;

// A file name of at most 255 UTF-16 units.
struct CUniStr255
{
    uint16_t m_length = 0;
    char16_t m_unicode[255] = {};
};

// The UTF-8 text in the encoding (UTF-8 or Latin-1), NUL-terminated; null
// when it is not valid UTF-8, cannot be represented or the encoding is
// unknown.
CMallocPtr<char> cfStringToCString(const std::string& text, int encoding);
// The UTF-8 name as UTF-16: 0; EINVAL for text that is not UTF-8;
// ENAMETOOLONG above 255 units (the name is left empty).
int CStringToUniStr255(const char* utf8, CUniStr255& name);
// The name as UTF-8; EINVAL for a broken surrogate pair.
int UniStr255ToCString(const CUniStr255& name, std::string& utf8);
CMallocPtr<char> UniStr255ToNewCString(const CUniStr255& name);

// Re-encodes between UTF-8 and Latin-1; null when the text cannot be
// represented.
CMallocPtr<char> ConvertEncoding(const char* text, int from, int to);
CMallocPtr<char> UTF8ToLatin1(const char* text);
CMallocPtr<char> Latin1ToUTF8(const char* text);

// Opens the file at the path: writable opens "r+" holding an exclusive lock
// taken without waiting (null when another holds it); otherwise "r".
FILE* OpenFSRef(const std::string& path, bool writable);
// Files carry no type and creator codes on this platform: 0 when the path
// exists, else the system's error number.
int SetFinderTypeCreator(const std::string& path, uint32_t type, uint32_t creator);
