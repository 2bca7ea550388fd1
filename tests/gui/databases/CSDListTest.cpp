#include "gui/databases/CSDList.h"

#include "EnvironmentGuard.h"
#include "FileContents.h"
#include "GuiTestSupport.h"
#include "PreferencesGuard.h"
#include "TempDir.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Preferences.h"
#include "core/storage/Stream.h"
#include "gui/document/QuorDoc.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One entry of a test database.
struct CEntrySpec
{
    const char* m_refcode;
    const char* m_name;
    // Written as the entry's CLASS line, which decides whether a filtered search finds it.
    bool m_organic;
    const char* m_smiles;
};

// Six of the ten hold a phenyl ring, which is the hit count an unfiltered benzene query must give.
// Pyridine has a nitrogen in its ring and cyclohexane is not aromatic, so neither counts.
const CEntrySpec kEntries[] = {
    {"BENZEN", "benzene", true, "c1ccccc1"},
    {"TOLUEN", "toluene", true, "Cc1ccccc1"},
    {"PHENOL", "phenol", true, "Oc1ccccc1"},
    {"CYHEXA", "cyclohexane", true, "C1CCCCC1"},
    {"PYRIDI", "pyridine", true, "c1ccncc1"},
    {"ETHANL", "ethanol", true, "CCO"},
    {"PHSNME", "trimethyl(phenyl)tin", false, "C[Sn](C)(C)c1ccccc1"},
    {"SIMETH", "tetramethylsilane", false, "C[Si](C)(C)C"},
    {"BZWATR", "benzene water", true, "c1ccccc1.O"},
    // a code longer than a REFCODE may be: listed, never retrieved
    {"BENZENE9X", "benzene, long code", true, "c1ccccc1"},
};

using Names = std::multiset<std::string>;

// The signals of a search as they arrive.
class CCSDSearchLog : public QObject
{
public:
    // The log is the context object of each connection, so the handlers run in its thread, and the
    // connections end when it is destroyed.
    explicit CCSDSearchLog(CCSDList& list)
    {
        connect(&list, &CCSDList::clearHits, this, [this]() { m_events.push_back("clear"); });
        connect(&list, &CCSDList::outputRefresh, this, [this]() { m_events.push_back("refresh"); });
        connect(&list, &CCSDList::hitsChanged, this, [this](int n) { m_counts.push_back(n); });
        connect(&list, &CCSDList::hitAdded, this, [this](const CSearchHit& hit) {
            // The hit is stored before the callback runs, so a callback that sees a size of 1 is
            // being called for the first hit.
            m_hits.push_back(hit);
            if (m_onHit)
                m_onHit();
        });
        connect(&list, &CCSDList::progressChanged, this,
                [this](int percent) { m_progress.push_back(percent); });
        connect(&list, &CCSDList::outputAppend, this,
                [this](const QString& text) { m_output += text.toLatin1().toStdString(); });
        connect(&list, &CCSDList::complete, this, [this, &list](bool stopped) {
            m_events.push_back(stopped ? "complete 1" : "complete 0");
            // Sampled inside the handler, because the rule under test is that the list already
            // counts as idle when it signals completion.
            m_idleAtComplete = !list.IsSearching();
            ++m_completes;
        });
    }

