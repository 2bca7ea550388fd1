/*
 * Section files are read, checked and packed here through their fixed-size index. ReadSectionIndex
 * turns the index text into a table, and the offsets in that table drive reading, extraction and
 * packing. FindSectionBegin leaves the stream just behind the BEGIN line, and ReadSectionBody and
 * ExtractSection ask for that position to learn where the text starts. The functions share the
 * position of the FILE they are given, so a caller reading line by line must seek again after
 * using another of them. CompactSectionFile works out new offsets first, then moves the bytes by
 * one of two ways, depending on how the sections lie.
 */
#include "core/jobfiles/SectionFile.h"

#include "core/jobfiles/FileCopy.h"
#include "core/jobfiles/JobFileCodes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int kIndexTextWidth = kSectionIndexSize - 1;
constexpr int kLineSize = 1024;
constexpr int64_t kChunkSize = 1048575;

struct CSectionRow
{
    const char* m_key;
    const char* m_beginTag;
    const char* m_endTag;
    bool m_required;
};

// A row's place is the section number used by callers and the order in which the index is written,
// so reordering rows changes both. Each key must end in "=": FindKey and ReadEntry drop its last
// character to get the name.
constexpr CSectionRow kSections[kSectionCount] = {
    {"INPUT=", "BEGININPUT", "ENDINPUT", true},
    {"ARCHIVE=", "BEGINARCHIVE", "ENDARCHIVE", true},
    {"PROPARC=", "BEGINPROPARC", "ENDPROPARC", false},
    {"PROPIN=", "BEGINPROPIN", "ENDPROPIN", false},
    {"MOLSTATE=", "BEGINMOLSTATE", "ENDMOLSTATE", false},
    {"VIBSTATE=", "BEGINVIBSTATE", "ENDVIBSTATE", false},
    {"OUTPUT=", "BEGINOUTPUT", "ENDOUTPUT", false},
    {"CELLS=", "BEGINCELLS", "ENDCELLS", false},
    {"ISOD=", "BEGINISODATA", "ENDISODATA", false},
    {"ISOE=", "BEGINISOENTITY", "ENDISOENTITY", false},
    {"RETCODE=", "BEGINRETCODE", "ENDRETCODE", false},
    {"VOUT=", "BEGINVOUTPUT", "ENDVOUTPUT", false},
};

bool ValidNumber(int number)
{
    return number >= 0 && number < kSectionCount;
}

// The index text of the table; false when it is wider than 255 characters.
bool FormatIndex(const CSectionTable& table, std::string& index)
{
    index.clear();
    for (const CSectionEntry& entry : table) {
        // A key has at most 15 characters and a 32-bit number at most 11, so a field needs at most
        // 39 characters and fits.
        char field[64];
        std::snprintf(field, sizeof field, "%s%ld~%ld~", entry.m_key,
                      static_cast<long>(entry.m_offset), static_cast<long>(entry.m_length));
        index += field;
    }
    // The keys and tildes take 107 characters, leaving 148 for the 24 numbers. Six digits each
    // still fit (251 in all), seven do not (275), so an index can be too wide although each number
    // fits in 32 bits.
    if (index.size() > static_cast<size_t>(kIndexTextWidth))
        return false;
    index.resize(kIndexTextWidth, ' ');
    index += '\n';
    return true;
}

