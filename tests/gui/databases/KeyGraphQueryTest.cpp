// The key graphs the name index keeps per entry and the substructure match
// against them: each graph holds the table the connectivity read makes of its
// key, and the match answers as the fragment match of the read table does;
// the ring count each entry keeps turns no key away that holds the query.
#include "gui/common/IndexEntry.h"
#include "gui/common/KeyGraph.h"
#include "gui/databases/KeyGraphQuery.h"

#include "WildQuery.h"
#include "core/model/Center.h"
#include "core/model/EntityArena.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/smiles/SmilesReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keys with their independent rings: chains, branches, fused and bridged
// rings, aromatic atoms, charges, salts, isotopes, stereo marks, hydrogens
// written in brackets, and keys that hold a query's part more than once.
struct CKeyCase
{
    const char* m_key;
    int m_rings;
};

const CKeyCase kKeys[] = {
    {"CCO", 0},
    {"CC(C)C(=O)NCc1ccccc1", 1},
    {"C1CCC2C(C1)CCC1C2CCC2CCCC21", 4},
    {"CC1CCC2C(C1)CCC1C2CCC2CCCC21C(=O)N", 4},
    {"OC1CCC2C(C1)CCC1C2CCC2CCCC21", 4},
    {"CC1CCC2C(C1)CCC1C2CCC2CCCC21C", 4},
    {"c1ccc2ccccc2c1", 2},
    {"Oc1ccc(O)cc1", 1},
    {"c1cc[nH]c1", 1},
    {"Cc1csc(n1)NC(=O)C", 1},
    {"O=C1CCCN1", 1},
    {"C%12CCCCC%12", 1},
    {"C[N+](=O)[O-]", 0},
    {"CC(=O)[O-].[Na+]", 0},
    {"[13CH3]C#N", 0},
    {"C[C@H](N)C(=O)O", 0},
    {"F/C=C/F", 0},
    {"OC(F)(F)F", 0},
    {"OP(=O)(O)O", 0},
    {"CS(=O)(=O)N", 0},
    {"C1CC2CCC1C2", 2},
    {"c1ccc(cc1)-c1ccccc1", 2},
    {"C#CC=C", 0},
    {"ClCCBr", 0},
    {"CC(C)(C)C", 0},
    {"OCC(O)CO", 0},
    {"[2H]C([2H])([2H])O", 0},
    {"O", 0},
    {"C1CC1C1CC1", 2},
    {"CC(C)C1CCCCC1", 1},
    {"C=CC=O", 0},
    {"NC(=O)c1ccncc1", 1},
};

struct CQueryCase
{
    const char* m_smiles;
    int m_wildAtom;
    int m_wild;
};

const CQueryCase kQueries[] = {
    {"C1CCC2C(C1)CCC1C2CCC2CCCC21", 0, 1}, // the steroid core with one wild valence
    {"C1CCC2C(C1)CCC1C2CCC2CCCC21", 4, 1}, // ... at a fusion atom
    {"C1CCC2C(C1)CCC1C2CCC2CCCC21", -1, 0},
    {"O", 0, 1},         // hydroxyl
    {"O", 0, 2},         // an ether oxygen
    {"O", -1, 0},        // water itself
    {"c1ccccc1", 0, 1},  // phenyl
    {"c1ccccc1", 0, 0},  // benzene, wild nowhere
    {"CC", 0, 3},        // a methyl and any three
    {"CC", 1, 1},        // ethyl
    {"C(C)C", 0, 1},     // isopropyl
    {"C1CCCCC1", 0, 1},  // cyclohexyl
    {"C=C", 0, 1},       // vinyl
    {"C(=O)N", 0, 1},    // an amide carbon
    {"C(=O)O", 0, 1},    // a carboxylic acid
    {"C(F)(F)F", 0, 1},  // trifluoromethyl
    {"CC(C)C", 1, 1},    // tert-butyl
    {"C1CC1", 0, 1},     // cyclopropyl
    {"C#N", 0, 1},       // a nitrile
    {"c1ccncc1", 0, 1},  // pyridyl
    {"OC", 1, 2},        // a hydroxymethylene
    {"[H][H]", -1, 0},   // hydrogen
};

std::unique_ptr<CFragment> Read(const std::string& key)
{
    auto pFragment = std::make_unique<CFragment>();
    CSmilesReader reader;
    (void)reader.ReadConnectivity(*pFragment, key);
    return pFragment;
}