    // Waits for one more completion than has been seen so far. Call it only after Search returned
    // 0: a refused search signals completion before it returns, and waiting for another one would
    // never end.
    void WaitForComplete()
    {
        const int wanted = m_completes + 1;
        while (m_completes < wanted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // The refcodes as a multiset, so the order of arrival does not matter but a hit reported twice
    // still shows.
    Names HitNames() const
    {
        Names names;
        for (const CSearchHit& hit : m_hits)
            names.insert(hit.m_text1.toStdString());
        return names;
    }

    std::vector<std::string> m_events;
    std::vector<int> m_counts;
    std::vector<CSearchHit> m_hits;
    std::vector<int> m_progress;
    std::string m_output;
    std::function<void()> m_onHit;
    bool m_idleAtComplete = false;
    int m_completes = 0;
};

// Converts a SMILES to MOL2 text by writing the scratch file and reading it back. The same file is
// overwritten for each entry.
std::string Mol2Of(const std::string& smiles, const std::string& scratch)
{
    CMolecule molecule("entry", "");
    EXPECT_EQ(molecule.ReadSmiles(smiles, ""), "") << smiles;
    CStream stream;
    EXPECT_TRUE(stream.OpenFile(scratch, "w"));
    EXPECT_TRUE(molecule.WriteSybylMol2(stream));
    // Closed before reading, so that buffered text has reached the file.
    stream.Close();
    return ReadFileText(scratch);
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

class CCSDListTest : public ::testing::Test
{
public: // the refusal cases arrange the fixture's files
    // Lays out what a search looks for: a version entry, the database files named after it, and
    // the program. The version file is empty, since its name alone carries the number: VERSION.541
    // goes with as541be.*.
    CCSDListTest()
        : m_csdHome(m_dir.Path() + "/csd home"), m_home(m_dir.Path() + "/home"),
          m_csdHomeGuard("CSDHOME", m_csdHome.c_str()), m_homeGuard("HOME", m_home.c_str())
    {
        RegisterSearchHitType();
        g_pSession = &m_session;
        fs::create_directories(m_csdHome + "/csd");
        fs::create_directories(m_csdHome + "/bin/Linux");
        fs::create_directories(m_home);
        WriteFile(m_csdHome + "/VERSION.541", "");
        for (const char* suffix : {"ind", "msk", "tcd"})
            WriteFile(m_csdHome + "/csd/as541be." + suffix, "");
        WriteDatabase(std::begin(kEntries), std::end(kEntries));
        // A link, not a copy, so a test that wants another program here has to remove it first.
        fs::create_symlink(QUORVAT_CSD_STAND_IN, Program());
        // Both filter bits, 1 and 2, are set in 0x57, so a search takes organic and inorganic
        // entries alike.
        GetPreferences().m_csdOptions = 0x57;
        m_pList = std::make_unique<CCSDList>();
        m_pLog = std::make_unique<CCSDSearchLog>(*m_pList);
    }

    // The log goes first, so it hears nothing of the teardown. The results are removed while the
    // list still knows their directory, and the global session pointer is cleared before the
    // session it points to is destroyed.
    ~CCSDListTest() override
    {
        m_pLog.reset();
        if (m_pList)
            (void)m_pList->RemoveResults();
        m_pList.reset();
        CloseAllDiscarding(m_session);
        g_pSession = nullptr;
    }

    std::string Program() const { return m_csdHome + "/bin/Linux/thomas.x"; }
    // Asks the list for its directory at each call, so it needs a live list.
    std::string Result(const char* name) const { return m_pList->ResultsDirectory() + "/" + name; }

    // Writes one text record per entry: ENTRY, NAME, CLASS and SMILES lines, then the structure
    // between MOL2 and END MOL2. The first record starts with "ENTRY BENZEN", "NAME benzene",
    // "CLASS organic", "SMILES c1ccccc1".
    void WriteDatabase(const CEntrySpec* pBegin, const CEntrySpec* pEnd)
    {
        std::string text;
        for (const CEntrySpec* p = pBegin; p != pEnd; ++p) {
            text += std::string("ENTRY ") + p->m_refcode + "\nNAME " + p->m_name + "\nCLASS " +
                    (p->m_organic ? "organic" : "inorganic") + "\nSMILES " + p->m_smiles +
                    "\nMOL2\n" + Mol2Of(p->m_smiles, m_dir.Path() + "/scratch.mol2") + "END MOL2\n";
        }
        WriteFile(m_csdHome + "/csd/as541be.inv", text);
    }

    // A current document whose focus molecule is the SMILES.
    CQuorDoc& QueryDocument(const std::string& smiles)
    {
        CQuorDoc* pDocument = m_session.NewEmptyDocument();
        CMolecule* pQuery = pDocument->NewMolecule(-1, "query", true);
        EXPECT_EQ(pQuery->ReadSmiles(smiles, ""), "");
        return *pDocument;
    }

    // Searches to the end; the search must start.
    void RunSearch()
    {
        // If the search does not start, the assertion leaves this helper before the wait, which
        // would otherwise never end. It does not end the calling test.
        ASSERT_EQ(m_pList->Search(nullptr), 0);
        m_pLog->WaitForComplete();
    }

    // Declaration order matters: both paths are built from this directory, and the guards take
    // their values from the paths. Destruction runs in reverse, so the directory outlives
    // everything that uses it.
    CTempDir m_dir;
    std::string m_csdHome;
    std::string m_home;
    CEnvironmentGuard m_csdHomeGuard;
    CEnvironmentGuard m_homeGuard;
    CEnvironmentGuard m_testOptions{"CSDSEARCH_TEST", nullptr};
    CPreferencesGuard m_preferences;
    CQuorSession m_session;
    std::unique_ptr<CCSDList> m_pList;
    std::unique_ptr<CCSDSearchLog> m_pLog;
};

} // namespace

TEST_F(CCSDListTest, WithoutCSDHOMEItWarnsAndDoesNotSearch)
{
    CEnvironmentGuard noHome("CSDHOME", nullptr);
    CQueuedAnswers answers;
    // One answer for each call below, since CheckAvailable and Search both warn.
    answers.Queue("OK");
    answers.Queue("OK");
    EXPECT_FALSE(m_pList->CheckAvailable());
    EXPECT_EQ(m_pList->Search(nullptr), 1);
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[0].m_title, "CSD Search");
    EXPECT_EQ(answers.Asked()[0].m_text.rfind("Error, the environment variable CSDHOME is not "
                                              "defined.\n\nThe CSDHOME environment variable",
                                              0),
              0u);
    EXPECT_EQ(answers.Asked()[0].m_buttons, std::vector<std::string>{"OK"});
    // This refusal comes before the search announces itself. The later ones, with codes from 3 up,
    // still end with a completion signal.
    EXPECT_TRUE(m_pLog->m_events.empty()) << "no signal at all";
    EXPECT_FALSE(m_pList->IsSearching());
}

TEST_F(CCSDListTest, TheVersionEntryNamesTheDatabaseFiles)
{
    QueryDocument("c1ccccc1");
    fs::remove(m_csdHome + "/csd/as541be.msk");
    CQueuedAnswers answers;
    answers.Queue("OK");
    // The three files are expected under the number from the version entry, so with as541be.msk
    // gone the warning must name that very path.
    EXPECT_EQ(m_pList->Search(nullptr), 4);
    EXPECT_EQ(m_pList->Version(), 541);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text,
              "Error, cannot find CSD database file...\n    \"" + m_csdHome + "/csd/as541be.msk\"");
    // Read straight after Search returns, with no wait: a refusal has signalled its completion by
    // then, and as stopped.
    EXPECT_EQ(m_pLog->m_events, (std::vector<std::string>{"clear", "refresh", "complete 1"}));
    EXPECT_TRUE(m_pLog->m_idleAtComplete);
}

