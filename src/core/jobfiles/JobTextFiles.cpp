/*
 * Helpers for the text files of a job: searching, reading lines and strings, stripping quotes,
 * finding a free name and writing the output section. The reading helpers start at the stream's
 * current position and leave it moved, so the order of calls on one file matters.
 * WriteOutputSection rewinds first and does not depend on it.
 */
#include "core/jobfiles/JobTextFiles.h"

#include "core/jobfiles/FileCopy.h"
#include "core/jobfiles/JobFileCodes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr size_t kSearchWindow = 4096;
constexpr int kUniqueTries = 1000;
constexpr size_t kUnquoteLimit = 1024;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

int SearchFile(FILE* file, const std::string& pattern)
{
    if (file == nullptr)
        return -1;
    if (pattern.size() > kSearchWindow)
        return kSearchPatternTooLong;
    if (pattern.empty())
        return 0;
    std::vector<char> window(kSearchWindow);
    // The last bytes of each window, one fewer than the pattern, are carried over so that a match
    // split between two reads is still found. One byte fewer also means a whole match cannot be
    // carried over.
    const size_t keep = pattern.size() - 1;
    off_t windowStart = ::ftello(file);
    size_t held = 0;
    for (;;) {
        // At most 4095 bytes are held, so there is always room to read, and a count of 0 really
        // means the end or an error.
        const size_t got = std::fread(window.data() + held, 1, kSearchWindow - held, file);
        if (got == 0)
            return std::ferror(file) ? EIO : kSearchNotFound;
        held += got;
        const void* pFound = ::memmem(window.data(), held, pattern.data(), pattern.size());
        if (pFound != nullptr) {
            // The stream is left just after the match: for "END" at 10 in a window starting at
            // 4094, that is offset 4107.
            const auto at = static_cast<const char*>(pFound) - window.data();
            ::fseeko(file, windowStart + at + static_cast<off_t>(pattern.size()), SEEK_SET);
            return 0;
        }
        if (held > keep) {
            std::memmove(window.data(), window.data() + held - keep, keep);
            windowStart += static_cast<off_t>(held - keep);
            held = keep;
        }
    }
}

int MakeUniqueName(std::string& base, const std::string& suffix)
{
    for (int i = 0; i < kUniqueTries; ++i) {
        // With base "out" and suffix ".txt" the tries are "out.txt", "out_1.txt" and so on to
        // "out_999.txt". On success base receives the full name, suffix included; otherwise it is
        // unchanged.
        const std::string name =
            (i == 0 ? base : base + "_" + std::to_string(i)) + suffix;
        struct stat info = {};
        // lstat counts a dangling link as a name already taken.
        if (::lstat(name.c_str(), &info) == 0)
            continue;
        if (errno != ENOENT)
            return errno;
        base = name;
        return 0;
    }
    return kNoUniqueName;
}

char* ReadTextLine(char* buffer, int size, FILE* file)
{
    if (size < 2)
        return nullptr;
    int count = 0;
    int c = 0;
    while (count < size - 2) {
        c = std::getc(file);
        if (c == EOF)
            break;
        if (c == '\r') {
            // A carriage return ends a line alone or with a line feed; any other character after
            // it is put back for the next call.
            const int next = std::getc(file);
            if (next != '\n' && next != EOF)
                std::ungetc(next, file);
            break;
        }
        if (c == '\n' || c == '\f')
            break;
        buffer[count++] = static_cast<char>(c);
    }
    if (c == EOF && count == 0)
        return nullptr;
    // A line that fills the buffer gets no line feed. With size 10, seven characters come back
    // with one; eight come back without, and the rest of the line waits for the next call.
    if (count < size - 2)
        buffer[count++] = '\n';
    buffer[count] = '\0';
    return buffer;
}

int Unquote(char* text)
{
    const size_t length = std::strlen(text);
    if (length > kUnquoteLimit)
        return 0;
    size_t first = 0;
    while (first < length && IsBlank(text[first]))
        ++first;
    size_t end = length;
    while (end > first && (IsBlank(text[end - 1]) || text[end - 1] == '\n'))
        --end;
    // The length test keeps a lone quote from serving as both ends. Text that is not quoted is
    // left untouched.
    if (end - first < 2 || text[first] != '"' || text[end - 1] != '"')
        return 0;
    const size_t inside = end - first - 2;
    std::memmove(text, text + first + 1, inside);
    text[inside] = '\0';
    return 1;
}

int ReadCString(FILE* file, char* buffer, int size)
{
    int count = 0;
    // The size must be at least 1. A string too long for the buffer is cut and still returns 0,
    // with its remaining bytes left unread in the file.
    while (count < size - 1) {
        const int c = std::getc(file);
        if (c == EOF) {
            buffer[count] = '\0';
            return -1;
        }
        buffer[count++] = static_cast<char>(c);
        if (c == '\0')
            return 0;
    }
    buffer[count] = '\0';
    return 0;
}

void SkipBytes(FILE* file, long count)
{
    std::fseek(file, count, SEEK_CUR);
}

std::string ReadTagName(const char* line)
{
    std::string name;
    if (line[0] == '\0' || line[0] == '#')
        return name;
    // The first character is skipped whatever it is, and reading stops before index 8, so
    // "<MOLECULES>" gives "MOLECUL".
    int at = 1;
    while (at < 8 && line[at] == ' ')
        ++at;
    for (; at < 8 && line[at] != '\0' && line[at] != '>'; ++at)
        name += line[at];
    return name;
}

int WriteOutputSection(FILE* file, FILE* source, const char* directory, bool copy)
{
    if (file == nullptr)
        return kJobNoFile;
    std::rewind(file);
    char* pLine = nullptr;
    size_t capacity = 0;
    bool found = false;
    while (::getline(&pLine, &capacity, file) >= 0)
        if (std::strncmp(pLine, "BEGINOUTPUT", 11) == 0) {
            found = true;
            break;
        }
    std::free(pLine);
    const off_t at = ::ftello(file);
    // The seek is needed even when the position does not change, because a stream open for update
    // must be repositioned between reading and writing.
    if (::fseeko(file, found ? at : 0, found ? SEEK_SET : SEEK_END) != 0)
        return errno;
    if (!found)
        std::fputs("BEGINOUTPUT\n", file);
    // An empty source gives an empty section; without copying or without a source, a line starting
    // with "@" points to the output in the directory instead.
    if (copy && source != nullptr) {
        struct stat info = {};
        if (::fstat(::fileno(source), &info) == 0 && info.st_size > 0) {
            const int result = CopyFileRange(source, file, 0, info.st_size);
            if (result != 0)
                return result;
        }
    } else if (directory != nullptr) {
        std::fprintf(file, "@%s/output\n", directory);
    }
    std::fputs("ENDOUTPUT\n", file);
    // The buffer must reach the file before the cut, which works on the descriptor. The cut
    // removes what is left of a longer earlier section.
    if (std::fflush(file) != 0)
        return errno;
    if (::ftruncate(::fileno(file), ::ftello(file)) != 0)
        return errno;
    return 0;
}

void WriteEmptyOutputSection(FILE* file)
{
    std::fprintf(file, "%s\n%s\n", "BEGINOUTPUT", "ENDOUTPUT");
}

void WriteDefaultDocumentSettings(FILE* file)
{
    std::fputs("MULTIPLE=OFF\nANIMATE=OFF\nGLOBALCALC=ON\nGLOBALSURF=ON\nGLOBALMODEL=ON\n"
               "DECOUPLE=NO\n",
               file);
}
