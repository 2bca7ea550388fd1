// The connectivity-only read beside the full read: the same connection table
// (atoms, charges, hybrids, hydrogens, bonds, segments) without placement.
#include "core/smiles/SmilesReader.h"

#include "core/model/Center.h"
#include "core/model/EntityArena.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Transition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int IndexOf(const CFragment& fragment, const CCenter* pAtom)
{
    for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
        if (fragment.m_atoms[i].get() == pAtom)
            return static_cast<int>(i);
    return -1;
}

// Everything matching and counting read, one line per atom and per bond, in
// the fragment's own order; the segments left out on request.
std::string ConnectionTable(const CFragment& fragment, bool withSegments = true)
{
    std::string table =
        withSegments ? "segments " + std::to_string(fragment.m_numberOfSegments) + "\n" : "";
    for (const auto& pAtom : fragment.m_atoms) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "atom Z%d hybrid %d charge %d/%d segment %d free %d bonds %x children %zu\n",
                      pAtom->m_element, pAtom->m_hybrid, pAtom->m_formalCharge.Numerator(),
                      pAtom->m_formalCharge.Denominator(), withSegments ? pAtom->m_segment : 0,
                      pAtom->m_freeValence, pAtom->BondProfile(), pAtom->NumberOfChildren());
        table += line;
    }
    for (const auto& pLink : fragment.m_links)
        table += "bond " + std::to_string(IndexOf(fragment, pLink->AtomA())) + "-" +
                 std::to_string(IndexOf(fragment, pLink->AtomB())) + " type " +
                 std::to_string(pLink->m_bondType) + "\n";
    return table;
}

// The arrows, one line each: tail and head atoms by position.
std::string ArrowTable(const CFragment& fragment)
{
    const auto positions = [&fragment](const std::vector<CCenter*>& atoms) {
        std::string text;
        for (const CCenter* pAtom : atoms)
            text += " " + std::to_string(IndexOf(fragment, pAtom));
        return text;
    };
    std::string table;
    for (const auto& pArrow : fragment.m_transitions) {
        std::vector<CCenter*> tails;
        std::vector<CCenter*> heads;
        pArrow->GetTailAtoms(tails);
        pArrow->GetHeadAtoms(heads);
        table += "arrow" + positions(tails) + " :" + positions(heads) + "\n";
    }
    return table;
}

// Chains, rings, fused and bridged systems, aromatic heteroatoms with and
// without written hydrogens, charges and charge-separated groups,
// isotopes, stereo marks, salts, hypervalent atoms, metals, a macrocycle.
const char* const kTexts[] = {
    "CCO",
    "CC(C)C(=O)NCc1ccccc1",
    "C1CCC2C(C1)CCC1C2CCC2CCCC21",
    "c1ccc2ccccc2c1",
    "c1ccncc1",
    "c1cc[nH]c1",
    "Cc1csc(n1)NC(=O)C",
    "O=C1CCCN1",
    "c1ccoc1CS(=O)(=O)N",
    "OC(F)(F)F",
    "C[N+](=O)[O-]",
    "CN(=O)=O",
    "[NH4+].[Cl-]",
    "CC(=O)[O-].[Na+]",
    "[2H]C([2H])([2H])O",
    "F/C=C/F",
    "C[C@H](N)C(=O)O",
    "C#N",
    "C=C=C",
    "OP(=O)(O)O",
    "B(O)O",
    "[Fe+2]",
    "Clc1ccc(Br)cc1I",
    "C1CC2CCC1C2",
    "C1CCCCCCCCCCCCCC1",
    "O=c1cc[nH]c(=O)[nH]1",
    "[O-]c1ccccc1",
    "c1ccc(cc1)-c1ccccc1",
    "CC.O",
    "C3C[C@@H]4CC[C@@H]2[C@@H](CC[C@H]1CCC[C@H]12)[C@H]4CC3",
    "C3CC[C@@]2(O)[C@@H]4CC[C@@H]1[C@H](CCCC1)[C@@H]4CC[C@H]23",
};

bool AllAtTheOrigin(const CFragment& fragment)
{
    for (const auto& pAtom : fragment.m_atoms) {
        double position[3];
        pAtom->GetPosition(position);
        if (position[0] != 0.0 || position[1] != 0.0 || position[2] != 0.0)
            return false;
    }
    return true;
}

} // namespace

