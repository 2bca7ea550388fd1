/*
 * Checks how SMILES text becomes a complete molecule: bond orders, hydrogens, aromatic rings,
 * charges and stereo marks. ReadInto runs CSmilesReader on a text, and the tests then look at the
 * fragment it filled, or pass that fragment to one of the static steps of CSmiles to see what the
 * step alone does. Atoms written in the text come first in m_atoms, in text order, and the
 * hydrogens added by the reader follow, so the tests use text positions as atom indices.
 */
#include "core/formats/Smiles.h"

#include "core/formats/SmilesReader.h"
#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/tools/Measurement.h"
#include "core/tools/StereoLabels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <string>
#include <utility>
#include <vector>

namespace {

// A good read must return 0 and also leave m_error empty. The ASSERTs end this helper only, so a
// test goes on with whatever the fragment holds; the trace text tells which input failed.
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
    // The types are matched to the links by index without a bounds check, so the list must not be
    // longer than m_links. Alternation around a ring also needs the ring bonds to come first and
    // in ring order.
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
    // Hydrogens are counted over the whole molecule: toluene has 5 on the ring and 3 on the
    // methyl, 8 in all. Naphthalene's 11 aromatic bonds are its 10 outer ones and the shared one.
    // Benzene written with alternating bonds must end like the lower-case form.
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
    // Eight pi electrons are no 4n + 2, so the lower-case ring must not stay aromatic. GetLinks is
    // expected to give the bonds in order around the ring, starting from a single one; otherwise
    // the test by even and odd index would mean nothing.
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

    // The same fragment is filled again: each read replaces the molecule before it, so that index
    // 0 means the first atom and bond of the new text.
    ReadInto(fragment, "C=O");
    EXPECT_EQ(fragment.m_links[0]->m_bondType, CLink::kDouble);
    EXPECT_EQ(CountHydrogensOn(*fragment.m_atoms[0]), 2);

    // An atom in brackets gets no hydrogens beyond those written, so the oxygen has none while the
    // bare carbon is filled up to three.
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
        // The return value is left unchecked, since some of these texts, such as a five-ring of
        // plain aromatic carbons, have no full alternation of double bonds. Whatever the reader
        // makes of them, each bond must end with a code below kUnspecified.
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
    // The reader itself perceives the rings, so no further call is needed. Azulene shows why fused
    // rings are joined: its five-ring and seven-ring fail with e = 5 and e = 7, but the 10 atoms
    // together give 10 = 4 * 2 + 2, and all 11 bonds become aromatic.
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
    // A false result means the pass found no ring left to change, which lets a caller see when to
    // stop.
    EXPECT_FALSE(CSmiles::PerceiveSingleRings(fragment));
}

TEST(CSmilesAromaticity, CyclopentadienylThroughALigandCentre)
{
    CFragment fragment;
    // Five ring carbons with one electron each give 5, one short of 6. All five share the label
    // {1} with the [*] atom next to the iron, and the ring is expected to come out aromatic.
    ReadInto(fragment, "c{1}1c{1}c{1}c{1}c{1}1;[Fe][*]{1}");
    EXPECT_EQ(CountBondsOfType(fragment, CLink::kAromatic), 5);
}

TEST(CSmilesAromaticity, LargeGraphiteSheetIsGrownWithoutRecursion)
{
    // A strip of 2,000 fused six-rings (polyacene) built directly.
    const int rings = 2000;
    // The positions are all zero because only the connections matter here. The strip has 2 * 2001
    // + 2 * 2000 = 8002 atoms and 4 * 2000 + 2001 = 10001 bonds, hence 10001 - 8002 + 1 = 2000
    // rings.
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
    // The rings have to be in m_metas before growth, which starts from the first and must reach
    // the far end of the strip. With one electron an atom, 8002 = 4 * 2000 + 2 fits the rule.
    CSmiles::PerceiveRings(fragment);
    ASSERT_EQ(fragment.m_metas.size(), static_cast<size_t>(rings));
    std::vector<CCenter*> atomSet;
    EXPECT_TRUE(CSmiles::GrowRingSystem(fragment, *fragment.m_metas[0], atomSet, 1));
    EXPECT_EQ(atomSet.size(), fragment.m_atoms.size());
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
        // Element numbers 7 + 8 = 15 pick out the N-O bonds in either direction; no other pair of
        // H, C, N and O adds up to 15. Two groups with two such bonds each give 4.
        if (pLink->m_bondType == CLink::kAromatic && a + b == 15)
            ++aromaticNO;
    }
    EXPECT_EQ(aromaticNO, 4);
    for (const auto& pAtom : fragment.m_atoms) {
        if (pAtom->m_element == 7 || pAtom->m_element == 8) {
            EXPECT_FALSE(pAtom->IsFormalChargeSet()) << pAtom->m_name;
        }
    }

    // A second call must change nothing, so the connection dumps before and after it are compared
    // as text.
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
    // The nitrogen is written without a charge but has four bonds, which implies +1. Carbon with
    // its four bonds stays unset rather than becoming zero.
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
    // In the fourth case F is written after its double-bond atom, so its backslash means what a
    // slash before that atom would, and the result is trans as in the first. In C/C=C\C=C/C the
    // middle mark serves both double bonds. Added hydrogens do not shift the indices, as they come
    // after the written atoms.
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
        // The dihedral is signed, and the placement need not be exactly planar; the bounds of 150
        // and 30 degrees tell trans from cis with room to spare.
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
    // First case: seen from the implicit hydrogen, N, CH3 and COOH run clockwise. By rank the
    // order is N, COOH, CH3, which is anticlockwise from there and clockwise from the side away
    // from the hydrogen, so the centre is R. Moving N to the front of the text with the same mark
    // gives S.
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
            // In m_stereoCenter 1 stands for R and 2 for S.
            EXPECT_EQ(fragment.m_atoms[static_cast<size_t>(index)]->m_stereoCenter,
                      label == 'R' ? 1 : 2);
        }
    }
}
