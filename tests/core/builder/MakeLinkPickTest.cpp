/*
 * Plays mouse clicks on a geometry of two carbons and checks how picks gather on its stack and
 * when they turn into a bond. Click builds a pick buffer with at most one hit and passes it to
 * MakeLinkPick, whose change flags it returns. The stack is kept in the geometry between clicks,
 * so the order of the calls within a test matters.
 */
#include "core/builder/MakeLinkPick.h"

#include "../model/GeometryFixture.h"
#include "../model/PickBufferFixture.h"
#include "core/model/ChangeBits.h"
#include "core/storage/MsgStack.h"

#include <gtest/gtest.h>

namespace {

// Two carbons 3 apart, each with one free valence facing the other.
class CMakeLinkPickTest : public ::testing::Test
{
protected:
    CMakeLinkPickTest()
    {
        m_pC1 = AddTestAtom(m_geometry, "C1", 6, 0.0);
        m_pC2 = AddTestAtom(m_geometry, "C2", 6, 3.0);
        m_pV1 = AddValence(m_pC1, 1.0);
        m_pV2 = AddValence(m_pC2, 2.0);
        // Runs after the atoms and bonds are in place, since the segments follow from the bonds.
        m_geometry.RenumberSegments();
    }

    CCenter* AddValence(CCenter* pAtom, double x)
    {
        CCenter* pValence = m_geometry.AddNamedAtom("", 1, 1, 1, x, 0.0, 0.0);
        AddTestBond(m_geometry, pAtom, pValence);
        return pValence;
    }

    uint64_t Click(CEntity* pEntity, bool freeValencesOnly = true)
    {
        CPickBufferBuilder builder;
        // A null entity adds no hit, which is how the tests click on empty space.
        if (pEntity)
            builder.Hit(*pEntity, 5);
        return MakeLinkPick(m_geometry, builder.Buffer(), builder.Hits(), freeValencesOnly,
                            m_messages);
    }

    CGeometry m_geometry;
    CMsgStack m_messages;
    CCenter* m_pC1 = nullptr;
    CCenter* m_pC2 = nullptr;
    CCenter* m_pV1 = nullptr;
    CCenter* m_pV2 = nullptr;
};

} // namespace

TEST_F(CMakeLinkPickTest, AFreeValenceClickedTwiceIsPickedThenUnpicked)
{
    EXPECT_EQ(Click(m_pV1), 1024u);
    ASSERT_EQ(m_geometry.m_stack.Count(), 1);
    EXPECT_EQ(m_pV1->m_pick, 1);
    EXPECT_EQ(Click(m_pV1), 1024u);
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
    EXPECT_EQ(m_pV1->m_pick, 0);
}

TEST_F(CMakeLinkPickTest, AnOrdinaryAtomNeedsADoubleClick)
{
    EXPECT_EQ(Click(m_pC1), 0u);
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
    EXPECT_EQ(m_pC1->m_pick, 0);
    // Passing false for freeValencesOnly stands for the double click, which lets an ordinary atom
    // be picked.
    EXPECT_EQ(Click(m_pC1, false), 1024u);
    EXPECT_EQ(m_geometry.m_stack.Count(), 1);
}

TEST_F(CMakeLinkPickTest, TwoFreeValencesAreJoinedAndTheStackEmptied)
{
    Click(m_pV1);
    const uint64_t flags = Click(m_pV2);
    // Only these two bits are compared, as a join may report other changes too.
    EXPECT_EQ(flags & (CHANGE_STRUCTURE | CHANGE_SELECTION), CHANGE_STRUCTURE | CHANGE_SELECTION);
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
    ASSERT_NE(m_pC1->FindLinkTo(m_pC2), nullptr);
    // The first pick is atom A of the new bond.
    EXPECT_EQ(m_pC1->FindLinkTo(m_pC2)->AtomA(), m_pC1);
}

TEST_F(CMakeLinkPickTest, EmptySpaceClearsOnlyTwoPicks)
{
    Click(m_pV1);
    EXPECT_EQ(Click(nullptr), 0u);
    EXPECT_EQ(m_geometry.m_stack.Count(), 1);

    // Pushed directly, because clicking a second atom could complete the join and leave no two
    // picks to clear.
    m_geometry.m_stack.Push(m_pC2);
    EXPECT_EQ(Click(nullptr), 1024u);
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
}

TEST_F(CMakeLinkPickTest, WithTwoPicksOnlyAPickedAtomJoins)
{
    // Both picks are pushed by hand; a click on the second free valence would already join them.
    m_geometry.m_stack.Push(m_pV1);
    m_geometry.m_stack.Push(m_pV2);
    // C1 is not among the picks, so the click neither joins nor disturbs the stack, while V2 below
    // is picked and completes the bond.
    EXPECT_EQ(Click(m_pC1), 0u);
    EXPECT_EQ(m_geometry.m_stack.Count(), 2);
    EXPECT_NE(Click(m_pV2) & CHANGE_STRUCTURE, 0u);
    EXPECT_NE(m_pC1->FindLinkTo(m_pC2), nullptr);
}
