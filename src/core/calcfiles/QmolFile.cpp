/*
 * Reads and writes a file made of marked sections, whose first line is a directory giving each
 * section's offset and length. For reading, ParseQmolHeader checks the directory against the
 * markers in the stream and fills the section table; LoadQmolSection then copies one section into
 * the file object's buffer, and ReadQmolSectionLine steps through it with a shared cursor, so
 * loading another section replaces the first. For writing, the two setters record stream positions
 * that FormatQmolHeader turns back into the directory line. Two scanners for quoted texts and
 * names work on plain character cursors, independent of the table.
 */
#include "core/calcfiles/QmolFile.h"

#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"
#include "core/storage/Token.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The starting table: directory key, begin and end marker, offset, length, and whether the key
// must be present. Offset and length 0 mean the section is absent. The row order is the section
// index callers pass, and also the order in the written directory.
constexpr std::array<QmolSection, kQmolSectionCount> kQmolSections = {{
    {"INPUT=", "BEGININPUT", "ENDINPUT", 0, 0, true},
    {"ARCHIVE=", "BEGINARCHIVE", "ENDARCHIVE", 0, 0, true},
    {"PROPARC=", "BEGINPROPARC", "ENDPROPARC", 0, 0, false},
    {"PROPIN=", "BEGINPROPIN", "ENDPROPIN", 0, 0, false},
    {"MOLSTATE=", "BEGINMOLSTATE", "ENDMOLSTATE", 0, 0, false},
    {"VIBSTATE=", "BEGINVIBSTATE", "ENDVIBSTATE", 0, 0, false},
    {"OUTPUT=", "BEGINOUTPUT", "ENDOUTPUT", 0, 0, false},
    {"CELLS=", "BEGINCELLS", "ENDCELLS", 0, 0, false},
    {"ISOD=", "BEGINISODATA", "ENDISODATA", 0, 0, false},
    {"ISOE=", "BEGINISOENTITY", "ENDISOENTITY", 0, 0, false},
    {"RETCODE=", "BEGINRETCODE", "ENDRETCODE", 0, 0, false},
    {"VOUT=", "BEGINVOUTPUT", "ENDVOUTPUT", 0, 0, false},
}};

constexpr int32_t kDirectoryLength = kQmolHeaderSize - 1;
constexpr int kStreamLineSize = 1024;

int32_t MarkerLength(const char* marker)
{
    return static_cast<int32_t>(std::strlen(marker));
}

// kQmolOk when the marker's bytes stand at the position.
int CheckMarkerAt(CStream& stream, int64_t position, const char* marker)
{
    const int32_t length = MarkerLength(marker);
    if (position < 0 || stream.Seek(static_cast<int32_t>(position), SEEK_SET) != 0)
        return kQmolOutside;
    std::string bytes(static_cast<size_t>(length), '\0');
    const uint32_t got = stream.Read(bytes.data(), static_cast<uint32_t>(length));
    if (got == 0)
        return kQmolEnd;
    return got == static_cast<uint32_t>(length) && bytes == marker ? kQmolOk : kQmolMisplaced;
}

// The decimal number at the position: value, or nullopt when negative.
// Missing digits read as 0; a value beyond 32 bits saturates (and then lies
// outside any file).
int ReadDirectoryNumber(const std::string& text, size_t position, int64_t& value)
{
    const auto parsed = ParseLeadingInt(std::string_view(text).substr(position));
    value = parsed ? parsed->value : 0;
    return value < 0 ? kQmolNegative : kQmolOk;
}

