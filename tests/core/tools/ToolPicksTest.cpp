/*
 * Feeds synthetic selection buffers to the pick handlers of the view and defining tools and checks
 * what each click leaves behind. A click builds a buffer with CPickBufferBuilder and passes it
 * with its hit count to a handler; the tests then read the returned bits, the pick stack, the
 * m_pick flags and the objects created. The picks live in the geometry between calls, so the
 * clicks of a test build on one another and their order matters. Vector ordering and the deletion
 * of fragments by composition are checked directly, without clicks.
 */
#include "core/tools/ToolPicks.h"

#include "../model/GeometryFixture.h"
#include "../model/PickBufferFixture.h"
#include "core/model/CFDGroup.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/ToolModes.h"
#include "core/model/Vector.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"
#include "core/surfaces/IsoSurface.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// C1 and C2 are bonded while C3 stands apart, so a pick that spreads over a fragment or a path can
// be told from one that reaches everything.
class CViewPickTest : public ::testing::Test
{
protected:
    CViewPickTest()
    {
        CGeometry& g = m_molecule.m_geometry;
        m_pC1 = AddTestAtom(g, "C1", 6, 0.0);
        m_pC2 = AddTestAtom(g, "C2", 6, 1.5);
        m_pC3 = AddTestAtom(g, "C3", 6, 6.0);
        m_pBond = AddTestBond(g, m_pC1, m_pC2);
        // Segments follow from the bonds, so they are numbered only once all atoms and bonds are
        // in place.
        g.RenumberSegments();
    }

    uint64_t Click(CEntity* pEntity, uint32_t flags = 0)
    {
        CPickBufferBuilder builder;
        builder.Header(10, 20, 300, 400, flags);
        // A null entity adds no hit, which is how the tests click on empty space.
        if (pEntity)
            builder.Hit(*pEntity, 5);
        return ViewPick(m_molecule.m_geometry, builder.Buffer(), builder.Hits());
    }

    const CPickStack& Stack() const { return m_molecule.m_geometry.m_stack; }

    CMolecule m_molecule{"path", "name"};
    CCenter* m_pC1 = nullptr;
    CCenter* m_pC2 = nullptr;
    CCenter* m_pC3 = nullptr;
    CLink* m_pBond = nullptr;
};

} // namespace

TEST_F(CViewPickTest, APlainClickReplacesOrClearsTheSelection)
{
    EXPECT_EQ(Click(m_pC1), 1024u);
    EXPECT_EQ(Click(m_pC3), 1024u);
    // The second click replaced C1 instead of adding to it. Stack positions count from 1, so
    // Entity(1) is the sole pick.
    ASSERT_EQ(Stack().Count(), 1);
    EXPECT_EQ(Stack().Entity(1), m_pC3);
    EXPECT_EQ(m_pC1->m_pick, 0);
    // A plain click on the atom that is already the only pick removes it.
    EXPECT_EQ(Click(m_pC3), 1024u);
    EXPECT_EQ(Stack().Count(), 0);
    // With nothing picked there is nothing to clear, and the handler reports no change.
    EXPECT_EQ(Click(nullptr), 0u);
}

TEST_F(CViewPickTest, ModifierKeysToggleOrPickTheFragment)
{
    Click(m_pC1);
    Click(m_pC3, kClickControl);
    EXPECT_EQ(Stack().Count(), 2);
    // Control on a picked atom takes out just that atom; C3, picked second, moves down to position
    // 1.
    Click(m_pC1, kClickControl);
    ASSERT_EQ(Stack().Count(), 1);
    EXPECT_EQ(Stack().Entity(1), m_pC3);

    // Alt drops the earlier pick of C3 and takes the whole fragment of the clicked atom: both
    // atoms and the bond between them.
    Click(m_pC1, kClickAlt);
    EXPECT_EQ(m_pC3->m_pick, 0);
    EXPECT_EQ(m_pC1->m_pick, 1);
    EXPECT_EQ(m_pC2->m_pick, 1);
    EXPECT_EQ(m_pBond->m_pick, 1);
}

