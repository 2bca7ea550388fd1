#include "core/structure/Smiles.h"

#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/EntityArena.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/model/Measurement.h"
#include "core/smiles/SmilesReader.h"
#include "core/structure/SmilesSupport.h"
#include "core/tools/StereoLabels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>

#include <string>
#include <utility>
#include <vector>

namespace {

void ReadInto(CFragment& fragment, const std::string& text)
{
    CSmilesReader reader;
    ASSERT_EQ(reader.ReadSmiles(fragment, text), 0) << text;
    ASSERT_EQ(reader.m_error, "") << text;
}

int CountBondsOfType(const CFragment& fragment, int type)
{
    int count = 0;
    for (const auto& pLink : fragment.m_links)
        count += pLink->m_bondType == type ? 1 : 0;
    return count;
}

int CountHydrogensOn(const CCenter& atom)
{
    std::vector<CCenter*> neighbors;
    atom.GetNeighbors(neighbors);
    int count = 0;
    for (const CCenter* p : neighbors)
        count += p->m_element == 1 ? 1 : 0;
    return count;
}

int CountElement(const CFragment& fragment, int element)
{
    int count = 0;
    for (const auto& pAtom : fragment.m_atoms)
        count += pAtom->m_element == element ? 1 : 0;
    return count;
}

// Sets the code of every ring bond back to alternating single and double.
void Kekulize(CFragment& fragment, const std::vector<int>& types)
{
    for (size_t i = 0; i < types.size(); ++i)
        fragment.m_links[i]->m_bondType = types[i];
}

} // namespace

