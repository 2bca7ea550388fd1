/*
 * Loads a whole file into a string, cuts such text into lines and prints it, with system errors
 * passed on as errno values and the file's own failures as 603 and 605.
 */
#include "core/jobfiles/MonitorDb.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

int inhale_mondb(int descriptor, std::string& text)
{
    text.clear();
    struct stat info = {};
    if (::fstat(descriptor, &info) != 0)
        return errno;
    const auto size = static_cast<size_t>(info.st_size);
    try {
        text.resize(size);
    } catch (const std::bad_alloc&) {
        return kMonitorDbNoMemory;
    }
    size_t got = 0;
    // pread takes its own offset, so the descriptor's position is neither used nor moved. A file
    // that ends before the size fstat gave leaves the loop early and yields 603 with empty text.
    while (got < size) {
        const ssize_t read =
            ::pread(descriptor, text.data() + got, size - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            break;
        got += static_cast<size_t>(read);
    }
    if (got != size) {
        text.clear();
        return kMonitorDbShortRead;
    }
    return 0;
}

int NextLine(const char*& cursor, std::string& line)
{
    line.clear();
    if (cursor == nullptr || *cursor == '\0')
        return -1;
    // "ab\n\ncd" gives 2, 0, 2 and then -1: an empty line has length 0, and a last line needs no
    // line feed.
    const char* end = std::strchr(cursor, '\n');
    const size_t length = end != nullptr ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
    line.assign(cursor, length);
    cursor += length + (end != nullptr ? 1 : 0);
    return static_cast<int>(length);
}

void DumpMonitorDb(int descriptor)
{
    std::string text;
    const int result = inhale_mondb(descriptor, text);
    if (result != 0) {
        std::printf("couldn't dump- inhale_mondb returned %d\n", result);
        return;
    }
    std::printf("dumping current db...\n%s<<END>>\n", text.c_str());
}