// Each case breaks one thing in a fresh installation. No case has a usable query, so codes 3 and 5
// also show that the installation and HOME are checked before the query is, which gives 7.
TEST_F(CCSDListTest, EachRefusalHasItsCode)
{
    const struct
    {
        const char* m_cause;
        std::function<void(CCSDListTest&)> m_arrange;
        int m_code;
        const char* m_warning; // the start of the warning; null for none
    } cases[] = {
        {"no CSD home directory", [](CCSDListTest& t) { fs::remove_all(t.m_csdHome); }, 3,
         "Error, cannot open directory \"CSDHOME\".\n    CSDHOME=\""},
        {"no version entry", [](CCSDListTest& t) { fs::remove(t.m_csdHome + "/VERSION.541"); }, 3,
         "Error, cannot determine CSD version"},
        {"a version without digits",
         [](CCSDListTest& t) {
             // Leaves a version entry in the directory, but one with no number to read.
             fs::rename(t.m_csdHome + "/VERSION.541", t.m_csdHome + "/version.x");
         },
         3, "Error, cannot determine CSD version"},
        {"no HOME", [](CCSDListTest&) { unsetenv("HOME"); }, 5,
         "Error, \"HOME\" environment is variable not defined."},
        {"the search directory is a file",
         [](CCSDListTest& t) { WriteFile(t.m_home + "/.quorvatrc", ""); }, 5,
         "Error, unable to create directory...\n    \""},
        {"no current document", [](CCSDListTest&) {}, 7, nullptr},
        {"no focus molecule", [](CCSDListTest& t) { t.m_session.NewEmptyDocument(); }, 7, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_cause);
        CCSDListTest& fixture = *this;
        // Sets HOME anew in each round, so the case that unsets it does not affect the next one.
        CEnvironmentGuard home("HOME", m_home.c_str());
        CloseAllDiscarding(m_session);
        // Starts again from empty directories. Neither as541be.inv nor the program is put back,
        // and the cases with code 7 get as far as the query check without them.
        fs::remove_all(m_csdHome);
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        fs::create_directories(m_csdHome + "/csd");
        fs::create_directories(m_csdHome + "/bin/Linux");
        WriteFile(m_csdHome + "/VERSION.541", "");
        for (const char* suffix : {"ind", "msk", "tcd"})
            WriteFile(m_csdHome + "/csd/as541be." + suffix, "");
        // The log is dropped before its list is replaced, and the new one is connected to the new
        // list.
        m_pLog.reset();
        m_pList = std::make_unique<CCSDList>();
        m_pLog = std::make_unique<CCSDSearchLog>(*m_pList);
        // Runs after the list is built, so the fault has to be noticed by Search and not by the
        // constructor.
        c.m_arrange(fixture);
        CQueuedAnswers answers;
        // The two cases of code 7 are refused without a warning, so no answer is queued for them.
        if (c.m_warning != nullptr)
            answers.Queue("OK");
        EXPECT_EQ(m_pList->Search(nullptr), c.m_code);
        if (c.m_warning != nullptr) {
            ASSERT_EQ(answers.Asked().size(), 1u);
            EXPECT_EQ(answers.Asked()[0].m_title, "CSD Search");
            // Finding the text at position 0, searching no further than 0, is a prefix test; the
            // rest of the message may hold a path.
            EXPECT_EQ(answers.Asked()[0].m_text.rfind(c.m_warning, 0), 0u)
                << answers.Asked()[0].m_text;
        }
        EXPECT_EQ(m_pLog->m_events.back(), "complete 1");
        EXPECT_FALSE(m_pList->IsSearching());
    }
}