TEST_F(CViewPickTest, ShiftAddsThePathAndSurfacesGoToTheGraphics)
{
    Click(m_pC1);
    // Shift extends from the picked C1 to C2 and takes the bond on the way along with the end
    // atom.
    EXPECT_EQ(Click(m_pC2, kClickShift), 1024u);
    EXPECT_EQ(m_pBond->m_pick, 1);
    EXPECT_EQ(m_pC2->m_pick, 1);
    // The same shift click on an end that is already picked unpicks it.
    EXPECT_EQ(Click(m_pC2, kClickShift), 1024u);
    EXPECT_EQ(m_pC2->m_pick, 0);

    // A plain click on part 3 of a surface, through the molecule's dispatch.
    CSurface* pSurface = m_molecule.m_graphics.Add(std::make_unique<CIsoSurface>("Surface1"));
    // A recognisable value set beforehand, so that the check after the click can tell whether the
    // pick overwrote it.
    pSurface->m_pickedValue = 1.5;
    m_molecule.SetMode(static_cast<uint32_t>(MODE_VIEW), 0);
    CPickBufferBuilder builder;
    // The surface is found by its selection handle, and the 3 after it comes back as m_pickedPart.
    builder.Record({0, 1, 2, static_cast<uint32_t>(QV_SURFACE), 0, pSurface->SelectionHandle(), 3},
                   5);
    CMsgStack messages;
    // Only the 1024 bit is tested; other bits of the result are left open here.
    EXPECT_NE(m_molecule.Pick(builder.Buffer(), builder.Hits(), messages) & 1024u, 0u);
    // The picks left on atoms and bond by the shift clicks are gone, so a surface replaces them
    // like any plain pick.
    ASSERT_EQ(Stack().Count(), 1);
    EXPECT_EQ(Stack().Entity(1), pSurface);
    EXPECT_EQ(pSurface->m_pickedPart, 3);
    // A coloured part on a surface without a shown property keeps the value.
    EXPECT_EQ(pSurface->m_pickedValue, 1.5);

    // Empty space clears a picked surface, not a picked atom.
    EXPECT_EQ(Click(nullptr), 1024u);
    EXPECT_EQ(Stack().Count(), 0);
    Click(m_pC3);
    EXPECT_EQ(Click(nullptr), 0u);
    EXPECT_EQ(Stack().Count(), 1);
}

TEST(CVector, OrderAndComponents)
{
    CVector v(1, 2, 3);
    // Components are compared in order and the first difference decides: (1,2,9) comes before
    // (1,3,0) because 2 < 3, whatever the last component says.
    EXPECT_TRUE(v < CVector(1, 2, 4));
    // The order is strict, so a vector is not less than an equal one, as sorted containers and
    // algorithms require.
    EXPECT_FALSE(v < CVector(1, 2, 3));
    EXPECT_TRUE(CVector(1, 2, 9) < CVector(1, 3, 0));
    EXPECT_FALSE(CVector(2, 0, 0) < v);
    v.Set(4, 5, 6);
    // The weights give every component its own decimal place: 4 + 50 + 600 = 654. Swapped or
    // repeated components would give another sum.
    EXPECT_EQ(v[0] + v[1] * 10 + v[2] * 100, 654.0);
    // Valid indexes are 0 to 2; the next one must end the process with this message.
    EXPECT_DEATH(v[3], "Vector.*false");
}

// The counts are indexed by element number and hold the least number of atoms each single fragment
// must have. With one oxygen asked for, both O-H fragments stay by themselves, while the lone
// carbon has 0 oxygens and goes.
TEST(DeleteFragmentsBelowComposition, FragmentsShortOfAnElementGo)
{
    CGeometry g;
    for (int k = 0; k < 2; ++k) {
        CCenter* pO = AddTestAtom(g, "O" + std::to_string(k + 1), 8, 5.0 * k);
        AddTestBond(g, pO, AddTestAtom(g, "H", 1, 5.0 * k + 1.0));
    }
    AddTestAtom(g, "C1", 6, 20.0);
    g.RenumberSegments();
    std::array<int, 104> counts{};
    counts[8] = 1;

    EXPECT_EQ(DeleteFragmentsBelowComposition(g, counts), 1);
    EXPECT_EQ(g.FindEntity("C1"), nullptr);
    EXPECT_NE(g.FindEntity("O1"), nullptr);
    EXPECT_NE(g.FindEntity("O2"), nullptr);
}