// A failure gives -1, which makes ReadEntry report a present section as beyond the file.
int64_t FileSize(FILE* file)
{
    struct stat info = {};
    if (::fstat(::fileno(file), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

// Reads up to `count` bytes at the offset; the bytes read.
std::string ReadAt(FILE* file, int64_t offset, size_t count)
{
    std::string bytes(count, '\0');
    if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0)
        return {};
    bytes.resize(std::fread(bytes.data(), 1, count, file));
    return bytes;
}

// The first 256 bytes as the index text (its first 255 characters).
int ReadIndexText(FILE* file, std::string& index)
{
    const std::string head = ReadAt(file, 0, kSectionIndexSize);
    if (head.empty())
        return kSectionEmptyFile;
    if (head.size() < static_cast<size_t>(kSectionIndexSize))
        return kSectionShortIndex;
    index = head.substr(0, kIndexTextWidth);
    return 0;
}

// Where the key's name (without "=") starts a field of the index; npos when
// it does not.
size_t FindKey(const std::string& index, const char* key)
{
    // The name is sought without its "=" so that ReadEntry can tell a missing key from one that
    // lacks the sign. A match counts only at the start of the index or right after a "~", not
    // inside another field.
    const std::string name(key, std::strlen(key) - 1);
    for (size_t at = index.find(name); at != std::string::npos; at = index.find(name, at + 1))
        if (at == 0 || index[at - 1] == '~')
            return at;
    return std::string::npos;
}

// One decimal number followed by "~", from `at`; `at` moves past the "~".
int ParseNumber(const std::string& index, size_t& at, int64_t& value)
{
    const char* start = index.c_str() + at;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this number's.
    errno = 0;
    const long long parsed = std::strtoll(start, &end, 10);
    if (*end != '~')
        return kSectionNoTilde;
    if (parsed < 0)
        return kSectionNegative;
    // Offsets and lengths are stored as int32_t, so larger values are refused here, before
    // ReadEntry narrows them.
    if (errno == ERANGE || parsed > INT32_MAX)
        return kSectionBeyondFile;
    value = parsed;
    // For "256~1042~" read from 0, the value is 256 and `at` becomes 4, the first digit of the
    // length.
    at += static_cast<size_t>(end - start) + 1;
    return 0;
}

int CheckTags(FILE* file, const CSectionRow& row, int64_t offset, int64_t length)
{
    const size_t beginLength = std::strlen(row.m_beginTag);
    const size_t endLength = std::strlen(row.m_endTag);
    // The END tag stands just before the section's last byte, its line feed. With offset 256,
    // length 30 and the 8 characters of ENDINPUT, the tag must start at 256 + 30 - 1 - 8 = 277.
    const int64_t endAt = offset + length - 1 - static_cast<int64_t>(endLength);
    // A length too small to hold the END tag would put the read before the section.
    if (endAt < offset)
        return kSectionTagMisplaced;
    if (ReadAt(file, offset, beginLength) != row.m_beginTag ||
        ReadAt(file, endAt, endLength) != row.m_endTag)
        return kSectionTagMisplaced;
    return 0;
}

int ReadEntry(FILE* file, const std::string& index, int64_t fileSize, int number,
              CSectionEntry& entry)
{
    const CSectionRow& row = kSections[number];
    size_t at = FindKey(index, row.m_key);
    // A missing optional key is no error; the entry keeps the zeros set by InitSectionTable, which
    // mean absent.
    if (at == std::string::npos)
        return row.m_required ? kSectionMissingKey : 0;
    at += std::strlen(row.m_key) - 1;
    if (index[at] != '=')
        return kSectionNoEquals;
    ++at;
    int64_t offset = 0;
    int64_t length = 0;
    int result = ParseNumber(index, at, offset);
    if (result == 0)
        result = ParseNumber(index, at, length);
    if (result != 0)
        return result;
    // Offset 0 lies inside the index and so can mark an absent section; a length beside it is a
    // contradiction.
    if (offset == 0)
        return length == 0 ? 0 : kSectionBadLength;
    if (length == 0)
        return kSectionBadLength;
    // The sum is made in 64 bits, so two values near INT32_MAX cannot overflow it.
    if (offset >= fileSize || offset + length > fileSize)
        return kSectionBeyondFile;
    result = CheckTags(file, row, offset, length);
    if (result != 0)
        return result;
    // The entry is filled after all checks have passed, so a section that fails one keeps offset
    // and length 0.
    entry.m_offset = static_cast<int32_t>(offset);
    entry.m_length = static_cast<int32_t>(length);
    return 0;
}

// Present sections lie in table order without overlapping, so that packing
// moves each one towards the start only.
bool InFileOrder(const CSectionTable& table)
{
    // Starting at 256 also rejects a section that reaches into the index. INPUT at 5000 with
    // ARCHIVE at 256 gives false, since ARCHIVE begins before INPUT ends.
    int64_t end = kSectionIndexSize;
    for (const CSectionEntry& entry : table) {
        if (entry.m_offset == 0)
            continue;
        if (entry.m_offset < end)
            return false;
        end = static_cast<int64_t>(entry.m_offset) + entry.m_length;
    }
    return true;
}

// Copies the bytes from `from` down to `to` (to < from) inside the file,
// front first, so nothing is overwritten before it was read.
int MoveDown(FILE* file, int64_t from, int64_t to, int64_t length)
{
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(length, kChunkSize)));
    for (int64_t done = 0; done < length;) {
        const auto want = static_cast<size_t>(std::min<int64_t>(length - done, kChunkSize));
        // Besides positioning, the seeks are required by C between reading and writing on one
        // stream.
        if (::fseeko(file, static_cast<off_t>(from + done), SEEK_SET) != 0)
            return kSectionBeyondFile;
        const size_t got = std::fread(buffer.data(), 1, want, file);
        if (got == 0)
            return kJobEndOfFile;
        if (::fseeko(file, static_cast<off_t>(to + done), SEEK_SET) != 0 ||
            std::fwrite(buffer.data(), 1, got, file) != got)
            return kJobWroteNothing;
        // Progress follows the bytes actually read, so a short read is continued in the next
        // round. Moving 2000000 bytes takes 1048575 and then 951425 when the reads are full.
        done += static_cast<int64_t>(got);
    }
    return 0;
}

