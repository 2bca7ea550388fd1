#pragma once

// The twelve-section job file: up to twelve text sections behind one index
// line of exactly 256 bytes.  The index concatenates, for every section in
// table order, its key, its offset and its length, each number followed by
// "~" ("INPUT=256~1042~ARCHIVE=0~0~..."), padded with blanks to 255
// characters and ended by a line feed.  A present section starts at its
// offset with its BEGIN tag; its last line is its END tag and a line feed,
// ending at offset + length.  Results are 0 or the codes of JobFileCodes.h.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int kSectionCount = 12;
constexpr int kSectionIndexSize = 256;

struct CSectionEntry
{
    char m_key[16];      // "INPUT=" ...
    char m_beginTag[16]; // "BEGININPUT" ...
    char m_endTag[16];   // "ENDINPUT" ...
    int32_t m_offset;    // 0: absent
    int32_t m_length;    // BEGIN line through END line
    int32_t m_required;  // 1 when the key must be in the index
};

using CSectionTable = std::array<CSectionEntry, kSectionCount>;

// The twelve sections with offsets and lengths 0.
void InitSectionTable(CSectionTable& table);
// The BEGIN or END tag of section 0-11; null for another number.
const char* SectionTag(int number, bool begin);

// Writes the index line at the start of the file.  409 (nothing written) when
// the keys and numbers do not fit in 255 characters.
int WriteSectionIndex(FILE* file, const CSectionTable& table);
// Fills the table from the file's index and checks every present section's
// tags against the file.
int ReadSectionIndex(FILE* file, CSectionTable& table);
// Whether the section's key is in the index.
int HasSection(FILE* file, int number, bool& found);
// Positions the file after the section's BEGIN line (the line must hold the
// tag): 400 for offset 0, 403 when the seek fails, 401 when the tag is not on
// the line, EOF when no line could be read.
int FindSectionBegin(FILE* file, int number, int32_t offset);
// Reads the next line into the buffer: 404 when it holds the section's END
// tag (or the file ended), else 0.
int ReadSectionLine(FILE* file, char* buffer, int size, int number);
// The bytes of a present section after its BEGIN line up to the section's end.
int ReadSectionBody(FILE* file, const CSectionTable& table, int number, std::string& body);
// Writes the lines of the section between its BEGIN and END lines at the
// start of the destination.  An absent section writes nothing and gives 0.
int ExtractSection(FILE* source, FILE* destination, int number);
// Rewrites the file with only its present sections, packed in table order
// behind a fresh index; the table gets the new offsets.
int CompactSectionFile(FILE* file, CSectionTable& table);
