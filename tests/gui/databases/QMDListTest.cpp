/*
 * Runs searches through CQMDList on small index files written for each test and checks which
 * records come back, in what order, and how the search behaves as a background job. A search works
 * on its own thread and its signals arrive when the event loop runs, so CSearchLog records them
 * and WaitForComplete runs the loop until the end is reported. RunSearch bundles the usual order:
 * preferences, search text, cleared log, Search, wait. Tests that must catch a search midway hold
 * it with CHeldScan. Derived fixtures write raw index records with chosen weights, methods and
 * flags, and the last tests call the formula and key parsers alone.
 */
#include "gui/databases/QMDList.h"

#include "GuiTestSupport.h"
#include "NameIndexFixtures.h"
#include "PreferencesGuard.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/ToolModes.h"
#include "core/render/ColorTable.h"
#include "core/storage/Preferences.h"
#include "gui/databases/OrderedScan.h"
#include "gui/document/QuorDoc.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The search kind and the method bits share m_qcdFilters, so a test combines the two with OR.
// Without method bits a search kind alone would not say which records may pass.
constexpr uint32_t kAllMethods = 0xF3F;

// The signals of one search in the order they arrived, as text: "clear",
// "count 2", "hit Ethanol", "progress 50", "complete 0".
class CSearchLog : public QObject
{
public:
    // Passing this as the context object makes Qt queue signals from the worker and run the
    // lambdas on the log's own thread, so the vectors need no lock. The connections also end with
    // the log.
    explicit CSearchLog(CQMDList& list) : m_list(list)
    {
        connect(&list, &CQMDList::clearHits, this, [this]() { m_events.push_back("clear"); });
        connect(&list, &CQMDList::hitsChanged, this,
                [this](int n) { m_events.push_back("count " + std::to_string(n)); });
        connect(&list, &CQMDList::hitAdded, this, [this](const CSearchHit& hit) {
            m_events.push_back("hit " + hit.m_text3.toStdString());
            m_hits.push_back(hit);
        });
        // Progress is kept out of m_events, so that the order of clear, count, hit and complete
        // can be compared without progress reports in between.
        connect(&list, &CQMDList::progressChanged, this,
                [this](int percent) { m_progress.push_back(percent); });
        connect(&list, &CQMDList::complete, this, [this](bool stopped) {
            m_events.push_back(stopped ? "complete 1" : "complete 0");
            // Sampled while complete is being handled: a receiver may want to start the next
            // search from there, which is refused while one still runs.
            m_idleAtComplete = !m_list.IsSearching();
            ++m_completes;
        });
    }

    // Runs the event loop until the next complete has arrived.
    void WaitForComplete()
    {
        // Waits for one complete more than have been handled so far. One that is still queued
        // counts, but if the caller has already processed it the loop waits for another, so no
        // events may be processed between Search and this call.
        const int wanted = m_completes + 1;
        while (m_completes < wanted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    void Clear()
    {
        // m_completes is left alone, since it is a running count that WaitForComplete builds on.
        m_events.clear();
        m_hits.clear();
        m_progress.clear();
    }

    std::vector<std::string> HitNames() const
    {
        std::vector<std::string> names;
        for (const CSearchHit& hit : m_hits)
            names.push_back(hit.m_text3.toStdString());
        return names;
    }

    std::multiset<std::string> HitNameSet() const
    {
        // A multiset ignores the order of the hits but still notices a record reported twice.
        const std::vector<std::string> names = HitNames();
        return {names.begin(), names.end()};
    }

    CQMDList& m_list;
    std::vector<std::string> m_events;
    std::vector<CSearchHit> m_hits;
    std::vector<int> m_progress;
    bool m_idleAtComplete = false;
    int m_completes = 0;
};

struct CFixtureMolecule
{
    const char* m_smiles;
    const char* m_name;
};

// Small molecules of one entry file; isomers, a formula with chlorine and two
// names for ethanol's key (the second record has a name of its own).
const CFixtureMolecule kMolecules[] = {
    {"CO", "Methanol"},      {"CCO", "Ethanol"},          {"COC", "Dimethyl ether"},
    {"c1ccccc1", "Benzene"}, {"C1CCCCC1", "Cyclohexane"}, {"CCCC", "Butane"},
    {"CC(C)C", "Isobutane"}, {"CCl", "Chloromethane"},    {"CC(=O)O", "Acetic acid"},
    {"CN", "Methylamine"},   {"CCO", "Ethyl alcohol"}};

class CQMDListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Hits travel from the worker in queued signals, and Qt can only queue argument types it
        // has been told about.
        RegisterSearchHitType();
        CNameIndexFiles files(m_dir.Path(), "small");
        for (const CFixtureMolecule& m : kMolecules) {
            auto pMolecule = MoleculeOf(m.m_smiles, m.m_name);
            ASSERT_TRUE(files.Add(*pMolecule));
        }
        ASSERT_TRUE(files.Close());
        ASSERT_TRUE(LoadIndex(m_index, m_dir.Path()));
        CPreferences& preferences = GetPreferences();
        // With no data bits and every directory bit set, these filters let all records through.
        // Tests on filters change them afterwards.
        preferences.m_qcdMask = 0;
        preferences.m_qcdDirectoryMask = 0xFFFFFFFFu;
        preferences.m_testMode = 0;
        m_pList = std::make_unique<CQMDList>(nullptr, m_index);
        m_pLog = std::make_unique<CSearchLog>(*m_pList);
    }

    void TearDown() override
    {
        // The log goes first because it holds a reference to the list, and the list goes before
        // the index it searches.
        m_pLog.reset();
        m_pList.reset();
    }

    // Runs one search of the kind over the text (and the document's focus
    // molecule) to its end.
    void RunSearch(uint32_t kind, const std::string& text, CQuorDoc* pDocument = nullptr)
    {
        GetPreferences().m_qcdFilters = kind | kAllMethods;
        m_pList->m_searchText = text;
        m_pLog->Clear();
        // Zero does not prove that a search started: a structure search without a focus molecule
        // also returns 0 and sends no signal, and the wait below would then never end. Structure
        // searches therefore need a document prepared by SetQuery.
        ASSERT_EQ(m_pList->Search(pDocument), 0);
        m_pLog->WaitForComplete();
    }

    // A document whose focus molecule is the SMILES; hydrogens of the heavy
    // atom `wildAtom` become wild free valences, `wild` of them.
    static CMolecule& SetQuery(CQuorDoc& document, const std::string& smiles, int wildAtom = -1,
                               int wild = 0)
    {
        // The molecule belongs to the document, so the returned reference is valid only as long as
        // the document lives.
        CMolecule* pQuery = document.NewMolecule(-1, "query", true);
        EXPECT_EQ(pQuery->ReadSmiles(smiles, ""), "");
        if (wildAtom >= 0) {
            CCenter* pHeavy = pQuery->GetAtom(wildAtom);
            for (const auto& pAtom : pQuery->m_geometry.m_atoms) {
                // Takes the first hydrogens bonded to the chosen atom and counts wild down for
                // each. For "O" with one wild valence, water keeps one plain hydrogen and the
                // other becomes open, which makes a hydroxyl query.
                if (wild > 0 && pAtom->m_element == 1 && pAtom->FindLinkTo(pHeavy) != nullptr) {
                    pAtom->m_freeValence = 1;
                    pAtom->m_wildcard = 1;
                    --wild;
                }
            }
            // Anything above 0 means that the atom had fewer hydrogens than the case asked for,
            // and the query would be another one than intended.
            EXPECT_EQ(wild, 0);
        }
        return *pQuery;
    }

