#pragma once

#include <array>
#include <cstdint>
#include <string>

class CGeometry;
class CStream;

// Result codes of the molecule container and of its INPUT-section readers.
constexpr int kQmolOk = 0;
constexpr int kQmolEmptyFile = -39;
constexpr int kQmolNoMemory = -108;
constexpr int kQmolAbsent = 400;     // section absent or empty
constexpr int kQmolNoBegin = 401;    // the ISODATA offset holds no BEGIN line
constexpr int kQmolMisplaced = 402;  // a marker is not where the directory says
constexpr int kQmolOutside = 403;    // an offset or end outside the file
constexpr int kQmolEnd = 404;        // nothing read, or the end of a section
constexpr int kQmolNoInput = 405;    // the directory does not start "INPUT="
constexpr int kQmolMissingKey = 406; // a required key is missing
constexpr int kQmolNegative = 407;   // a negative offset or length
constexpr int kQmolNoTilde = 408;    // no "~" after an offset
constexpr int kQmolBadLength = 409;  // offset and length disagree
constexpr int kQmolNoEquals = 410;   // the character before a value is not "="
constexpr int kQmolNoRoom = 411;     // a line asked into no room
constexpr int kQmolBadRecord = 412;  // malformed charge or atom line

// Section indices of the directory, in directory order.
constexpr int kQmolInput = 0;
constexpr int kQmolArchive = 1;
constexpr int kQmolPropArc = 2;
constexpr int kQmolPropIn = 3;
constexpr int kQmolMolState = 4;
constexpr int kQmolVibState = 5;
constexpr int kQmolOutput = 6;
constexpr int kQmolCells = 7;
constexpr int kQmolIsoData = 8;
constexpr int kQmolIsoEntity = 9;
constexpr int kQmolRetCode = 10;
constexpr int kQmolVout = 11;
constexpr int kQmolSectionCount = 12;

// The directory line: 255 characters and one LF.
constexpr int32_t kQmolHeaderSize = 256;
// Line room of the INPUT-block readers.
constexpr int kQmolLineSize = 1024;

// One entry of the directory: key, framing markers, where the section lies
// and whether the key must be present.
struct QmolSection
{
    const char* m_key;
    const char* m_begin;
    const char* m_end;
    int32_t m_offset;
    int32_t m_length;
    bool m_required;
};

// The context of one container being read or written: its own copy of the
// section table, the section loaded last (with a read cursor), the state the
// INPUT-block readers keep between blocks, the target geometry and the
// file's path.  Lives on the caller's stack for one read or write.
class CQmolFile
{
public:
    CQmolFile();

    // The byte position of a section's content and its length (BEGIN and END
    // lines excluded).
    int32_t ContentStart(int section) const;
    int32_t ContentLength(int section) const;

    std::array<QmolSection, kQmolSectionCount> m_sections;
    std::string m_path;
    CGeometry* m_pGeometry = nullptr;

    // The section loaded last and the read cursor in it.
    std::string m_buffer;
    size_t m_cursor = 0;
    bool m_loaded = false;

    // INPUT-block reader state.
    int32_t m_atomCount = 0;
    int32_t m_atomBase = -1;
    int32_t m_hasFreeValenceBlock = 0;
    int32_t m_hasConnectionBlock = 0;
    int32_t m_ligandBase = 0;
    // Text of a BEGINPROPIN block, applied once the keyword line is stored.
    std::string m_propertyInput;
    bool m_hasPropertyInput = false;
};

// Validates the directory line against the file and fills the offsets and
// lengths; kQmolOk or a code.
[[nodiscard]] int ParseQmolHeader(CQmolFile& file, CStream& stream);
// The 256-byte directory line of the file's table.
void FormatQmolHeader(const CQmolFile& file, std::string& out);
// Record the stream position as a section's offset, and the distance from
// it as the section's length.
void SetQmolSectionStart(CQmolFile& file, CStream& stream, int section);
void SetQmolSectionLength(CQmolFile& file, CStream& stream, int section);
// Loads a section's content (with its END line when asked) into the buffer.
[[nodiscard]] int LoadQmolSection(CQmolFile& file, CStream& stream, int section, bool keepEndLine);
// The next line of the loaded section, at most size - 1 characters; kQmolEnd
// at the end of the buffer or on a line holding the section's END marker.
[[nodiscard]] int ReadQmolSectionLine(CQmolFile& file, std::string& out, int size, int section);
// Line access straight from the stream (ISODATA): the BEGIN line at the
// section's offset, then the following lines (kQmolEnd on the END line).
[[nodiscard]] int CheckQmolSectionBegin(CQmolFile& file, CStream& stream, int section);
[[nodiscard]] int ReadQmolStreamLine(CQmolFile& file, CStream& stream, std::string& out, int size,
                                     int section);
// The loaded MOLSTATE section into a molecule's view rotation (its 16 values).
[[nodiscard]] int ReadMolState(CQmolFile& file, std::array<double, 16>& rotation);

// A double-quoted text at the cursor (a backslash makes the next character
// literal), trimmed, shortened to size - 1 characters by cutting out its
// middle (marked "~").  Returns min(length, size); 0 (cursor on the
// character) when no quote starts the text.
int ReadQuotedText(const char*& cursor, std::string& out, int size);
// A name (kScanIdentifier; backslashes inside are kept, \" stores a quote) or
// a quoted text (kScanQuoted) at the cursor; kScanNone otherwise.
int ReadNameToken(const char*& cursor, std::string& out);