TEST(CSmilesCompletion, AromaticBondsAndHydrogens)
{
    struct Case
    {
        std::string text;
        int aromaticBonds;
        int hydrogens;
    };
    const Case cases[] = {
        {"c1ccccc1", 6, 6},        {"c1cc[nH]c1", 5, 5}, {"c1ccoc1", 5, 4},     {"c1ccncc1", 6, 5},
        {"c1ccc2ccccc2c1", 11, 8}, {"c1ccsc1", 5, 4},    {"C1=CC=CC=C1", 6, 6}, {"Cc1ccccc1", 6, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ReadInto(fragment, c.text);
        EXPECT_EQ(CountBondsOfType(fragment, CLink::kAromatic), c.aromaticBonds);
        EXPECT_EQ(CountElement(fragment, 1), c.hydrogens);
        EXPECT_EQ(CountBondsOfType(fragment, CSmiles::kUnspecified), 0);
    }
}

TEST(CSmilesCompletion, EightRingAlternatesFromASingleBond)
{
    CFragment fragment;
    ReadInto(fragment, "c1ccccccc1");
    ASSERT_EQ(fragment.m_metas.size(), 1u);
    std::vector<CLink*> links;
    static_cast<CCycle*>(fragment.m_metas[0].get())->GetLinks(links);
    ASSERT_EQ(links.size(), 8u);
    for (size_t i = 0; i < links.size(); ++i)
        EXPECT_EQ(links[i]->m_bondType, i % 2 == 0 ? CLink::kSingle : CLink::kDouble) << i;
    EXPECT_EQ(CountElement(fragment, 1), 8);
}

TEST(CSmilesCompletion, HybridsBondOrdersAndHydrogenCounts)
{
    CFragment fragment;
    ReadInto(fragment, "CO");
    EXPECT_EQ(fragment.m_atoms[0]->m_hybrid, 4);
    EXPECT_EQ(fragment.m_atoms[1]->m_hybrid, 3);
    EXPECT_EQ(fragment.m_links[0]->m_bondType, CLink::kSingle);
    EXPECT_EQ(CountHydrogensOn(*fragment.m_atoms[0]), 3);
    EXPECT_EQ(CountHydrogensOn(*fragment.m_atoms[1]), 1);

    ReadInto(fragment, "C=O");
    EXPECT_EQ(fragment.m_links[0]->m_bondType, CLink::kDouble);
    EXPECT_EQ(CountHydrogensOn(*fragment.m_atoms[0]), 2);

    ReadInto(fragment, "[O-]C");
    EXPECT_EQ(CountHydrogensOn(*fragment.m_atoms[0]), 0);
    EXPECT_EQ(CountHydrogensOn(*fragment.m_atoms[1]), 3);

    ReadInto(fragment, "C#N");
    EXPECT_EQ(fragment.m_atoms[0]->m_hybrid, 2);
    EXPECT_EQ(CountHydrogensOn(*fragment.m_atoms[0]), 1);
}

TEST(CSmilesCompletion, NoUnspecifiedBondSurvives)
{
    for (const char* text : {"c1cccc1", "cc", "c1ccccc1C(=O)O", "n1nnnn1", "c1cc[nH]c1C#N"}) {
        SCOPED_TRACE(text);
        CFragment fragment;
        CSmilesReader reader;
        reader.ReadSmiles(fragment, text);
        for (const auto& pLink : fragment.m_links)
            EXPECT_LT(pLink->m_bondType, CSmiles::kUnspecified);
    }
}

TEST(CSmilesAromaticity, RingsByTheFourNPlusTwoRule)
{
    struct Case
    {
        std::string text;
        int aromaticBonds;
    };
    const Case cases[] = {
        {"C1=CC=CC=CC=C1", 0},       // cyclooctatetraene, e = 8
        {"O=C1C=CC=C1", 0},          // cyclopentadienone: exocyclic C=O
        {"C1=CC2=CC=CC=CC2=C1", 11}, // azulene, one system with e = 10
        {"B1C=CC=C1", 0},            // boron
        {"C1=CC=CC=C1", 6},
        {"C1=CC=CN1", 5}, // pyrrole: NR3 counts as trigonal, e = 6
        {"C1=CC=CO1", 5}, // furan: OR2 likewise
        {"C1=CC=CC1", 0}, // cyclopentadiene: one tetrahedral carbon
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ReadInto(fragment, c.text);
        EXPECT_EQ(CountBondsOfType(fragment, CLink::kAromatic), c.aromaticBonds);
    }
}

TEST(CSmilesAromaticity, KekuleBenzeneBecomesAromaticOnceOnly)
{
    CFragment fragment;
    ReadInto(fragment, "c1ccccc1");
    Kekulize(fragment, {1, 2, 1, 2, 1, 2});
    CSmiles::PerceiveAromaticity(fragment);
    EXPECT_EQ(CountBondsOfType(fragment, CLink::kAromatic), 6);
    EXPECT_FALSE(CSmiles::PerceiveSingleRings(fragment));
}

TEST(CSmilesAromaticity, CyclopentadienylThroughALigandCentre)
{
    CFragment fragment;
    ReadInto(fragment, "c{1}1c{1}c{1}c{1}c{1}1;[Fe][*]{1}");
    EXPECT_EQ(CountBondsOfType(fragment, CLink::kAromatic), 5);
}

TEST(CSmilesAromaticity, LargeGraphiteSheetIsGrownWithoutRecursion)
{
    // A strip of 2,000 fused six-rings (polyacene) built directly.
    const int rings = 2000;
    CFragment fragment;
    std::vector<CCenter*> top, bottom;
    for (int i = 0; i <= rings; ++i) {
        top.push_back(fragment.AddAtom(6, 3, 0, 0, 0, 0));
        bottom.push_back(fragment.AddAtom(6, 3, 0, 0, 0, 0));
    }
    std::vector<CCenter*> middleTop, middleBottom;
    for (int i = 0; i < rings; ++i) {
        CCenter* pUp = fragment.AddAtom(6, 3, 0, 0, 0, 0);
        CCenter* pDown = fragment.AddAtom(6, 3, 0, 0, 0, 0);
        fragment.AddLink(top[static_cast<size_t>(i)], pUp, 1);
        fragment.AddLink(pUp, top[static_cast<size_t>(i) + 1], 2);
        fragment.AddLink(bottom[static_cast<size_t>(i)], pDown, 2);
        fragment.AddLink(pDown, bottom[static_cast<size_t>(i) + 1], 1);
    }
    for (int i = 0; i <= rings; ++i)
        fragment.AddLink(top[static_cast<size_t>(i)], bottom[static_cast<size_t>(i)], 1);
    CSmiles::PerceiveRings(fragment);
    ASSERT_EQ(fragment.m_metas.size(), static_cast<size_t>(rings));
    std::vector<CCenter*> atomSet;
    EXPECT_TRUE(CSmiles::GrowRingSystem(fragment, *fragment.m_metas[0], atomSet, 1));
    EXPECT_EQ(atomSet.size(), fragment.m_atoms.size());
}

TEST(CSmilesAromaticity, RingSystemsGrowFromTheCallersAtomsToo)
{
    // A hydroxyl (atom 0), decalin (1-10), a chain (11, 12) and cyclopropane
    // (13-15), laid out in an arena in that order: an atom of no ring lies
    // just below ring atoms.
    CEntityArena arena;
    CFragment fragment;
    fragment.m_pArena = &arena;
    ReadInto(fragment, "OC1CCC2CCCCC2C1CCC1CC1");
    const std::vector<CCycle*> rings = RingsOf(fragment);
    ASSERT_EQ(rings.size(), 3u);
    const auto atom = [&fragment](int i) { return fragment.m_atoms[static_cast<size_t>(i)].get(); };
    const auto holds = [&atom](const CCycle* pRing, int i) {
        std::vector<CCenter*> atoms;
        pRing->GetOrderedAtoms(atoms);
        return std::count(atoms.begin(), atoms.end(), atom(i)) != 0;
    };
    CCycle* pFirst = holds(rings[0], 1) ? rings[0] : rings[1];
    ASSERT_TRUE(holds(pFirst, 1));
    ASSERT_TRUE(holds(pFirst, 10));
    struct Case
    {
        std::vector<int> seeds; // the caller's atoms, as positions
        bool grows;
        std::vector<int> atoms; // every atom of the set afterwards, ascending
        int marked;             // rings of the system
    };
    std::vector<int> decalin(10);
    std::iota(decalin.begin(), decalin.end(), 1);
    const auto with = [&decalin](std::vector<int> more) {
        more.insert(more.end(), decalin.begin(), decalin.end());
        std::sort(more.begin(), more.end());
        return more;
    };
    const Case cases[] = {
        {{}, true, decalin, 2},
        {{0}, false, {0}, 0},                   // shares no atom with the ring
        {{11}, false, {11}, 0},
        {{11, 10}, true, with({11}), 2},        // a ring atom joins once
        {{13, 1}, true, with({13, 14, 15}), 3}, // the caller's atoms offer their rings
        {{11, 11, 1}, true, with({11, 11}), 2}, // the caller's repeats stay as given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.seeds));
        for (const auto& pMeta : fragment.m_metas)
            pMeta->m_mark = 0;
        std::vector<CCenter*> atomSet;
        for (const int seed : c.seeds)
            atomSet.push_back(atom(seed));
        EXPECT_EQ(CSmiles::GrowRingSystem(fragment, *pFirst, atomSet, 5), c.grows);
        std::vector<int> positions;
        for (const CCenter* pAtom : atomSet)
            for (int i = 0; i < static_cast<int>(fragment.m_atoms.size()); ++i)
                if (atom(i) == pAtom)
                    positions.push_back(i);
        std::sort(positions.begin(), positions.end());
        EXPECT_EQ(positions, c.atoms);
        int marked = 0;
        for (const CCycle* pRing : rings)
            marked += pRing->m_mark == 5 ? 1 : 0;
        EXPECT_EQ(marked, c.marked);
    }
}

TEST(CSmilesAromaticity, EveryNitroGroupIsNormalisedOnce)
{
    CFragment fragment;
    ReadInto(fragment, "[O-][N+](=O)CC[N+](=O)[O-]");
    CSmiles::NormalizeChargeSeparatedGroups(fragment);
    int aromaticNO = 0;
    for (const auto& pLink : fragment.m_links) {
        const int a = pLink->AtomA()->m_element;
        const int b = pLink->AtomB()->m_element;
        if (pLink->m_bondType == CLink::kAromatic && a + b == 15)
            ++aromaticNO;
    }
    EXPECT_EQ(aromaticNO, 4);
    for (const auto& pAtom : fragment.m_atoms) {
        if (pAtom->m_element == 7 || pAtom->m_element == 8) {
            EXPECT_FALSE(pAtom->IsFormalChargeSet()) << pAtom->m_name;
        }
    }

    std::string before;
    CSmilesReader::DumpConnections(fragment, before);
    CSmiles::NormalizeChargeSeparatedGroups(fragment);
    std::string after;
    CSmilesReader::DumpConnections(fragment, after);
    EXPECT_EQ(after, before);
}

TEST(CSmilesAromaticity, IsonitrileAndNOxideLoseTheirCharges)
{
    for (const char* text : {"C[N+]#[C-]", "C=[N+](C)[O-]", "c1cc[n+]([O-])cc1"}) {
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        CSmiles::NormalizeChargeSeparatedGroups(fragment);
        for (const auto& pAtom : fragment.m_atoms)
            EXPECT_FALSE(pAtom->IsFormalChargeSet()) << pAtom->m_name;
    }
}

TEST(CSmilesAromaticity, ImpliedCharges)
{
    CFragment fragment;
    ReadInto(fragment, "[N](C)(C)(C)C");
    CSmiles::AssignImpliedCharges(fragment);
    EXPECT_EQ(fragment.m_atoms[0]->m_formalCharge, CFraction(1));
    EXPECT_EQ(fragment.m_atoms[1]->m_formalCharge, CFraction(CFraction::kUnset));
}

// The marks read as every SMILES reader reads them: a bond written after its
// double-bond atom turns its sense against one written before it.  Indices
// are text positions of the dihedral D-A=B-E.
TEST(CSmilesCompletion, DoubleBondMarksFollowTheWrittenOrder)
{
    struct Case
    {
        std::string text;
        std::array<int, 4> dihedral;
        bool trans;
    };
    const Case cases[] = {
        {"F/C=C/F", {0, 1, 2, 3}, true},
        {"F\\C=C\\F", {0, 1, 2, 3}, true},
        {"F/C=C\\F", {0, 1, 2, 3}, false},
        {"C(\\F)=C/F", {1, 0, 2, 3}, true},
        {"C(/F)=C/F", {1, 0, 2, 3}, false},
        {"C(/F)(Cl)=C/F", {1, 0, 3, 4}, false},
        {"C(=C/CO)/CO", {4, 0, 1, 2}, false},
        {"C(=N/O)/c1ccccc1", {3, 0, 1, 2}, false},
        {"C(=N\\O)/c1ccccc1", {3, 0, 1, 2}, true},
        {"N(=N\\c1ccccc1)\\c1ccccc1", {8, 0, 1, 2}, false},
        {"F/C(Cl)=C(/Br)I", {0, 1, 3, 4}, true},
        {"F/C(Cl)=C(\\Br)I", {0, 1, 3, 4}, false},
        {"F/C=C(/Cl)F", {0, 1, 2, 3}, true},
        {"C/C=C\\C=C/C", {2, 3, 4, 5}, false},
        // a closure marked at its opening digit is written after that atom,
        // one marked at its closing digit after the closing atom
        {"F/C=C/1.Br1", {0, 1, 2, 3}, true},
        {"F/C=C1.Br/1", {0, 1, 2, 3}, false},
        {"F/C=C1.Br\\1", {0, 1, 2, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ReadInto(fragment, c.text);
        auto atom = [&fragment](int i) { return fragment.m_atoms[static_cast<size_t>(i)].get(); };
        double dihedral = 0.0;
        ASSERT_EQ(DihedralValue(atom(c.dihedral[0]), atom(c.dihedral[1]), atom(c.dihedral[2]),
                                atom(c.dihedral[3]), &dihedral),
                  1);
        if (c.trans)
            EXPECT_GT(std::fabs(dihedral), 150.0);
        else
            EXPECT_LT(std::fabs(dihedral), 30.0);
    }
}

// Each centre keeps the configuration its mark gives in the standard
// neighbour order, whatever the placement made of it first: an implicit
// hydrogen first of all on a centre that begins the text, ring-closure bonds
// where their digits stand on the atom.  The labels are the R/S of the
// placed molecule (expected values as other programs read the texts).
TEST(CSmilesCompletion, TetrahedralMarksKeepTheirCentres)
{
    struct Case
    {
        std::string text;
        std::vector<std::pair<int, char>> labels; // text index, R or S
    };
    const Case cases[] = {
        {"[C@@H](N)(C)C(=O)O", {{0, 'R'}}},
        {"[C@H](N)(C)C(=O)O", {{0, 'S'}}},
        {"N[C@@H](C)C(=O)O", {{1, 'S'}}},
        {"O[C@@H]1CCCC[C@H]1C", {{1, 'R'}, {6, 'R'}}},
        {"[C@@H]1(O)CCCC[C@H]1C", {{0, 'R'}, {6, 'R'}}},
        {"C1CC[C@@H](F)[C@H](Cl)C1", {{3, 'R'}, {5, 'R'}}},
        {"Br[C@@H]1CC[C@H](Cl)C1", {{1, 'R'}, {4, 'S'}}},
        {"C[C@@H]1CCC[C@@H](O)C1", {{1, 'R'}, {5, 'R'}}},
        {"F[C@]1(Cl)CCCC1O", {{1, 'S'}}},
        {"[C@H]1(F)CC1Cl", {{0, 'S'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ReadInto(fragment, c.text);
        AssignRSLabels(fragment);
        for (const auto& [index, label] : c.labels) {
            SCOPED_TRACE(index);
            EXPECT_EQ(fragment.m_atoms[static_cast<size_t>(index)]->m_stereoCenter,
                      label == 'R' ? 1 : 2);
        }
    }
}

// A bracket atom has exactly the hydrogens written in it; an atom outside
// brackets takes the smallest valence of its element that fits its bonds, an
// aromatic one counting its share of the ring's double bonds.  Hydrogens
// beyond a full shell still get places of their own.
TEST(CSmilesCompletion, HydrogensAsWrittenOrBySmallestValence)
{
    struct Case
    {
        std::string text;
        int atom; // text index
        int hydrogens;
    };
    const Case cases[] = {
        {"[AsH](c1ccccc1)(c1ccccc1)(c1ccccc1)c1ccccc1", 0, 1},
        {"[SbH](c1ccccc1)(c1ccccc1)(c1ccccc1)c1ccccc1", 0, 1},
        {"[SH6]", 0, 6},
        {"[PH5]", 0, 5},
        {"C[SH4]C", 1, 4},
        {"[SiH-]", 0, 1},
        {"[AsH2]", 0, 2},
        {"[SH2]", 0, 2},
        {"O=S=O", 1, 0},
        {"S(=O)=O", 0, 0},
        {"CS(C)=O", 1, 0},
        {"CS(=O)(=O)C", 1, 0},
        {"CS", 1, 1},
        {"FS(F)(F)F", 1, 0},
        {"CP(C)C", 1, 0},
        {"C=P(C)C", 1, 1},
        {"ClP(Cl)(Cl)(Cl)Cl", 1, 0},
        {"CN(=O)=O", 1, 0},
        {"b1ccccc1", 0, 0},
        {"c1ccccc1", 0, 1},
        {"Cn1cccc1", 1, 0},
        {"p1ccccc1", 0, 0},
        {"Cc1ccccc1", 1, 0},
        // the program's own texts: a lower-case carbon outside a ring with its
        // double bond written takes the ordinary valence
        {"S=c", 1, 2},
        {"O=cC", 1, 1},
        {"O=c(O)C", 1, 0},
        {"c=C=c", 0, 2},
        {"ccO", 0, 2},
        {"ccO", 1, 1},
        // a lower-case nitrogen outside a ring likewise, with no charges made
        {"O=nO", 1, 0},
        {"O=nO", 2, 1},
        {"O=nC", 2, 3},
        // in a ring a written double bond is the atom's share already
        {"c1=cCCCC1", 0, 1},
        {"c1=cCCCC1", 1, 1},
        {"C1CCc=cC1", 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ReadInto(fragment, c.text);
        const CCenter& atom = *fragment.m_atoms[static_cast<size_t>(c.atom)];
        EXPECT_EQ(CountHydrogensOn(atom), c.hydrogens);
        std::vector<CCenter*> neighbors;
        atom.GetNeighbors(neighbors);
        for (size_t i = 0; i < neighbors.size(); ++i)
            for (size_t j = i + 1; j < neighbors.size(); ++j) {
                double p[3];
                double q[3];
                neighbors[i]->GetPosition(p);
                neighbors[j]->GetPosition(q);
                EXPECT_GT(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]), 0.8);
            }
    }
}

namespace {

// Atoms with two or more aromatic bonds: the atoms of aromatic rings.
int CountAromaticAtoms(const CFragment& fragment)
{
    int count = 0;
    for (const auto& pAtom : fragment.m_atoms) {
        std::vector<CLink*> links;
        pAtom->GetLinks(links);
        count +=
            std::count_if(links.begin(), links.end(),
                          [](const CLink* p) { return p->m_bondType == CLink::kAromatic; }) >= 2
                ? 1
                : 0;
    }
    return count;
}

} // namespace

// One molecule gives one answer however it is written: sulfur and selenium
// give two electrons, a ring atom with its double bond one whatever its
// charge, and a fused system is judged ring by ring when it fails as a whole.
TEST(CSmilesAromaticity, EveryWrittenFormGivesTheSameAromaticAtoms)
{
    struct Case
    {
        std::vector<std::string> forms;
        int aromaticAtoms;
    };
    const Case cases[] = {
        {{"c1ccsc1", "C1=CC=CS1", "S1cccc1", "S1C=CC=C1"}, 5},
        {{"[se]1cccc1", "C1=CC=C[Se]1", "[Se]1C=CC=C1"}, 5},
        {{"c1ccc2sccc2c1", "C1=CC=C2SC=CC2=C1"}, 9},
        {{"[O-][n+]1ccccc1", "[O-][N+]1=CC=CC=C1", "O=N1=CC=CC=C1", "O=n1ccccc1"}, 6},
        {{"c1cc[nH+]cc1", "C1=CC=[NH+]C=C1"}, 6},
        {{"[cH-]1cccc1", "C1=CC=C[CH-]1"}, 5},
        {{"[cH+]1cccccc1", "[CH+]1C=CC=CC=C1"}, 7},
        {{"c1cc2ccc3ccc4ccc5ccc6ccc1c1c2c3c4c5c61",
          "C1=CC2=CC=C3C=CC4=CC=C5C=CC6=CC=C1C1=C2C3=C4C5=C61"},
         24},
        {{"c12c3c4c5c1c1c6c7c2c2c8c3c3c9c4c4c%10c5c5c1c1c6c6c%11c7c2c2c"
          "7c8c3c3c8c9c4c4c9c%10c5c5c1c1c6c6c%11c2c2c7c3c3c8c4c4c9c5c1c1c6c2c3c41",
          "C12=C3C4=C5C6=C1C1=C7C8=C2C2=C3C3=C9C%10=C2C2=C8C8=C7C7=C%11C1=C6C1=C6"
          "C%11=C%11C7=C7C8=C8C2=C%10C2=C%10C8=C7C7=C%11C8=C%11C%12=C%13C%14=C(C4"
          "=C3C3=C%14C%12=C(C2=C93)C%10=C%117)C5=C1C%13=C68"},
         60},
        {{"O=C1C=CC(=O)C=C1"}, 0},
        {{"C1=CC=CC=CC=C1"}, 0},
        {{"C1=CC=CC1"}, 0},
    };
    for (const Case& c : cases) {
        for (const std::string& text : c.forms) {
            SCOPED_TRACE(text);
            CFragment fragment;
            ReadInto(fragment, text);
            EXPECT_EQ(CountAromaticAtoms(fragment), c.aromaticAtoms);
        }
    }
}

// A nitrogen written with five bonds and a terminal =O is read as the
// charge-separated group.
// Bonds between lower-case atoms that only one reading leaves: each carbon
// takes one double bond, none beside boron, and none from a ring that needs
// its own.  Pairs of text indices of the
// atoms each double bond joins.
TEST(CSmilesCompletion, LowerCaseRingsTakeTheOnlyDoubleBondsLeft)
{
    struct Case
    {
        std::string text;
        std::vector<std::pair<int, int>> doubles;
    };
    const Case cases[] = {
        {"c1ccBc1", {{0, 4}, {1, 2}}},
        {"c1cBcc1", {{0, 1}, {3, 4}}},
        {"CB1ccc(C)c1", {{2, 3}, {4, 6}}},
        {"O=nO", {{0, 1}}},
        // a quinazoline-2-thione and a quinazolin-2-one spelled from the ring
        // carbon beside the fused ring, which takes its double bond from the
        // nitrogen, not from the benzene ring
        {"Cc1c2c(cccc2)[nH]c(=S)n1", {{1, 11}, {9, 10}}},
        {"n1c([nH]c2ccccc2c1C)=O", {{0, 9}, {1, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CFragment fragment;
        ReadInto(fragment, c.text);
        for (const auto& [a, b] : c.doubles) {
            const CLink* pLink = fragment.m_atoms[a]->FindLinkTo(fragment.m_atoms[b].get());
            ASSERT_NE(pLink, nullptr) << a << "-" << b;
            EXPECT_EQ(pLink->m_bondType, CLink::kDouble) << a << "-" << b;
        }
        for (const auto& pAtom : fragment.m_atoms)
            EXPECT_FALSE(pAtom->IsFormalChargeSet() && pAtom->m_formalCharge != CFraction(0));
    }
}

TEST(CSmilesCompletion, FiveBondNitrogenOxideIsChargeSeparated)
{
    for (const std::string text : {"O=N1=CC=CC=C1", "O=n1ccccc1", "CN(=O)=O"}) {
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        const size_t nitrogen = 1;
        const CCenter& atom = *fragment.m_atoms[nitrogen];
        ASSERT_EQ(atom.m_element, 7);
        EXPECT_EQ(atom.m_formalCharge, CFraction(1));
        int oxides = 0;
        for (const auto& pOther : fragment.m_atoms)
            if (pOther->m_element == 8 && pOther->IsFormalChargeSet() &&
                pOther->m_formalCharge == CFraction(-1)) {
                ++oxides;
                EXPECT_EQ(pOther->FindLinkTo(&atom)->m_bondType, CLink::kSingle);
            }
        EXPECT_EQ(oxides, 1);
        EXPECT_EQ(CountElement(fragment, 1), text[0] == 'O' ? 5 : 3);
    }
}

TEST(CSmilesSupport, AtomPositionsAnswerByAddressWhateverTheSerials)
{
    CFragment fragment;
    ReadInto(fragment, "c1ccccc1CCO");
    CFragment other;
    ReadInto(other, "CO");
    const size_t atoms = fragment.m_atoms.size();
    // Serials as a read leaves them, as positions, shifted by one, reversed,
    // out of range and negative: only the address decides.
    const std::vector<std::function<int32_t(size_t)>> serials = {
        [](size_t) { return 0; },
        [](size_t i) { return static_cast<int32_t>(i); },
        [](size_t i) { return static_cast<int32_t>(i + 1); },
        [atoms](size_t i) { return static_cast<int32_t>(atoms - 1 - i); },
        [atoms](size_t i) { return static_cast<int32_t>(atoms + i); },
        [](size_t) { return -1; }};
    for (size_t s = 0; s < serials.size(); ++s) {
        SCOPED_TRACE(s);
        for (size_t i = 0; i < atoms; ++i)
            fragment.m_atoms[i]->m_serial = serials[s](i);
        other.m_atoms[0]->m_serial = 0;
        const CAtomPositions positions(fragment.m_atoms);
        for (size_t i = 0; i < atoms; ++i)
            EXPECT_EQ(positions.Find(fragment.m_atoms[i].get()), i);
        EXPECT_EQ(positions.Find(nullptr), CAtomPositions::kNone);
        for (const auto& pStranger : other.m_atoms)
            EXPECT_EQ(positions.Find(pStranger.get()), CAtomPositions::kNone);
    }
    const std::vector<std::unique_ptr<CCenter>> none;
    EXPECT_EQ(CAtomPositions(none).Find(fragment.m_atoms[0].get()), CAtomPositions::kNone);
}

TEST(CSmilesSupport, RingIndexGivesEachRingsAtomsAndTheRingsThroughEachAtom)
{
    for (const char* text : {"C1CCC2C(C1)CCC1C2CCC2CCCC21CCO", "C1CC2CCC1C2", "c1ccc2ccccc2c1",
                             "CCO", "C1CC1.C1CCC1"}) {
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        const CRingIndex index(fragment);
        const std::vector<CCycle*> rings = RingsOf(fragment);
        ASSERT_EQ(index.Rings(), rings);
        std::vector<std::vector<CCenter*>> ringAtoms(rings.size());
        for (size_t r = 0; r < rings.size(); ++r) {
            rings[r]->GetOrderedAtoms(ringAtoms[r]);
            const std::vector<CCenter*>* pAtoms = index.AtomsOf(*rings[r]);
            ASSERT_NE(pAtoms, nullptr);
            EXPECT_EQ(*pAtoms, ringAtoms[r]);
        }
        for (const auto& pAtom : fragment.m_atoms) {
            std::vector<size_t> expected;
            for (size_t r = 0; r < rings.size(); ++r)
                if (std::count(ringAtoms[r].begin(), ringAtoms[r].end(), pAtom.get()) != 0)
                    expected.push_back(r);
            const auto through = index.RingsThrough(pAtom.get());
            EXPECT_EQ(std::vector<size_t>(through.begin(), through.end()), expected);
        }
    }
    // Rings and atoms of other fragments are in no index, whether their
    // addresses lie below, among or above the indexed ones (one arena cuts
    // them in the order of the reads).
    CEntityArena arena;
    std::array<CFragment, 3> fragments;
    for (CFragment& fragment : fragments) {
        fragment.m_pArena = &arena;
        ReadInto(fragment, "C1CCCCC1C1CCCC1");
    }
    const CRingIndex index(fragments[1]);
    ASSERT_EQ(index.Rings().size(), 2u);
    for (const size_t stranger : {size_t{0}, size_t{2}}) {
        for (const CCycle* pRing : RingsOf(fragments[stranger]))
            EXPECT_EQ(index.AtomsOf(*pRing), nullptr);
        for (const auto& pAtom : fragments[stranger].m_atoms) {
            const auto through = index.RingsThrough(pAtom.get());
            EXPECT_EQ(through.begin(), through.end());
        }
    }
}

namespace {

// A fragment of carbons joined by single bonds, the bonds in the list's order.
void BuildGraph(CFragment& fragment, size_t atoms, const std::vector<std::pair<int, int>>& bonds)
{
    for (size_t i = 0; i < atoms; ++i)
        fragment.AddAtom(6, 1, 0, 0.0, 0.0, 0.0);
    for (const auto& [a, b] : bonds)
        fragment.AddLinkByIndex(a, b, CLink::kSingle);
}

// Each ring's atoms by their positions in the fragment's list (-1 for an
// atom outside it), in ring order, the rings in list order.
std::vector<std::vector<int>> RingPositions(const CFragment& fragment)
{
    std::vector<std::vector<int>> rings;
    for (const CCycle* pRing : RingsOf(fragment)) {
        std::vector<CCenter*> atoms;
        pRing->GetOrderedAtoms(atoms);
        std::vector<int> positions;
        for (const CCenter* pAtom : atoms) {
            int position = -1;
            for (size_t i = 0; i < fragment.m_atoms.size(); ++i)
                if (fragment.m_atoms[i].get() == pAtom)
                    position = static_cast<int>(i);
            positions.push_back(position);
        }
        rings.push_back(std::move(positions));
    }
    return rings;
}

} // namespace

TEST(CSmilesSupport, SmallRingsAreTheShortestThroughEachBondWhateverTheSerials)
{
    using Bonds = std::vector<std::pair<int, int>>;
    struct Case
    {
        const char* name;
        size_t atoms;
        Bonds bonds;
        size_t rings;
    };
    const Case cases[] = {
        {"cyclohexane with a tail", 8, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {5, 6}, {6, 7}}, 1},
        {"decalin", 10,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}}, 2},
        {"norbornane", 7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {5, 6}, {6, 2}}, 2},
        {"nine-ring, the largest taken", 9,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 0}}, 1},
        {"ten-ring, too large", 10,
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 0}}, 0},
        {"cubane", 8,
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6},
          {3, 7}}, 5},
        {"a chain", 4, {{0, 1}, {1, 2}, {2, 3}}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The serials a build leaves, then positions, reversed, shifted and
        // unset: only the atoms' addresses may decide.
        const int32_t n = static_cast<int32_t>(c.atoms);
        const std::vector<std::function<int32_t(int32_t)>> serials = {
            nullptr, [](int32_t i) { return i; }, [n](int32_t i) { return n - 1 - i; },
            [](int32_t i) { return i + 1; }, [](int32_t) { return -1; }};
        std::vector<std::vector<std::vector<int>>> found;
        for (const auto& serial : serials) {
            CFragment fragment;
            BuildGraph(fragment, c.atoms, c.bonds);
            for (int32_t i = 0; i < n && serial; ++i)
                fragment.m_atoms[static_cast<size_t>(i)]->m_serial = serial(i);
            EXPECT_EQ(PerceiveSmallRings(fragment, 9), static_cast<int>(c.rings));
            found.push_back(RingPositions(fragment));
        }
        ASSERT_EQ(found[0].size(), c.rings);
        for (const std::vector<int>& ring : found[0]) {
            // A ring: each atom bonded to the next, round to the first.
            for (size_t i = 0; i < ring.size(); ++i) {
                const auto a = ring[i];
                const auto b = ring[(i + 1) % ring.size()];
                EXPECT_TRUE(std::count(c.bonds.begin(), c.bonds.end(), std::make_pair(a, b)) +
                                std::count(c.bonds.begin(), c.bonds.end(), std::make_pair(b, a)) ==
                            1)
                    << a << "-" << b;
            }
        }
        for (size_t s = 1; s < found.size(); ++s)
            EXPECT_EQ(found[s], found[0]) << "serials " << s;
    }
    // The shortest ring of the first bond wins over a longer one through it.
    CFragment norbornane;
    BuildGraph(norbornane, 7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {5, 6}, {6, 2}});
    (void)PerceiveSmallRings(norbornane, 9);
    const std::vector<std::vector<int>> rings = RingPositions(norbornane);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0].size(), 5u);
    EXPECT_EQ(rings[1].size(), 5u);
}

