/*
 * Parses and builds the texts that the job tools and the front end exchange: bar-separated
 * arguments, job times, database rows with TAG="value" parts, and the closing message of a list.
 * The argument parsers share ReadNumberAndBar, which moves a position along the text from field to
 * field. Failures are gathered in a CListFailures, either one by one through Add or from the
 * database rows through AddListRowFailures, and ListFinishedMessage then turns them into one text.
 * ListRowId and RowListPid must agree on the columns of a row's key, as must RunnerStateArgument
 * and ParseRunnerState on the order of their fields.
 */
#include "core/jobfiles/MonitorMessages.h"

#include "core/storage/PathFunctions.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Reads a number at `at` in the base given; it must be followed by "|", which
// is passed over.
bool ReadNumberAndBar(const std::string& text, size_t& at, int base, long long& value)
{
    if (at >= text.size())
        return false;
    const char* start = text.c_str() + at;
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not clear it, so an old ERANGE would
    // otherwise spoil a good number. For "12|ff|x" in base 10 the value is 12 and the position
    // moves from 0 to 3; on failure the position stays.
    errno = 0;
    value = std::strtoll(start, &end, base);
    if (end == start || errno == ERANGE || *end != '|')
        return false;
    at += static_cast<size_t>(end - start) + 1;
    return true;
}

// A backslash makes the next character ordinary, so \" does not end the text. The value and the
// end position, which lies just after the closing quote, are set only when that quote is found.
bool ReadQuoted(const std::string& text, size_t start, std::string& value, size_t& end)
{
    // Only a double-quoted text names a path; a bare word does not.
    if (start >= text.size() || text[start] != '"')
        return false;
    std::string scanned;
    bool escaped = false;
    for (size_t i = start + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (escaped) {
            scanned += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            value = scanned;
            end = i + 1;
            return true;
        } else {
            scanned += c;
        }
    }
    return false;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf only measures and uses up its argument list, so it works on a copy and
    // the original is left for the second call.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // One byte more for the NUL; if measuring fails, the length is negative and the text comes out
    // empty.
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    return text.data();
}

constexpr long long kMicrosPerHour = 3600000000LL;
constexpr long long kMicrosPerMinute = 60000000LL;
constexpr long long kMicrosPerSecond = 1000000LL;
constexpr long long kMicrosPerHundredth = 10000LL;

long long Micros(const CJobTime& time)
{
    return static_cast<long long>(time.m_seconds) * kMicrosPerSecond + time.m_microseconds;
}

struct CClockParts
{
    long long m_hours, m_minutes, m_seconds, m_hundredths;
};

// Takes the largest unit first and goes on with the remainder: 3723450000 microseconds become 1
// hour, 2 minutes, 3 seconds and 45 hundredths. What is left below a hundredth is dropped, not
// rounded.
CClockParts Split(long long micros)
{
    CClockParts parts{};
    parts.m_hours = micros / kMicrosPerHour;
    micros %= kMicrosPerHour;
    parts.m_minutes = micros / kMicrosPerMinute;
    micros %= kMicrosPerMinute;
    parts.m_seconds = micros / kMicrosPerSecond;
    micros %= kMicrosPerSecond;
    parts.m_hundredths = micros / kMicrosPerHundredth;
    return parts;
}

} // namespace

bool ParseUnlockList(const std::string& argument, CUnlockListArgument& parsed)
{
    size_t at = 0;
    long long status = 0;
    long long first = 0;
    long long second = 0;
    // "0|1f|2a|/data/a|b" gives status 0, the numbers 31 and 42 and the path "/data/a|b": the path
    // comes last and is taken whole, so it may contain bars. The result is written only after all
    // three numbers were read.
    if (!ReadNumberAndBar(argument, at, 10, status) || !ReadNumberAndBar(argument, at, 16, first) ||
        !ReadNumberAndBar(argument, at, 16, second))
        return false;
    parsed.m_status = static_cast<int>(status);
    parsed.m_first = static_cast<unsigned long>(first);
    parsed.m_second = static_cast<unsigned long>(second);
    parsed.m_listPath = argument.substr(at);
    return true;
}

bool ParseOpenList(const std::string& argument, std::string& path)
{
    size_t at = 0;
    long long number = 0;
    if (!ReadNumberAndBar(argument, at, 16, number))
        return false;
    path = argument.substr(at);
    return true;
}

