#pragma once

// The argument lines of the job monitor's messages to the front end, the
// list-finished report chosen from them, and the rows of the monitor database
// as the job monitor window reads them.  No Qt: the monitor program and the
// tests share them.
#include <cstdint>
#include <string>
#include <vector>

// "UNLLST": status in decimal, "|", hex, "|", hex, "|", the list path.  The
// job programs send the list runner's process id as the first number (with
// the list's name it is the id of the list's monitor rows) and the number
// of molecules that failed as the second.
struct CUnlockListArgument
{
    int m_status = 0;
    unsigned long m_first = 0;
    unsigned long m_second = 0;
    std::string m_listPath;
};
// False (the message is dropped) when a "|" is missing after a number.
bool ParseUnlockList(const std::string& argument, CUnlockListArgument& parsed);

// "OPNLST": hex, "|", the path.
bool ParseOpenList(const std::string& argument, std::string& path);

// "OUTPTH": hex, "|", a type letter, one separator, then the item path and
// the output path as double-quoted texts separated by one character.
struct COutputPathArgument
{
    char m_type = 0;
    std::string m_itemPath;   // empty when not a quoted text
    std::string m_outputPath; // empty when not a quoted text
};
bool ParseOutputPath(const std::string& argument, COutputPathArgument& parsed);

// The list's name: the file name of its path without its last extension.
std::string ListNameOf(const std::string& listPath);

// One failed molecule of a finished list.  Code 0: not known (the failure
// was read from the monitor's rows, which keep only the reason).
struct CMoleculeFailure
{
    std::string m_moleculeName;
    uint32_t m_code = 0;
    std::string m_text;
};

// What the finished list's molecules reported: the number that failed, the
// values of the last one that did, and every one in order.
struct CListFailures
{
    int m_count = 0;
    uint32_t m_code = 0;
    std::string m_text;
    std::string m_moleculeName;
    std::vector<CMoleculeFailure> m_molecules;

    // Counts a molecule's job code: only its lower 16 bits tell failure.
    void Add(uint32_t code, const std::string& text, const std::string& moleculeName);
    // A failure whose code is not known, or the stop of the list (code 14).
    void AddReported(const std::string& moleculeName, const std::string& text, bool stopped);
};
// The report shown when a list has finished.  reportedFailures: the number
// of failed molecules the job itself counted, for when none could be read.
// A count of failures is followed by the failed molecules, one a line, each
// with its reason.
std::string ListFinishedMessage(int status, const std::string& listName,
                                const CListFailures& failures, int reportedFailures = 0);

// The id of a list's monitor rows: the list name (quotes and line breaks as
// spaces) in 30 columns and the runner's process id in 8 hex digits.
std::string ListRowId(const std::string& listName, int pid);
// Adds the failed molecules of the list whose rows carry `listId` in the
// monitor database's text, by the molecule rows' description (the molecule's
// entry) and analysis (the reason).  A list stopped is recorded once, on the
// first molecule its stop ended, as the runner records it in the document.
// Rows left by an earlier list of the same id (its runner's process id taken
// again) ended before this list started and are passed over.  False when the
// list's row is not there.
bool AddListRowFailures(const std::string& database, const std::string& listId,
                        CListFailures& failures);

// A time of the monitor database: seconds and microseconds.
struct CJobTime
{
    long m_seconds = 0;
    long m_microseconds = 0;
};
// "<seconds>~<microseconds>" or "<seconds>"; false for text that is not one.
bool ParseJobTime(const std::string& text, CJobTime& time);
// The Wall/CPU text of a job: wall = (end, or now while end is 0) - start.
std::string FormatJobTimes(const CJobTime& wallStart, const CJobTime& wallEnd,
                           const CJobTime& cpu, const CJobTime& now);

// Monitor database rows: a 38-character identifier, the position field in
// columns 38-61 and the tagged values TAG="value" after it.
constexpr size_t kRowIdLength = 38;
constexpr size_t kRowKeyLength = 62;
constexpr size_t kRowLevelWidth = 5;
// The number of leading position numbers that are not 0.
int RowDepth(const std::string& line);
// The value of TAG="..." in the tagged part; false when the tag is absent.
bool RowTagValue(const std::string& line, const std::string& tag, std::string& value);
// The line with the value of TAG="..." replaced, or the tag added at the end;
// the value holds no double quote.
std::string WithRowTagValue(const std::string& line, const std::string& tag,
                            const std::string& value);
// The list runner's process id held in columns 30-37 of a list row's key.
int RowListPid(const std::string& key);

// "LSTRUN", from a list runner to the job monitor: what the monitor needs to
// end the list in its place when the runner is gone without reporting (killed
// outright).  Decimal pid, "|", its start time in clock ticks after boot
// (decimal), "|", the run folder the runner computes in (empty between
// molecules), "|", the document.  The pid and the start time together name
// the process: a later process given the same pid is another runner.
struct CRunnerState
{
    int m_pid = 0;
    std::string m_runFolder;
    std::string m_document;
    unsigned long long m_startTicks = 0;
};
std::string RunnerStateArgument(const CRunnerState& state);
// False for a malformed argument; a run folder never holds "|", a document may.
bool ParseRunnerState(const std::string& argument, CRunnerState& state);

// The reason given for a list whose runner ended without reporting.
constexpr const char* kRunnerLostReason =
    "the job program ended without reporting; it may have been killed";
