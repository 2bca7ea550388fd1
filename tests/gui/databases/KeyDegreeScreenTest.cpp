// The substructure scan's screen of index keys by their text: what it reads
// of a key beside what the connectivity read makes of it, and that it never
// turns away a key the match would accept.
#include "gui/databases/KeyDegreeScreen.h"

#include "WildQuery.h"
#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/molecule/Molecule.h"
#include "core/smiles/SmilesReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drug-like keys and the forms a key's text may take: branches, ring
// closures with bonds at either end and "%" numbers, aromatic atoms,
// bracket atoms with hydrogens, charges, isotopes and stereo marks,
// charge-separated nitrogen, salts, direction marks.
const char* const kKeys[] = {
    "CCO",
    "CC(C)C(=O)NCc1ccccc1",
    "C1CCC2C(C1)CCC1C2CCC2CCCC21",
    "CC1CCC2C(C1)CCC1C2CCC2CCCC21C(=O)N",
    "CC(C)C1CCC2C(C1)CCC1C2CCC2CCCC21CC",
    "OC1CCC2C(C1)CCC1C2CCC2CCCC21",
    "c1ccc2ccccc2c1",
    "c1cc[nH]c1",
    "Cc1csc(n1)NC(=O)C",
    "O=C1CCCN1",
    "C=1CCCCC=1",
    "C%12CCCCC%12",
    "C%(123)CCCC%(123)O",
    "C[N+](=O)[O-]",
    "CN(=O)=O",
    "O=N1=CC=CC=C1",
    "CC(=O)[O-].[Na+]",
    "[13CH3]C#N",
    "C[C@H](N)C(=O)O",
    "F/C=C/F",
    "OC(F)(F)F",
    "OP(=O)(O)O",
    "CS(=O)(=O)N",
    "C1CC2CCC1C2",
    "C1=CC=CC=C1",
    "c1ccc(cc1)-c1ccccc1",
    "C#CC=C",
    "ClCCBr",
};

// Texts read only in part: explicit hydrogens, wild atoms, names, unmatched
// or repeated closures, open branches, a bond leading nowhere.
const char* const kRefused[] = {
    "[H]C", "[2H]C([2H])([2H])O", "C*", "C'a'C", "C1CC", "C12CC12", "CC(C", "CC)C", "CC=", "C(=)C",
};

int HeavyNeighbours(const CCenter& atom)
{
    int count = 0;
    for (const CEntity* pChild : atom.Children())
        if (pChild->IsClass(QV_BOND))
            if (const CCenter* pOther = static_cast<const CLink*>(pChild)->OtherAtom(&atom))
                count += pOther->m_element != 1 ? 1 : 0;
    return count;
}

bool HasOnlySingleBonds(const CCenter& atom)
{
    return (atom.BondProfile() & ~0xF0u) == 0;
}

struct CQueryCase
{
    const char* m_smiles;
    int m_wildAtom;
    int m_wild;
};

const CQueryCase kQueries[] = {
    {"C1CCC2C(C1)CCC1C2CCC2CCCC21", 0, 1}, // the steroid core with one wild valence
    {"C1CCC2C(C1)CCC1C2CCC2CCCC21", 0, 2},
    {"C1CCC2C(C1)CCC1C2CCC2CCCC21", -1, 0},
    {"O", 0, 1},                  // hydroxyl
    {"c1ccccc1", 0, 1},           // phenyl
    {"CC", 0, 3},                 // a methyl and any three
    {"CC", 1, 1},                 // ethyl
    {"C(C)C", 0, 1},              // isopropyl
    {"C1CCCCC1", 0, 1},           // cyclohexyl
    {"C1CCCCC1", -1, 0},          // cyclohexane itself
    {"C=C", 0, 1},                // vinyl
    {"C(=O)N", 0, 1},             // an amide carbon
    {"C(F)(F)F", -1, 0},          // trifluoromethane
    {"C(F)(F)F", 0, 1},           // trifluoromethyl
    {"N(=O)=O", -1, 0},           // a nitro group as written
    {"[OH-]", 0, 1},              // an oxide, single-bonded as a written N=O is read
    {"CC(C)C", 1, 1},             // tert-butyl
    {"C1CC1", 0, 1},              // cyclopropyl
    {"CCO.C", 2, 1},              // two parts
};

} // namespace