bool ParseOutputPath(const std::string& argument, COutputPathArgument& parsed)
{
    size_t at = 0;
    long long number = 0;
    if (!ReadNumberAndBar(argument, at, 16, number))
        return false;
    // Cleared only once the number is valid, so that no path of an earlier call remains when the
    // argument has none.
    parsed = COutputPathArgument();
    if (at < argument.size())
        parsed.m_type = argument[at];
    size_t end = 0;
    // In 1f|x "in" "out" the type x is at 3, one separator follows and the quote is at 5. The
    // first path ends at 9, so the second is looked for at 10. Exactly one separator is passed
    // over each time, and missing paths are still a success with the fields left at their
    // defaults.
    if (!ReadQuoted(argument, at + 2, parsed.m_itemPath, end))
        return true;
    ReadQuoted(argument, end + 1, parsed.m_outputPath, end);
    return true;
}

std::string ListNameOf(const std::string& listPath)
{
    std::string name;
    std::string base;
    splitPath(listPath, nullptr, &name);
    splitExtension(name, &base, nullptr);
    return base;
}

namespace {

// The code that AddReported gives to a stopped molecule and that ListFinishedMessage tests for its
// "terminated" text.
constexpr uint32_t kTerminatedByUser = 14;

void Note(CListFailures& failures, uint32_t code, const std::string& text,
          const std::string& moleculeName)
{
    ++failures.m_count;
    // These three fields describe the latest failure only; ListFinishedMessage uses them just when
    // the count is 1, and the list of molecules keeps them all.
    failures.m_code = code;
    failures.m_text = text;
    failures.m_moleculeName = moleculeName;
    failures.m_molecules.push_back({moleculeName, code, text});
}

// The failed molecules after a count, one a line: a message box holds a few;
// the job monitor lists them all.
constexpr size_t kListedFailures = 10;

std::string FailureLines(const CListFailures& failures)
{
    std::string lines;
    const size_t count = failures.m_molecules.size();
    for (size_t i = 0; i < count && i < kListedFailures; ++i) {
        const CMoleculeFailure& failure = failures.m_molecules[i];
        lines += "\nMolecule \"" + failure.m_moleculeName + "\"";
        if (!failure.m_text.empty())
            lines += ": " + failure.m_text;
    }
    // With 12 failures ten are listed and the last line reads "and 2 more".
    if (count > kListedFailures)
        lines += Printf("\nand %zu more", count - kListedFailures);
    return lines;
}

} // namespace

void CListFailures::Add(uint32_t code, const std::string& text, const std::string& moleculeName)
{
    // Only the low 16 bits hold the error code: 0x10000 is no failure, and 0x1000E counts as code
    // 14.
    if ((code & 0xFFFFu) == 0)
        return;
    Note(*this, code & 0xFFFFu, text, moleculeName);
}

void CListFailures::AddReported(const std::string& moleculeName, const std::string& text,
                                bool stopped)
{
    // A molecule that failed without being stopped gets code 0, for "not known", as the rows give
    // only a text; this leads to the counting form of the message.
    Note(*this, stopped ? kTerminatedByUser : 0, text, moleculeName);
}

std::string ListFinishedMessage(int status, const std::string& listName,
                                const CListFailures& failures, int reportedFailures)
{
    constexpr int kNoNewTasks = 109;
    constexpr int kNotRun = 2;
    // The two special statuses are answered before the failures are looked at, so failures
    // gathered with them are not mentioned.
    if (status == kNoNewTasks)
        return Printf("There were no new tasks to perform for list \"%s\".", listName.c_str());
    if (status == kNotRun)
        return Printf("List \"%s\" could not be run; the job monitor shows why.",
                      listName.c_str());
    // Must come before the general single failure below, whose test for a code other than 0 is
    // also true for 14.
    if (failures.m_count == 1 && failures.m_code == kTerminatedByUser)
        return Printf("List \"%s\" computation was terminated by user request.", listName.c_str());
    // One failure whose code is known names it; one without (read from the
    // monitor's rows) is told as a count, like several.
    if (failures.m_count == 1 && failures.m_code != 0)
        return Printf("Molecule \"%s\" in list \"%s\" failed with error code %d- %s",
                      failures.m_moleculeName.c_str(), listName.c_str(),
                      static_cast<int>(failures.m_code), failures.m_text.c_str());
    if (failures.m_count >= 1)
        return Printf("%d Molecules in list \"%s\" failed with errors.", failures.m_count,
                      listName.c_str()) +
               FailureLines(failures);
    // The job said molecules failed though none could be read: never "completed".
    if (reportedFailures > 0)
        return Printf("%d Molecules in list \"%s\" failed with errors.", reportedFailures,
                      listName.c_str());
    return Printf("List \"%s\" has completed.", listName.c_str());
}

