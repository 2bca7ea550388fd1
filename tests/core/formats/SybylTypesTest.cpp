/*
 * Builds small molecules by hand and checks the SYBYL types given to their atoms and bonds, along
 * with the lookups by type name and number. Each typing test fills a fresh CGeometry, runs
 * AssignSybylTypes over the whole of it and reads the results back from the atoms and links.
 * Several checks reach these by index or through back(), so the order in which a test adds them
 * matters.
 */
#include "core/formats/SybylTypes.h"

#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Uses the current atom count as the x coordinate, so no two atoms coincide: the first lands at 0,
// the second at 1.
CCenter* Atom(CGeometry& geometry, int element, int hybrid)
{
    const double offset = static_cast<double>(geometry.m_atoms.size());
    return geometry.AddAtom(element, hybrid, 0, offset, 0.0, 0.0);
}

// Appends the hydrogens and their bonds at the end of the geometry, so after a call with a count
// above zero the last atom is a hydrogen and the last link is its bond to pAtom.
void AddHydrogens(CGeometry& geometry, CCenter* pAtom, int count)
{
    for (int i = 0; i < count; ++i)
        geometry.AddLink(pAtom, Atom(geometry, 1, 1), CLink::kSingle);
}

// Drops the separate atom and bond counts and returns their total, so 0 means that nothing was
// left unmapped.
int Assign(CGeometry& geometry)
{
    int atoms = 0;
    int bonds = 0;
    return AssignSybylTypes(geometry, atoms, bonds);
}

TEST(SybylTypeTable, LooksUpNamesElementsAndHybrids)
{
    // Lookup ignores case, and a name without an entry gives 0, unlike the -1 that an unmapped
    // atom carries.
    EXPECT_EQ(SybylTypeIndex("n.AM"), 28);
    EXPECT_EQ(SybylTypeIndex("O.co2"), 32);
    EXPECT_EQ(SybylTypeIndex("Fe"), 0);
    EXPECT_EQ(SybylTypeIndex(""), 0);
    EXPECT_EQ(SybylTypeElement(34), 6);
    EXPECT_EQ(SybylTypeElement(35), 0);
    EXPECT_EQ(SybylTypeElement(-1), 0);
    // A negative index can give a hybrid too, -3 giving 3; INT32_MIN is the edge case, as its
    // negation does not fit in 32 bits.
    EXPECT_EQ(SybylTypeHybrid(-3), 3);
    EXPECT_EQ(SybylTypeHybrid(23), 2);
    EXPECT_EQ(SybylTypeHybrid(35), 0);
    EXPECT_EQ(SybylTypeHybrid(INT32_MIN), 0);
    EXPECT_STREQ(SybylBondName(4), "am");
    EXPECT_STREQ(SybylBondName(9), "un");
    // EXPECT_STREQ tells an empty string from a null pointer, so a number without a name must
    // still give a valid string.
    EXPECT_STREQ(SybylBondName(6), "");
    EXPECT_STREQ(SybylMolLabel(20), "LP");
    EXPECT_STREQ(SybylMolLabel(32), "");
}

TEST(AssignSybylTypes, TypesAceticAcid)
{
    CGeometry geometry;
    CCenter* pMethyl = Atom(geometry, 6, 4);
    CCenter* pCarbonyl = Atom(geometry, 6, 3);
    CCenter* pDoubleO = Atom(geometry, 8, 3);
    CCenter* pHydroxyl = Atom(geometry, 8, 4);
    geometry.AddLink(pMethyl, pCarbonyl, CLink::kSingle);
    geometry.AddLink(pCarbonyl, pDoubleO, CLink::kDouble);
    geometry.AddLink(pCarbonyl, pHydroxyl, CLink::kSingle);
    AddHydrogens(geometry, pMethyl, 3);
    AddHydrogens(geometry, pHydroxyl, 1);

    EXPECT_EQ(Assign(geometry), 0);
    EXPECT_EQ(pMethyl->m_sybylType, 1);
    EXPECT_EQ(pCarbonyl->m_sybylType, 2);
    EXPECT_EQ(pDoubleO->m_sybylType, 9);
    EXPECT_EQ(pHydroxyl->m_sybylType, 8);
    // The hydroxyl hydrogen was added last, and link 1 is the C=O bond.
    EXPECT_EQ(geometry.m_atoms.back()->m_sybylType, 13);
    EXPECT_EQ(geometry.m_links[1]->m_sybylBondType, 2);
}

// Formamide with the C-N bond stored either way round.
class AmideTyping : public ::testing::TestWithParam<bool>
{};