// Packs the sections inside the file itself: one pass of reads and writes
// instead of two through a temporary.
int CompactInPlace(FILE* file, const CSectionTable& table, const CSectionTable& packed)
{
    for (size_t i = 0; i < table.size(); ++i) {
        // Table order matters: a section's new place ends no later than the next present section's
        // old start, so no move overwrites a section still to be moved. Sections already in place
        // are skipped.
        if (table[i].m_offset == 0 || table[i].m_offset == packed[i].m_offset)
            continue;
        const int result = MoveDown(file, table[i].m_offset, packed[i].m_offset, table[i].m_length);
        if (result != 0)
            return result;
    }
    return WriteSectionIndex(file, packed);
}

// Used when sections overlap or are out of table order, where a move inside the file could destroy
// bytes still to be read. All of them are gathered in a temporary before the file itself is
// written.
int CompactThroughTemporary(FILE* file, const CSectionTable& table, const CSectionTable& packed,
                            int64_t size)
{
    // The deleter closes the temporary on each return path, and a tmpfile is removed when closed.
    std::unique_ptr<FILE, int (*)(FILE*)> pTemporary(std::tmpfile(), &std::fclose);
    if (!pTemporary)
        return kJobNoFile;
    // Writing the index leaves the temporary at byte 256, the packed offset of the first present
    // section.
    int result = WriteSectionIndex(pTemporary.get(), packed);
    for (size_t i = 0; i < table.size() && result == 0; ++i)
        if (table[i].m_offset != 0)
            result = CopyFileRange(file, pTemporary.get(), table[i].m_offset, table[i].m_length);
    if (result != 0)
        return result;
    if (std::fflush(pTemporary.get()) != 0 || ::fseeko(file, 0, SEEK_SET) != 0)
        return kJobWroteNothing;
    return CopyFileRange(pTemporary.get(), file, 0, size);
}

} // namespace

void InitSectionTable(CSectionTable& table)
{
    for (int i = 0; i < kSectionCount; ++i) {
        CSectionEntry& entry = table[static_cast<size_t>(i)];
        // Zeroing first, and copying at most 15 characters, keeps each text ended by a NUL; the
        // longest tag, BEGINISOENTITY, has 14.
        std::memset(&entry, 0, sizeof entry);
        std::strncpy(entry.m_key, kSections[i].m_key, sizeof entry.m_key - 1);
        std::strncpy(entry.m_beginTag, kSections[i].m_beginTag, sizeof entry.m_beginTag - 1);
        std::strncpy(entry.m_endTag, kSections[i].m_endTag, sizeof entry.m_endTag - 1);
        entry.m_required = kSections[i].m_required ? 1 : 0;
    }
}

const char* SectionTag(int number, bool begin)
{
    if (!ValidNumber(number))
        return nullptr;
    return begin ? kSections[number].m_beginTag : kSections[number].m_endTag;
}

int WriteSectionIndex(FILE* file, const CSectionTable& table)
{
    if (file == nullptr)
        return kJobNoFile;
    std::string index;
    // The text is complete before the stream is touched, so an index that is too wide leaves file
    // and position unchanged. After success the stream stands at byte 256.
    if (!FormatIndex(table, index))
        return kSectionBadLength;
    if (::fseeko(file, 0, SEEK_SET) != 0)
        return kSectionBeyondFile;
    if (std::fwrite(index.data(), 1, index.size(), file) != index.size())
        return kJobWroteNothing;
    return 0;
}

int ReadSectionIndex(FILE* file, CSectionTable& table)
{
    if (file == nullptr)
        return kJobNoFile;
    InitSectionTable(table);
    std::string index;
    int result = ReadIndexText(file, index);
    if (result != 0)
        return result;
    // INPUT has to be the first field, which also turns away files of another kind; the other keys
    // may stand in any order.
    if (index.compare(0, 6, "INPUT=") != 0)
        return kSectionShortIndex;
    const int64_t fileSize = FileSize(file);
    // The loop stops at the first bad section. The table then holds the sections accepted before
    // it, and the rest are still marked absent.
    for (int i = 0; i < kSectionCount && result == 0; ++i)
        result = ReadEntry(file, index, fileSize, i, table[static_cast<size_t>(i)]);
    return result;
}

int HasSection(FILE* file, int number, bool& found)
{
    found = false;
    if (file == nullptr)
        return kJobNoFile;
    if (!ValidNumber(number))
        return kSectionNoBegin;
    std::string index;
    const int result = ReadIndexText(file, index);
    if (result != 0)
        return result;
    // A key with offset 0 also counts as found: neither numbers nor tags are looked at.
    found = FindKey(index, kSections[number].m_key) != std::string::npos;
    return 0;
}