TEST(CKeyDegreeScreen, ReadsEachAtomsElementNeighboursAndWrittenMultipleBonds)
{
    for (const char* key : kKeys) {
        SCOPED_TRACE(key);
        CKeyDegreeScreen::CKeyText text;
        ASSERT_TRUE(CKeyDegreeScreen::ReadKey(key, text));
        // The read adds hydrogens after the atoms of the text, in its order.
        CFragment fragment;
        CSmilesReader reader;
        (void)reader.ReadConnectivity(fragment, key);
        ASSERT_EQ(reader.m_error, "");
        size_t heavy = 0;
        for (const auto& pAtom : fragment.m_atoms)
            heavy += pAtom->m_element != 1 ? 1 : 0;
        ASSERT_EQ(text.m_atoms.size(), heavy);
        int bondEnds = 0;
        for (size_t i = 0; i < text.m_atoms.size(); ++i) {
            const CKeyDegreeScreen::CKeyAtom& atom = text.m_atoms[i];
            const CCenter& read = *fragment.m_atoms[i];
            EXPECT_EQ(atom.m_element, read.m_element) << "atom " << i;
            EXPECT_EQ(atom.m_bonds, HeavyNeighbours(read)) << "atom " << i;
            if (atom.m_multipleWritten && atom.m_element == 6)
                EXPECT_FALSE(HasOnlySingleBonds(read)) << "atom " << i;
            bondEnds += atom.m_bonds;
        }
        EXPECT_EQ(2 * text.m_bonds.size(), static_cast<size_t>(bondEnds));
    }
    for (const char* key : kRefused) {
        SCOPED_TRACE(key);
        CKeyDegreeScreen::CKeyText text;
        EXPECT_FALSE(CKeyDegreeScreen::ReadKey(key, text));
    }
}

TEST(CKeyDegreeScreen, NeverTurnsAwayAKeyTheMatchAccepts)
{
    int turnedAway = 0;
    for (const CQueryCase& q : kQueries) {
        auto pQuery = QueryOf(q.m_smiles, q.m_wildAtom, q.m_wild);
        const CKeyDegreeScreen screen(pQuery->m_geometry);
        for (const char* key : kKeys) {
            SCOPED_TRACE(std::string(q.m_smiles) + " in " + key);
            CMolecule target("target", "target");
            CSmilesReader reader;
            (void)reader.ReadConnectivity(target.m_geometry, key);
            const bool matches = target.HasSubstructure(pQuery->m_geometry, false);
            const bool passes = screen.MayHold(key);
            if (matches)
                EXPECT_TRUE(passes);
            turnedAway += passes ? 0 : 1;
        }
    }
    // The screen earns its place: most pairs that cannot match are turned away.
    EXPECT_GE(turnedAway, 400);
}

TEST(CKeyDegreeScreen, TurnsAwayTheSteroidCoreWhereAFusionAtomIsSubstituted)
{
    auto pQuery = QueryOf("C1CCC2C(C1)CCC1C2CCC2CCCC21", 0, 1);
    const CKeyDegreeScreen screen(pQuery->m_geometry);
    EXPECT_TRUE(screen.MayHold("CC1CCC2C(C1)CCC1C2CCC2CCCC21"));
    EXPECT_FALSE(screen.MayHold("CC1CCC2C(C1)CCC1C2CCC2CCCC21C"));
    EXPECT_FALSE(screen.MayHold("CC1CCC2C(C1)CCC1C2CCC2CCCC21C(=O)N"));
    // Keys it cannot read pass.
    EXPECT_TRUE(screen.MayHold("[2H]C1CCC2C(C1)CCC1C2CCC2CCCC21C"));
}