TEST(CSmilesConnectivity, GivesTheFullReadsConnectionTableWithoutPlacing)
{
    for (const char* text : kTexts) {
        SCOPED_TRACE(text);
        CFragment placed;
        CFragment unplaced;
        CSmilesReader fullReader;
        CSmilesReader connectivityReader;
        const int placedCode = fullReader.ReadSmiles(placed, text);
        const int unplacedCode = connectivityReader.ReadConnectivity(unplaced, text);
        EXPECT_EQ(unplacedCode, placedCode);
        EXPECT_EQ(connectivityReader.m_error, fullReader.m_error);
        EXPECT_EQ(ConnectionTable(unplaced), ConnectionTable(placed));
        EXPECT_TRUE(AllAtTheOrigin(unplaced));
    }
}

TEST(CSmilesConnectivity, ReadsIntoAnArenaAsOntoTheHeapWithEachSerialItsPosition)
{
    // One fragment and arena for every text in turn, as a search reads its
    // keys: each read frees the last one's entities, whose room is not reused.
    CEntityArena arena;
    CFragment inArena;
    inArena.m_pArena = &arena;
    const size_t blockBytesBefore = CEntityArena::BlockBytesHeld();
    for (int round = 0; round < 2; ++round) {
        for (const char* text : kTexts) {
            SCOPED_TRACE(text);
            CFragment onHeap;
            CSmilesReader heapReader;
            CSmilesReader arenaReader;
            EXPECT_EQ(arenaReader.ReadConnectivity(inArena, text),
                      heapReader.ReadConnectivity(onHeap, text));
            EXPECT_EQ(ConnectionTable(inArena), ConnectionTable(onHeap));
            EXPECT_EQ(inArena.m_metas.size(), onHeap.m_metas.size());
            for (size_t i = 0; i < inArena.m_atoms.size(); ++i)
                EXPECT_EQ(inArena.m_atoms[i]->m_serial, static_cast<int32_t>(i));
        }
    }
    EXPECT_GT(CEntityArena::BlockBytesHeld(), blockBytesBefore);
}

TEST(CSmilesConnectivity, TheBondTableIsTheConnectivityReadsWithoutItsSegments)
{
    // One arena-backed fragment for every text in turn, as a search makes its
    // key graphs, and the texts of the error test too.
    CEntityArena arena;
    CFragment bondTable;
    bondTable.m_pArena = &arena;
    std::vector<const char*> texts(std::begin(kTexts), std::end(kTexts));
    texts.insert(texts.end(), {"C1CC", "CC(C", "C%1", "[CH12]", ""});
    for (int round = 0; round < 2; ++round) {
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            CFragment connectivity;
            CSmilesReader connectivityReader;
            CSmilesReader bondReader;
            EXPECT_EQ(bondReader.ReadBondTable(bondTable, text),
                      connectivityReader.ReadConnectivity(connectivity, text));
            EXPECT_EQ(bondReader.m_error, connectivityReader.m_error);
            EXPECT_EQ(ConnectionTable(bondTable, false), ConnectionTable(connectivity, false));
            EXPECT_EQ(bondTable.m_metas.size(), connectivity.m_metas.size());
            for (size_t i = 0; i < bondTable.m_atoms.size(); ++i)
                EXPECT_EQ(bondTable.m_atoms[i]->m_serial, static_cast<int32_t>(i));
        }
    }
    // Only the names the text gives are kept; the rings are named as the full
    // read names them, past a quoted name that looks like a ring's.
    CSmilesReader namingReader;
    CFragment named;
    CFragment fullyNamed;
    const char* const namedText = "N\"Cycle7\"1CCCCC1C\"CB\"";
    ASSERT_EQ(namingReader.ReadBondTable(named, namedText), 0);
    ASSERT_EQ(namingReader.ReadConnectivity(fullyNamed, namedText), 0);
    ASSERT_EQ(named.m_atoms.size(), fullyNamed.m_atoms.size());
    for (size_t i = 0; i < named.m_atoms.size(); ++i)
        EXPECT_EQ(named.m_atoms[i]->m_name, i == 0 ? "Cycle7" : i == 6 ? "CB" : "") << i;
    for (const auto& pLink : named.m_links)
        EXPECT_EQ(pLink->m_name, "");
    ASSERT_EQ(named.m_metas.size(), fullyNamed.m_metas.size());
    for (size_t i = 0; i < named.m_metas.size(); ++i)
        EXPECT_EQ(named.m_metas[i]->m_name, fullyNamed.m_metas[i]->m_name);
    EXPECT_EQ(named.m_metas.front()->m_name, "Cycle8");
    // The same reader object numbers segments again on its next full read.
    CSmilesReader reader;
    CFragment fragment;
    (void)reader.ReadBondTable(fragment, "CC.O");
    (void)reader.ReadConnectivity(fragment, "CC.O");
    EXPECT_EQ(fragment.m_numberOfSegments, 2);
}