// Everything a graph holds, one line per atom; "none" without a graph.
std::string GraphText(const CKeyGraph* pGraph)
{
    if (pGraph == nullptr)
        return "none";
    std::string text = "rings " + std::to_string(pGraph->Rings()) + "\n";
    for (size_t i = 0; i < pGraph->AtomCount(); ++i) {
        text += std::to_string(pGraph->Element(i)) + ":";
        for (auto p = pGraph->BondsBegin(i); p != pGraph->BondsEnd(i); ++p)
            text += " " + std::to_string(*p);
        text += "\n";
    }
    return text;
}

} // namespace

TEST(CKeyGraph, HoldsTheReadTablesElementsBondsAndRings)
{
    for (const CKeyCase& c : kKeys) {
        SCOPED_TRACE(c.m_key);
        const auto pFragment = Read(c.m_key);
        const auto pGraph = CKeyGraph::FromFragment(*pFragment);
        ASSERT_NE(pGraph, nullptr);
        ASSERT_EQ(pGraph->AtomCount(), pFragment->m_atoms.size());
        EXPECT_EQ(pGraph->Rings(), c.m_rings);
        for (size_t i = 0; i < pGraph->AtomCount(); ++i) {
            const CCenter& atom = *pFragment->m_atoms[i];
            EXPECT_EQ(pGraph->Element(i), atom.m_element) << "atom " << i;
            EXPECT_EQ(pGraph->Profile(i), atom.BondProfile()) << "atom " << i;
            size_t bonds = 0;
            for (auto p = pGraph->BondsBegin(i); p != pGraph->BondsEnd(i); ++p, ++bonds) {
                const CCenter* pOther = pFragment->m_atoms[CKeyGraph::Neighbour(*p)].get();
                EXPECT_EQ(atom.LinkTypeTo(pOther), CKeyGraph::BondType(*p)) << "atom " << i;
            }
            EXPECT_EQ(bonds, static_cast<size_t>(atom.CountLinksOfTypes(255))) << "atom " << i;
        }
        CFragment scratch;
        const auto pFromKey = CKeyGraph::FromKey(c.m_key, scratch);
        ASSERT_NE(pFromKey, nullptr);
        EXPECT_EQ(pFromKey->AtomCount(), pGraph->AtomCount());
    }
}

TEST(CKeyGraph, IsTheSameFromAnArenaScratchAndWhateverTheAtomsSerials)
{
    // A scan thread reads key after key into one scratch fragment whose
    // entities come from its arena; twice round, as later keys reuse nothing.
    CEntityArena arena;
    CFragment scratch;
    scratch.m_pArena = &arena;
    for (int round = 0; round < 2; ++round) {
        for (const CKeyCase& c : kKeys) {
            SCOPED_TRACE(c.m_key);
            auto pFragment = Read(c.m_key);
            const auto pExpected = CKeyGraph::FromFragment(*pFragment);
            ASSERT_NE(pExpected, nullptr);
            EXPECT_EQ(GraphText(CKeyGraph::FromKey(c.m_key, scratch).get()), GraphText(pExpected.get()));
            // Atoms are found by address when their serials are not their
            // positions.
            for (size_t i = 0; i < pFragment->m_atoms.size(); ++i)
                pFragment->m_atoms[i]->m_serial = static_cast<int32_t>(pFragment->m_atoms.size() - i);
            EXPECT_EQ(GraphText(CKeyGraph::FromFragment(*pFragment).get()), GraphText(pExpected.get()));
        }
    }
}

TEST(CKeyGraph, HasNoneForATableItCannotHold)
{
    struct CSpoil
    {
        const char* m_what;
        void (*m_spoil)(CFragment&);
    };
    const CSpoil spoils[] = {
        {"a free valence", [](CFragment& f) { f.m_atoms[0]->m_freeValence = 1; }},
        {"a bond type beyond 7", [](CFragment& f) { f.m_links[0]->m_bondType = 8; }},
        {"a negative bond type", [](CFragment& f) { f.m_links[0]->m_bondType = -1; }},
        {"an atom under an atom",
         [](CFragment& f) { f.m_atoms[0]->AddChild(f.m_atoms[1].get()); }},
    };
    for (const CSpoil& spoil : spoils) {
        SCOPED_TRACE(spoil.m_what);
        auto pFragment = Read("CCO");
        ASSERT_NE(CKeyGraph::FromFragment(*pFragment), nullptr);
        spoil.m_spoil(*pFragment);
        EXPECT_EQ(CKeyGraph::FromFragment(*pFragment), nullptr);
    }
}