TEST(CSmilesSupport, SmallRingsRunThroughAnAtomOutsideTheFragmentsList)
{
    // A triangle and a square whose far corner belongs to another fragment.
    CFragment other;
    CCenter* pStranger = other.AddAtom(6, 1, 0, 0.0, 0.0, 0.0);
    CFragment fragment;
    BuildGraph(fragment, 5, {{0, 1}, {2, 3}, {3, 4}});
    fragment.AddLink(fragment.m_atoms[1].get(), pStranger, CLink::kSingle);
    fragment.AddLink(pStranger, fragment.m_atoms[0].get(), CLink::kSingle);
    fragment.AddLink(fragment.m_atoms[4].get(), pStranger, CLink::kSingle);
    fragment.AddLink(pStranger, fragment.m_atoms[2].get(), CLink::kSingle);
    const std::vector<bool> noBridges(fragment.m_links.size(), false);
    EXPECT_EQ(PerceiveSmallRings(fragment, 9, noBridges), 2);
    const std::vector<std::vector<int>> rings = RingPositions(fragment);
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0].size(), 3u);
    EXPECT_EQ(rings[1].size(), 4u);
    EXPECT_EQ(std::count(rings[0].begin(), rings[0].end(), -1), 1);
    EXPECT_EQ(std::count(rings[1].begin(), rings[1].end(), -1), 1);
}

TEST(CSmilesSupport, BondsOfGivesAnAtomsBondsInTheirChildOrder)
{
    // A ligand centre holds atom children beside its bonds; hydrogens have one
    // bond, a lone metal none.
    for (const char* text : {"c{1}1c{1}c{1}c{1}c{1}1;[Fe][*]{1}", "CC(=O)[O-].[Na+]", "[Fe+2]"}) {
        SCOPED_TRACE(text);
        CFragment fragment;
        ReadInto(fragment, text);
        for (const auto& pAtom : fragment.m_atoms) {
            std::vector<CLink*> links;
            pAtom->GetLinks(links);
            std::vector<CLink*> bonds;
            for (CLink* pLink : CBondsOf(*pAtom))
                bonds.push_back(pLink);
            EXPECT_EQ(bonds, links);
        }
    }
}