    CPreferencesGuard m_preferences;
    CTempDir m_dir;
    CNameDatabase m_index;
    std::unique_ptr<CQMDList> m_pList;
    std::unique_ptr<CSearchLog> m_pLog;
};

using Names = std::multiset<std::string>;

TEST_F(CQMDListTest, EachKindFindsTheExpectedRecords)
{
    struct Case
    {
        uint32_t kind;
        std::string text;
        Names names;
    };
    // Names match as substrings in any case, so "ETHAN" also finds Methanol. A formula must agree
    // in full: "CO" finds nothing because no record lacks hydrogen, and "CH3CL" cannot be read
    // because no symbol starts with L. A weight is read from the front of the text, so " 46.07
    // g/mol" works and "about 78" does not.
    const Case cases[] = {
        {kSearchByName, "ben", {"Benzene"}},
        {kSearchByName, "ETHAN", {"Methanol", "Ethanol", "Chloromethane"}},
        // the first record of ethanol's key has no name of its own: the entry's counts
        {kSearchByName, "alcohol", {"Ethyl alcohol"}},
        {kSearchByName, "zzz", {}},
        {kSearchByFormula, "C6H6", {"Benzene"}},
        {kSearchByFormula, "c6h6", {"Benzene"}},
        {kSearchByFormula, "H6C6", {"Benzene"}},
        {kSearchByFormula, "CH3(CH2)2CH3", {"Butane", "Isobutane"}},
        {kSearchByFormula, "C6H6 benzene", {"Benzene"}},
        {kSearchByFormula, "C2H6O", {"Ethanol", "Ethyl alcohol", "Dimethyl ether"}},
        {kSearchByFormula, "CH3Cl", {"Chloromethane"}},
        {kSearchByFormula, "CH3CL", {}},
        {kSearchByFormula, "CO", {}},
        {kSearchByWeight, "78.1", {"Benzene"}},
        {kSearchByWeight, " 46.07 g/mol", {"Ethanol", "Ethyl alcohol", "Dimethyl ether"}},
        {kSearchByWeight, "about 78", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RunSearch(c.kind, c.text);
        EXPECT_EQ(m_pLog->HitNameSet(), c.names);
    }
}

TEST_F(CQMDListTest, StructureQueriesFindTheirHits)
{
    struct Case
    {
        const char* what;
        std::string smiles;
        int wildAtom; // heavy atom whose hydrogens become wild, -1 none
        int wild;
        Names names;
    };
    // Without a wild atom the query is looked up as a whole molecule, and ethanol gives one hit
    // although two records are stored. With one it matches as a part: methane with one open
    // hydrogen finds everything holding a methyl group, and with two open ones cyclohexane joins
    // in.
    const Case cases[] = {
        {"exact ethanol: one hit per conformer group", "CCO", -1, 0, {"Ethanol"}},
        {"exact benzene", "c1ccccc1", -1, 0, {"Benzene"}},
        {"exact, not stored", "CCCO", -1, 0, {}},
        // O-H with a wild valence: everything with a hydroxyl group
        {"hydroxyl-*", "O", 0, 1, {"Methanol", "Ethanol", "Acetic acid"}},
        {"methyl-*",
         "C",
         0,
         1,
         {"Methanol", "Ethanol", "Dimethyl ether", "Butane", "Isobutane", "Chloromethane",
          "Acetic acid", "Methylamine"}},
        {"amino-*", "N", 0, 1, {"Methylamine"}},
        // a wild valence may stand for a hydrogen: methyl groups count
        {"*-CH2-*",
         "C",
         0,
         2,
         {"Methanol", "Ethanol", "Dimethyl ether", "Butane", "Isobutane", "Chloromethane",
          "Acetic acid", "Methylamine", "Cyclohexane"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQuorDoc document;
        SetQuery(document, c.smiles, c.wildAtom, c.wild);
        RunSearch(kSearchByStructure, "", &document);
        EXPECT_EQ(m_pLog->HitNameSet(), c.names);
    }
}

TEST_F(CQMDListTest, ThePreviewMatchesTheLastQueryAndPartnersItsAtoms)
{
    CQuorDoc document;
    SetQuery(document, "O", 0, 1);
    RunSearch(kSearchByStructure, "", &document);
    auto pMethanol = MoleculeOf("CO", "preview");
    // No query is passed, so the list must still hold the one from its last search.
    ASSERT_TRUE(m_pList->MatchQuery(*pMethanol));
    int partnered = 0;
    for (const auto& pAtom : pMethanol->m_geometry.m_atoms)
        partnered += pAtom->m_pPartner != nullptr ? 1 : 0;
    EXPECT_EQ(partnered, 2); // the oxygen and its hydrogen
    // Dimethyl ether has an oxygen but no hydrogen on it, so the hydroxyl query fails.
    EXPECT_FALSE(m_pList->MatchQuery(*MoleculeOf("COC", "preview")));
}

TEST_F(CQMDListTest, ExactLookUpReportsTheQuerysSmilesAndProgressOnce)
{
    CQuorDoc document;
    // Written from the other end than the stored "CCO", so the hit is found only if both spellings
    // lead to the same key.
    CMolecule& query = SetQuery(document, "OCC");
    // A wild atom does not make the look-up a scan.
    query.GetAtom(0)->m_wildcard = 2;
    RunSearch(kSearchByStructure, "", &document);
    ASSERT_EQ(m_pLog->m_hits.size(), 1u);
    EXPECT_EQ(m_pLog->m_hits[0].m_text5.toStdString(), KeyOf(*MoleculeOf("CCO", "")));
    EXPECT_EQ(m_pLog->m_hits[0].m_text4.toStdString(), "  46.069");
    // A look-up reports 100 once, unlike a scan, which reports several steps.
    EXPECT_EQ(m_pLog->m_progress, std::vector<int>{100});
}

TEST_F(CQMDListTest, ScansReportRisingProgressUpTo100)
{
    RunSearch(kSearchByName, "e");
    const std::vector<int>& progress = m_pLog->m_progress;
    ASSERT_FALSE(progress.empty());
    // Strictly rising, so a percentage is never sent twice in a row.
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_LT(progress[i - 1], progress[i]);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_GT(progress.size(), 3u);
}

TEST_F(CQMDListTest, AQueryOfMoreThan500AtomsFindsNothing)
{
    // C170H342: 512 atoms, written to no SMILES.
    CNameIndexFiles files(m_dir.Path(), "large");
    auto pLarge = MoleculeOf(std::string(170, 'C'), "Large");
    // The large molecule itself is filed and loaded first, so the empty result cannot be put down
    // to its never having been added.
    ASSERT_TRUE(files.Add(*pLarge) && files.Close());
    ASSERT_TRUE(LoadIndex(m_index, m_dir.Path()));
    CQuorDoc document;
    SetQuery(document, std::string(170, 'C'));
    RunSearch(kSearchByStructure, "", &document);
    EXPECT_TRUE(m_pLog->m_hits.empty());
}

// Keys over several blocks of the scan's threads: the signals, hits in their
// order and the progress are those of a scan on one thread.
// Keys over several blocks of the scan's threads, loaded beside the small ones.
void LoadManyKeys(const std::string& directory, CNameDatabase& index)
{
    CNameIndexFiles files(directory, "many");
    // Twelve parts on either side of a carbon give 144 molecules, but fewer keys, since a pair
    // read backwards can be the same molecule: C-C-O and O-C-C are both ethanol. The entry count
    // is therefore asserted below and not assumed.
    const char* const parts[] = {"C",  "O",     "N",  "c1ccccc1", "C(=O)O", "CC",
                                 "Cl", "C1CC1", "OC", "c1ccncc1", "CO",     "N(C)C"};
    int number = 0;
    for (const char* first : parts) {
        for (const char* last : parts) {
            auto pMolecule =
                MoleculeOf(std::string(first) + "C" + last, "m" + std::to_string(++number));
            // A fatal assertion in a helper only leaves the helper. Callers wrap the call in
            // ASSERT_NO_FATAL_FAILURE so that the test itself stops as well.
            ASSERT_TRUE(files.Add(*pMolecule));
        }
    }
    ASSERT_TRUE(files.Close());
    ASSERT_TRUE(LoadIndex(index, directory));
    // Fewer entries would not fill several blocks, and tests with four threads would then show
    // little about merging results.
    ASSERT_GT(index.EntryCount(), 3 * COrderedScan::kBlockItems);
}

size_t MadeKeyGraphs(const CNameDatabase& index)
{
    size_t made = 0;
    for (const auto& entry : index.Entries())
        made += entry.second->m_keyGraph.IsMade() ? 1 : 0;
    return made;
}

TEST_F(CQMDListTest, AScanOnSeveralThreadsReportsWhatOneThreadReports)
{
    ASSERT_NO_FATAL_FAILURE(LoadManyKeys(m_dir.Path(), m_index));
    struct Case
    {
        const char* what;
        std::string smiles;
        int wildAtom;
        int wild;
    };
    const Case cases[] = {
        {"hydroxyl-*", "O", 0, 1}, {"phenyl-*", "c1ccccc1", 0, 1}, {"methyl-*", "C", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQuorDoc document;
        SetQuery(document, c.smiles, c.wildAtom, c.wild);
        // The run on one thread is the reference, and the same query is then repeated on four.
        // Equal event lists mean the same hits in the same order with the same running counts.
        m_pList->SetScanThreads(1);
        RunSearch(kSearchByStructure, "", &document);
        const std::vector<std::string> events = m_pLog->m_events;
        const std::vector<int> progress = m_pLog->m_progress;
        // Guards against a comparison of two nearly empty lists, which would pass without showing
        // anything.
        EXPECT_GT(m_pLog->m_hits.size(), 5u);
        m_pList->SetScanThreads(4);
        RunSearch(kSearchByStructure, "", &document);
        EXPECT_EQ(m_pLog->m_events, events);
        EXPECT_EQ(m_pLog->m_progress, progress);
    }
}

// The scan makes a key's graph when it first needs it: the first search after
// a load, the searches after it and those once every graph is made report
// the same hits.
TEST_F(CQMDListTest, SearchesBeforeAndAfterTheKeyGraphsAreMadeFindTheSameHits)
{
    ASSERT_NO_FATAL_FAILURE(LoadManyKeys(m_dir.Path(), m_index));
    // Loading makes no graphs at all; they come into being during a search.
    EXPECT_EQ(MadeKeyGraphs(m_index), 0u);
    struct Case
    {
        const char* what;
        std::string smiles;
        int wildAtom;
        int wild;
    };
    // The order counts. Phenyl-* must stay first, because the graphs made are counted after the
    // first search and a broader query would make more of them. Hydroxyl-* must stay second,
    // because its event list is checked by index at the end.
    const Case cases[] = {{"phenyl-*", "c1ccccc1", 0, 1},
                          {"hydroxyl-*", "O", 0, 1},
                          {"cyclopropyl-*", "C1CC1", 0, 1},
                          {"*-CH2-*", "C", 0, 2},
                          {"two-part query", "CO.C", 0, 1}};
    std::vector<std::vector<std::string>> first;
    for (const Case& c : cases) {
        CQuorDoc document;
        SetQuery(document, c.smiles, c.wildAtom, c.wild);
        RunSearch(kSearchByStructure, "", &document);
        first.push_back(m_pLog->m_events);
        if (first.size() == 1) {
            // Phenyl-* needs the graphs of aromatic keys alone.
            EXPECT_GT(MadeKeyGraphs(m_index), 0u);
            EXPECT_LT(MadeKeyGraphs(m_index), m_index.EntryCount() / 2);
        }
    }
    const auto expectSameHits = [&]() {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].what);
            CQuorDoc document;
            SetQuery(document, cases[i].smiles, cases[i].wildAtom, cases[i].wild);
            RunSearch(kSearchByStructure, "", &document);
            EXPECT_EQ(m_pLog->m_events, first[i]);
        }
    };
    // By now a part of the graphs exists, left by the five searches above. The same lists are
    // expected again after every remaining graph has been made by hand.
    expectSameHits();
    CFragment scratch;
    for (const auto& [key, pEntry] : m_index.Entries())
        (void)pEntry->m_keyGraph.Get(key, scratch);
    expectSameHits();
    // These are events, not hits. A list holds clear, complete and two events per hit, so more
    // than 20 means at least ten hits.
    EXPECT_GT(first[1].size(), 20u); // hydroxyl-* finds many
}

// Several searchers start on a fresh load at once, each scanning on several
// threads: they make the same graphs at the same moment, and each reports
// what a search reports once the graphs are made.
TEST_F(CQMDListTest, FirstSearchesRunningAtOnceReportTheirHits)
{
    ASSERT_NO_FATAL_FAILURE(LoadManyKeys(m_dir.Path(), m_index));
    constexpr int kSearchers = 3;
    GetPreferences().m_qcdFilters = kSearchByStructure | kAllMethods;
    for (const char* smiles : {"O", "c1ccccc1"}) {
        SCOPED_TRACE(smiles);
        // The searches of the previous round have made graphs, so each round needs a new load to
        // start from none. The assertion two lines on checks that it did.
        m_index.Reload(m_dir.Path());
        ASSERT_TRUE(m_index.Wait());
        ASSERT_EQ(MadeKeyGraphs(m_index), 0u);
        CQuorDoc document;
        SetQuery(document, smiles, 0, 1);
        std::vector<std::unique_ptr<CQMDList>> lists;
        std::vector<std::unique_ptr<CSearchLog>> logs;
        for (int i = 0; i < kSearchers; ++i) {
            lists.push_back(std::make_unique<CQMDList>(nullptr, m_index));
            logs.push_back(std::make_unique<CSearchLog>(*lists.back()));
            lists.back()->SetScanThreads(4);
        }
        // All are started before the event loop runs again, so that their scans can overlap.
        for (auto& pList : lists)
            ASSERT_EQ(pList->Search(&document), 0);
        // One event loop serves them all: a search may complete while
        // another is awaited.
        const auto allComplete = [&logs]() {
            return std::all_of(logs.begin(), logs.end(),
                               [](const auto& pLog) { return pLog->m_completes == 1; });
        };
        while (!allComplete())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_GT(MadeKeyGraphs(m_index), 0u);
        // Runs alone once the others are done and serves as the reference for their hits. Names
        // are compared as vectors, so the order must agree too.
        RunSearch(kSearchByStructure, "", &document);
        EXPECT_GT(m_pLog->m_hits.size(), 5u);
        for (const auto& pLog : logs)
            EXPECT_EQ(pLog->HitNames(), m_pLog->HitNames());
        // Logs before lists, since each log refers to its list. Both are gone before the next
        // round reloads the index.
        logs.clear();
        lists.clear();
    }
}

// A reload after the database changed holds the new keys, none of their
// graphs made, and a search finds the new keys' hits alone.
TEST_F(CQMDListTest, AReloadAfterTheDatabaseChangedSearchesTheNewKeysOnly)
{
    CQuorDoc document;
    SetQuery(document, "O", 0, 1);
    RunSearch(kSearchByStructure, "", &document);
    EXPECT_EQ(m_pLog->HitNameSet(), (Names{"Methanol", "Ethanol", "Acetic acid"}));
    EXPECT_GT(MadeKeyGraphs(m_index), 0u);
    {
        // The same base name as in SetUp, so the eleven molecules filed there are replaced by
        // three and not added to.
        CNameIndexFiles files(m_dir.Path(), "small");
        for (const CFixtureMolecule& m : {CFixtureMolecule{"OCCO", "Glycol"},
                                          CFixtureMolecule{"Oc1ccccc1", "Phenol"},
                                          CFixtureMolecule{"CCOCC", "Diethyl ether"}})
            ASSERT_TRUE(files.Add(*MoleculeOf(m.m_smiles, m.m_name)));
        ASSERT_TRUE(files.Close());
    }
    m_index.Reload(m_dir.Path());
    ASSERT_TRUE(m_index.Wait());
    EXPECT_EQ(m_index.EntryCount(), 3u);
    EXPECT_EQ(MadeKeyGraphs(m_index), 0u);
    RunSearch(kSearchByStructure, "", &document);
    // Diethyl ether is among the new keys but has no hydroxyl group, so two of the three are
    // found.
    EXPECT_EQ(m_pLog->HitNameSet(), (Names{"Glycol", "Phenol"}));
}

TEST_F(CQMDListTest, TheIsomerSearchKeepsTheQuerysFormula)
{
    CQuorDoc document;
    SetQuery(document, "OCC");
    RunSearch(kSearchForIsomers, "", &document);
    EXPECT_EQ(m_pLog->HitNameSet(), (Names{"Ethanol", "Ethyl alcohol", "Dimethyl ether"}));
    // RunSearch passed an empty text, so the search itself wrote the formula here. It has the
    // canonical form, in which a count of 1 is spelled out.
    EXPECT_EQ(m_pList->m_searchText, "C2H6O1");
}

TEST_F(CQMDListTest, HitsCarryTheRecordsTexts)
{
    RunSearch(kSearchByName, "Benzene");
    ASSERT_EQ(m_pLog->m_hits.size(), 1u);
    const CSearchHit& hit = m_pLog->m_hits[0];
    EXPECT_EQ(hit.m_text3.toStdString(), "Benzene");
    // The weight is text padded to eight characters, so the two leading blanks belong to the
    // expected value.
    EXPECT_EQ(hit.m_text4.toStdString(), "  78.114");
    EXPECT_EQ(hit.m_text5.toStdString(), KeyOf(*MoleculeOf("c1ccccc1", "")));
    EXPECT_EQ(hit.m_text6.toStdString(), "NULL");
    // isNull is stricter than isEmpty: these texts were never set, not set to nothing.
    EXPECT_TRUE(hit.m_text1.isNull() && hit.m_text2.isNull());
    EXPECT_NE(hit.m_handle1, 0u);
    EXPECT_EQ(hit.m_handle2, 0u);
}

// ---- the protocol ----

TEST_F(CQMDListTest, HitsArriveInOrderBetweenClearAndComplete)
{
    RunSearch(kSearchByName, "eth");
    // Methanol, ethanol's two records, dimethyl ether, chloromethane and
    // methylamine, in key order.
    const std::vector<std::string>& names = m_pLog->m_events;
    // Clear, six pairs of count and hit, and complete make 14. Pair n therefore sits at 2n - 1 and
    // 2n, which the loop relies on.
    ASSERT_EQ(names.size(), 14u);
    EXPECT_EQ(names.front(), "clear");
    for (size_t n = 1; n <= 6; ++n) {
        EXPECT_EQ(names[2 * n - 1], "count " + std::to_string(n));
        EXPECT_EQ(names[2 * n].substr(0, 4), "hit ");
    }
    EXPECT_EQ(names.back(), "complete 0");
    EXPECT_TRUE(m_pLog->m_idleAtComplete);
    EXPECT_EQ(m_pList->HitsFound(), 6);
}

TEST_F(CQMDListTest, AnEmptyTextOrQueryCompletesWithoutHitsOrProgress)
{
    for (uint32_t kind : {kSearchByName, kSearchByFormula, kSearchByWeight}) {
        RunSearch(kind, "");
        // Clear and complete still come, so a receiver sees old hits removed and the search ended
        // even when there was nothing to look for.
        EXPECT_EQ(m_pLog->m_events, (std::vector<std::string>{"clear", "complete 0"}));
        EXPECT_TRUE(m_pLog->m_progress.empty());
    }
    CQuorDoc document;
    document.NewMolecule(-1, "empty", true);
    RunSearch(kSearchByStructure, "", &document);
    EXPECT_EQ(m_pLog->m_events, (std::vector<std::string>{"clear", "complete 0"}));
}

TEST_F(CQMDListTest, RefusedSearchesEmitNothing)
{
    // 1: the index is not loaded.
    CNameDatabase unloaded;
    {
        CQMDList list(nullptr, unloaded);
        CSearchLog log(list);
        list.m_searchText = "ben";
        GetPreferences().m_qcdFilters = kSearchByName | kAllMethods;
        EXPECT_EQ(list.Search(nullptr), 1);
        EXPECT_FALSE(list.IsSearching());
        // Delivers whatever might be queued. Without it the log would be empty even if the refused
        // search had emitted something.
        QCoreApplication::processEvents();
        EXPECT_TRUE(log.m_events.empty());
    }
    // 0 and nothing started: a structure search without a focus molecule.
    GetPreferences().m_qcdFilters = kSearchByStructure | kAllMethods;
    CQuorDoc empty;
    // Unlike the unloaded index, this is not reported as an error. A caller that needs to know
    // whether a search is under way has to ask IsSearching.
    EXPECT_EQ(m_pList->Search(&empty), 0);
    EXPECT_EQ(m_pList->Search(nullptr), 0);
    EXPECT_FALSE(m_pList->IsSearching());
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_pLog->m_events.empty());
}