// Checks one "KEY=offset~length~" entry. A missing optional key is fine and leaves the section at
// 0 and 0. Past the checks, offset and length are either both zero or both positive, and the
// section is changed only at the end, after everything passed.
int ParseSectionEntry(QmolSection& section, const std::string& directory, CStream& stream,
                      int64_t fileSize)
{
    const size_t keyAt = directory.find(section.m_key);
    if (keyAt == std::string::npos)
        return section.m_required ? kQmolMissingKey : kQmolOk;
    const size_t valueAt = keyAt + std::strlen(section.m_key);
    if (directory[valueAt - 1] != '=')
        return kQmolNoEquals;
    int64_t offset = 0;
    if (const int code = ReadDirectoryNumber(directory, valueAt, offset))
        return code;
    const size_t tilde = directory.find('~', valueAt);
    if (tilde == std::string::npos)
        return kQmolNoTilde;
    int64_t length = 0;
    if (const int code = ReadDirectoryNumber(directory, tilde + 1, length))
        return code;
    if (offset > 0) {
        if (length == 0)
            return kQmolBadLength;
        if (offset >= fileSize)
            return kQmolOutside;
        if (const int code = CheckMarkerAt(stream, offset, section.m_begin))
            return code;
    }
    if (length != 0) {
        if (offset <= 0)
            return kQmolBadLength;
        // The sum is made in 64 bits, so two large 32-bit numbers cannot wrap round and slip under
        // the file size.
        if (offset + length > fileSize)
            return kQmolOutside;
        // The end marker is followed by one line-end byte that belongs to the section. INPUT at
        // offset 256 with length 100 puts the 8 bytes of ENDINPUT at 256 + 100 - 8 - 1 = 347, with
        // byte 355 as the line end.
        const int64_t endAt = offset + length - MarkerLength(section.m_end) - 1;
        if (const int code = CheckMarkerAt(stream, endAt, section.m_end))
            return code == kQmolOutside ? kQmolMisplaced : code;
    }
    section.m_offset = static_cast<int32_t>(offset);
    section.m_length = static_cast<int32_t>(length);
    return kQmolOk;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

CQmolFile::CQmolFile() : m_sections(kQmolSections) {}

// Skips the begin marker and its line end: for INPUT at 256 that is 256 + 10 + 1 = 267.
int32_t CQmolFile::ContentStart(int section) const
{
    return m_sections[section].m_offset + MarkerLength(m_sections[section].m_begin) + 1;
}

// Takes off both markers and one line-end byte for each: an INPUT section of 100 bytes has 100 -
// 10 - 8 - 2 = 80 bytes of content. For an absent section the result is negative.
int32_t CQmolFile::ContentLength(int section) const
{
    const QmolSection& s = m_sections[section];
    return s.m_length - MarkerLength(s.m_begin) - MarkerLength(s.m_end) - 2;
}

int ParseQmolHeader(CQmolFile& file, CStream& stream)
{
    // Clears what an earlier header left, so each error return below leaves a table without
    // sections.
    file.m_sections = kQmolSections;
    const int32_t size = stream.GetSize();
    if (size == 0)
        return kQmolEmptyFile;
    if (size < 0)
        return kQmolEnd;
    stream.Rewind();
    std::string directory(static_cast<size_t>(std::min(size, kDirectoryLength)), '\0');
    const uint32_t got = stream.Read(directory.data(), static_cast<uint32_t>(directory.size()));
    if (got == 0)
        return kQmolEnd;
    // A short read must not leave null bytes at the end of the text being searched.
    directory.resize(got);
    if (directory.compare(0, 6, "INPUT=") != 0)
        return kQmolNoInput;
    // Offsets are only taken once every entry checked out, so a corrupt
    // directory leaves the table empty.
    std::array<QmolSection, kQmolSectionCount> sections = kQmolSections;
    for (QmolSection& section : sections)
        if (const int code = ParseSectionEntry(section, directory, stream, size))
            return code;
    file.m_sections = sections;
    return kQmolOk;
}

// Absent sections are written too, as 0~0. The line is padded or cut to 255 characters plus a line
// end, so its size does not depend on the numbers in it.
void FormatQmolHeader(const CQmolFile& file, std::string& out)
{
    std::string entries;
    for (const QmolSection& section : file.m_sections)
        AppendFormat(entries, "%s%ld~%ld~", section.m_key, static_cast<long>(section.m_offset),
                     static_cast<long>(section.m_length));
    FormatString(out, "%-255.255s\n", entries.c_str());
}

// Call it just before the begin marker is written, because the offset has to point at the marker
// itself.
void SetQmolSectionStart(CQmolFile& file, CStream& stream, int section)
{
    file.m_sections[section].m_offset = stream.GetOffset();
}

// Needs the start to be set already. Call it after the end marker and its line end are written, as
// the parser counts both in the length.
void SetQmolSectionLength(CQmolFile& file, CStream& stream, int section)
{
    file.m_sections[section].m_length = stream.GetOffset() - file.m_sections[section].m_offset;
}

int LoadQmolSection(CQmolFile& file, CStream& stream, int section, bool keepEndLine)
{
    const QmolSection& s = file.m_sections[section];
    const int32_t beginLength = MarkerLength(s.m_begin);
    const int32_t endLength = MarkerLength(s.m_end);
    // Markers with nothing between them count as absent, as does a length of 0. This return comes
    // before the buffer is touched, so a section loaded earlier stays readable.
    if (beginLength + endLength + 2 >= s.m_length)
        return kQmolAbsent;
    if (stream.Seek(file.ContentStart(section), SEEK_SET) != 0)
        return kQmolOutside;
    // With keepEndLine the end marker and its line end are loaded as well: 89 bytes instead of 80
    // for an INPUT section of 100.
    int32_t size = s.m_length - beginLength - 1;
    if (!keepEndLine)
        size -= endLength + 1;
    file.m_buffer.clear();
    file.m_cursor = 0;
    file.m_loaded = false;
    try {
        file.m_buffer.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return kQmolNoMemory;
    }
    const uint32_t got = stream.Read(file.m_buffer.data(), static_cast<uint32_t>(size));
    file.m_buffer.resize(got);
    if (got == 0)
        return kQmolEnd; // the file changed since its directory was read
    file.m_loaded = true;
    return kQmolOk;
}

// Returns at most size - 1 characters, and a longer line comes in pieces over several calls. The
// section must be the loaded one, since its end marker is what stops the reading.
int ReadQmolSectionLine(CQmolFile& file, std::string& out, int size, int section)
{
    out.clear();
    if (size <= 0)
        return kQmolNoRoom;
    const std::string& buffer = file.m_buffer;
    if (!file.m_loaded || file.m_cursor >= buffer.size())
        return kQmolEnd;
    size_t& i = file.m_cursor;
    while (i < buffer.size() && static_cast<int>(out.size()) < size - 1) {
        const char c = buffer[i];
        if (c == '\n' || c == '\r') {
            ++i;
            // A "\r\n" pair counts as one line end; otherwise each such line would be followed by
            // an empty one.
            if (c == '\r' && i < buffer.size() && buffer[i] == '\n')
                ++i;
            break;
        }
        out += c;
        ++i;
    }
    if (out.find(file.m_sections[section].m_end) != std::string::npos)
        return kQmolEnd;
    return kQmolOk;
}

int CheckQmolSectionBegin(CQmolFile& file, CStream& stream, int section)
{
    const QmolSection& s = file.m_sections[section];
    if (s.m_offset == 0)
        return kQmolAbsent;
    if (stream.Seek(s.m_offset, SEEK_SET) != 0)
        return kQmolOutside;
    std::string line;
    // A line with an end marker comes back with an error code but also with its text, so it is
    // still compared below; only a failure without text ends here.
    if (const int code = ReadQmolStreamLine(file, stream, line, kStreamLineSize, section);
        code != kQmolOk && line.empty())
        return code;
    return line.find(kQmolSections[section].m_begin) != std::string::npos ? kQmolOk : kQmolNoBegin;
}

int ReadQmolStreamLine(CQmolFile& /*file*/, CStream& stream, std::string& out, int size,
                       int section)
{
    out.clear();
    if (size <= 0)
        return kQmolNoRoom;
    std::string buffer(static_cast<size_t>(size), '\0');
    if (!stream.GetLine(buffer.data(), size))
        return kQmolEnd;
    out.assign(buffer.c_str());
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    if (out.find(kQmolSections[section].m_end) != std::string::npos)
        return kQmolEnd;
    return kQmolOk;
}

// Expects the MOLSTATE section to be loaded. The first line is read and passed over, and the next
// two supply eight numbers each.
int ReadMolState(CQmolFile& file, std::array<double, 16>& rotation)
{
    std::string line;
    int result = ReadQmolSectionLine(file, line, kQmolLineSize, kQmolMolState);
    for (int row = 0; row < 2 && result == kQmolOk; ++row) {
        result = ReadQmolSectionLine(file, line, kQmolLineSize, kQmolMolState);
        if (result != kQmolOk || line.empty())
            continue;
        double v[8];
        const int count = std::sscanf(line.c_str(), "%lf%lf%lf%lf%lf%lf%lf%lf", &v[0], &v[1], &v[2],
                                      &v[3], &v[4], &v[5], &v[6], &v[7]);
        // The fourth number of the second line goes to 1 * 8 + 3 = 11. A short line leaves the
        // remaining elements as they were, and for a line of blanks sscanf gives a negative count,
        // so the loop does not run.
        for (int i = 0; i < count; ++i)
            rotation[static_cast<size_t>(row * 8 + i)] = v[i];
    }
    return result;
}

// Returns 0 when no quote follows the blanks or the text is empty after trimming; the cursor has
// moved on past what was scanned. A backslash takes the next character literally, so a quote can
// stand inside the text.
int ReadQuotedText(const char*& cursor, std::string& out, int size)
{
    constexpr size_t kWorkSize = 132;
    out.clear();
    while (*cursor != '\0' && IsBlank(*cursor))
        ++cursor;
    if (*cursor != '"')
        return 0;
    ++cursor;
    std::string text;
    while (*cursor != '\0' && *cursor != '"' && text.size() < kWorkSize) {
        if (*cursor == '\\' && cursor[1] != '\0')
            ++cursor;
        text += *cursor++;
    }
    if (*cursor == '"')
        ++cursor;
    Trim(text, " \t\n\r\f\v");
    if (text.empty() || size <= 0)
        return 0;
    const int length = static_cast<int>(text.size());
    if (length <= size - 1) {
        out = text;
    } else {
        // Shortens in the middle, keeping both ends: for size 10 and 20 characters, head and tail
        // are 4 each, giving 9 characters with the "~".
        const int head = (size - 1) / 2;
        const int tail = size - 2 - head;
        out = text.substr(0, static_cast<size_t>(head)) + "~" +
              text.substr(text.size() - static_cast<size_t>(tail));
    }
    // A text that fits returns its length, which is below size; a result equal to size tells the
    // caller it was shortened.
    return std::min(length, size);
}

// Does not skip blanks. A quoted name moves the cursor only if the scan accepts it. A plain name
// must start with a letter, and in it a backslash before a quote yields just the quote, while
// other backslashes are kept.
int ReadNameToken(const char*& cursor, std::string& out)
{
    out.clear();
    const unsigned char first = static_cast<unsigned char>(*cursor);
    if (first == '"') {
        size_t end = 0;
        const int kind = ScanToken(std::string_view(cursor), end, out);
        if (kind == kScanQuoted)
            cursor += end;
        else
            out.clear();
        return kind == kScanQuoted ? kScanQuoted : kScanNone;
    }
    if (!std::isalpha(first))
        return kScanNone;
    while (std::isalnum(static_cast<unsigned char>(*cursor)) || *cursor == '_' || *cursor == '\\') {
        if (cursor[0] == '\\' && cursor[1] == '"') {
            out += '"';
            cursor += 2;
        } else {
            out += *cursor++;
        }
    }
    return kScanIdentifier;
}