// Entries 0 and 1 are skipped in the comparison: asking for 2 and 5 of them deletes nothing,
// although no fragment here has that many. Once one nitrogen is asked for, the O-H fragment goes.
// It has two atoms and the result is still 1, so the return value counts fragments, not atoms.
TEST(DeleteFragmentsBelowComposition, HydrogenAndDummyCountsAreNotCompared)
{
    CGeometry g;
    CCenter* pO = AddTestAtom(g, "O1", 8, 0.0);
    AddTestBond(g, pO, AddTestAtom(g, "H1", 1, 1.0));
    AddTestAtom(g, "N1", 7, 10.0);
    g.RenumberSegments();
    std::array<int, 104> counts{};
    counts[0] = 2;
    counts[1] = 5;
    EXPECT_EQ(DeleteFragmentsBelowComposition(g, counts), 0);
    counts[7] = 1;
    EXPECT_EQ(DeleteFragmentsBelowComposition(g, counts), 1);
    EXPECT_EQ(g.FindEntity("O1"), nullptr);
    EXPECT_NE(g.FindEntity("N1"), nullptr);
}

namespace {

// Clicks of the defining tools on a propane-like chain C1-C2-C3 and an
// unbonded C4.
class CDefinePickTest : public ::testing::Test
{
protected:
    CDefinePickTest()
    {
        m_pA = AddTestAtom(m_g, "C1", 6, 0.0);
        m_pB = AddTestAtom(m_g, "C2", 6, 1.5);
        // C3 lies off the line through C1 and C2, so the three atoms span a plane, with a right
        // angle at C2.
        m_pC = AddTestAtom(m_g, "C3", 6, 1.5, 1.5);
        m_pD = AddTestAtom(m_g, "C4", 6, 9.0);
        m_pBond = AddTestBond(m_g, m_pA, m_pB);
        AddTestBond(m_g, m_pB, m_pC);
        m_g.RenumberSegments();
    }

    using Handler = uint64_t (*)(CGeometry&, const PickBuffer&, int);

    uint64_t Click(Handler handler, CEntity* pEntity)
    {
        CPickBufferBuilder builder;
        if (pEntity)
            builder.Hit(*pEntity, 5);
        return handler(m_g, builder.Buffer(), builder.Hits());
    }

    // DefinePlanePick takes two more arguments than the Handler type allows, so its clicks need a
    // helper of their own.
    uint64_t PlaneClick(CEntity* pEntity)
    {
        CPickBufferBuilder builder;
        if (pEntity)
            builder.Hit(*pEntity, 5);
        return DefinePlanePick(m_g, builder.Buffer(), builder.Hits(), 0x20, 0);
    }

    CGeometry m_g;
    CCenter* m_pA = nullptr;
    CCenter* m_pB = nullptr;
    CCenter* m_pC = nullptr;
    CCenter* m_pD = nullptr;
    CLink* m_pBond = nullptr;
};

} // namespace

TEST_F(CDefinePickTest, ARepeatedAtomMakesAPointAtTheMeanOfThePicks)
{
    EXPECT_EQ(Click(DefinePointPick, m_pA), 1024u);
    EXPECT_EQ(Click(DefinePointPick, m_pB), 1024u);
    // Clicking the last picked atom again ends the collection. The result is 1024 plus 0x100, the
    // same bit that GetModified must show below.
    EXPECT_EQ(Click(DefinePointPick, m_pB), 0x500u);
    ASSERT_EQ(m_g.m_points.size(), 1u);
    CPseudoCenter& point = *m_g.m_points[0];
    EXPECT_EQ(point.m_name, "Point1");
    // The repeated click only closes the list and adds no weight: (0 + 1.5) / 2 = 0.75, whereas
    // counting C2 twice would give 1.0.
    EXPECT_DOUBLE_EQ(point.GetX(), 0.75);
    EXPECT_EQ(m_g.m_stack.Count(), 0);
    EXPECT_EQ(m_pA->m_pick, 0);
    EXPECT_NE(m_g.GetModified() & 0x100u, 0u);

    // One atom twice still makes a point; one point twice makes nothing.
    Click(DefinePointPick, m_pD);
    EXPECT_EQ(Click(DefinePointPick, m_pD), 0x500u);
    ASSERT_EQ(m_g.m_points.size(), 2u);
    EXPECT_EQ(Click(DefinePointPick, &point), 1024u);
    // The second click on a point unpicks it instead of finishing, so the number of points stays
    // at 2.
    EXPECT_EQ(Click(DefinePointPick, &point), 1024u);
    EXPECT_EQ(m_g.m_points.size(), 2u);
    EXPECT_EQ(point.m_pick, 0);

    // Empty space clears the picks; a bond is no hit for this tool.
    Click(DefinePointPick, m_pA);
    EXPECT_EQ(Click(DefinePointPick, m_pBond), 0u);
    EXPECT_EQ(m_g.m_stack.Count(), 1);
    // Unlike the view tool, which keeps a picked atom here, this tool drops its picks on empty
    // space.
    EXPECT_EQ(Click(DefinePointPick, nullptr), 1024u);
    EXPECT_EQ(m_g.m_stack.Count(), 0);
}