TEST(CKeyGraphQuery, AnswersAsTheFragmentMatchOfTheReadKey)
{
    int held = 0;
    int notHeld = 0;
    CKeyGraphQuery::CState state;
    for (const bool aromatic : {false, true}) {
        for (const CQueryCase& q : kQueries) {
            auto pQuery = QueryOf(q.m_smiles, q.m_wildAtom, q.m_wild);
            if (aromatic) { // as the searcher prepares its query
                pQuery->PerceiveRings();
                pQuery->PerceiveAromaticity();
            }
            const CKeyGraphQuery graphQuery(pQuery->m_geometry);
            ASSERT_TRUE(graphQuery.IsUsable()) << q.m_smiles;
            for (const CKeyCase& c : kKeys) {
                SCOPED_TRACE(std::string(q.m_smiles) + " " + std::to_string(q.m_wildAtom) + ":" +
                             std::to_string(q.m_wild) + " in " + c.m_key);
                const auto pTarget = Read(c.m_key);
                const auto pGraph = CKeyGraph::FromFragment(*pTarget);
                ASSERT_NE(pGraph, nullptr);
                const bool expected = pTarget->MatchQuery(pQuery->m_geometry, false);
                EXPECT_EQ(graphQuery.HeldBy(*pGraph, state), expected);
                (expected ? held : notHeld) += 1;
            }
        }
    }
    // Both answers are well represented.
    EXPECT_GE(held, 100);
    EXPECT_GE(notHeld, 500);
}

TEST(CKeyGraphQuery, LeavesQueriesOfSeveralPartsToTheFragmentMatch)
{
    auto pQuery = QueryOf("CCO.C", 2, 1);
    EXPECT_FALSE(CKeyGraphQuery(pQuery->m_geometry).IsUsable());
}

namespace {

// The independent rings of a query as the scan counts them: its wild
// valences are hydrogens there, which close no ring.
int QueryRings(const std::string& smiles)
{
    CFragment scratch;
    const auto pGraph = CKeyGraph::FromKey(smiles, scratch);
    EXPECT_NE(pGraph, nullptr) << smiles;
    return pGraph != nullptr ? pGraph->Rings() : 0;
}

// n cyclopropanes in one key, n ring closures.
std::string Cyclopropanes(int n)
{
    std::string key = "C1CC1";
    for (int i = 1; i < n; ++i)
        key += ".C1CC1";
    return key;
}

} // namespace

