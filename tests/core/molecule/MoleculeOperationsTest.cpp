/*
 * Exercises the operations that change or read a molecule held in memory: stepping fold bonds,
 * setting coordinates and conformers, moving the view, trimming to the picks, and deriving bond
 * orders, energies and volumes. The fold tests share one fixture, which builds a fresh six-carbon
 * chain for each test. They take flat snapshots of the coordinates before and after a call and
 * compare them within a tolerance. The remaining tests build small molecules in place and plant
 * named property rows, which the result methods then read back.
 */
#include "core/molecule/Molecule.h"

#include "../model/GeometryFixture.h"
#include "core/model/ChangeBits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kTolerance = 1e-9;

// Flattens the atoms to x, y, z in the order of m_atoms, so atom i starts at index 3 * i.
// SetCoordinates takes the same layout, which lets a test change one number of a snapshot and hand
// it back.
std::vector<double> Positions(const CGeometry& g)
{
    std::vector<double> out;
    for (const auto& pAtom : g.m_atoms) {
        double p[3];
        pAtom->GetPosition(p);
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

void ExpectSamePositions(const std::vector<double>& a, const std::vector<double>& b)
{
    // The size check has to stop the comparison: with unequal lengths the loop would index past
    // the end of b.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], kTolerance) << "coordinate " << i;
}

// A zig-zag chain of six carbons; bonds 2-3 and 4-5 carry three fold steps.
class CFoldTest : public ::testing::Test
{
protected:
    CFoldTest()
    {
        CGeometry& g = m_molecule.m_geometry;
        const double xy[6][2] = {{0, 0}, {1.5, 0}, {2, 1.4}, {3.5, 1.4}, {4, 2.8}, {5.5, 2.8}};
        std::vector<CCenter*> atoms;
        for (int i = 0; i < 6; ++i)
            atoms.push_back(AddTestAtom(g, "C" + std::to_string(i + 1), 6, xy[i][0], xy[i][1]));
        for (int i = 0; i < 5; ++i)
            m_bonds.push_back(AddTestBond(g, atoms[i], atoms[i + 1]));
        // Runs after the bonds exist, because they decide which atoms belong together. The whole
        // chain becomes one segment, which the translation test relies on.
        g.RenumberSegments();
    }

    CMolecule m_molecule{"path", "name"};
    std::vector<CLink*> m_bonds;
};

} // namespace

TEST_F(CFoldTest, WithoutFoldsNoStepIsTaken)
{
    // A fold of 1 has a single position, so the product over the bonds stays 1 and there is
    // nothing to step to, forwards or backwards.
    m_bonds[1]->SetFold(1);
    const std::vector<double> before = Positions(m_molecule.m_geometry);
    EXPECT_FALSE(m_molecule.StepFold());
    EXPECT_FALSE(m_molecule.StepFoldBackward());
    EXPECT_EQ(m_molecule.m_modified, 0u);
    EXPECT_EQ(m_molecule.NumberOfFolds(), 1);
    ExpectSamePositions(Positions(m_molecule.m_geometry), before);
}

TEST_F(CFoldTest, TwoThreeStepBondsReturnAfterNineSteps)
{
    // Two bonds with three positions each give 3 * 3 = 9 states. The steps count like an odometer
    // with C2-C3 as the fast digit: step 1 is (1, 0), step 8 is (2, 2), since 2 + 2 * 3 = 8, and
    // step 9 is (0, 0) again.
    m_bonds[1]->SetFold(3);
    m_bonds[3]->SetFold(3);
    EXPECT_EQ(m_molecule.NumberOfFolds(), 9);
    const std::vector<double> start = Positions(m_molecule.m_geometry);

    ASSERT_TRUE(m_molecule.StepFold());
    EXPECT_NE(m_molecule.m_modified & CHANGE_STRUCTURE, 0u);
    EXPECT_EQ(m_bonds[1]->m_foldStep, 1);
    EXPECT_EQ(m_bonds[3]->m_foldStep, 0);
    const std::vector<double> first = Positions(m_molecule.m_geometry);
    // C1 lies on the short side of bond C2-C3 and leaves the plane.
    EXPECT_GT(std::fabs(first[2] - start[2]), 0.1);

    for (int step = 2; step <= 8; ++step)
        ASSERT_TRUE(m_molecule.StepFold());
    EXPECT_EQ(m_bonds[1]->m_foldStep, 2);
    EXPECT_EQ(m_bonds[3]->m_foldStep, 2);
    ASSERT_TRUE(m_molecule.StepFold());
    EXPECT_EQ(m_bonds[1]->m_foldStep, 0);
    EXPECT_EQ(m_bonds[3]->m_foldStep, 0);
    ExpectSamePositions(Positions(m_molecule.m_geometry), start);

    // Stepping back from (0, 0) wraps to the last state (2, 2), and one step forward undoes it,
    // coordinates included.
    ASSERT_TRUE(m_molecule.StepFoldBackward());
    EXPECT_EQ(m_bonds[1]->m_foldStep, 2);
    EXPECT_EQ(m_bonds[3]->m_foldStep, 2);
    ASSERT_TRUE(m_molecule.StepFold());
    ExpectSamePositions(Positions(m_molecule.m_geometry), start);
}

TEST_F(CFoldTest, CoordinatesOfTheWrongSizeMoveNothing)
{
    const std::vector<double> before = Positions(m_molecule.m_geometry);
    // Six atoms need 18 values. A vector of three is ignored as a whole, not applied to the first
    // atom.
    m_molecule.SetCoordinates({1.0, 2.0, 3.0});
    ExpectSamePositions(Positions(m_molecule.m_geometry), before);

    std::vector<double> moved = before;
    moved[0] = -7.0;
    m_molecule.SetCoordinates(moved);
    ExpectSamePositions(Positions(m_molecule.m_geometry), moved);
}

TEST_F(CFoldTest, OneSegmentTranslatesTheViewNotTheAtoms)
{
    const std::vector<double> before = Positions(m_molecule.m_geometry);
    const auto translation = m_molecule.m_translation;
    // With a single segment there is nothing to move it against, so the shift goes into
    // m_translation. The atoms and the modified word stay as they were.
    m_molecule.TranslateSelection(2.0, -1.0);
    ExpectSamePositions(Positions(m_molecule.m_geometry), before);
    EXPECT_NE(m_molecule.m_translation, translation);
    EXPECT_EQ(m_molecule.m_modified, 0u);
}

TEST(CMoleculeConformers, AShortRowIsReadOnlyToItsEnd)
{
    CMolecule molecule("path", "name");
    CGeometry& g = molecule.m_geometry;
    CCenter* pC = AddTestAtom(g, "C1", 6, 0.0);
    AddTestAtom(g, "H1", 1, 1.0);
    CCenter* pO = AddTestAtom(g, "O1", 8, 2.0);
    // Two conformers of three values each, while three atoms would need nine per row. A row
    // therefore covers the first atom only.
    const double rows[] = {5.0, 6.0, 7.0, 8.0, 9.0, 10.0};
    ASSERT_NE(molecule.m_properties.SetValues("CONF_COORDS", 2, 3, rows), nullptr);
    EXPECT_EQ(molecule.NumberOfConformers(), 2);

    // Conformers count from 0, so with two rows both 2 and -1 are out of range and leave the atoms
    // alone.
    molecule.SetConformer(2);
    molecule.SetConformer(-1);
    EXPECT_DOUBLE_EQ(pC->GetX(), 0.0);

    // Row 1 starts at value 3, which gives C1 (8, 9, 10). The row ends there, and O1 keeps its old
    // position.
    molecule.SetConformer(1);
    EXPECT_DOUBLE_EQ(pC->GetX(), 8.0);
    EXPECT_DOUBLE_EQ(pC->GetY(), 9.0);
    EXPECT_DOUBLE_EQ(pC->GetZ(), 10.0);
    EXPECT_DOUBLE_EQ(pO->GetX(), 2.0);
}

TEST(CMoleculeResults, SolvationEnergyTakesTheFirstKeyInOrder)
{
    CMolecule molecule("path", "name");
    double energy = 0.0;
    EXPECT_FALSE(molecule.GetSolvationEnergy(&energy));
    const double sm2 = 2.0;
    const double sm1 = 1.5;
    // SM2 is stored first and SM1 second, yet the answer comes from SM1: the method's own key
    // order decides, not the order of storing.
    molecule.m_properties.SetValues("SOLV_SM2", 1, 1, &sm2);
    molecule.m_properties.SetValues("SOLV_SM1", 1, 1, &sm1);
    ASSERT_TRUE(molecule.GetSolvationEnergy(&energy));
    EXPECT_DOUBLE_EQ(energy, 1.5 * 0.0015936001019904065);
}

TEST(CMoleculeBondOrders, LengthsGiveOrdersWithinTheValences)
{
    CMolecule molecule("path", "name");
    CGeometry& g = molecule.m_geometry;
    CCenter* pC1 = AddTestAtom(g, "C1", 6, 0.0);
    CCenter* pC2 = AddTestAtom(g, "C2", 6, 1.54);
    CCenter* pC3 = AddTestAtom(g, "C3", 6, 1.54, 1.33);
    CCenter* pC4 = AddTestAtom(g, "C4", 6, -1.20);
    CLink* pSingle = AddTestBond(g, pC1, pC2);
    CLink* pDouble = AddTestBond(g, pC2, pC3);
    CLink* pTooMany = AddTestBond(g, pC1, pC4);
    // The two hydrogens bring C1 to four neighbours. At 1.20 the C1-C4 length alone suggests a
    // triple bond, but 1 + 3 + 1 + 1 = 6 exceeds carbon's four.
    for (int i = 0; i < 2; ++i)
        AddTestBond(g, pC1, AddTestAtom(g, "H", 1, 0.0, i + 1.0));
    g.UpdateLinks();

    EXPECT_EQ(molecule.AssignBondOrders(), 2);
    EXPECT_EQ(pSingle->m_bondType, CLink::kSingle);
    EXPECT_EQ(pDouble->m_bondType, CLink::kDouble);
    // A triple bond would give C1 six bond orders.
    EXPECT_EQ(pTooMany->m_bondType, CLink::kSingle);
}

TEST_F(CFoldTest, KeepingThePicksDropsAnUnpickedSelectedBond)
{
    CGeometry& g = m_molecule.m_geometry;
    // Selects C1-C2, a bond that is not among the picks. When it is deleted, the selected-link
    // pointer and the rotating side must be cleared too, or they would refer to a bond that is
    // gone.
    g.SelectLinkAndUpdate(m_bonds[0]);
    g.m_stack.Push(g.m_atoms[4].get());
    g.m_stack.Push(g.m_atoms[5].get());
    g.m_stack.Push(m_bonds[4]);

    m_molecule.KeepPickedOnly();

    // C5 keeps a free valence where C4 was.
    EXPECT_EQ(g.m_atoms.size(), 3u);
    EXPECT_EQ(g.m_links.size(), 2u);
    EXPECT_EQ(g.m_pSelectedLink, nullptr);
    EXPECT_TRUE(g.m_rotatingSide.empty());
}

TEST(CMoleculeResults, ElementVolumeSumsTheElementAndItsHydrogens)
{
    CMolecule molecule("path", "name");
    CGeometry& g = molecule.m_geometry;
    CCenter* pO = AddTestAtom(g, "O1", 8, 0.0);
    AddTestBond(g, pO, AddTestAtom(g, "H1", 1, 1.0));
    AddTestAtom(g, "C1", 6, 5.0);
    AddTestAtom(g, "H2", 1, 6.0);
    double volume = -1.0;
    // Three values for four atoms: the row does not match the molecule, so the call fails and sets
    // the volume to 0 instead of leaving the -1.
    const double three[] = {1.0, 2.0, 4.0};
    molecule.m_properties.SetValues("ATOMIC_CPK_VOLUME", 1, 3, three);
    EXPECT_FALSE(molecule.GetElementVolume(8, &volume, true));
    EXPECT_EQ(volume, 0.0);

    const double four[] = {10.0, 1.0, 20.0, 2.0};
    molecule.m_properties.SetValues("ATOMIC_CPK_VOLUME", 1, 4, four);
    // O1 with its bonded H1 gives 10 + 1 = 11. H2 lies 1.0 from C1 but has no bond to it, so
    // carbon stays at 20: bonds decide, not distances.
    ASSERT_TRUE(molecule.GetElementVolume(8, &volume, true));
    EXPECT_DOUBLE_EQ(volume, 11.0);
    ASSERT_TRUE(molecule.GetElementVolume(8, &volume, false));
    EXPECT_DOUBLE_EQ(volume, 10.0);
    ASSERT_TRUE(molecule.GetElementVolume(6, &volume, true));
    EXPECT_DOUBLE_EQ(volume, 20.0);
}
