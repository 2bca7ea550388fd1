// The CSD tab's searcher over a stand-in database of 20,000 entries made by
// the benchmark (a plain main printing times and ratios; needs a Qt platform,
// for instance QT_QPA_PLATFORM=offscreen):
//   - a phenyl query: the time from Search to complete beside the stand-in
//     search program run alone from the shell on the same files, the floor of
//     spawning it and reading its output (goal: within 1.2x);
//   - hits through the output scanner and the hit table: the cost per hit at
//     10,000 hits over that at 1,000 (goal: within 1.3x).

#include "BenchTempDir.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Stream.h"
#include "gui/databases/CSDList.h"
#include "gui/document/QuorDoc.h"
#include "gui/document/QuorSession.h"

#include <QApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

const char* const kSmiles[] = {"c1ccccc1", "Cc1ccccc1",  "Oc1ccccc1",  "C1CCCCC1",
                               "CCO",      "c1ccncc1",   "CC(=O)O",    "Nc1ccccc1",
                               "CCCCCC",   "OCCN",       "Clc1ccccc1", "CC(C)C",
                               "C1CCNCC1", "COc1ccccc1", "CCN(CC)CC",  "c1ccc2ccccc2c1"};

std::string BenzeneMol2(const std::string& scratch)
{
    CMolecule molecule("entry", "");
    (void)molecule.ReadSmiles("c1ccccc1", "");
    CStream stream;
    if (!stream.OpenFile(scratch, "w") || !molecule.WriteSybylMol2(stream))
        return {};
    stream.Close();
    std::ifstream in(scratch);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool MakeCsdHome(const std::string& home, int entries)
{
    namespace fs = std::filesystem;
    fs::create_directories(home + "/csd");
    fs::create_directories(home + "/bin/Linux");
    std::ofstream(home + "/VERSION.541");
    for (const char* suffix : {"ind", "msk", "tcd"})
        std::ofstream(home + "/csd/as541be." + suffix);
    const std::string mol2 = BenzeneMol2(home + "/scratch.mol2");
    std::ofstream database(home + "/csd/as541be.inv");
    for (int i = 0; i < entries; ++i) {
        const size_t kind = static_cast<size_t>(i) % (sizeof kSmiles / sizeof kSmiles[0]);
        database << "ENTRY E" << i << "\nNAME compound " << i << "\nCLASS "
                 << (i % 7 == 0 ? "inorganic" : "organic") << "\nSMILES " << kSmiles[kind]
                 << "\nMOL2\n"
                 << mol2 << "END MOL2\n";
    }
    std::error_code error;
    fs::create_symlink(QUORVAT_CSD_STAND_IN, home + "/bin/Linux/thomas.x", error);
    return database.good() && !error && !mol2.empty();
}

// Search to complete through the driver; the hits found.
double TimeDriver(CCSDList& list, int& hits)
{
    bool done = false;
    hits = 0;
    // Received on this thread, as the panel receives them.
    QObject::connect(&list, &CCSDList::hitAdded, &list, [&hits](const CSearchHit&) { ++hits; });
    QObject::connect(&list, &CCSDList::complete, &list, [&done](bool) { done = true; });
    const Clock::time_point start = Clock::now();
    if (list.Search(nullptr) != 0)
        return -1.0;
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = Seconds(Clock::now() - start);
    list.JoinSearchThread();
    return seconds;
}

// The stand-in alone, from the shell, on the files the driver wrote.
double TimeAlone(const std::string& home, const std::string& results)
{
    const std::string command = "cd '" + results + "' && '" + home +
                                "/bin/Linux/thomas.x' -j csd -fn40 '" + home +
                                "/csd/as541be.inv' -fn33 csd.ini -db csd.dbl < csd.in > /dev/null";
    const Clock::time_point start = Clock::now();
    const int status = std::system(command.c_str());
    return status == 0 ? Seconds(Clock::now() - start) : -1.0;
}

std::string HitRecords(int hits)
{
    std::string text;
    for (int i = 0; i < hits; ++i)
        text += "*REFC=H" + std::to_string(i) + "\n*COMP=compound number " + std::to_string(i) +
                "//\n Class: organic\n---------\n";
    return text;
}

// Seconds per hit for the output scanned in the driver's 256-byte pieces and
// each hit appended to the table, sorting off as the panel keeps it.
double PerHit(int hits)
{
    const std::string text = HitRecords(hits);
    CCSDList list;
    list.setSortingEnabled(false);
    CCSDOutputScanner scanner;
    std::vector<CCSDHitText> found;
    const Clock::time_point start = Clock::now();
    for (size_t at = 0; at < text.size(); at += 256) {
        found.clear();
        scanner.Feed(std::string_view(text).substr(at, 256), found);
        for (const CCSDHitText& hitText : found) {
            CSearchHit hit;
            hit.m_text1 = QString::fromLatin1(hitText.m_refcode);
            hit.m_text2 = QString::fromLatin1(hitText.m_compound);
            list.AppendHitRow(hit);
        }
    }
    list.setSortingEnabled(true);
    const double seconds = Seconds(Clock::now() - start);
    return list.rowCount() == hits ? seconds / hits : -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CBenchTempDir dir;
    const std::string home = dir.Path() + "/csd";
    if (dir.Path().empty() || !MakeCsdHome(home, 20000)) {
        std::fprintf(stderr, "cannot make the stand-in database\n");
        return 1;
    }
    setenv("CSDHOME", home.c_str(), 1);
    setenv("HOME", dir.Path().c_str(), 1);
    CQuorSession session;
    g_pSession = &session;
    CQuorDoc* pDocument = session.NewEmptyDocument();
    (void)pDocument->NewMolecule(-1, "query", true)->ReadSmiles("c1ccccc1", "");
    {
        CCSDList list;
        int hits = 0;
        const double driver = TimeDriver(list, hits);
        const double alone = TimeAlone(home, list.ResultsDirectory());
        std::printf("phenyl query over 20,000 entries: %d hits; driver %.3f s, stand-in alone "
                    "%.3f s, ratio %.3f (goal <= 1.2)\n",
                    hits, driver, alone, driver / alone);
        std::fflush(stdout);
        (void)list.RemoveResults();
    }
    const double small = PerHit(1000);
    const double large = PerHit(10000);
    std::printf("hits through scanner and table: %.2f us per hit at 1,000, %.2f us at 10,000, "
                "ratio %.3f (goal <= 1.3)\n",
                small * 1e6, large * 1e6, large / small);
    // The query document is dropped unsaved with the session.
    g_pSession = nullptr;
    return 0;
}
