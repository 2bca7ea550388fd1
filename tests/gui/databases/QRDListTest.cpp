#include "gui/databases/QRDList.h"

#include "GuiTestSupport.h"
#include "NameIndexFixtures.h"
#include "PreferencesGuard.h"
#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/model/ToolModes.h"
#include "core/model/Transition.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "gui/dialogs/ModalAnswerer.h"
#include "gui/document/QuorDoc.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QHeaderView>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kReactionMethods = 0xD3;

using Names = std::multiset<std::string>;

// The signals of one search, as the panel would see them.
class CReactionLog : public QObject
{
public:
    explicit CReactionLog(CQRDList& list)
    {
        connect(&list, &CQRDList::clearHits, this, [this]() { ++m_clears; });
        connect(&list, &CQRDList::hitAdded, this,
                [this](const CSearchHit& hit) { m_hits.push_back(hit); });
        connect(&list, &CQRDList::progressChanged, this,
                [this](int percent) { m_progress.push_back(percent); });
        connect(&list, &CQRDList::complete, this, [this](bool stopped) {
            m_stopped = stopped;
            ++m_completes;
        });
    }

    void WaitForComplete()
    {
        const int wanted = m_completes + 1;
        while (m_completes < wanted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    void Clear()
    {
        m_hits.clear();
        m_progress.clear();
        m_clears = 0;
    }

    Names HitNames() const
    {
        Names names;
        for (const CSearchHit& hit : m_hits)
            names.insert(hit.m_text3.toStdString());
        return names;
    }

    std::vector<CSearchHit> m_hits;
    std::vector<int> m_progress;
    int m_clears = 0;
    int m_completes = 0;
    bool m_stopped = false;
};

// A reaction drawn as SMILES with its arrows ('<tail:head>', 0-based atoms).
struct CReaction
{
    const char* m_smiles;
    const char* m_arrows;
};

// Cyclobutene opening to butadiene: the sigma bond opposite the double bond
// moves next to it, the double bond moves onto the ring's last bond.
constexpr CReaction kRingOpening = {"C1=CCC1", "<2,3:1,2><0,1:0,3>"};
// An enolate's pairs moving one bond along.
constexpr CReaction kEnolateShift = {"[O-]C=C", "<0:0,1><1,2:2>"};
// Benzene's double bonds moving one bond round the ring: the same structure again.
constexpr CReaction kKekuleShift = {"C1=CC=CC=C1", "<0,1:1,2><2,3:3,4><4,5:5,0>"};

std::unique_ptr<CMolecule> ReactionOf(const CReaction& reaction, const std::string& name)
{
    auto pMolecule = std::make_unique<CMolecule>(name, name);
    EXPECT_EQ(pMolecule->ReadSmiles(reaction.m_smiles, reaction.m_arrows), "");
    EXPECT_GT(pMolecule->NumberOfTransitions(), 0);
    return pMolecule;
}

// The method the index reads from the record ("NULL" without one).
void SetMethod(CMolecule& molecule, const std::string& basis)
{
    molecule.m_geometry.m_calculations.m_options[4].clear();
    molecule.m_geometry.m_calculations.m_options[5] = basis;
}

std::string SmilesOf(CMolecule& molecule)
{
    std::string smiles;
    (void)molecule.GetSmiles(smiles);
    return smiles;
}

// One full reaction step: the arrows applied, then completed.
std::string SmilesAfterOneStep(CMolecule& molecule)
{
    CMsgStack messages;
    EXPECT_TRUE(molecule.m_geometry.ApplyTransitions(messages));
    EXPECT_EQ(messages.Count(), 0u);
    return SmilesOf(molecule);
}

TEST(CReactionFixtures, OneFullStepGivesTheProduct)
{
    struct Case
    {
        const char* what;
        CReaction reaction;
        const char* product;
    };
    const Case cases[] = {
        {"ring opening: the opened chain", kRingOpening, "C=CC=C"},
        {"enolate shift", kEnolateShift, "[O-]=C[CH2]"},
        {"Kekule shift: the same structure", kKekuleShift, "c1ccccc1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pReaction = ReactionOf(c.reaction, "r");
        EXPECT_EQ(SmilesAfterOneStep(*pReaction), KeyOf(*MoleculeOf(c.product, "p")));
    }
}

TEST(CReactionFixtures, AnExchangeDrawnWithANewBondStepsToItsProduct)
{
    // Chloride displacing bromide: the arrow that makes the new bond has two
    // unbonded atoms as its head, which only a drawing holds.  The step moves
    // bonds, not charges.
    auto pExchange = std::make_unique<CMolecule>("exchange", "exchange");
    ASSERT_EQ(pExchange->ReadSmiles("[Cl-].CBr", "<1,2:2>"), "");
    CGeometry& geometry = pExchange->m_geometry;
    CCenter* pChlorine = geometry.m_atoms[0].get();
    geometry.m_transitions.push_back(std::make_unique<CTransition>("Trans2", pChlorine, pChlorine,
                                                                   geometry.m_atoms[1].get(), 0));
    EXPECT_EQ(SmilesAfterOneStep(*pExchange), KeyOf(*MoleculeOf("[Cl-]C.[Br]", "p")));
}

TEST(CReactionFixtures, ArrowsMatchThroughTheAtomMatchInAnyAtomOrder)
{
    auto pQuery = ReactionOf(kEnolateShift, "query");
    struct Case
    {
        const char* what;
        CReaction record;
        bool contains;
    };
    const Case cases[] = {
        {"same arrows, atoms in another order", {"C=C[O-]", "<2:2,1><1,0:0>"}, true},
        {"the first arrow only", {"C=C[O-]", "<2:2,1>"}, false},
        {"a pair moving onto the other atom", {"C=C[O-]", "<2:2,1><1,0:1>"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto pRecord = ReactionOf(c.record, "record");
        ASSERT_TRUE(pRecord->HasSubstructure(pQuery->m_geometry, false));
        EXPECT_EQ(pRecord->ContainsTransitions(*pQuery), c.contains);
    }
}

// ---- the searcher ----

// A record of the fixture index: a reaction (or a plain SMILES) under a
// method, optionally taken a half or a full step on before it is written.
struct CRecordFixture
{
    const char* m_name;
    CReaction m_reaction; // arrows null: none
    const char* m_basis;
    int m_halfSteps;
};

const CRecordFixture kRecords[] = {
    {"Opening 3-21G", kRingOpening, "3-21G", 0},
    {"Opening AM1", kRingOpening, "AM1", 0},
    {"Opening PM3", kRingOpening, "PM3", 0},
    {"Opening 6-31G*", kRingOpening, "6-31G*", 0},
    {"Opening other", kRingOpening, "", 0},
    {"Opening B3LYP", kRingOpening, "B3LYP/6-31G*", 0},
    {"Opening without arrows", {"C1=CCC1", nullptr}, "3-21G", 0},
    {"Opening TS", kRingOpening, "3-21G", 1},
    {"Opening product", kRingOpening, "3-21G", 2},
    {"Methyl opening", {"CC1=CCC1", "<3,4:2,3><1,2:1,4>"}, "3-21G", 0},
    {"Enolate", kEnolateShift, "3-21G", 0},
    {"Kekule", kKekuleShift, "3-21G", 0},
    {"Kekule TS", kKekuleShift, "3-21G", 1},
};

class CQRDListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterSearchHitType();
        CNameIndexFiles files(m_dir.Path(), "reactions");
        for (const CRecordFixture& record : Records())
            ASSERT_TRUE(files.Add(*RecordMolecule(record)));
        ASSERT_TRUE(files.Close());
        ASSERT_TRUE(LoadIndex(m_index, m_dir.Path()));
        CPreferences& preferences = GetPreferences();
        preferences.m_rdbMask = 0;
        preferences.m_rdbDirectoryMask = 0xFFFFFFFFu;
        m_pList = std::make_unique<CQRDList>(nullptr, m_index);
        m_pLog = std::make_unique<CReactionLog>(*m_pList);
    }

    void TearDown() override
    {
        m_pLog.reset();
        m_pList.reset();
    }

    // The records of the index.
    virtual std::vector<CRecordFixture> Records() const
    {
        return {std::begin(kRecords), std::end(kRecords)};
    }

    static std::unique_ptr<CMolecule> RecordMolecule(const CRecordFixture& record)
    {
        auto pMolecule = record.m_reaction.m_arrows != nullptr
                             ? ReactionOf(record.m_reaction, record.m_name)
                             : MoleculeOf(record.m_reaction.m_smiles, record.m_name);
        SetMethod(*pMolecule, record.m_basis);
        (void)pMolecule->AddModelBits(0, 0x80); // which a retrieval clears
        CMsgStack messages;
        for (int step = 0; step < record.m_halfSteps; ++step)
            (void)(step % 2 == 0 ? pMolecule->m_geometry.ApplyTransitionsFirstHalf(messages)
                                 : pMolecule->m_geometry.ApplyTransitionsSecondHalf(messages));
        return pMolecule;
    }

    // A structure search for the reaction in the document to its end.
    void RunSearch(CQuorDoc& document, uint32_t filters = kSearchByStructure | kReactionMethods)
    {
        GetPreferences().m_rdbFilters = filters;
        m_pLog->Clear();
        ASSERT_EQ(m_pList->Search(&document), 0);
        m_pLog->WaitForComplete();
    }

    // The reaction as the focus molecule; `wild` hydrogens of heavy atom
    // `wildAtom` become wild free valences.
    static CMolecule& SetQuery(CQuorDoc& document, const CReaction& reaction, int wildAtom = -1,
                               int wild = 0)
    {
        CMolecule* pQuery = document.NewMolecule(-1, "query", true);
        EXPECT_EQ(pQuery->ReadSmiles(reaction.m_smiles,
                                     reaction.m_arrows != nullptr ? reaction.m_arrows : ""),
                  "");
        CCenter* pHeavy = pQuery->GetAtom(wildAtom);
        for (const auto& pAtom : pQuery->m_geometry.m_atoms) {
            if (wild > 0 && pAtom->m_element == 1 && pHeavy != nullptr &&
                pAtom->FindLinkTo(pHeavy) != nullptr) {
                pAtom->m_freeValence = 1;
                pAtom->m_wildcard = 1;
                --wild;
            }
        }
        EXPECT_EQ(wild, 0);
        return *pQuery;
    }

    CPreferencesGuard m_preferences;
    CTempDir m_dir;
    CNameDatabase m_index;
    std::unique_ptr<CQRDList> m_pList;
    std::unique_ptr<CReactionLog> m_pLog;
};

TEST_F(CQRDListTest, TheTableHasFourColumnsAndKeepsRowsInArrivalOrder)
{
    ASSERT_EQ(m_pList->columnCount(), 4);
    const char* titles[] = {"Name", "Weight", "Smiles", "Basis"};
    const int widths[] = {160, 80, 200, 80};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_pList->horizontalHeaderItem(i)->text().toStdString(), titles[i]);
        EXPECT_EQ(m_pList->columnWidth(i), widths[i]);
    }
    EXPECT_TRUE(m_pList->isSortingEnabled());
    for (const char* name : {"b", "a"}) {
        CSearchHit hit;
        hit.m_text3 = name;
        hit.m_text7 = "origin";
        m_pList->AppendHitRow(hit);
    }
    // No sort column was chosen: the rows stay as they came.
    EXPECT_EQ(m_pList->item(0, 0)->text().toStdString(), "b");
    EXPECT_EQ(m_pList->item(1, 0)->text().toStdString(), "a");
}

// Entries the scan visits, counted at every entry of every pass.
class CEntryCounter
{
public:
    explicit CEntryCounter(CQMDList& list)
    {
        list.SetScanSeam([this]() { ++m_entries; });
    }
    std::atomic<int> m_entries{0};
};

TEST_F(CQRDListTest, AQueryRunsOnePassPerFormItTakes)
{
    struct Case
    {
        const char* what;
        CReaction query;
        int passes;
    };
    const Case cases[] = {
        {"no arrows: one pass", {"C1=CCC1", nullptr}, 1},
        {"a product unlike the reactant: four passes", kRingOpening, 4},
        {"the product is the reactant again: three passes", kKekuleShift, 3},
    };
    const int entries = static_cast<int>(m_index.EntryCount());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEntryCounter counter(*m_pList);
        CQuorDoc document;
        SetQuery(document, c.query, 0, 1); // a wild valence: every pass scans
        RunSearch(document);
        EXPECT_EQ(counter.m_entries, c.passes * entries);
        EXPECT_EQ(m_pLog->m_clears, 1);
        // One progress step per entry and pass (fewer than 100 in all), each
        // higher than the last, up to 100.
        const std::vector<int>& progress = m_pLog->m_progress;
        ASSERT_EQ(progress.size(), static_cast<size_t>(c.passes * entries));
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_LT(progress[i - 1], progress[i]) << i;
        EXPECT_EQ(progress.back(), 100);
        EXPECT_EQ(m_pList->Progress(), 100);
    }
}