TEST(CIndexEntryRings, TheRingScreenKeepsEveryKeyThatHoldsTheQuery)
{
    struct Case
    {
        const char* m_what;
        const char* m_key;
        CQueryCase m_query;
        bool m_passes; // the screen's answer
    };
    const Case cases[] = {
        {"equal", "Cc1ccccc1", {"c1ccccc1", 0, 1}, true},
        {"fewer in the key", "CCCCCCC", {"C1CCCCC1", 0, 1}, false},
        {"more in the key", "CC1CCC2CCCCC2C1", {"C1CCCCC1", 0, 1}, true},
        {"fused query in a fused key", "CC1CCC2CCCCC2C1", {"C1CCC2CCCCC2C1", 0, 1}, true},
        {"fused query, one ring in the key", "CC1CCCCC1CCCC", {"C1CCC2CCCCC2C1", 0, 1}, false},
        {"steroid core in a steroid", "CC1CCC2C(C1)CCC1C2CCC2CCCC21", {"C1CCC2C(C1)CCC1C2CCC2CCCC21", 0, 1}, true},
        {"steroid core, three rings in the key", "C1CCC2C(C1)CCC1C2CCCC1", {"C1CCC2C(C1)CCC1C2CCC2CCCC21", 0, 1}, false},
        {"spiro query in a spiro key", "CC1CCC2(CC1)CCCC2", {"C1CCC2(CC1)CCCC2", 0, 1}, true},
        {"spiro query, one ring in the key", "CC1CCCCC1CCCCC", {"C1CCC2(CC1)CCCC2", 0, 1}, false},
        {"one ring in a spiro key", "C1CCC2(CC1)CCCC2", {"C1CCCC1", 0, 1}, true},
        {"bridged key", "C1CC2CCC1C2", {"C1CCCC1", 0, 1}, true},
        {"closure numbers used again", "C1CC1C1CC1", {"C1CC1C1CC1", 0, 1}, true},
        {"two-digit closures", "C%12CC%12C%10CC%10", {"C1CC1C1CC1", 0, 1}, true},
        {"no ring in the query", "CCO", {"O", 0, 1}, true},
        {"salt", "[Na+].[O-]c1ccccc1", {"c1ccccc1", 0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_what);
        CIndexEntry entry;
        entry.CountRingClosures(c.m_key);
        const int rings = QueryRings(c.m_query.m_smiles);
        EXPECT_EQ(entry.MayHoldRings(rings), c.m_passes);
        auto pQuery = QueryOf(c.m_query.m_smiles, c.m_query.m_wildAtom, c.m_query.m_wild);
        if (Read(c.m_key)->MatchQuery(pQuery->m_geometry, false))
            EXPECT_TRUE(entry.MayHoldRings(rings));
    }
    // Over every key and query of the match test: a held query passes, and
    // no key's text counts fewer rings than its table holds.
    std::vector<std::unique_ptr<CMolecule>> queries;
    for (const CQueryCase& q : kQueries)
        queries.push_back(QueryOf(q.m_smiles, q.m_wildAtom, q.m_wild));
    int held = 0;
    for (const CKeyCase& c : kKeys) {
        SCOPED_TRACE(c.m_key);
        CIndexEntry entry;
        entry.CountRingClosures(c.m_key);
        const auto pTarget = Read(c.m_key);
        EXPECT_GE(CountKeyRingClosures(c.m_key), CKeyGraph::FromFragment(*pTarget)->Rings());
        for (size_t q = 0; q < queries.size(); ++q) {
            if (!pTarget->MatchQuery(queries[q]->m_geometry, false))
                continue;
            ++held;
            EXPECT_TRUE(entry.MayHoldRings(QueryRings(kQueries[q].m_smiles))) << q;
        }
    }
    EXPECT_GE(held, 50);
}

TEST(CIndexEntryRings, KeysOfMoreRingsThanTheEntryHoldsAreNeverTurnedAway)
{
    struct Case
    {
        std::string m_key;
        int m_queryRings;
        bool m_passes;
    };
    const Case cases[] = {
        {Cyclopropanes(254), 254, true},
        {Cyclopropanes(254), 255, false},
        {Cyclopropanes(255), 255, true},
        {Cyclopropanes(255), 400, true}, // as many or more: not known how many
        {Cyclopropanes(300), 256, true},
        {Cyclopropanes(300), 300, true},
        {"C'ring 1'C", 1000, true}, // a label: not counted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_key.substr(0, 12) + " " + std::to_string(c.m_queryRings));
        CIndexEntry entry;
        EXPECT_TRUE(entry.MayHoldRings(c.m_queryRings)); // not counted yet
        entry.CountRingClosures(c.m_key);
        EXPECT_EQ(entry.MayHoldRings(c.m_queryRings), c.m_passes);
    }
}

TEST(CKeyGraphSlot, MakesTheGraphOnTheFirstAskAndKeepsIt)
{
    CFragment scratch;
    for (const CKeyCase& c : kKeys) {
        SCOPED_TRACE(c.m_key);
        CKeyGraphSlot slot;
        EXPECT_FALSE(slot.IsMade());
        EXPECT_EQ(slot.Made(), nullptr);
        const CKeyGraph* pGraph = slot.Get(c.m_key, scratch);
        ASSERT_NE(pGraph, nullptr);
        EXPECT_TRUE(slot.IsMade());
        EXPECT_EQ(slot.Made(), pGraph);
        EXPECT_EQ(slot.Get("CCO", scratch), pGraph); // kept, never made again
        const auto pFresh = CKeyGraph::FromKey(c.m_key, scratch);
        EXPECT_EQ(pGraph->AtomCount(), pFresh->AtomCount());
        EXPECT_EQ(pGraph->Rings(), c.m_rings);
    }
    // A key the graph cannot hold: made once, as none.
    CKeyGraphSlot slot;
    const std::string huge(3000, 'C'); // 9002 atoms with its hydrogens
    EXPECT_EQ(slot.Get(huge, scratch), nullptr);
    EXPECT_TRUE(slot.IsMade());
    EXPECT_EQ(slot.Made(), nullptr);
}