TEST_P(AmideTyping, NitrogenIsAmideAndSoIsItsBondToTheCarbonyl)
{
    CGeometry geometry;
    CCenter* pCarbon = Atom(geometry, 6, 3);
    CCenter* pOxygen = Atom(geometry, 8, 3);
    CCenter* pNitrogen = Atom(geometry, 7, 3);
    geometry.AddLink(pCarbon, pOxygen, CLink::kDouble);
    CLink* pAmide = GetParam() ? geometry.AddLink(pNitrogen, pCarbon, CLink::kSingle)
                               : geometry.AddLink(pCarbon, pNitrogen, CLink::kSingle);
    AddHydrogens(geometry, pCarbon, 1);
    AddHydrogens(geometry, pNitrogen, 2);

    EXPECT_EQ(Assign(geometry), 0);
    EXPECT_EQ(pNitrogen->m_sybylType, 28);
    EXPECT_EQ(pCarbon->m_sybylType, 2);
    EXPECT_EQ(pAmide->m_sybylBondType, 4);
    // The last link is an N-H bond: the amide type must not spread from the C-N bond to the
    // nitrogen's other bonds.
    EXPECT_EQ(geometry.m_links.back()->m_sybylBondType, 1);
}

INSTANTIATE_TEST_SUITE_P(BothBondDirections, AmideTyping, ::testing::Bool());

// Formamide with its oxygen replaced by a carbon: the nitrogen gets 19 instead of 28, and the C-N
// bond stays a plain 1 instead of 4.
TEST(AssignSybylTypes, AmineNextToAnAlkeneIsNotAnAmide)
{
    CGeometry geometry;
    CCenter* pCarbon = Atom(geometry, 6, 3);
    CCenter* pOther = Atom(geometry, 6, 3);
    CCenter* pNitrogen = Atom(geometry, 7, 3);
    geometry.AddLink(pCarbon, pOther, CLink::kDouble);
    geometry.AddLink(pCarbon, pNitrogen, CLink::kSingle);
    AddHydrogens(geometry, pCarbon, 1);
    AddHydrogens(geometry, pNitrogen, 2);
    Assign(geometry);
    EXPECT_EQ(pNitrogen->m_sybylType, 19);
    EXPECT_EQ(geometry.m_links[1]->m_sybylBondType, 1);
}

// Dimethyl sulfone (two S=O) and dimethyl sulfoxide (one S=O).
TEST(AssignSybylTypes, TypesSulfoneAndSulfoxide)
{
    for (const int oxygens : {2, 1}) {
        CGeometry geometry;
        CCenter* pSulfur = Atom(geometry, 16, 4);
        for (int i = 0; i < 2; ++i) {
            CCenter* pMethyl = Atom(geometry, 6, 4);
            geometry.AddLink(pSulfur, pMethyl, CLink::kSingle);
            AddHydrogens(geometry, pMethyl, 3);
        }
        for (int i = 0; i < oxygens; ++i)
            geometry.AddLink(pSulfur, Atom(geometry, 8, 3), CLink::kDouble);
        EXPECT_EQ(Assign(geometry), 0);
        EXPECT_EQ(pSulfur->m_sybylType, oxygens == 2 ? 30 : 29);
        EXPECT_EQ(geometry.m_atoms.back()->m_sybylType, 9);
    }
}

TEST(AssignSybylTypes, SulfurWithADoubleBondToCarbonIsNotASulfone)
{
    CGeometry geometry;
    CCenter* pSulfur = Atom(geometry, 16, 4);
    // Two double bonds, but one goes to carbon: counting them without looking at the neighbour
    // would give the sulfone's 30.
    geometry.AddLink(pSulfur, Atom(geometry, 6, 3), CLink::kDouble);
    geometry.AddLink(pSulfur, Atom(geometry, 8, 3), CLink::kDouble);
    geometry.AddLink(pSulfur, Atom(geometry, 1, 1), CLink::kSingle);
    geometry.AddLink(pSulfur, Atom(geometry, 1, 1), CLink::kSingle);
    Assign(geometry);
    EXPECT_EQ(pSulfur->m_sybylType, 29); // by its bonds: one S=O, so S.O
}