TEST_F(CQMDListTest, StopWhileIdleChangesNothing)
{
    m_pList->StopSearch();
    // A request made while nothing runs must not linger, or it would end the next search at once.
    EXPECT_FALSE(m_pList->IsStopRequested());
    RunSearch(kSearchByName, "ben");
    EXPECT_EQ(m_pLog->m_events.back(), "complete 0");
    EXPECT_EQ(m_pLog->HitNames(), std::vector<std::string>{"Benzene"});
}

// A scan held at its first entry until the test lets it go.
class CHeldScan
{
public:
    // The hook refers to this object and to the list, and it stays set when this object is gone. A
    // test that searches again afterwards must clear or replace it first.
    explicit CHeldScan(CQMDList& list)
    {
        list.SetScanSeam([this, &list]() {
            // The exchange lets exactly one call through, even if several scan threads arrive
            // together. The promise can be fulfilled only once, so a second pass would throw.
            if (m_first.exchange(false)) {
                m_reached.set_value();
                // Held until a stop request (or the test) releases it.
                while (!list.IsStopRequested() && !m_released)
                    std::this_thread::yield();
            }
        });
    }
    // A promise hands out its future only once, so this may be called once per object.
    void WaitUntilReached() { m_reached.get_future().wait(); }
    void Release() { m_released = true; }

private:
    std::atomic<bool> m_first{true};
    std::atomic<bool> m_released{false};
    std::promise<void> m_reached;
};