TEST_F(CQRDListTest, ArrowsDecideWhichRecordsMatch)
{
    struct Case
    {
        const char* what;
        CReaction query;
        int wildAtom;
        Names names;
    };
    // B3LYP is no method of the reaction list's: it counts as "Other".
    const Names openings = {"Opening 3-21G",  "Opening AM1",   "Opening PM3",
                            "Opening 6-31G*", "Opening other", "Opening B3LYP"};
    Names withTransitionState = openings;
    withTransitionState.insert("Opening TS");
    Names withoutArrows = openings;
    withoutArrows.insert("Opening without arrows");
    Names substituted = withTransitionState;
    substituted.insert("Methyl opening");
    const Case cases[] = {
        {"look-up: the reactant, then the transition state", kRingOpening, -1, withTransitionState},
        {"look-up without arrows: every record of the key",
         {"C1=CCC1", nullptr},
         -1,
         withoutArrows},
        {"scan: arrows mapped through the match", kRingOpening, 0, substituted},
        {"the enolate's arrows", kEnolateShift, -1, {"Enolate"}},
        // Found by the transition-state pass and again by the last one.
        {"records found twice are listed twice",
         kKekuleShift,
         0,
         {"Kekule", "Kekule", "Kekule TS", "Kekule TS"}},
        {"records may carry more arrows than the query", {"C1=CCC1", "<2,3:1,2>"}, -1, openings},
        {"an arrow no record carries", {"C1=CCC1", "<0,1:1,2>"}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQuorDoc document;
        SetQuery(document, c.query, c.wildAtom, c.wildAtom >= 0 ? 1 : 0);
        RunSearch(document);
        EXPECT_EQ(m_pLog->HitNames(), c.names);
        EXPECT_EQ(m_pList->HitsFound(), static_cast<int>(c.names.size()));
    }
}

// Reactions whose keys carry what only the full read of a key keeps (stereo
// marks, placed hydrogens) or whose arrows name hydrogens, which must come in
// the full read's order: the search reads keys to their connection tables.
class CQRDListKeyReadTest : public CQRDListTest
{
protected:
    std::vector<CRecordFixture> Records() const override
    {
        return {
            {"Acetone enolate", {"CC(C)=O", "<0,H0:0,1><1,3:3>"}, "3-21G", 0},
            {"Enolate R", {"C[C@@H](F)C(C)=O", "<1,H1:1,3><3,5:5>"}, "3-21G", 0},
            {"Enolate S", {"C[C@H](F)C(C)=O", "<1,H1:1,3><3,5:5>"}, "3-21G", 0},
            {"Enolate without stereo", {"CC(F)C(C)=O", "<1,H1:1,3><3,5:5>"}, "3-21G", 0},
            {"Enone E", {"C/C=C/C=O", "<1,2:2,3><3,4:4>"}, "3-21G", 0},
            {"Enone Z", {"C/C=C\\C=O", "<1,2:2,3><3,4:4>"}, "3-21G", 0},
            {"Bromide leaving", {"[Cl-].BrCC", "<2,1:1>"}, "3-21G", 0},
            {"Bromide staying", {"[Cl-].BrCC", nullptr}, "3-21G", 0},
        };
    }
};

TEST_F(CQRDListKeyReadTest, KeysReadWithoutPlacementGiveTheHitsOfTheFullRead)
{
    struct Case
    {
        const char* what;
        CReaction query;
        int wildAtom;
        int wild;
        Names names;
    };
    const Names enolates = {"Enolate R", "Enolate S", "Enolate without stereo"};
    const Case cases[] = {
        // Keys keep no stereo marks: the three records share one.
        {"look-up: a stereo drawing", {"C[C@@H](F)C(C)=O", "<1,H1:1,3><3,5:5>"}, -1, 0, enolates},
        {"scan: both stereo forms and the plain one",
         {"CC(F)C(C)=O", "<1,H1:1,3><3,5:5>"},
         0,
         1,
         enolates},
        // Arrows naming hydrogens: the full read's and this read's hydrogens
        // carry the same arrows (the formats tests compare them atom by atom).
        {"scan: an arrow on a methyl hydrogen",
         {"CC(C)=O", "<0,H0:0,1><1,3:3>"},
         2,
         1,
         {"Acetone enolate"}},
        {"scan: both double-bond forms",
         {"CC=CC=O", "<1,2:2,3><3,4:4>"},
         0,
         1,
         {"Enone E", "Enone Z"}},
        {"scan: arrows across segments", {"[Cl-].BrC", "<2,1:1>"}, 2, 1, {"Bromide leaving"}},
        {"scan without arrows: every record",
         {"[Cl-].BrC", nullptr},
         2,
         1,
         {"Bromide leaving", "Bromide staying"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQuorDoc document;
        SetQuery(document, c.query, c.wildAtom, c.wild);
        RunSearch(document);
        EXPECT_EQ(m_pLog->HitNames(), c.names);
    }
}

TEST_F(CQRDListTest, TheDefaultFiltersReport3_21GRecordsWithoutOrigin)
{
    CQuorDoc document;
    SetQuery(document, kRingOpening);
    RunSearch(document, CPreferences().m_rdbFilters);
    EXPECT_EQ(m_pLog->HitNames(), (Names{"Opening 3-21G", "Opening TS"}));
    for (const CSearchHit& hit : m_pLog->m_hits) {
        EXPECT_EQ(hit.m_text6.toStdString(), "3-21G");
        EXPECT_TRUE(hit.m_text7.isEmpty());
    }
    // The look-up reports the query's own SMILES, whatever form it had then.
    EXPECT_EQ(m_pLog->m_hits[0].m_text5.toStdString(), KeyOf(*ReactionOf(kRingOpening, "r")));
    // The look-up itself reports no progress.
    EXPECT_TRUE(m_pLog->m_progress.empty());
}

TEST_F(CQRDListTest, TheNameSearchUsesTheReactionOptions)
{
    GetPreferences().m_rdbFilters = kSearchByName | 0x40; // AM1 only
    GetPreferences().m_qcdFilters = kSearchByName | 0xF3F;
    m_pList->m_searchText = "opening";
    m_pLog->Clear();
    ASSERT_EQ(m_pList->Search(nullptr), 0);
    m_pLog->WaitForComplete();
    EXPECT_EQ(m_pLog->HitNames(), Names{"Opening AM1"});
}

TEST_F(CQRDListTest, RetrievalShowsTheRecordInTransitionStateForm)
{
    CQuorDoc query;
    SetQuery(query, kRingOpening);
    RunSearch(query, CPreferences().m_rdbFilters);
    for (const CSearchHit& hit : m_pLog->m_hits)
        m_pList->AppendHitRow(hit);
    const std::string transitionState = KeyOf(*RecordMolecule({"ts", kRingOpening, "3-21G", 1}));
    for (int row = 0; row < m_pList->HitCount(); ++row) {
        const std::string name = m_pList->item(row, 0)->text().toStdString();
        SCOPED_TRACE(name);
        CQuorDoc document;
        const int before = document.MoleculeCount();
        ASSERT_TRUE(m_pList->Retrieve(&document, row));
        ASSERT_EQ(document.MoleculeCount(), before + 1);
        CMolecule* pMolecule = document.GetFocus();
        EXPECT_EQ(pMolecule->m_path, name);
        // The reactant gets its arrows applied; the stored transition state,
        // which has its half bond already, is left as it was read.
        EXPECT_EQ(SmilesOf(*pMolecule), transitionState);
        EXPECT_EQ(pMolecule->TestModelBits(0, 0x80), 0u);
        EXPECT_EQ(document.GetMode(), MODE_VIEW);
    }
    EXPECT_FALSE(m_pList->Retrieve(&query, m_pList->HitCount()));
}

TEST_F(CQRDListTest, RetrievalReadsTheChosenRecordAlone)
{
    // Two calculations of one structure and method, the second with an orbital
    // energy: a group the molecular searcher would merge.
    const std::string directory = m_dir / "stored twice";
    std::filesystem::create_directory(directory);
    CNameIndexFiles files(directory, "twice");
    auto pPlain = RecordMolecule({"First", kRingOpening, "3-21G", 0});
    auto pWithEnergy = RecordMolecule({"Second", kRingOpening, "3-21G", 0});
    const double homo = -0.25;
    pWithEnergy->m_properties.SetValues("E_HOMO", 1, 1, &homo);
    ASSERT_TRUE(files.Add(*pPlain) && files.Add(*pWithEnergy) && files.Close());
    ASSERT_TRUE(LoadIndex(m_index, directory));
    CQuorDoc query;
    SetQuery(query, {"C1=CCC1", nullptr});
    RunSearch(query, CPreferences().m_rdbFilters);
    for (const CSearchHit& hit : m_pLog->m_hits)
        m_pList->AppendHitRow(hit);
    ASSERT_EQ(m_pList->HitCount(), 2);
    for (int row = 0; row < 2; ++row) {
        const std::string name = m_pList->item(row, 0)->text().toStdString();
        SCOPED_TRACE(name);
        CQuorDoc document;
        ASSERT_TRUE(m_pList->Retrieve(&document, row));
        int32_t rows = 0;
        int32_t cols = 0;
        const bool hasEnergy =
            document.GetFocus()->m_properties.GetValues("E_HOMO", rows, cols) != nullptr;
        EXPECT_EQ(hasEnergy, name == "Second");
    }
}

TEST_F(CQRDListTest, AnEntryFileThatCannotBeReadIsReportedAndLeavesNoMolecule)
{
    CQuorDoc query;
    SetQuery(query, kRingOpening);
    RunSearch(query, CPreferences().m_rdbFilters);
    ASSERT_FALSE(m_pLog->m_hits.empty());
    m_pList->AppendHitRow(m_pLog->m_hits[0]);
    const std::string path = m_dir / "reactions.qventry";
    ASSERT_TRUE(std::filesystem::remove(path));
    CQueuedAnswers answers;
    answers.Queue("OK");
    CQuorDoc document;
    const int before = document.MoleculeCount();
    EXPECT_FALSE(m_pList->Retrieve(&document, 0));
    EXPECT_EQ(document.MoleculeCount(), before);
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_NE(answers.Asked()[0].m_text.find(path), std::string::npos) << answers.Asked()[0].m_text;
}

// ---- the worker ----

// A scan held at its first entry until a stop request lets it go.
class CHeldReactionScan
{
public:
    explicit CHeldReactionScan(CQMDList& list)
    {
        list.SetScanSeam([this, &list]() {
            if (m_first.exchange(false)) {
                m_reached.set_value();
                while (!list.IsStopRequested() && !m_released)
                    std::this_thread::yield();
            }
        });
    }
    void WaitUntilReached() { m_reached.get_future().wait(); }
    void Release() { m_released = true; }

private:
    std::atomic<bool> m_first{true};
    std::atomic<bool> m_released{false};
    std::promise<void> m_reached;
};

TEST_F(CQRDListTest, AReloadStopsAndJoinsTheRunningSearchFirst)
{
    CHeldReactionScan held(*m_pList);
    CQuorDoc document;
    SetQuery(document, kRingOpening, 0, 1);
    GetPreferences().m_rdbFilters = kSearchByStructure | kReactionMethods;
    m_pLog->Clear();
    ASSERT_EQ(m_pList->Search(&document), 0);
    held.WaitUntilReached();
    EXPECT_EQ(m_pList->Search(&document), 2);
    m_index.Reload(m_dir.Path());
    EXPECT_FALSE(m_pList->IsSearching());
    ASSERT_TRUE(m_index.Wait());
    m_pLog->WaitForComplete();
    EXPECT_TRUE(m_pLog->m_stopped);
    EXPECT_TRUE(m_pLog->m_hits.empty());
    // The next search joins the finished worker and runs afresh.
    m_pList->SetScanSeam({});
    RunSearch(document);
    EXPECT_FALSE(m_pLog->m_stopped);
    EXPECT_FALSE(m_pLog->m_hits.empty());
}

TEST_F(CQRDListTest, AListGoingAwayMidSearchJoinsItsWorker)
{
    CHeldReactionScan held(*m_pList);
    CQuorDoc document;
    SetQuery(document, kKekuleShift, 0, 1);
    GetPreferences().m_rdbFilters = kSearchByStructure | kReactionMethods;
    ASSERT_EQ(m_pList->Search(&document), 0);
    held.WaitUntilReached();
    m_pLog.reset();
    m_pList.reset(); // must stop and join before the passes' code goes
    SUCCEED();
}

// Without folders the index loads empty: a search would end with no hits as
// if none were there.  Nothing starts, and the user is told what to set.
TEST(CQRDListWithoutFolders, ASearchSaysNoReactionDatabaseIsConfigured)
{
    CPreferencesGuard preferences;
    RegisterSearchHitType();
    CNameDatabase index;
    ASSERT_TRUE(LoadIndex(index, ""));
    CQRDList list(nullptr, index);
    list.m_searchText = "opening";
    GetPreferences().m_rdbFilters = kSearchByName;
    CQueuedAnswers answers;
    answers.Queue("OK");
    EXPECT_EQ(list.Search(nullptr), 1);
    EXPECT_FALSE(list.IsSearching());
    ASSERT_EQ(answers.Asked().size(), 1u);
    EXPECT_EQ(answers.Asked()[0].m_text,
              "No reaction database is configured: add its folder to the reaction database "
              "directories on the Paths page of Preferences.\n");
}

} // namespace