bool ParseJobTime(const std::string& text, CJobTime& time)
{
    char* end = nullptr;
    // "100~250000" gives 100 seconds and 250000 microseconds, and "100" alone gives 0
    // microseconds. Without a leading number the result is false and the time stays as it was.
    const long seconds = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str())
        return false;
    long microseconds = 0;
    if (*end == '~')
        microseconds = std::strtol(end + 1, nullptr, 10);
    time.m_seconds = seconds;
    time.m_microseconds = microseconds;
    return true;
}

std::string FormatJobTimes(const CJobTime& wallStart, const CJobTime& wallEnd,
                           const CJobTime& cpu, const CJobTime& now)
{
    // An end of 0 seconds means that the job has not ended yet, so the time up to now is shown.
    const CJobTime& end = wallEnd.m_seconds == 0 ? now : wallEnd;
    const CClockParts wall = Split(Micros(end) - Micros(wallStart));
    const CClockParts used = Split(Micros(cpu));
    // Both halves use the form that the longer one needs: 1:02:03.45 of wall time with 5 seconds
    // of processor time gives "001:02:03.45/000:00:05.00".
    if (wall.m_hours != 0 || used.m_hours != 0)
        return Printf("%03lld:%02lld:%02lld.%02lld/%03lld:%02lld:%02lld.%02lld", wall.m_hours,
                      wall.m_minutes, wall.m_seconds, wall.m_hundredths, used.m_hours,
                      used.m_minutes, used.m_seconds, used.m_hundredths);
    if (wall.m_minutes != 0 || used.m_minutes != 0)
        return Printf("%02lld:%02lld.%02lld/%02lld:%02lld.%02lld", wall.m_minutes, wall.m_seconds,
                      wall.m_hundredths, used.m_minutes, used.m_seconds, used.m_hundredths);
    return Printf("%02lld.%02lld/%02lld.%02lld", wall.m_seconds, wall.m_hundredths, used.m_seconds,
                  used.m_hundredths);
}

int RowDepth(const std::string& line)
{
    int depth = 0;
    // The key holds one number per level after the row's id, each followed by a separator that the
    // last one may lack, hence the - 1. Counting stops at the first 0, so levels 1, 0, 3 have
    // depth 1.
    for (size_t at = kRowIdLength; at + kRowLevelWidth - 1 <= kRowKeyLength && at < line.size();
         at += kRowLevelWidth) {
        const std::string number = line.substr(at, kRowLevelWidth - 1);
        if (std::atoi(number.c_str()) == 0)
            break;
        ++depth;
    }
    return depth;
}

namespace {

// Where the value of TAG="..." starts; npos when the tag is absent.  A tag
// starts the tagged part or follows the previous value's closing quote.
size_t RowTagValueStart(const std::string& line, const std::string& tag)
{
    const std::string pattern = tag + "=\"";
    size_t at = kRowKeyLength;
    for (;;) {
        at = line.find(pattern, at);
        if (at == std::string::npos)
            return at;
        // Refuses a match inside a longer tag name: looking for STAT also hits JSTAT=", where the
        // character before is J and not a quote, so the search goes on one character further.
        if (at == kRowKeyLength || line[at - 1] == '"')
            return at + pattern.size();
        ++at;
    }
}

} // namespace