TEST_F(CQMDListTest, ASecondSearchWhileOneRunsIsRefused)
{
    CHeldScan held(*m_pList);
    GetPreferences().m_qcdFilters = kSearchByName | kAllMethods;
    m_pList->m_searchText = "e";
    ASSERT_EQ(m_pList->Search(nullptr), 0);
    // From here the search is certain to be running, so the refusal with code 2 does not depend on
    // timing.
    held.WaitUntilReached();
    EXPECT_TRUE(m_pList->IsSearching());
    EXPECT_EQ(m_pList->Search(nullptr), 2);
    held.Release();
    m_pLog->WaitForComplete();
    // one clearHits: the refused search emitted none
    EXPECT_EQ(std::count(m_pLog->m_events.begin(), m_pLog->m_events.end(), "clear"), 1);
    EXPECT_EQ(m_pLog->m_events.back(), "complete 0");
}

// The worker's signals reach the GUI thread a batch at a time: a batch that
// holds the end of one search and the start of the next keeps them in order.
TEST_F(CQMDListTest, SearchesInARowKeepTheirSignalsInOrderWhateverTheBatches)
{
    GetPreferences().m_qcdFilters = kSearchByName | kAllMethods;
    m_pList->m_searchText = "e";
    m_pLog->Clear();
    // The first search ends before the GUI thread takes any of its signals.
    ASSERT_EQ(m_pList->Search(nullptr), 0);
    // Spins without running the event loop, so every signal of the first search stays queued until
    // after the second has begun.
    while (m_pList->IsSearching())
        std::this_thread::yield();
    // The second has made its clearHits by the time it is held.
    CHeldScan held(*m_pList);
    // A hit by the first search's queued signals cannot block this start: IsSearching turned false
    // without any of them having been delivered.
    ASSERT_EQ(m_pList->Search(nullptr), 0);
    held.WaitUntilReached();
    held.Release();
    // WaitForComplete would return after the first of the two completes, so both are counted here.
    while (m_pLog->m_completes < 2)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const std::vector<std::string>& events = m_pLog->m_events;
    ASSERT_EQ(events.size() % 2, 0u);
    // The same text over the same index gives both searches equally many events, so the second
    // starts exactly halfway. More than four per half means at least two hits each.
    const size_t half = events.size() / 2;
    ASSERT_GT(half, 4u);
    for (size_t search = 0; search < 2; ++search) {
        const size_t first = search * half;
        EXPECT_EQ(events[first], "clear");
        for (size_t n = 1; 2 * n < half - 1; ++n) {
            EXPECT_EQ(events[first + 2 * n - 1], "count " + std::to_string(n));
            EXPECT_EQ(events[first + 2 * n].substr(0, 4), "hit ");
        }
        EXPECT_EQ(events[first + half - 1], "complete 0");
    }
}