TEST_F(CDefinePickTest, ABondThenAnAtomMakeAPlane)
{
    EXPECT_EQ(PlaneClick(m_pBond), 1024u);
    // A bond stands for its two atoms, so one click already leaves two picks and the next atom
    // completes the plane.
    EXPECT_EQ(m_g.m_stack.Count(), 2);
    EXPECT_EQ(PlaneClick(m_pC), 0x480u);
    ASSERT_EQ(m_g.m_planes.size(), 1u);
    EXPECT_EQ(m_g.m_planes[0]->m_name, "Plane1");
    // The parents keep the order of picking: the atoms of the bond first, then the clicked atom.
    EXPECT_EQ(m_g.m_planes[0]->Parents().ToVector(), (std::vector<CEntity*>{m_pA, m_pB, m_pC}));
    EXPECT_EQ(m_g.m_stack.Count(), 0);
    EXPECT_NE(m_g.GetModified() & 0x80u, 0u);
}

TEST_F(CDefinePickTest, AnAngleConstraintAloneMakesAPlane)
{
    m_g.m_constraints.push_back(std::make_unique<CConstraint>("Angle1", m_pA, m_pB, m_pC, nullptr,
                                                              90.0, 0.0, 0.0, 0, 0, 0, 0));
    // The constraint brings its three atoms at once, so a single click with nothing picked before
    // is enough.
    EXPECT_EQ(PlaneClick(m_g.m_constraints[0].get()), 0x480u);
    ASSERT_EQ(m_g.m_planes.size(), 1u);
    EXPECT_EQ(m_g.m_planes[0]->Parents().ToVector(), (std::vector<CEntity*>{m_pA, m_pB, m_pC}));
}

TEST_F(CDefinePickTest, RepeatedPlanePicksUndoOrAreRefused)
{
    // A repeated second atom undoes it.
    PlaneClick(m_pA);
    PlaneClick(m_pB);
    EXPECT_EQ(PlaneClick(m_pB), 1024u);
    ASSERT_EQ(m_g.m_stack.Count(), 1);
    EXPECT_EQ(m_pB->m_pick, 0);
    // A repeated first atom with two picked is refused.
    PlaneClick(m_pB);
    EXPECT_EQ(PlaneClick(m_pA), 0u);
    ASSERT_EQ(m_g.m_stack.Count(), 2);
    EXPECT_EQ(m_pA->m_pick, 1);
    // One atom picked: clicked again it is unpicked; a bond is no hit now.
    EXPECT_EQ(PlaneClick(m_pBond), 0u);
    EXPECT_TRUE(m_g.m_planes.empty());
}

TEST_F(CDefinePickTest, AtomsMakeAFeatureGroupWithTheNextFreeAttribute)
{
    // An existing feature takes the name cfd1 and the attribute 1, so the new group has to come
    // out as cfd2 with attribute 2.
    m_g.m_metas.push_back(std::make_unique<CCFD>("cfd1", 0x80000001, nullptr, 1, 1.0, 0, 5, 5));
    EXPECT_EQ(Click(DefineCFDGroupPick, m_pA), 1024u);
    EXPECT_EQ(Click(DefineCFDGroupPick, m_pB), 1024u);
    EXPECT_EQ(Click(DefineCFDGroupPick, m_pC), 1024u);
    EXPECT_EQ(Click(DefineCFDGroupPick, m_pC), 0x401u);
    ASSERT_EQ(m_g.m_metas.size(), 2u);
    // Features and groups share m_metas; the class is asserted first because the cast below does
    // not check it.
    ASSERT_EQ(m_g.m_metas[1]->GetClass(), QV_CFDGROUP);
    const auto& group = static_cast<const CCFDGroup&>(*m_g.m_metas[1]);
    EXPECT_EQ(group.m_name, "cfd2");
    EXPECT_EQ(group.m_attribute, 2);
    EXPECT_EQ(group.m_kind, 0u);
    EXPECT_EQ(group.m_label, "");
    EXPECT_EQ(group.Parents().ToVector(), (std::vector<CEntity*>{m_pA, m_pB, m_pC}));
    EXPECT_EQ(m_g.m_stack.Count(), 0);

    // An atom of a group belongs to no second one.
    EXPECT_EQ(Click(DefineCFDGroupPick, m_pA), 0u);
    EXPECT_EQ(m_g.m_stack.Count(), 0);

    // A feature clicked alone is selected, clicked again deselected.
    CEntity* pFeature = m_g.m_metas[0].get();
    // An atom is picked first to show that a feature click replaces the atoms collected so far.
    Click(DefineCFDGroupPick, m_pD);
    EXPECT_EQ(Click(DefineCFDGroupPick, pFeature), 1024u);
    ASSERT_EQ(m_g.m_stack.Count(), 1);
    EXPECT_EQ(m_g.m_stack.Entity(1), pFeature);
    EXPECT_EQ(Click(DefineCFDGroupPick, pFeature), 1024u);
    EXPECT_EQ(m_g.m_stack.Count(), 0);
    EXPECT_EQ(pFeature->m_pick, 0);
}