int FindSectionBegin(FILE* file, int number, int32_t offset)
{
    if (file == nullptr)
        return kJobNoFile;
    if (!ValidNumber(number))
        return kSectionNoBegin;
    if (offset == 0)
        return kSectionAbsent;
    if (::fseeko(file, offset, SEEK_SET) != 0)
        return kSectionBeyondFile;
    char line[kLineSize];
    // Up to 1023 characters are searched for the tag, which may have other text around it on the
    // line.
    if (std::fgets(line, sizeof line, file) == nullptr)
        return EOF;
    return std::strstr(line, kSections[number].m_beginTag) != nullptr ? 0 : kSectionNoBegin;
}

int ReadSectionLine(FILE* file, char* buffer, int size, int number)
{
    if (file == nullptr)
        return kJobNoFile;
    if (!ValidNumber(number))
        return kSectionNoBegin;
    // At the end of the file the buffer keeps its old contents; when the END tag was met, it holds
    // that line. The code is the same for both.
    if (std::fgets(buffer, size, file) == nullptr)
        return kSectionEmptyFile;
    return std::strstr(buffer, kSections[number].m_endTag) != nullptr ? kSectionEmptyFile : 0;
}

int ReadSectionBody(FILE* file, const CSectionTable& table, int number, std::string& body)
{
    body.clear();
    if (!ValidNumber(number))
        return kSectionNoBegin;
    // The table must describe this file, normally as filled by ReadSectionIndex, because the
    // offset and length are used as they stand.
    const CSectionEntry& entry = table[static_cast<size_t>(number)];
    const int result = FindSectionBegin(file, number, entry.m_offset);
    if (result != 0)
        return result;
    const int64_t start = ::ftello(file);
    const int64_t end = static_cast<int64_t>(entry.m_offset) + entry.m_length;
    if (start < 0 || start > end)
        return kSectionBeyondFile;
    // The body runs to the section's end and so includes the END line, which ExtractSection leaves
    // out. On a short read the bytes obtained stay in `body`.
    body = ReadAt(file, start, static_cast<size_t>(end - start));
    return static_cast<int64_t>(body.size()) == end - start ? 0 : kJobEndOfFile;
}

int ExtractSection(FILE* source, FILE* destination, int number)
{
    if (source == nullptr || destination == nullptr)
        return kJobNoFile;
    CSectionTable table;
    int result = ReadSectionIndex(source, table);
    if (result != 0)
        return result;
    if (!ValidNumber(number))
        return kSectionNoBegin;
    const CSectionEntry& entry = table[static_cast<size_t>(number)];
    if (entry.m_offset == 0)
        return 0;
    result = FindSectionBegin(source, number, entry.m_offset);
    if (result != 0)
        return result;
    const int64_t start = ::ftello(source);
    // This is where the END tag starts. A section at 256 with an 11-byte BEGININPUT line, "abc"
    // and its line feed, and a 9-byte ENDINPUT line has length 24: start is 267, endLine is 271,
    // and 4 bytes are copied.
    const int64_t endLine = static_cast<int64_t>(entry.m_offset) + entry.m_length - 1 -
                            static_cast<int64_t>(std::strlen(entry.m_endTag));
    if (::fseeko(destination, 0, SEEK_SET) != 0)
        return kSectionBeyondFile;
    // The END line follows the BEGIN line directly, so there is no text to copy.
    if (endLine <= start)
        return 0;
    return CopyFileRange(source, destination, start, endLine - start);
}

int CompactSectionFile(FILE* file, CSectionTable& table)
{
    if (file == nullptr)
        return kJobNoFile;
    CSectionTable packed = table;
    int64_t at = kSectionIndexSize;
    // Sections are laid end to end behind the index. With INPUT 100 bytes long, ARCHIVE absent and
    // PROPARC 50 bytes long, the offsets become 256 and 356, and `at` ends at 406, the new file
    // size.
    for (CSectionEntry& entry : packed) {
        if (entry.m_offset == 0)
            continue;
        if (at > INT32_MAX)
            return kSectionBadLength;
        entry.m_offset = static_cast<int32_t>(at);
        at += entry.m_length;
    }
    std::string index;
    // The text is not used here; formatting it shows that the new index fits before any byte of
    // the file is changed.
    if (!FormatIndex(packed, index))
        return kSectionBadLength;
    const int result = InFileOrder(table) ? CompactInPlace(file, table, packed)
                                          : CompactThroughTemporary(file, table, packed, at);
    if (result != 0)
        return result;
    // ftruncate acts on the descriptor beneath the stream, so buffered bytes must be written out
    // before the tail is cut off.
    if (std::fflush(file) != 0 || ::ftruncate(::fileno(file), static_cast<off_t>(at)) != 0)
        return kJobWroteNothing;
    // The caller's table changes only on success.
    table = packed;
    return 0;
}