TEST_F(CCSDListTest, AnOldResultThatCannotGoRefusesTheSearch)
{
    QueryDocument("c1ccccc1");
    // The first search creates the results directory, which the next one has to clear of old files
    // before it starts.
    RunSearch();
    // A non-empty directory in place of a result file cannot be removed.
    fs::create_directories(Result("csd.jnl") + "/kept");
    EXPECT_EQ(m_pList->Search(nullptr), 6);
    EXPECT_EQ(m_pLog->m_events.back(), "complete 1");
    // Clears the obstacle, so that the fixture can remove the results directory.
    fs::remove_all(Result("csd.jnl"));
}

// The two low option bits choose the screen line. Both set (0x57) or both clear (0x54) write none;
// bit 1 alone (0x55) gives SCREEN 57 and bit 2 alone (0x56) gives SCREEN -57.
TEST_F(CCSDListTest, TheInputFilesFollowTheFilter)
{
    QueryDocument("c1ccccc1");
    const struct
    {
        uint32_t m_options;
        const char* m_screen;
    } cases[] = {{0x57, ""}, {0x54, ""}, {0x55, "SCREEN 57\n"}, {0x56, "SCREEN -57\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_options);
        GetPreferences().m_csdOptions = c.m_options;
        RunSearch();
        const std::string directory = m_pList->ResultsDirectory();
        EXPECT_EQ(ReadFileText(Result("csd.dbl")), m_csdHome + "/csd/as541be.ind\n" + m_csdHome +
                                                       "/csd/as541be.msk\n" + m_csdHome +
                                                       "/csd/as541be.tcd\n");
        EXPECT_TRUE(fs::exists(Result("csd.ini")));
        EXPECT_EQ(fs::file_size(Result("csd.ini")), 0u);
        const std::string commands = ReadFileText(Result("csd.in"));
        const std::string head = std::string("SAVE V6DA\nSAVE MOL2\n") + c.m_screen + "T1 *CONN\n";
        EXPECT_EQ(commands.substr(0, head.size()), head) << commands;
        EXPECT_NE(commands.find("NFRAG 1\n"), std::string::npos);
        // Benzene has six heavy atoms, so the sixth atom line has to be a carbon.
        EXPECT_NE(commands.find("\nAT6 C "), std::string::npos) << commands;
        EXPECT_NE(commands.find("\nBO "), std::string::npos);
        const std::string tail = "END\nQUES T1\n\n";
        ASSERT_GE(commands.size(), tail.size());
        EXPECT_EQ(commands.substr(commands.size() - tail.size()), tail);
        // The directory is open to its owner alone, mode 0700.
        EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
        EXPECT_EQ(fs::path(directory).parent_path(), fs::path(m_home + "/.quorvatrc"));
        // The process id is part of the name, so programs running side by side under one home get
        // different directories. Process 4242 would use a name starting with "csd4242_".
        EXPECT_EQ(fs::path(directory).filename().string().rfind(
                      "csd" + std::to_string(getpid()) + "_", 0),
                  0u);
    }
}

TEST_F(CCSDListTest, TheProgramGetsItsArgumentsAndCommandsInTheResultsDirectory)
{
    QueryDocument("c1ccccc1");
    // A recorder in the program's place notes what it was given, then runs
    // the stand-in on it.
    const std::string record = m_dir.Path() + "/record";
    fs::remove(Program());
    WriteFile(Program(), "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record +
                             ".args'\npwd > '" + record + ".pwd'\ntee '" + record +
                             ".stdin' | exec '" QUORVAT_CSD_STAND_IN "' \"$@\"\n");
    // A newly written file is not executable, so the search could not start it.
    fs::permissions(Program(), fs::perms::owner_all);
    const fs::path before = fs::current_path();
    RunSearch();
    // The installation path contains a space ("csd home"). An argument split there would show up
    // as two lines in the record.
    EXPECT_EQ(ReadFileText(record + ".args"),
              Program() + "\n-j\ncsd\n-fn40\n" + m_csdHome +
                  "/csd/as541be.inv\n-fn33\ncsd.ini\n-db\ncsd.dbl\n");
    EXPECT_EQ(ReadFileText(record + ".stdin"), ReadFileText(Result("csd.in")));
    // The last character cut off is the newline that pwd prints. Links are resolved in the
    // expected path before the comparison.
    EXPECT_EQ(
        fs::path(ReadFileText(record + ".pwd").substr(0, ReadFileText(record + ".pwd").size() - 1)),
        fs::canonical(m_pList->ResultsDirectory()));
    EXPECT_EQ(fs::current_path(), before) << "our own working directory stays";
    EXPECT_EQ(m_pLog->m_events.back(), "complete 0");
}

// With both classes, all six phenyl entries match, and benzene water does so through one of its
// two parts. Organics only (0x55) loses PHSNME, the one hit classed as inorganic, and inorganics
// only (0x56) leaves just that one.
TEST_F(CCSDListTest, APhenylQueryFindsTheEntriesWithAPhenylRing)
{
    QueryDocument("c1ccccc1");
    const struct
    {
        uint32_t m_options;
        Names m_hits;
    } cases[] = {
        {0x57, {"BENZEN", "TOLUEN", "PHENOL", "PHSNME", "BZWATR", "BENZENE9X"}},
        {0x55, {"BENZEN", "TOLUEN", "PHENOL", "BZWATR", "BENZENE9X"}},
        {0x56, {"PHSNME"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_options);
        GetPreferences().m_csdOptions = c.m_options;
        // The log lives through all rounds, so the last round's records would otherwise mix with
        // the new ones.
        m_pLog->m_hits.clear();
        m_pLog->m_counts.clear();
        m_pLog->m_events.clear();
        m_pLog->m_progress.clear();
        m_pLog->m_output.clear();
        RunSearch();
        EXPECT_EQ(m_pLog->HitNames(), c.m_hits);
        EXPECT_EQ(m_pList->HitsFound(), static_cast<int>(c.m_hits.size()));
        ASSERT_FALSE(m_pLog->m_counts.empty());
        // The count is signalled as it grows, so only the last value must equal the total.
        EXPECT_EQ(m_pLog->m_counts.back(), static_cast<int>(c.m_hits.size()));
        EXPECT_EQ(m_pLog->m_events, (std::vector<std::string>{"clear", "refresh", "complete 0"}));
        EXPECT_TRUE(m_pLog->m_idleAtComplete);
        ASSERT_FALSE(m_pLog->m_progress.empty());
        EXPECT_EQ(m_pLog->m_progress.front(), 0);
        EXPECT_EQ(m_pLog->m_progress.back(), 100);
        EXPECT_EQ(m_pList->Progress(), 100);
        EXPECT_EQ(m_pLog->m_output, m_pList->OutputText());
        EXPECT_NE(m_pLog->m_output.find(">End of database"), std::string::npos);
        for (const CSearchHit& hit : m_pLog->m_hits)
            EXPECT_EQ(hit.m_text7.toStdString(), Result("csd.mol2"));
        EXPECT_EQ(m_pList->JoinSearchThread(), 0);
        EXPECT_EQ(m_pList->JoinSearchThread(), -1) << "joined once";
    }
    // The last round ran with 0x56, so the log holds the single hit PHSNME. Its first text is the
    // refcode and its second the compound name.
    const auto pToluene =
        std::find_if(m_pLog->m_hits.begin(), m_pLog->m_hits.end(),
                     [](const CSearchHit& hit) { return hit.m_text1 == "PHSNME"; });
    ASSERT_NE(pToluene, m_pLog->m_hits.end());
    EXPECT_EQ(pToluene->m_text2.toStdString(), "trimethyl(phenyl)tin");
}

TEST_F(CCSDListTest, AStopEndsTheProgramAndCompletesAsStopped)
{
    QueryDocument("c1ccccc1");
    CEnvironmentGuard slow("CSDSEARCH_TEST", "slow=300");
    const struct
    {
        const char* m_when;
        bool m_atFirstHit;
    } cases[] = {{"at once", false}, {"at the first hit", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_when);
        m_pLog->m_hits.clear();
        m_pLog->m_onHit = [this, &c]() {
            // The stop is asked for from within the hit handler, while the search is still
            // delivering its signals.
            if (c.m_atFirstHit && m_pLog->m_hits.size() == 1)
                m_pList->StopSearch();
        };
        ASSERT_EQ(m_pList->Search(nullptr), 0);
        if (!c.m_atFirstHit) {
            m_pList->StopSearch();
            EXPECT_TRUE(m_pList->IsStopRequested());
        }
        m_pLog->WaitForComplete();
        EXPECT_EQ(m_pLog->m_events.back(), "complete 1");
        // A full run gives six hits. A few may already be on their way when the stop is made, so
        // the test asks only for fewer than five.
        EXPECT_LT(m_pLog->m_hits.size(), 5u);
        EXPECT_EQ(m_pList->OutputText().find(">End of database"), std::string::npos);
    }
    // A stop while idle does nothing; the next search runs to its end.
    m_pLog->m_onHit = nullptr;
    // The callback was cleared first, because the last case left it set to stop at the first hit,
    // which would cut the next search short too.
    m_pList->StopSearch();
    CEnvironmentGuard fast("CSDSEARCH_TEST", nullptr);
    m_pLog->m_hits.clear();
    RunSearch();
    EXPECT_FALSE(m_pList->IsStopRequested());
    EXPECT_EQ(m_pLog->m_events.back(), "complete 0");
    EXPECT_EQ(m_pLog->m_hits.size(), 6u);
}

// A program that fails still counts as a search that started and was not stopped, so Search
// returns 0 and completion says "complete 0". The failure shows only in the warning. The case that
// deletes the program comes last, since nothing restores it.
TEST_F(CCSDListTest, AProgramThatFailsIsReportedAsAFailure)
{
    QueryDocument("c1ccccc1");
    const struct
    {
        const char* m_case;
        const char* m_options;
        bool m_remove;
        const char* m_reason;
    } cases[] = {
        {"exit status", "exit=3", false, "exit status 3"},
        {"missing program", nullptr, true, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_case);
        CEnvironmentGuard options("CSDSEARCH_TEST", c.m_options);
        if (c.m_remove)
            fs::remove(Program());
        CQueuedAnswers answers;
        answers.Queue("OK");
        RunSearch();
        EXPECT_EQ(m_pLog->m_events.back(), "complete 0");
        ASSERT_EQ(answers.Asked().size(), 1u);
        EXPECT_EQ(answers.Asked()[0].m_title, "CSD Search");
        EXPECT_EQ(answers.Asked()[0].m_text,
                  "The CSD search program failed: " + Program() + " (" + c.m_reason + ")");
    }
}

// A pipe holds a limited amount. If the error output were left unread, the program would block
// while writing it, and the wait for completion would hang.
TEST_F(CCSDListTest, AFloodOfErrorsDoesNotBlockTheProgram)
{
    QueryDocument("c1ccccc1");
    CEnvironmentGuard flood("CSDSEARCH_TEST", "stderr=1000000");
    RunSearch();
    EXPECT_EQ(m_pLog->m_events.back(), "complete 0");
    EXPECT_EQ(m_pLog->m_hits.size(), 6u);
}

TEST_F(CCSDListTest, RetrievedHitsAreNamedAfterTheirRefcode)
{
    CQuorDoc& document = QueryDocument("c1ccccc1");
    RunSearch();
    for (const CSearchHit& hit : m_pLog->m_hits)
        m_pList->AppendHitRow(hit);
    // Rows can name structures that are not there to retrieve. This refcode is in no entry, and
    // the next one has the form of a path leading out of the directory.
    CSearchHit stray;
    stray.m_text1 = "NOSUCH";
    m_pList->AppendHitRow(stray);
    CSearchHit unsafe;
    unsafe.m_text1 = "../../x";
    m_pList->AppendHitRow(unsafe);
    // Finds a row by the refcode in its first column, or gives -1.
    const auto rowOf = [this](const char* refcode) {
        for (int row = 0; row < m_pList->rowCount(); ++row)
            if (m_pList->item(row, 0)->text() == refcode)
                return row;
        return -1;
    };
    const int before = document.MoleculeCount();
    ASSERT_TRUE(m_pList->Retrieve(&document, rowOf("TOLUEN")));
    // The second copy of the same structure gets a numbered name, so that the two stay distinct in
    // the document.
    ASSERT_TRUE(m_pList->Retrieve(&document, rowOf("TOLUEN")));
    ASSERT_EQ(document.MoleculeCount(), before + 2);
    EXPECT_EQ(document.GetMolecule(before)->GetPath(), "TOLUEN");
    EXPECT_EQ(document.GetMolecule(before + 1)->GetPath(), "TOLUEN[2]");
    // Toluene is C7H8, so 15 atoms means that the hydrogens came along.
    EXPECT_EQ(document.GetMolecule(before)->NumberOfAtoms(), 15);
    EXPECT_EQ(std::string(document.GetMolecule(before)->GetCSDDataText()),
              m_pList->HitData("TOLUEN"));
    EXPECT_EQ(m_pList->HitData("TOLUEN").rfind("*REFC=TOLUEN\n*COMP=toluene//\n", 0), 0u);
    // Refused for being unknown, for being a path, and for being longer than a refcode, even
    // though the last was a real hit. A refusal adds no molecule.
    for (const char* refcode : {"NOSUCH", "../../x", "BENZENE9X"}) {
        EXPECT_FALSE(m_pList->Retrieve(&document, rowOf(refcode))) << refcode;
        EXPECT_EQ(document.MoleculeCount(), before + 2) << refcode;
    }
    // One past the last row: a row out of range is refused.
    EXPECT_FALSE(m_pList->Retrieve(&document, m_pList->rowCount()));
}

// Benzene (12 atoms) with water (3) gives 15. Adding bit 0x200 to 0x57 makes 0x257, which drops
// the smaller part and leaves 12: still six carbons, but no oxygen.
TEST_F(CCSDListTest, ExtraneousFragmentsGoWhenAsked)
{
    CQuorDoc& document = QueryDocument("c1ccccc1");
    const struct
    {
        uint32_t m_options;
        int m_atoms;
    } cases[] = {{0x57, 15}, {0x257, 12}};
    RunSearch();
    for (const CSearchHit& hit : m_pLog->m_hits)
        if (hit.m_text1 == "BZWATR")
            m_pList->AppendHitRow(hit);
    ASSERT_EQ(m_pList->rowCount(), 1);
    for (const auto& c : cases) {
        GetPreferences().m_csdOptions = c.m_options;
        ASSERT_TRUE(m_pList->Retrieve(&document, 0));
        // A retrieved molecule becomes the focus, which is how the test gets at it.
        const CMolecule& retrieved = *document.GetFocus();
        EXPECT_EQ(retrieved.NumberOfAtoms(), c.m_atoms) << c.m_options;
        int counts[CGeometry::kCountedElements] = {};
        retrieved.CountElements(counts, 0);
        EXPECT_EQ(counts[6], 6) << c.m_options;
        EXPECT_EQ(counts[8], c.m_atoms == 15 ? 1 : 0) << c.m_options;
    }
}

// The mark follows the structures file: each hit of the search has its structure there, and the
// made-up NOSUCH has not.
TEST_F(CCSDListTest, RowsInTheStructuresFileAreMarkedRetrievable)
{
    QueryDocument("c1ccccc1");
    RunSearch();
    for (const CSearchHit& hit : m_pLog->m_hits)
        m_pList->AppendHitRow(hit);
    CSearchHit stray;
    stray.m_text1 = "NOSUCH";
    m_pList->AppendHitRow(stray);
    m_pList->MarkRetrievableHits();
    const QImage retrievable = QIcon(":/images/csd_structure.png").pixmap(16).toImage();
    const QImage missing = QIcon(":/images/csd_structure_missing.png").pixmap(16).toImage();
    ASSERT_FALSE(retrievable.isNull());
    ASSERT_FALSE(missing.isNull());
    // Were the two icons to look the same, the comparison of each row below would prove nothing.
    ASSERT_NE(retrievable, missing);
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        const QTableWidgetItem* pItem = m_pList->item(row, 0);
        const QImage shown = pItem->icon().pixmap(16).toImage();
        EXPECT_EQ(shown, pItem->text() == "NOSUCH" ? missing : retrievable)
            << pItem->text().toStdString();
    }
    // Selects the stray row, appended last, by its second column; the refcode must still come from
    // the first.
    m_pList->setCurrentCell(m_pList->rowCount() - 1, 1);
    EXPECT_EQ(m_pList->CurrentRefcode().toStdString(), "NOSUCH");
}

TEST_F(CCSDListTest, RemovingTheResultsLeavesNothing)
{
    QueryDocument("c1ccccc1");
    RunSearch();
    // Written by hand, so that each name in kResultFiles exists before the removal.
    WriteFile(Result("csd.jnl"), "journal");
    WriteFile(Result("csd.rco"), "codes");
    for (const char* name : CCSDList::kResultFiles)
        EXPECT_TRUE(fs::exists(Result(name))) << name;
    // Kept now, because the list is not asked for its directory once the results are gone.
    const std::string directory = m_pList->ResultsDirectory();
    EXPECT_TRUE(m_pList->RemoveResults());
    EXPECT_FALSE(fs::exists(directory));
    EXPECT_TRUE(fs::exists(m_home + "/.quorvatrc"));
}