// The five carbons lie on a circle of radius 1.2 around (2, 0) at height z = 1, so the mean of the
// picks is (2, 0, 1) and the ring normal runs along z.
TEST(DefineLigandPointPick, ACyclopentadienylRingGetsACentreWithAFreeValence)
{
    CGeometry g;
    std::vector<CCenter*> ring;
    for (int i = 0; i < 5; ++i) {
        const double a = 2.0 * M_PI * i / 5.0;
        ring.push_back(AddTestAtom(g, "C" + std::to_string(i + 1), 6, 2.0 + 1.2 * std::cos(a),
                                   1.2 * std::sin(a), 1.0));
    }
    for (int i = 0; i < 5; ++i)
        AddTestBond(g, ring[i], ring[(i + 1) % 5], CLink::kAromatic);
    CCenter* pFar = AddTestAtom(g, "Cl1", 17, 20.0);
    g.RenumberSegments();
    ring[0]->m_freeValence = 1;
    const auto click = [&](CEntity* pEntity) {
        CPickBufferBuilder builder;
        builder.Hit(*pEntity, 5);
        return DefineLigandPointPick(g, builder.Buffer(), builder.Hits());
    };
    for (CCenter* pAtom : ring)
        EXPECT_EQ(click(pAtom), 1024u);
    EXPECT_EQ(click(ring[4]), 0x401u);
    ASSERT_EQ(g.m_atoms.size(), 8u);
    // Five ring atoms and the chlorine take indexes 0 to 5, so the new centre is atom 6 and its
    // valence atom 7.
    const CCenter& centre = *g.m_atoms[6];
    EXPECT_EQ(centre.m_element, 0);
    EXPECT_EQ(centre.m_hybrid, 7);
    EXPECT_NEAR(centre.GetX(), 2.0, 1e-9);
    EXPECT_NEAR(centre.GetZ(), 1.0, 1e-9);
    // The free valence does not multiply: the ring atom gives up its own and the new atom carries
    // it instead.
    EXPECT_EQ(ring[0]->m_freeValence, 0);
    const CCenter& valence = *g.m_atoms[7];
    EXPECT_EQ(valence.m_element, 1);
    EXPECT_EQ(valence.m_freeValence, 1);
    // Either side of the ring is acceptable, hence the absolute value; the unchanged x shows that
    // the atom sits straight above or below the centre.
    EXPECT_NEAR(std::fabs(valence.GetZ() - 1.0), 1.096, 1e-9);
    EXPECT_NEAR(valence.GetX(), 2.0, 1e-9);
    EXPECT_TRUE(valence.IsBondedTo(&centre));
    // The ring, its centre and the valence are one segment, the chlorine another.
    EXPECT_EQ(g.m_numberOfSegments, 2);
    EXPECT_EQ(valence.m_segment, ring[0]->m_segment);
    EXPECT_NE(pFar->m_segment, ring[0]->m_segment);
    EXPECT_EQ(g.m_stack.Count(), 0);

    // One atom twice makes nothing.
    EXPECT_EQ(click(pFar), 1024u);
    EXPECT_EQ(click(pFar), 1024u);
    EXPECT_EQ(g.m_atoms.size(), 8u);
}
