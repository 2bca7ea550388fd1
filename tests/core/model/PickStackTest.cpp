/*
 * Tests the stack of picked entities on four atoms and a bond that are built anew for each fixture
 * test. The stack numbers its entries from 1 and keeps a count in m_pick on the entity, so the
 * tests check the stack and the entities together. Entities that a test makes as locals are
 * unpicked before they go out of scope. A separate test follows selection handles through the life
 * of an atom, and the death tests at the end check the assertions that guard against misuse.
 */
#include "core/model/PickStack.h"

#include "GraphFixture.h"
#include "core/model/CFD.h"
#include "core/model/CFDGroup.h"
#include "core/model/Constraint.h"
#include "core/model/HandleTable.h"

#include <gtest/gtest.h>

namespace {

// Given for both mask words it selects every class and empties the stack.
constexpr uint32_t kAll = 0xFFFFFFFFu;

class CPickStackTest : public ::testing::Test
{
protected:
    // Declared first because the initialisers below build in it, and so destroyed last, after the
    // stack that refers to its entities.
    CTestGraph m_graph;
    CCenter* m_pA = m_graph.Atom("A", 6, 0.0, 0.0, 0.0);
    CCenter* m_pB = m_graph.Atom("B", 6, 2.0, 0.0, 0.0);
    CCenter* m_pC = m_graph.Atom("C", 6, 2.0, 4.0, 0.0);
    CCenter* m_pD = m_graph.Atom("D", 6, 2.0, 4.0, 6.0);
    CLink* m_pBond = m_graph.Bond(m_pA, m_pB);
    CPickStack m_stack;
};

TEST_F(CPickStackTest, UnpickAllAnswersWhetherAnythingWasPicked)
{
    EXPECT_EQ(m_stack.Unpick(kAll, kAll), 0u);
    m_stack.Push(m_pA);
    m_stack.Push(m_pBond);
    // The answer is a flag and not a count: two entities go and it is still 1024, while the empty
    // stack above gave 0.
    EXPECT_EQ(m_stack.Unpick(kAll, kAll), 1024u);
    EXPECT_EQ(m_stack.Count(), 0);
    EXPECT_EQ(m_pA->m_pick, 0);
    EXPECT_EQ(m_pBond->m_pick, 0);
}

TEST_F(CPickStackTest, UnpickByClassRemovesOnlyThatClassAndKeepsOrder)
{
    m_stack.Push(m_pA);
    m_stack.Push(m_pBond);
    m_stack.Push(m_pB);
    // The first argument masks the low word of the class, the second the high word.
    EXPECT_EQ(m_stack.Unpick(static_cast<uint32_t>(QV_BOND), 0), 1024u);
    ASSERT_EQ(m_stack.Count(), 2);
    EXPECT_EQ(m_stack.Entity(1), m_pA);
    EXPECT_EQ(m_stack.Entity(2), m_pB);
    EXPECT_EQ(m_pBond->m_pick, 0);
    EXPECT_EQ(m_pA->m_pick, 1);
    EXPECT_EQ(m_stack.Unpick(0, 0x2000), 0u);
    // All low classes is not the clear-all mask: a high-word class stays.
    CCFD feature("cfd1", 1, nullptr, -1, 1.0, 0.0, 5, 5);
    m_stack.Push(&feature);
    EXPECT_EQ(m_stack.Unpick(kAll, 0), 1024u);
    ASSERT_EQ(m_stack.Count(), 1);
    EXPECT_EQ(m_stack.Top(), &feature);
    // The feature is a local and dies before the fixture's stack, so it is taken off while it
    // still lives.
    m_stack.Unpick(kAll, kAll);
}

TEST_F(CPickStackTest, DuplicatesPopAndTopTwo)
{
    m_stack.Push(m_pA);
    EXPECT_FALSE(m_stack.LastTwoSame());
    m_stack.Push(m_pB);
    m_stack.Push(m_pA);
    // The stack is A, B, A: the lowest position is answered, and 0 means not held.
    EXPECT_EQ(m_stack.IndexOf(m_pA), 1);
    EXPECT_EQ(m_stack.IndexOf(m_pC), 0);
    EXPECT_FALSE(m_stack.LastTwoSame());
    // A, B, A becomes A, A, B, and the push that follows makes the top two both B.
    m_stack.SwapTopTwo();
    EXPECT_EQ(m_stack.Top(), m_pB);
    m_stack.Push(m_pB);
    EXPECT_TRUE(m_stack.LastTwoSame());

    // One of the two B entries goes, so its count falls from 2 to 1 and three entries are left.
    m_stack.Pop(false);
    EXPECT_EQ(m_stack.Count(), 3);
    EXPECT_EQ(m_pB->m_pick, 1);
    // Valid positions are 1 to 3 here. 0 and 4 lie just outside and must change nothing.
    m_stack.Remove(0);
    m_stack.Remove(4);
    EXPECT_EQ(m_stack.Count(), 3);
    m_stack.Remove(3);
    EXPECT_EQ(m_pB->m_pick, 0);
    EXPECT_EQ(m_stack.EntityName(2), "A");
}

TEST_F(CPickStackTest, MergePushesOnlyWhatIsNotHeld)
{
    CPickStack other;
    other.Push(m_pB);
    other.Push(m_pC);
    m_stack.Push(m_pB);
    m_stack.Merge(other);
    ASSERT_EQ(m_stack.Count(), 2);
    EXPECT_EQ(m_stack.Entity(2), m_pC);

    CPickStack atoms;
    m_stack.Push(m_pBond);
    m_stack.CopyClasses(atoms, static_cast<uint32_t>(QV_ATOM), 0);
    EXPECT_EQ(atoms.Count(), 2);
    // The stack holds B, C and the bond. Both atoms are in the target already, so only the bond is
    // added and the count goes from 2 to 3.
    m_stack.CopyClasses(atoms, kAll, kAll);
    EXPECT_EQ(atoms.Count(), 3);
}

TEST_F(CPickStackTest, PositionFollowsTheClassRule)
{
    CConstraint dihedral("Con1", m_pA, m_pB, m_pC, m_pD, 60.0, 0.0, 0.0, 0, 0, 0, 0);
    CCFDGroup group("cfd1", 1, "", 0);
    m_stack.Push(m_pBond);
    m_stack.Push(&dihedral);
    m_stack.Push(&group);
    m_stack.Push(m_pD);
    double p[3];
    // The bond answers the middle of its ends: x is halfway between 0 and 2.
    EXPECT_EQ(m_stack.Position(1, p), QV_BOND);
    EXPECT_DOUBLE_EQ(p[0], 1.0);
    // The dihedral answers the middle of its two inner atoms: B (2, 0, 0) and C (2, 4, 0) give (2,
    // 2, 0).
    EXPECT_EQ(m_stack.Position(2, p), QV_DIHEDRAL_CONSTRAINT);
    EXPECT_DOUBLE_EQ(p[0], 2.0);
    EXPECT_DOUBLE_EQ(p[1], 2.0);
    EXPECT_DOUBLE_EQ(p[2], 0.0);
    // A group has no position: the class comes back as 0 and the coordinates left by the call
    // before are zeroed.
    EXPECT_EQ(m_stack.Position(3, p), 0u);
    EXPECT_DOUBLE_EQ(p[0], 0.0);
    EXPECT_DOUBLE_EQ(p[1], 0.0);
    EXPECT_EQ(m_stack.Position(4, p), QV_ATOM);
    EXPECT_DOUBLE_EQ(p[2], 6.0);
    m_stack.Unpick(kAll, kAll);
}

TEST(CHandleTable, HandlesMapBackWhileTheEntityLives)
{
    uint32_t handle = 0;
    {
        CTestGraph graph;
        CCenter* pAtom = graph.Atom("A", 6, 0.0, 0.0, 0.0);
        CCenter* pOther = graph.Atom("B", 6, 0.0, 0.0, 0.0);
        handle = pAtom->SelectionHandle();
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(pAtom->SelectionHandle(), handle);
        EXPECT_NE(pOther->SelectionHandle(), handle);
        EXPECT_EQ(CEntity::FromSelectionHandle(handle), pAtom);
    }
    // The atom went with its graph at the end of the block, so its old handle must now lead to
    // nothing.
    EXPECT_EQ(CEntity::FromSelectionHandle(handle), nullptr);
    EXPECT_EQ(CEntity::FromSelectionHandle(0), nullptr);
}

} // namespace

namespace {

using CPickStackDeathTest = CPickStackTest;

TEST_F(CPickStackDeathTest, MisuseStopsTheProgram)
{
    EXPECT_DEATH(m_stack.SwapTopTwo(),
                 "VUZovu/PickStack:[0-9]+: failed assertion `upperBound > 0'");
    EXPECT_DEATH((void)m_stack.EntityName(1), "position < \\(int\\)m_stack.size\\(\\)");
    // Push accepts a count of 0 or 1, so a forced 2 trips its assertion.
    m_pC->m_pick = 2;
    EXPECT_DEATH(m_stack.Push(m_pC), "pEntity->m_pick > -1 && pEntity->m_pick < 2");
    // The death statement ran in a child process, so the forced count is still set here and has to
    // be put back by hand.
    m_pC->m_pick = 0;
    m_stack.Push(m_pA);
    double normal[3];
    EXPECT_DEATH(m_stack.PlaneNormal(1, normal), "failed assertion `false'");
    m_stack.Unpick(kAll, kAll);
}

} // namespace
