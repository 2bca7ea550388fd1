/*
 * Feeds hand-built pick buffers to the single and double click handlers and reads the outcome from
 * the returned value, the geometry's selection stack and the state of the entities. The fixture
 * holds two atoms joined by one bond, and a fresh buffer is built for each click, so a selection
 * carries over to the next click only through the geometry. The last test checks FindCommonChild
 * on a graph of its own.
 */
#include "core/model/ConformerPicks.h"

#include "GeometryFixture.h"
#include "PickBufferFixture.h"
#include "core/model/ChangeBits.h"

#include <gtest/gtest.h>

namespace {

class CConformerPickTest : public ::testing::Test
{
protected:
    CConformerPickTest()
    {
        m_pA = AddTestAtom(m_geometry, "C1", 6, 0.0);
        m_pB = AddTestAtom(m_geometry, "C2", 6, 1.5);
        m_pBond = AddTestBond(m_geometry, m_pA, m_pB);
    }

    // A null entity leaves a buffer with a header and no hit, which is how a click on empty space
    // is expressed.
    int Click(CEntity* pEntity, uint32_t flags = 0, bool twice = false)
    {
        CPickBufferBuilder builder;
        builder.Header(10, 20, 300, 400, flags);
        if (pEntity)
            builder.Hit(*pEntity, 5);
        return twice ? ConformerDoubleClick(m_geometry, builder.Buffer(), builder.Hits())
                     : ConformerPick(m_geometry, builder.Buffer(), builder.Hits());
    }

    CGeometry m_geometry;
    CCenter* m_pA = nullptr;
    CCenter* m_pB = nullptr;
    CLink* m_pBond = nullptr;
};

} // namespace

TEST_F(CConformerPickTest, ShiftAddsASecondRingAtomAPlainClickReplaces)
{
    EXPECT_EQ(Click(m_pA), 1024);
    EXPECT_EQ(Click(m_pB, kClickShift), 1024);
    ASSERT_EQ(m_geometry.m_stack.Count(), 2);
    EXPECT_EQ(m_geometry.m_stack.Entity(1), m_pA);
    EXPECT_EQ(m_geometry.m_stack.Entity(2), m_pB);

    // Both atoms are on the stack at this point; two plain clicks must leave just the last one, at
    // position 1 because the stack counts from 1.
    Click(m_pA);
    Click(m_pB);
    ASSERT_EQ(m_geometry.m_stack.Count(), 1);
    EXPECT_EQ(m_geometry.m_stack.Entity(1), m_pB);
    EXPECT_EQ(m_pA->m_pick, 0);
}

TEST_F(CConformerPickTest, TheSameAtomTwiceWithShiftIsDeselected)
{
    Click(m_pA);
    EXPECT_EQ(Click(m_pA, kClickShift), 1024);
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
    EXPECT_EQ(m_pA->m_pick, 0);
}

TEST_F(CConformerPickTest, ABondDoesNotJoinAPickedAtomAndEmptySpaceChangesNothing)
{
    Click(m_pA);
    EXPECT_EQ(Click(m_pBond, kClickShift), 1024);
    ASSERT_EQ(m_geometry.m_stack.Count(), 1);
    EXPECT_EQ(m_geometry.m_stack.Entity(1), m_pA);
    EXPECT_EQ(Click(nullptr), 0);
    EXPECT_EQ(m_geometry.m_stack.Count(), 1);
}

TEST_F(CConformerPickTest, DoubleClickOnABondResetsItsFold)
{
    m_pBond->SetFold(3);
    // Wipes the change bits left by the set-up, so the structure bit checked below can only come
    // from the double click.
    m_geometry.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(Click(m_pBond, 0, true), 1024);
    EXPECT_EQ(m_pBond->Fold(), 0);
    EXPECT_NE(m_geometry.GetModified() & CHANGE_STRUCTURE, 0u);
    ASSERT_EQ(m_geometry.m_stack.Count(), 1);
    EXPECT_EQ(m_geometry.m_stack.Entity(1), m_pBond);
}

TEST_F(CConformerPickTest, DoubleClickOnEmptySpaceOnlyClears)
{
    m_pBond->SetFold(3);
    Click(m_pA);
    m_geometry.ClearModified(0xFFFFFFFFu, 0xFFFFFFFFu);
    // Returns 1024 although nothing was hit, whereas a single click on empty space returns 0 and
    // keeps the selection.
    EXPECT_EQ(Click(nullptr, 0, true), 1024);
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
    EXPECT_EQ(m_pBond->Fold(), 3);
    EXPECT_EQ(m_geometry.GetModified(), 0u);
}

TEST(FindCommonChild, FirstSharedChildOfTheClass)
{
    CGeometry g;
    CCenter* pA = AddTestAtom(g, "C1", 6, 0.0);
    CCenter* pB = AddTestAtom(g, "C2", 6, 1.5);
    CCenter* pC = AddTestAtom(g, "C3", 6, 3.0);
    // Gives A a bond that B lacks, added before the shared one, so returning A's first bond
    // without checking B would fail.
    AddTestBond(g, pA, pC);
    CLink* pShared = AddTestBond(g, pA, pB);
    EXPECT_EQ(FindCommonChild(pA, pB, QV_BOND), pShared);
    EXPECT_EQ(FindCommonChild(pB, pA, QV_BOND), pShared);
    EXPECT_EQ(FindCommonChild(pA, pB, QV_ATOM), nullptr);
    EXPECT_EQ(FindCommonChild(pB, pC, QV_BOND), nullptr);
}