TEST(CSmilesConnectivity, ReportsTheSameErrorsAndReadsAgainFromClean)
{
    for (const char* text : {"C1CC", "CC(C", "C%1", "[CH12]", ""}) {
        SCOPED_TRACE(text);
        CFragment placed;
        CFragment unplaced;
        CSmilesReader fullReader;
        CSmilesReader connectivityReader;
        EXPECT_EQ(connectivityReader.ReadConnectivity(unplaced, text),
                  fullReader.ReadSmiles(placed, text));
        EXPECT_EQ(connectivityReader.m_error, fullReader.m_error);
        EXPECT_EQ(ConnectionTable(unplaced), ConnectionTable(placed));
    }
    // One fragment read again holds only the last text.
    CFragment fragment;
    CSmilesReader reader;
    (void)reader.ReadConnectivity(fragment, "c1ccccc1.c1ccccc1");
    (void)reader.ReadConnectivity(fragment, "O");
    EXPECT_EQ(fragment.m_atoms.size(), 3u);
    EXPECT_EQ(fragment.m_links.size(), 2u);
}

TEST(CSmilesConnectivity, MatchesQueriesAsTheFullRead)
{
    // The query's first hydrogen on its first atom becomes a free valence,
    // which stands for any atom, a hydrogen too.
    struct Case
    {
        const char* target;
        const char* query;
        bool found;
    };
    const Case cases[] = {
        {"CCO", "O", true},
        {"CC(=O)O", "O", true},
        {"COC", "O", false},
        {"Cc1ccccc1", "c1ccccc1", true},
        {"c1ccccc1", "c1ccccc1", true},
        {"Cc1ccncc1", "c1ccccc1", false},
        {"CC[NH3+]", "N", false},
        {"CCN", "N", true},
        {"CC1CCC2C(C1)CCC1C2CCC2CCCC21", "C1CCC2C(C1)CCC1C2CCC2CCCC21", true},
        {"CC1CCC2C(C1)CCC1C2CCC2CCC21", "C1CCC2C(C1)CCC1C2CCC2CCCC21", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " / " + c.query);
        CFragment query;
        CSmilesReader queryReader;
        ASSERT_EQ(queryReader.ReadSmiles(query, c.query), 0);
        CCenter* pFirst = query.m_atoms.front().get();
        bool marked = false;
        for (const auto& pAtom : query.m_atoms) {
            if (!marked && pAtom->m_element == 1 && pAtom->FindLinkTo(pFirst) != nullptr) {
                pAtom->m_freeValence = 1;
                marked = true;
            }
        }
        ASSERT_TRUE(marked);
        CFragment placed;
        CFragment unplaced;
        CSmilesReader reader;
        (void)reader.ReadSmiles(placed, c.target);
        (void)reader.ReadConnectivity(unplaced, c.target);
        EXPECT_EQ(placed.MatchQuery(query, false), c.found);
        EXPECT_EQ(unplaced.MatchQuery(query, false), c.found);
    }
}

TEST(CSmilesConnectivity, CarriesTheFullReadsArrows)
{
    // Arrows between heavy atoms and on written or implied hydrogens ("H<n>":
    // the first hydrogen of atom n, so the hydrogens must come in the same
    // order), over stereo marks that only the full read keeps, several
    // segments and arrows that name no atom or no bond of the text.
    struct Case
    {
        const char* text;
        const char* arrows;
        size_t count;
    };
    const Case cases[] = {
        {"C1=CCC1", "<2,3:1,2><0,1:0,3>", 2},
        {"[Cl-].BrC", "<2,1:1>", 1},
        {"C[C@@H](F)C(C)=O", "<1,H1:1,3><3,5:5>", 2},
        {"[C@@H]1(Cl)CC=C1", "<0,H0:0><3,4:4,0>", 2},
        {"F/C=C/C=O", "<1,2:2,3><3,4:4>", 2},
        {"[O-]C=C", "<0:0,1><1,2:2>", 2},
        // An atom beyond the text drops out of its arrow; a hydrogen of no atom
        // leaves its arrow without a head, which is not made.
        {"CC", "<0,9:1><0,1:H7>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.arrows);
        CFragment placed;
        CFragment unplaced;
        CSmilesReader fullReader;
        CSmilesReader connectivityReader;
        EXPECT_EQ(connectivityReader.ReadConnectivityWithTransitions(unplaced, c.text, c.arrows),
                  fullReader.ReadSmilesWithTransitions(placed, c.text, c.arrows));
        EXPECT_EQ(ConnectionTable(unplaced), ConnectionTable(placed));
        EXPECT_EQ(unplaced.m_transitions.size(), c.count);
        EXPECT_EQ(ArrowTable(unplaced), ArrowTable(placed));
        EXPECT_TRUE(AllAtTheOrigin(unplaced));
    }
}
