// The stand-in search program (see README.md): reads the query from standard
// input, scans the database file for entries that hold it, and reports them
// the way the CSD tab's driver reads them.
#include "CSDStandIn.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The one thing the signal handler touches. Scan polls it between entries, so the entry being
// matched is finished and reported before the scan stops.
volatile std::sig_atomic_t g_stopped = 0;

void OnAlarm(int)
{
    g_stopped = 1;
}

struct CArguments
{
    std::string m_database;     // -fn40
    std::string m_settings;     // -fn33
    std::string m_databaseList; // -db
};

// Filled from the CSDSEARCH_TEST environment variable; with all three at zero the program scans
// without pauses, writes no filler to standard error and ends a scan with exit code 0.
struct CTestOptions
{
    int m_slowMilliseconds = 0;
    long m_stderrBytes = 0;
    int m_exitCode = 0;
};

bool ReadArguments(int argc, char** argv, CArguments& arguments)
{
    // Words are taken in pairs, so a last option without its value never enters the loop; a
    // required one left out that way is caught by the check for empty strings below. The value
    // after -j is accepted and not looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "-fn40")
            arguments.m_database = argv[i + 1];
        else if (option == "-fn33")
            arguments.m_settings = argv[i + 1];
        else if (option == "-db")
            arguments.m_databaseList = argv[i + 1];
        else if (option != "-j")
            return false;
    }
    return !arguments.m_database.empty() && !arguments.m_settings.empty() &&
           !arguments.m_databaseList.empty();
}

CTestOptions ReadTestOptions()
{
    CTestOptions options;
    const char* text = std::getenv("CSDSEARCH_TEST");
    std::istringstream fields(text == nullptr ? "" : text);
    std::string field;
    // "slow=20,exit=3" gives a pause of 20 ms after each entry and exit code 3. A key without "="
    // counts as 0, and unknown keys are passed over.
    while (std::getline(fields, field, ',')) {
        const size_t equals = field.find('=');
        const std::string key = field.substr(0, equals);
        const long value = equals == std::string::npos ? 0 : std::atol(field.c_str() + equals + 1);
        if (key == "slow")
            options.m_slowMilliseconds = static_cast<int>(value);
        else if (key == "stderr")
            options.m_stderrBytes = value;
        else if (key == "exit")
            options.m_exitCode = static_cast<int>(value);
    }
    return options;
}

bool FileExists(const std::string& path)
{
    return std::ifstream(path).good();
}

// csd.ini must be there; csd.dbl names the database's other files.
bool CheckListedFiles(const CArguments& arguments, std::string& reason)
{
    if (!FileExists(arguments.m_settings)) {
        reason = "cannot open " + arguments.m_settings;
        return false;
    }
    std::ifstream list(arguments.m_databaseList);
    if (!list) {
        reason = "cannot open " + arguments.m_databaseList;
        return false;
    }
    std::string path;
    int count = 0;
    while (std::getline(list, path)) {
        if (path.empty())
            continue;
        ++count;
        if (!FileExists(path)) {
            reason = "cannot open database file " + path;
            return false;
        }
    }
    // Blank lines are not counted. A wrong count only sets the reason, and the result is read from
    // it, so the caller must pass in an empty string.
    if (count != 3)
        reason = arguments.m_databaseList + " does not name three files";
    return reason.empty();
}

void Pause(int milliseconds)
{
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part must stay below one second or
    // nanosleep refuses it.
    timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // A signal cuts the wait short: the stop is seen at once.
    (void)nanosleep(&wait, nullptr);
}

// True means the entry is left out: 57 keeps the organic entries, -57 the others, and any other
// number keeps both.
bool Screened(int screen, const CStandInEntry& entry)
{
    return (screen == 57 && !entry.m_organic) || (screen == -57 && entry.m_organic);
}

bool Holds(const CStandInEntry& entry, CMolecule& query)
{
    CMolecule target(entry.m_refcode, "");
    // A non-empty answer is taken as a failed read: that entry counts as no hit and the scan goes
    // on.
    if (!target.ReadSmiles(entry.m_smiles, "").empty())
        return false;
    PrepareTarget(target);
    return target.HasSubstructure(query.m_geometry, false);
}