bool RowTagValue(const std::string& line, const std::string& tag, std::string& value)
{
    const size_t start = RowTagValueStart(line, tag);
    if (start == std::string::npos)
        return false;
    const size_t end = line.find('"', start);
    // If the closing quote is missing, the value runs to the end of the line.
    value = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

std::string WithRowTagValue(const std::string& line, const std::string& tag,
                            const std::string& value)
{
    const size_t start = RowTagValueStart(line, tag);
    if (start == std::string::npos)
        return line + tag + "=\"" + value + "\"";
    const size_t end = line.find('"', start);
    // The rest of the line starts with the old closing quote, so one is added only where the line
    // had none. Changing JSTAT="Running" to Failed thus leaves the tags before and after it
    // untouched.
    return line.substr(0, start) + value + (end == std::string::npos ? "\"" : line.substr(end));
}

int RowListPid(const std::string& key)
{
    if (key.size() < kRowIdLength)
        return 0;
    // Undoes ListRowId: the 8 hexadecimal digits start at column 30, and "0000002a" gives 42.
    const std::string digits = key.substr(30, 8);
    return static_cast<int>(std::strtoul(digits.c_str(), nullptr, 16));
}

std::string ListRowId(const std::string& listName, int pid)
{
    std::string name = listName;
    // A quote or line break in the name would break the row's format, and a NUL would end the text
    // early in the %s below; each becomes a blank, which keeps the name's length.
    for (char& c : name)
        if (c == '"' || c == '\n' || c == '\r' || c == '\0')
            c = ' ';
    // The name is both padded and cut to 30 characters, so that the process id always starts at
    // column 30.
    return Printf("%-30.30s%08x", name.c_str(), static_cast<unsigned>(pid));
}

bool AddListRowFailures(const std::string& database, const std::string& listId,
                        CListFailures& failures)
{
    // The database's rows are in key order: the list's row, then its
    // molecules' in their order.
    bool listed = false;
    long long listStart = 0;
    bool stopRecorded = false;
    size_t start = 0;
    while (start < database.size()) {
        // For a last line without a line feed find gives npos, which min turns into the text's
        // size; start then passes the end and the loop stops.
        const size_t end = std::min(database.find('\n', start), database.size());
        const std::string line = database.substr(start, end - start);
        start = end + 1;
        if (line.size() < kRowKeyLength || line.compare(0, kRowIdLength, listId) != 0)
            continue;
        const int depth = RowDepth(line);
        std::string value;
        CJobTime time;
        if (depth == 1) {
            // Molecule rows count only after a list row with a readable WSTART. That start time is
            // kept to leave out molecules that ended before this run of the list began.
            listed = RowTagValue(line, "WSTART", value) && ParseJobTime(value, time);
            listStart = Micros(time);
            continue;
        }
        std::string status;
        if (!listed || depth != 2 || !RowTagValue(line, "JSTAT", status) ||
            !RowTagValue(line, "WEND", value) || !ParseJobTime(value, time) ||
            Micros(time) < listStart)
            continue;
        const bool stopped = status == "Aborted" || status == "Cancelled";
        // Each failed molecule is counted, but only the first stopped one: Failed, Aborted,
        // Cancelled gives two failures. A list that was just stopped therefore has a count of 1
        // and gets the "terminated by user request" message.
        if (status != "Failed" && (!stopped || stopRecorded))
            continue;
        stopRecorded = stopRecorded || stopped;
        std::string name;
        std::string reason;
        (void)RowTagValue(line, "DESC", name);
        (void)RowTagValue(line, "DESC2", reason);
        failures.AddReported(name, reason, stopped);
    }
    return listed;
}

std::string RunnerStateArgument(const CRunnerState& state)
{
    // The run folder must not contain a bar, because ParseRunnerState ends it at the first one;
    // the document comes last and may contain bars.
    return std::to_string(state.m_pid) + "|" + std::to_string(state.m_startTicks) + "|" +
           state.m_runFolder + "|" + state.m_document;
}

bool ParseRunnerState(const std::string& argument, CRunnerState& state)
{
    size_t at = 0;
    long long pid = 0;
    long long start = 0;
    // The upper limit is the largest 32-bit int, so the conversion of the process id below loses
    // nothing.
    if (!ReadNumberAndBar(argument, at, 10, pid) || pid <= 0 || pid > 0x7fffffff ||
        !ReadNumberAndBar(argument, at, 10, start) || start < 0)
        return false;
    const size_t bar = argument.find('|', at);
    // An empty document is refused, while an empty run folder, as in "12|34||a", is accepted. The
    // state is written only after this last test.
    if (bar == std::string::npos || bar + 1 >= argument.size())
        return false;
    state.m_pid = static_cast<int>(pid);
    state.m_startTicks = static_cast<unsigned long long>(start);
    state.m_runFolder = argument.substr(at, bar - at);
    state.m_document = argument.substr(bar + 1);
    return true;
}