TEST_F(CQMDListTest, AStopBeforeTheFirstHitCompletesWithoutHits)
{
    CHeldScan held(*m_pList);
    GetPreferences().m_qcdFilters = kSearchByName | kAllMethods;
    m_pList->m_searchText = "e";
    ASSERT_EQ(m_pList->Search(nullptr), 0);
    held.WaitUntilReached();
    // Also frees the held scan, which watches for a stop request. Release is not needed.
    m_pList->StopSearch();
    m_pLog->WaitForComplete();
    EXPECT_EQ(m_pLog->m_events, (std::vector<std::string>{"clear", "complete 1"}));
    EXPECT_TRUE(m_pLog->m_idleAtComplete);
    // The next search starts afresh.
    m_pList->SetScanSeam({});
    RunSearch(kSearchByName, "ben");
    EXPECT_EQ(m_pLog->m_events.back(), "complete 0");
    EXPECT_FALSE(m_pList->IsStopRequested());
}

TEST_F(CQMDListTest, EmptyingTheIndexStopsAndJoinsTheRunningSearchFirst)
{
    struct Case
    {
        const char* what;
        std::function<void(CNameDatabase&, const std::string&)> empty;
    };
    const Case cases[] = {
        {"reload", [](CNameDatabase& index, const std::string& dir) { index.Reload(dir); }},
        {"start", [](CNameDatabase& index, const std::string& dir) { index.Start(dir); }},
        {"shutdown", [](CNameDatabase& index, const std::string&) { index.Shutdown(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded anew for every case, because the case before may have left the index empty, as a
        // shutdown does.
        ASSERT_TRUE(LoadIndex(m_index, m_dir.Path()));
        CHeldScan held(*m_pList);
        GetPreferences().m_qcdFilters = kSearchByName | kAllMethods;
        m_pList->m_searchText = "e";
        m_pLog->Clear();
        ASSERT_EQ(m_pList->Search(nullptr), 0);
        held.WaitUntilReached();
        // The call returns only once the search has ended: the map it empties
        // is no longer walked.
        c.empty(m_index, m_dir.Path());
        // The emptying call ran on this thread with no event loop turning, so the search was able
        // to end without its signals being delivered. They are still queued and are collected by
        // the wait below.
        EXPECT_FALSE(m_pList->IsSearching());
        (void)m_index.Wait();
        m_pLog->WaitForComplete();
        EXPECT_EQ(m_pLog->m_events, (std::vector<std::string>{"clear", "complete 1"}));
    }
}

TEST_F(CQMDListTest, ManySearchesInARowLeaveNoThreadBehind)
{
    const auto threads = []() {
        // Linux lists one directory per thread of the process here, so the number of entries is
        // the number of threads.
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    // One search comes before the baseline, so that threads started once and kept are already
    // counted. A worker left behind by every search would then add about a hundred.
    RunSearch(kSearchByName, "ben");
    const auto before = threads();
    for (int i = 0; i < 100; ++i)
        RunSearch(kSearchByName, "ben");
    // The last worker may still be on its way out.
    EXPECT_LE(threads(), before + 1);
    EXPECT_EQ(m_pLog->HitNames(), std::vector<std::string>{"Benzene"});
}

// ---- filters ----

// Raw records of two directories, with methods and data flags of their own.
class CQMDListFilterTest : public CQMDListTest
{
protected:
    void SetUp() override
    {
        CQMDListTest::SetUp();
        const std::string second = m_dir / "second";
        std::filesystem::create_directory(second);
        // The base fixture's molecules stay in this directory. The "x " in front of each raw name
        // lets a search for it pick these five records alone.
        WriteRecords(m_dir.Path(), {{"C", "x 3-21G", "3-21G", 0},
                                    {"CC", "x AM1", "AM1", 0},
                                    {"CCC", "x B3LYP", "B3LYP/6-31G*", kIndexCalculatedIR}});
        WriteRecords(second, {{"CCCC", "x NULL", "NULL", kIndexCalculatedIR},
                              {"CCCCC", "x 6-31G*", "6-31G*", 0}});
        // Two directories joined by "|". The first corresponds to bit 0x1 of the directory mask
        // and the second to 0x2.
        ASSERT_TRUE(LoadIndex(m_index, m_dir.Path() + "|" + second));
    }

    struct CRaw
    {
        const char* m_smiles;
        const char* m_name;
        const char* m_method;
        uint16_t m_flags;
    };

    static void WriteRecords(const std::string& directory, const std::vector<CRaw>& records)
    {
        RawEntryFile(directory);
        CStream out;
        ASSERT_TRUE(out.OpenFile(directory + "/raw.qvindex", "w"));
        int32_t offset = 0;
        for (const CRaw& raw : records) {
            CIndexFileRecord record = RawRecord(raw.m_smiles, raw.m_name);
            record.m_method = raw.m_method;
            record.m_flags = raw.m_flags;
            // Each record gets an offset of its own, counted up from 0.
            record.m_offset = offset++;
            ASSERT_TRUE(WriteRawIndexRecord(out, record));
        }
        ASSERT_TRUE(out.CloseChecked());
    }
};

TEST_F(CQMDListFilterTest, MethodDataAndDirectoryFiltersKeepTheirRecords)
{
    struct Case
    {
        const char* what;
        uint32_t methods;
        uint32_t data;
        uint32_t directories;
        Names names;
    };
    // A record must pass all three filters together: calculated IR holds for two records, and the
    // second directory narrows that to one. Data bits of 0 ask for nothing and let every record
    // through.
    const Case cases[] = {
        {"all", kAllMethods, 0, 0xFFFFFFFFu, {"x 3-21G", "x AM1", "x B3LYP", "x NULL", "x 6-31G*"}},
        {"3-21G only", 0x1, 0, 0xFFFFFFFFu, {"x 3-21G"}},
        // AM1's bit lies outside the list's methods: it counts as other
        {"other", 0x10, 0, 0xFFFFFFFFu, {"x AM1", "x NULL"}},
        {"6-31G* and B3LYP", 0x6, 0, 0xFFFFFFFFu, {"x B3LYP", "x 6-31G*"}},
        {"calculated IR", kAllMethods, 0x100, 0xFFFFFFFFu, {"x B3LYP", "x NULL"}},
        {"first directory", kAllMethods, 0, 0x1, {"x 3-21G", "x AM1", "x B3LYP"}},
        {"second directory", kAllMethods, 0, 0x2, {"x NULL", "x 6-31G*"}},
        {"IR in the second", kAllMethods, 0x100, 0x2, {"x NULL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPreferences& preferences = GetPreferences();
        preferences.m_qcdMask = c.data;
        preferences.m_qcdDirectoryMask = c.directories;
        // Set by hand, because RunSearch always adds kAllMethods and would undo the choice of
        // methods.
        preferences.m_qcdFilters = kSearchByName | c.methods;
        m_pList->m_searchText = "x ";
        m_pLog->Clear();
        ASSERT_EQ(m_pList->Search(nullptr), 0);
        m_pLog->WaitForComplete();
        EXPECT_EQ(m_pLog->HitNameSet(), c.names);
    }
}

// The scan's entry tests on raw records: weights and screens as the index
// holds them, every key a methanol.
class CQMDListPretestTest : public CQMDListTest
{
protected:
    void SetUp() override
    {
        CQMDListTest::SetUp();
        // The query is an O-H with one wild valence, so the least a match can weigh is one oxygen
        // and one hydrogen. The two records below lie 0.0015 and 0.0005 under that, either side of
        // the tolerance.
        const double minimum = g_colorTable.ElementMass(8) + g_colorTable.ElementMass(1);
        const std::string second = m_dir / "second";
        std::filesystem::create_directory(second);
        // "CO", "OC" and "C(O)" all spell methanol but differ as keys, which gives three separate
        // entries of the same structure.
        WriteWeighted(m_dir.Path(), {{"CO", "too light", minimum - 0.0015, "3-21G"},
                                     {"OC", "just heavy enough", minimum - 0.0005, "3-21G"},
                                     {"C(O)", "split filters", 32.0, "3-21G"}});
        // The second record of the split entry passes the directory filter
        // only, the first the method filter only.
        WriteWeighted(second, {{"C(O)", "split filters", 32.0, "AM1"}});
        ASSERT_TRUE(LoadIndex(m_index, m_dir.Path() + "|" + second));
    }

    struct CWeighted
    {
        const char* m_smiles;
        const char* m_name;
        double m_weight;
        const char* m_method;
    };

    static void WriteWeighted(const std::string& directory, const std::vector<CWeighted>& rows)
    {
        RawEntryFile(directory);
        CStream out;
        ASSERT_TRUE(out.OpenFile(directory + "/raw.qvindex", "w"));
        int32_t offset = 0;
        for (const CWeighted& row : rows) {
            CIndexFileRecord record = RawRecord(row.m_smiles, row.m_name);
            record.m_weight = row.m_weight;
            record.m_method = row.m_method;
            // All screen bits are set, so that no entry is rejected by its screens and the outcome
            // rests on weight and filters.
            std::fill(std::begin(record.m_screens), std::end(record.m_screens), ~0ull);
            record.m_offset = offset++;
            ASSERT_TRUE(WriteRawIndexRecord(out, record));
        }
        ASSERT_TRUE(out.CloseChecked());
    }
};

TEST_F(CQMDListPretestTest, EntriesLighterThanTheQueryLessItsWildValencesAreSkipped)
{
    CQuorDoc document;
    SetQuery(document, "O", 0, 1);
    RunSearch(kSearchByStructure, "", &document);
    Names found;
    // The molecules of the base fixture are still in the first directory, and three of them hold a
    // hydroxyl group. They are left out to look at the raw records only.
    for (const std::string& name : m_pLog->HitNames())
        if (name != "Methanol" && name != "Ethanol" && name != "Acetic acid")
            found.insert(name);
    // one hit per record of the split entry: their methods differ
    EXPECT_EQ(found, (Names{"just heavy enough", "split filters", "split filters"}));
}

TEST_F(CQMDListPretestTest, AnEntryWhoseRecordsPassFiltersOnlySeparatelyGivesNoHit)
{
    CQuorDoc document;
    SetQuery(document, "O", 0, 1);
    GetPreferences().m_qcdDirectoryMask = 0x2;
    // 3-21G alone: the first directory's record passes the methods, the
    // second's the directories, none both.
    GetPreferences().m_qcdFilters = kSearchByStructure | 0x1;
    m_pLog->Clear();
    ASSERT_EQ(m_pList->Search(&document), 0);
    m_pLog->WaitForComplete();
    EXPECT_TRUE(m_pLog->m_hits.empty());
    // Adding 0x10, which takes in methods outside the list such as AM1, lets the second
    // directory's record pass both filters by itself. The first directory's record still fails the
    // directory mask, hence a single hit.
    GetPreferences().m_qcdFilters = kSearchByStructure | 0x11;
    m_pLog->Clear();
    ASSERT_EQ(m_pList->Search(&document), 0);
    m_pLog->WaitForComplete();
    EXPECT_EQ(m_pLog->HitNames(), std::vector<std::string>{"split filters"});
}

// The weight column reads as printf's "%8.3f" would write it: padded to eight,
// rounded as printf rounds (halves of binary fractions to even), and wider
// weights unpadded.
class CQMDListWeightTextTest : public CQMDListPretestTest
{
protected:
    void SetUp() override
    {
        // Calls the outermost base on purpose and skips the direct one, whose weighted records and
        // second directory are not wanted here.
        CQMDListTest::SetUp();
        std::vector<CWeighted> rows;
        for (size_t i = 0; i < std::size(kWeights); ++i)
            rows.push_back({kKeys[i], "weighed", kWeights[i], "3-21G"});
        WriteWeighted(m_dir.Path(), rows);
        ASSERT_TRUE(LoadIndex(m_index, m_dir.Path()));
    }

    // Keys and weights are paired by index, so the two arrays must stay equally long. The keys
    // differ, so each weight gets an entry of its own.
    static constexpr const char* kKeys[] = {"C", "CC", "CCC", "CCCC", "CCCCC", "CCCCCC",
                                            "CCCCCCC", "CCCCCCCC", "CCCCCCCCC", "CCCCCCCCCC"};
    // Chosen for rounding and width: 999.9996 rounds up to 1000.000 and just fills the eight
    // characters, 0.0625 is an exact binary half, and 12345.6789 needs nine characters and gets no
    // padding.
    static constexpr double kWeights[] = {0.0,      0.0625,       0.0005,    2.5,
                                          9.9995,   999.9996,     1234.5678, 12345.6789,
                                          123456789.125, 16.0000000001};
};

TEST_F(CQMDListWeightTextTest, TheWeightColumnIsPrintfsEightWideThreeDecimals)
{
    RunSearch(kSearchByName, "weighed");
    ASSERT_EQ(m_pLog->m_hits.size(), std::size(kWeights));
    std::multiset<std::string> expected;
    for (double weight : kWeights) {
        char text[64];
        // The expected text comes from printf itself, so the test holds the column to the
        // library's rounding and not to a table typed by hand.
        std::snprintf(text, sizeof text, "%8.3f", weight);
        expected.insert(text);
    }
    std::multiset<std::string> shown;
    for (const CSearchHit& hit : m_pLog->m_hits)
        shown.insert(hit.m_text4.toStdString());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(shown.count("   0.062"), 1u); // 0.0625: the half rounds to even
    EXPECT_EQ(shown.count("12345.679"), 1u);
}

// ---- the table and retrieval ----

TEST_F(CQMDListTest, TheTableHasItsColumnsAndShowsOriginsOnlyInTestMode)
{
    const std::vector<std::pair<std::string, int>> columns = {
        {"Name", 160}, {"Weight", 80}, {"Smiles", 200}, {"Basis", 80}, {"Origin", 80}};
    ASSERT_EQ(m_pList->columnCount(), 5);
    EXPECT_TRUE(m_pList->isColumnHidden(4));
    // The column does not follow the preference at once; the next search brings it up to date, in
    // both directions.
    GetPreferences().m_testMode = 1;
    RunSearch(kSearchByName, "ben");
    EXPECT_FALSE(m_pList->isColumnHidden(4));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(m_pList->horizontalHeaderItem(i)->text().toStdString(), columns[i].first);
        EXPECT_EQ(m_pList->columnWidth(i), columns[i].second);
    }
    EXPECT_TRUE(m_pList->isSortingEnabled());
    EXPECT_EQ(m_pList->horizontalHeader()->sortIndicatorSection(), 0);
    GetPreferences().m_testMode = 0;
    RunSearch(kSearchByName, "ben");
    EXPECT_TRUE(m_pList->isColumnHidden(4));
}

class CQMDListRetrieveTest : public CQMDListTest
{
protected:
    // Rows of the hits of a name search.
    void FillRows(const std::string& text)
    {
        RunSearch(kSearchByName, text);
        // The test adds the rows itself from the logged hits, after the search has completed.
        for (const CSearchHit& hit : m_pLog->m_hits)
            m_pList->AppendHitRow(hit);
    }

    int RowOf(const std::string& name) const
    {
        // Sorting is enabled, so a row's place says nothing about the order in which hits were
        // added, and rows are looked up by name. The result is -1 if there is none, which Retrieve
        // answers with false.
        for (int row = 0; row < m_pList->rowCount(); ++row)
            if (m_pList->item(row, 0)->text().toStdString() == name)
                return row;
        return -1;
    }
};

TEST_F(CQMDListRetrieveTest, ARetrievedHitIsTheNewFocusInViewMode)
{
    FillRows("e");
    CQuorDoc document;
    // A molecule of the same name is already there, so the retrieved one has to be given another.
    document.NewMolecule(-1, "Ethanol", true);
    document.SetMode(MODE_ADD);
    // Asked for before the retrieval. Afterwards the name would be taken and the document would
    // offer a different one.
    const std::string expectedName = document.UniqueMoleculeName("Ethanol");
    ASSERT_TRUE(m_pList->Retrieve(&document, RowOf("Ethanol")));
    ASSERT_EQ(document.MoleculeCount(), 2);
    CMolecule* pRetrieved = document.GetMolecule(1);
    EXPECT_EQ(document.GetFocus(), pRetrieved);
    EXPECT_EQ(pRetrieved->GetMode(), MODE_VIEW);
    EXPECT_EQ(pRetrieved->GetPath(), expectedName);
    EXPECT_NE(expectedName, "Ethanol");
    EXPECT_EQ(KeyOf(*pRetrieved), KeyOf(*MoleculeOf("CCO", "")));
    EXPECT_EQ(m_pList->CurrentHitName(), QString());
    m_pList->setCurrentCell(RowOf("Benzene"), 0);
    EXPECT_EQ(m_pList->CurrentHitName(), "Benzene");
}

TEST_F(CQMDListRetrieveTest, WhatCannotBeRetrievedReturnsFalseAndAddsNothing)
{
    FillRows("e");
    CQuorDoc document;
    // rowCount() is one past the last row, so this and -1 test both ends of the valid range.
    EXPECT_FALSE(m_pList->Retrieve(&document, m_pList->rowCount()));
    EXPECT_FALSE(m_pList->Retrieve(&document, -1));
    // a row without a handle
    const int row = m_pList->rowCount();
    m_pList->insertRow(row);
    m_pList->setItem(row, 0, new QTableWidgetItem("no handle"));
    EXPECT_FALSE(m_pList->Retrieve(&document, row));
    // a handle from before a reload
    const int benzene = RowOf("Benzene");
    ASSERT_TRUE(LoadIndex(m_index, m_dir.Path()));
    EXPECT_FALSE(m_pList->Retrieve(&document, benzene));
    EXPECT_EQ(document.MoleculeCount(), 0);
}

TEST_F(CQMDListRetrieveTest, AnEntryFileThatCannotBeOpenedIsReportedAndLeavesNoMolecule)
{
    FillRows("ben");
    // The hits came from the index already in memory. Only the retrieval has to open the entry
    // file, so the failure shows up there.
    std::filesystem::remove(m_dir / "small.qventry");
    CQuorDoc document;
    CQueuedAnswers answers;
    // An answer waiting in the queue lets the message be dismissed without a user.
    answers.Queue("OK");
    EXPECT_FALSE(m_pList->Retrieve(&document, 0));
    EXPECT_EQ(document.MoleculeCount(), 0);
    ASSERT_EQ(answers.Asked().size(), 1u);
    // rfind with position 0 can match only at the start, so the result 0 means that the message
    // begins with this text. What follows the path is left open.
    EXPECT_EQ(answers.Asked()[0].m_text.rfind(
                  "Unable to open database entry file: " + (m_dir / "small.qventry"), 0),
              0u);
}

// ---- formulas and key counts ----

TEST(CQMDListFormula, CanonicalFormsOfTypedFormulas)
{
    struct Case
    {
        std::string text;
        std::string formula;
    };
    // Carbon comes first, then hydrogen, then the others by rising atomic number, each with its
    // count. A group multiplies its contents: Fe2(SO4)3 has 4 times 3 oxygens and gives O12S3Fe2.
    // Reading stops at the first thing that fits nowhere and keeps what came before, so "CL" gives
    // C1 and "C2(H" gives C2. Case decides between "Co", cobalt, and "CO" or "co", carbon and
    // oxygen.
    const Case cases[] = {{"C6H6", "C6H6"},
                          {"c6h6", "C6H6"},
                          {"H6C6", "C6H6"},
                          {"CH3(CH2)2CH3", "C4H10"},
                          {"C6H6 benzene", "C6H6"},
                          {"CO", "C1O1"},
                          {"co", "C1O1"},
                          {"Co", "Co1"},
                          {"Cl", "Cl1"},
                          {"CL", "C1"},
                          {"CH4", "C1H4"},
                          {"Ca(OH)2", "H2O2Ca1"},
                          {"C2(H", "C2"},
                          {"2C", ""},
                          {"", ""},
                          {"Fe2(SO4)3", "O12S3Fe2"},
                          {"(CH3)3", "C3H9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double weight = -1.0;
        EXPECT_EQ(CQMDList::CanonicalFormula(c.text, weight), c.formula);
    }
    // Parsing stops at a blank with success, at a letter starting no symbol
    // and at an open group with failure.
    struct Parse
    {
        std::string text;
        bool read;
        size_t stop;
    };
    // The stop position tells how far the text was read: 4 in "C6H6 benzene" is the blank, 1 in
    // "CL" is the L, and 7 is the whole of "Ca(OH)2".
    const Parse parses[] = {{"C6H6 benzene", true, 4},
                            {"CL", false, 1},
                            {"C2(H", false, 4},
                            {"Ca(OH)2", true, 7},
                            {"Xx", false, 0}};
    for (const Parse& p : parses) {
        SCOPED_TRACE(p.text);
        int counts[CQMDList::kFormulaElements] = {};
        double parsedWeight = 0.0;
        size_t position = 0;
        EXPECT_EQ(CQMDList::ParseFormula(p.text, position, parsedWeight, counts), p.read);
        EXPECT_EQ(position, p.stop);
    }
    double weight = 0.0;
    (void)CQMDList::CanonicalFormula("C6H6", weight);
    EXPECT_NEAR(weight, 78.114, 0.001);
    (void)CQMDList::CanonicalFormula("2C", weight);
    // The variable still held benzene's weight, so a text that yields no formula must set the
    // weight back to 0.
    EXPECT_EQ(weight, 0.0);
}

TEST(CQMDListKeyCounts, CountsEveryAtomOfTheSmilesSyntax)
{
    struct Case
    {
        std::string key;
        std::vector<std::pair<int, int>> counts; // element, count; others 0
    };
    // Hydrogens are not counted, nor are isotope numbers, charges or ring numbers: "[13CH3]O" is
    // one carbon and one oxygen. Outside brackets "CS" is carbon and sulfur and "NO" nitrogen and
    // oxygen, while "[Sc]" is a single atom.
    const Case cases[] = {
        {"CO", {{6, 1}, {8, 1}}},
        {"CS", {{6, 1}, {16, 1}}},
        {"NO", {{7, 1}, {8, 1}}},
        {"OS(=O)O", {{8, 3}, {16, 1}}},
        {"c1ccccc1", {{6, 6}}},
        {"CCl", {{6, 1}, {17, 1}}},
        {"BrCC(=O)O", {{35, 1}, {6, 2}, {8, 2}}},
        {"[Co]", {{27, 1}}},
        {"C[Cu]C", {{6, 2}, {29, 1}}},
        {"[13CH3]O", {{6, 1}, {8, 1}}},
        {"c1cc[nH]c1", {{6, 4}, {7, 1}}},
        {"[se]1cccc1", {{34, 1}, {6, 4}}},
        {"B(O)O", {{5, 1}, {8, 2}}},
        {"FC(F)(F)[N+](=O)[O-]", {{9, 3}, {6, 1}, {7, 1}, {8, 2}}},
        {"C%12CC%12", {{6, 3}}},
        {"[Sc]", {{21, 1}}},
        {"[NH4+].[Cl-]", {{7, 1}, {17, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Left uninitialised on purpose of the check: CountKeyElements has to write every element,
        // zeros included, since the loop below compares them all.
        int counts[CGeometry::kCountedElements];
        CQMDList::CountKeyElements(c.key, counts);
        int expected[CGeometry::kCountedElements] = {};
        for (const auto& [element, count] : c.counts)
            expected[element] = count;
        for (int z = 0; z < CGeometry::kCountedElements; ++z)
            EXPECT_EQ(counts[z], expected[z]) << "element " << z;
    }
}

TEST(CQMDListKeyCounts, CountsTheRingsClosedByNumbersNeverFewer)
{
    struct Case
    {
        std::string key;
        int rings;
    };
    // A ring counts when its number closes, so "C1CC" gives 0 and a number used twice gives 2.
    // "C12" opens two rings, while "%12" is one number, so "%121" closes ring 12 and then ring 1.
    // Digits inside brackets are no ring numbers.
    const Case cases[] = {
        {"CCO", 0},
        {"c1ccccc1", 1},
        {"C1CC1C1CC1", 2},
        {"C12CC1CC2", 2},
        {"c1ccc2ccccc2c1", 2},
        {"C1CCC2C(C1)CCC1C2CCC2CCCC21", 4},
        {"C=1CCC=1", 1},
        {"C%12CC%12", 1},
        {"C%(123)CC%(123)", 1},
        {"C%12CC1CC%121", 2},
        {"[13CH3]c1ccccc1", 1},
        {"[NH4+].[Cl-]", 0},
        {"C1CCCCC1.C1CC1", 2},
        {"C1CC", 0},
        // Names may hold anything: not counted, so never screened out.
        {"C'ring 1'C", std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(CQMDList::CountKeyRingClosures(c.key), c.rings);
    }
}

} // namespace