void ReportHit(const CStandInEntry& entry, std::FILE* pStructures)
{
    std::printf("*REFC=%s\n*COMP=%s//\n", entry.m_refcode.c_str(), entry.m_name.c_str());
    std::printf(" Class: %s\n SMILES: %s\n---------\n", entry.m_organic ? "organic" : "inorganic",
                entry.m_smiles.c_str());
    // Standard output to a pipe is buffered in blocks, so without this a reader would not see the
    // hit until much later. The structure file is flushed for the same reason.
    std::fflush(stdout);
    const std::string mol2 = NamedMol2(entry);
    std::fwrite(mol2.data(), 1, mol2.size(), pStructures);
    std::fflush(pStructures);
}

void WriteProgress(std::FILE* pProgress, const char* line)
{
    std::fputs(line, pProgress);
    std::fflush(pProgress);
}

int Fail(const std::string& reason)
{
    std::fprintf(stderr, "csdsearch: %s\n", reason.c_str());
    return 2;
}

int Scan(const std::vector<CStandInEntry>& entries, const CStandInCommands& commands,
         CMolecule& query, const CTestOptions& options)
{
    // Both names are relative, so the results land in the working directory, and "w" empties those
    // of an earlier run before the first entry is tested.
    std::FILE* pStructures = std::fopen("csd.mol2", "w");
    std::FILE* pProgress = std::fopen("csd.ss.ind", "w");
    if (pStructures == nullptr || pProgress == nullptr)
        return Fail(std::string("cannot write the results: ") + std::strerror(errno));
    int reported = 0;
    for (size_t i = 0; i < entries.size() && g_stopped == 0; ++i) {
        const CStandInEntry& entry = entries[i];
        if (!Screened(commands.m_screen, entry) && Holds(entry, query))
            ReportHit(entry, pStructures);
        // With three entries this gives 33, 66 and 100. The division is reached only when there is
        // at least one entry.
        const int percent = static_cast<int>((i + 1) * 100 / entries.size());
        // Each percentage is written at most once, however many entries share it, and 100 is held
        // back because "#finished" marks the end.
        if (percent > reported && percent < 100) {
            char line[32];
            std::snprintf(line, sizeof line, "#percent %d\n", percent);
            WriteProgress(pProgress, line);
            reported = percent;
        }
        if (options.m_slowMilliseconds > 0)
            Pause(options.m_slowMilliseconds);
    }
    // Closed before the end is announced, so whoever sees "#finished" finds the structures
    // complete.
    std::fclose(pStructures);
    // A stopped scan leaves out both end marks, which tells it apart from a complete one; the exit
    // code is the same either way.
    if (g_stopped == 0) {
        WriteProgress(pProgress, "#finished\n");
        std::printf(">End of database\n");
    }
    std::fclose(pProgress);
    std::fflush(stdout);
    return options.m_exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    // Installed before any other work, because an unhandled SIGALRM would end the process. An
    // alarm that comes before the scan starts makes it report no entries and no end marks.
    struct sigaction action
    {};
    action.sa_handler = OnAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);

    const CTestOptions options = ReadTestOptions();
    // Written before the arguments are read, so the filler appears even when they are refused.
    if (options.m_stderrBytes > 0) {
        const std::string flood(static_cast<size_t>(options.m_stderrBytes), 'e');
        std::fwrite(flood.data(), 1, flood.size(), stderr);
        std::fflush(stderr);
    }
    CArguments arguments;
    if (!ReadArguments(argc, argv, arguments))
        return Fail("usage: thomas.x -j csd -fn40 <database> -fn33 csd.ini -db csd.dbl < csd.in");
    std::string reason;
    if (!CheckListedFiles(arguments, reason))
        return Fail(reason);
    CStandInCommands commands;
    // Standard input is read only once the arguments and listed files have passed, and the query
    // is built before the database is loaded, so the first failing step gives the message.
    if (!ReadCommands(std::cin, commands, reason))
        return Fail(reason);
    CMolecule query("query", "");
    if (!BuildQuery(commands, query, reason))
        return Fail(reason);
    std::ifstream database(arguments.m_database);
    std::vector<CStandInEntry> entries;
    if (!database)
        return Fail("cannot open " + arguments.m_database);
    if (!ReadDatabase(database, entries, reason))
        return Fail(reason);
    // The exit code set for tests counts only from here; the failures above end with 2 whatever it
    // says.
    return Scan(entries, commands, query, options);
}
