/*
 * Reads text with any of the three line endings and stores it as a null-terminated array of
 * separately allocated lines. storeFile asks ReadWholeLine for one line at a time, which in turn
 * calls readTextLine until a line feed arrives, growing its buffer between calls. Everything is
 * allocated with malloc and its relatives, and the caller hands the result to freeLineArray.
 * Failures free what was gathered, so the caller gets null rather than a partial array.
 */
#include "util/LineArray.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

// Reads like fgets, but ends a line at LF, CR or CR LF and stores each of these as a single '\n'.
// At most size - 1 characters are stored, so a longer line arrives in pieces, and only a piece
// ending in '\n' completes it. With size 1 nothing is read and the text is empty.
char* readTextLine(char* buffer, int size, FILE* file)
{
    if (buffer == nullptr || size <= 0 || file == nullptr)
        return nullptr;
    int stored = 0;
    while (stored < size - 1) {
        const int c = std::fgetc(file);
        if (c == EOF) {
            // Characters read before the end of the file are still returned, but a read error
            // discards them.
            if (stored == 0 || std::ferror(file))
                return nullptr;
            break;
        }
        if (c == '\r') {
            buffer[stored++] = '\n';
            // Looks one character ahead to swallow the LF of a CR LF pair; anything else is put
            // back as the start of the next line.
            const int next = std::fgetc(file);
            if (next != '\n' && next != EOF)
                std::ungetc(next, file);
            break;
        }
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[stored] = '\0';
    return buffer;
}

// Trims in place and returns the new length. "  ab \n" is cut from 6 to 4 characters, start
// becomes 2, and 3 bytes (with the terminator) move to the front, giving 2. Line feeds are removed
// only at the end; a text of blanks becomes empty.
int trimBlanks(char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        const char c = text[length - 1];
        if (c != ' ' && c != '\n' && c != '\t')
            break;
        --length;
    }
    text[length] = '\0';
    size_t start = 0;
    while (start < length && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    // memmove, because the two ranges can overlap.
    if (start > 0)
        std::memmove(text, text + start, length - start + 1);
    return static_cast<int>(length - start);
}

namespace {

void ReportStoreFileError(const char* what)
{
    std::fprintf(stderr, "quorvat (storeFile): error, %s\n", what);
}

bool EndsInLineFeed(const char* text, size_t length)
{
    return length > 0 && text[length - 1] == '\n';
}

// Frees the first count lines and the array.
void FreeLines(char** lines, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        std::free(lines[i]);
    std::free(static_cast<void*>(lines));
}

// Told apart because storeFile keeps its lines on End but frees them on OutOfMemory and ReadError.
enum class LineResult
{
    Line,
    End,
    OutOfMemory,
    ReadError
};

// Reads one whole line of any length into a malloc'ed buffer.
LineResult ReadWholeLine(FILE* file, size_t chunk, char** pLine)
{
    // With chunk 80 the first read takes up to 81 characters and each later one up to 80; since
    // chunk is at least 1, every round has room for a character.
    size_t capacity = chunk + 2;
    char* line = static_cast<char*>(std::malloc(capacity));
    if (line == nullptr)
        return LineResult::OutOfMemory;
    size_t length = 0;
    line[0] = '\0';
    for (;;) {
        if (readTextLine(line + length, static_cast<int>(capacity - length), file) == nullptr) {
            std::free(line);
            return std::ferror(file) ? LineResult::ReadError : LineResult::End;
        }
        length += std::strlen(line + length);
        if (EndsInLineFeed(line, length))
            break;
        // Kept in a second pointer, because a failed realloc leaves the old block allocated and it
        // must still be freed.
        char* grown = static_cast<char*>(std::realloc(line, capacity + chunk));
        if (grown == nullptr) {
            std::free(line);
            return LineResult::OutOfMemory;
        }
        line = grown;
        capacity += chunk;
    }
    // Gives back the unused tail; if that fails, the larger buffer is still valid and is kept.
    if (char* shrunk = static_cast<char*>(std::realloc(line, length + 1)))
        line = shrunk;
    *pLine = line;
    return LineResult::Line;
}

} // namespace

char** storeFile(FILE* file, int initialSlots, int growSlots, int chunk)
{
    if (file == nullptr)
        return nullptr;
    // Each read hands readTextLine an int size of at most chunk + 2.
    const size_t chunkBytes = static_cast<size_t>(std::clamp(chunk, 1, INT_MAX - 2));
    const size_t growBy = static_cast<size_t>(growSlots > 0 ? growSlots : 1);
    size_t slots = static_cast<size_t>(initialSlots > 0 ? initialSlots : 1);

    // Zeroed slots mean the array is terminated from the start.
    char** lines = static_cast<char**>(std::calloc(slots, sizeof(char*)));
    if (lines == nullptr) {
        ReportStoreFileError("unable to allocate space to store file");
        return nullptr;
    }
    size_t count = 0;
    for (;;) {
        // Keep one slot free for the null entry that ends the array.
        if (count + 1 >= slots) {
            char** grown = static_cast<char**>(
                std::realloc(static_cast<void*>(lines), (slots + growBy) * sizeof(char*)));
            if (grown == nullptr) {
                FreeLines(lines, count);
                ReportStoreFileError("unable to allocate space for storing file");
                return nullptr;
            }
            lines = grown;
            // realloc does not clear the added slots.
            for (size_t i = slots; i < slots + growBy; ++i)
                lines[i] = nullptr;
            slots += growBy;
        }
        char* line = nullptr;
        switch (ReadWholeLine(file, chunkBytes, &line)) {
        case LineResult::Line:
            lines[count++] = line;
            break;
        case LineResult::End:
            lines[count] = nullptr;
            return lines;
        case LineResult::OutOfMemory:
            FreeLines(lines, count);
            ReportStoreFileError("unable to allocate space for storing file");
            return nullptr;
        case LineResult::ReadError:
            // A truncated array would look like the whole file.
            FreeLines(lines, count);
            ReportStoreFileError("unable to read file");
            return nullptr;
        }
    }
}

void freeLineArray(char** lines)
{
    if (lines == nullptr)
        return;
    // Stops at the first null entry, so a caller that edits the array must keep the lines
    // contiguous and the final null in place.
    for (char** p = lines; *p != nullptr; ++p)
        std::free(*p);
    std::free(static_cast<void*>(lines));
}