TEST(AssignSybylTypes, TypesPyridineAndPyrroleNitrogens)
{
    // No ring is closed here; two aromatic bonds on each nitrogen are enough, and the added
    // hydrogen alone separates 19 from 11.
    CGeometry geometry;
    CCenter* pPyridine = Atom(geometry, 7, 3);
    geometry.AddLink(pPyridine, Atom(geometry, 6, 3), CLink::kAromatic);
    geometry.AddLink(pPyridine, Atom(geometry, 6, 3), CLink::kAromatic);
    CCenter* pPyrrole = Atom(geometry, 7, 3);
    geometry.AddLink(pPyrrole, Atom(geometry, 6, 3), CLink::kAromatic);
    geometry.AddLink(pPyrrole, Atom(geometry, 6, 3), CLink::kAromatic);
    AddHydrogens(geometry, pPyrrole, 1);
    Assign(geometry);
    EXPECT_EQ(pPyridine->m_sybylType, 11);
    EXPECT_EQ(pPyrrole->m_sybylType, 19);
    EXPECT_EQ(geometry.m_links[0]->m_sybylBondType, 5);
}

// Atoms whose hybrid code does not fit their row's conditions, and ions
// without bonds, get the type their bonds give; none is left unmapped.
TEST(AssignSybylTypes, AtomsOutsideTheRowConditionsAreTypedByTheirBonds)
{
    struct Case
    {
        const char* what;
        int element;
        int hybrid;
        std::vector<int> bonds; // CLink types to carbons
        int hydrogens;
        int type;
    };
    // The bond count includes the hydrogens: the carbon with one single bond and three hydrogens
    // has four singles and gets 1 despite its hybrid 3, and the nitrogen with the same bonds gets
    // 31.
    const Case cases[] = {
        {"furan oxygen", 8, 3, {CLink::kAromatic, CLink::kAromatic}, 0, 8},
        {"phenol oxygen of hybrid 3", 8, 3, {CLink::kSingle}, 1, 8},
        {"hydroxide", 8, 4, {}, 1, 8},
        {"alkoxide", 8, 4, {CLink::kSingle}, 0, 8},
        {"oxonium", 8, 4, {CLink::kSingle, CLink::kSingle}, 1, 8},
        {"carbonyl oxygen of hybrid 4", 8, 4, {CLink::kDouble}, 0, 9},
        {"carbon of hybrid 3 with four singles", 6, 3, {CLink::kSingle}, 3, 1},
        {"aromatic carbon of hybrid 4", 6, 4, {CLink::kAromatic, CLink::kAromatic}, 1, 3},
        {"allene carbon", 6, 3, {CLink::kDouble, CLink::kDouble}, 0, 4},
        {"ammonium of hybrid 3", 7, 3, {CLink::kSingle}, 3, 31},
        {"nitro nitrogen", 7, 3, {CLink::kSingle, CLink::kDouble, CLink::kSingle}, 0, 19},
        {"aminyl with one bond", 7, 4, {CLink::kSingle}, 0, 5},
        {"thiophene sulfur", 16, 3, {CLink::kAromatic, CLink::kAromatic}, 0, 10},
        {"thiol of hybrid 3", 16, 3, {CLink::kSingle}, 1, 10},
        {"phosphate of hybrid 3", 15, 3, {CLink::kSingle}, 0, 12},
        {"sodium ion", 11, 0, {}, 0, 21},
        {"chloride", 17, 0, {}, 0, 15},
        {"proton", 1, 0, {}, 0, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGeometry geometry;
        CCenter* pAtom = Atom(geometry, c.element, c.hybrid);
        for (const int bond : c.bonds)
            geometry.AddLink(pAtom, Atom(geometry, 6, 3), bond);
        AddHydrogens(geometry, pAtom, c.hydrogens);
        Assign(geometry);
        EXPECT_EQ(pAtom->m_sybylType, c.type);
    }
}

TEST(AssignSybylTypes, CountsUnmappedAtomsAndBonds)
{
    // The carbon and the iron stay unmapped, while the atom of element 0 does get a type, 26. With
    // the quadruple bond that makes 2 atoms + 1 bond = 3.
    CGeometry geometry;
    CCenter* pA = Atom(geometry, 6, 1);
    CCenter* pB = Atom(geometry, 26, 1);
    geometry.AddLink(pA, pB, CLink::kQuad);
    Atom(geometry, 0, 0);
    // Starting at -1 shows that the counts are set, not added to: adding 2 would leave 1.
    int atoms = -1;
    int bonds = -1;
    EXPECT_EQ(AssignSybylTypes(geometry, atoms, bonds), 3);
    EXPECT_EQ(atoms, 2);
    EXPECT_EQ(bonds, 1);
    EXPECT_EQ(pA->m_sybylType, -1);
    EXPECT_EQ(geometry.m_atoms[2]->m_sybylType, 26);
    EXPECT_EQ(geometry.m_links[0]->m_sybylBondType, 9);
}

} // namespace
