#include "core/builder/BuilderPicks.h"

#include "../model/GeometryFixture.h"
#include "../model/PickBufferFixture.h"
#include "core/builder/SegmentMoves.h"
#include "core/model/ChangeBits.h"
#include "core/model/EntityEdits.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

// Ethane's carbons (C1, C2, bonded) and a lone carbon C3 in a fragment of its own.
class CBuilderPickTest : public ::testing::Test
{
protected:
    CBuilderPickTest()
    {
        m_pC1 = AddTestAtom(m_geometry, "C1", 6, 0.0);
        m_pC2 = AddTestAtom(m_geometry, "C2", 6, 1.5);
        m_pC3 = AddTestAtom(m_geometry, "C3", 6, 6.0);
        m_pBond = AddTestBond(m_geometry, m_pC1, m_pC2);
        m_geometry.RenumberSegments();
    }

    uint64_t DeleteClick(CEntity* pEntity, uint32_t flags = 0)
    {
        CPickBufferBuilder builder;
        builder.Header(10, 20, 300, 400, flags);
        if (pEntity)
            builder.Hit(*pEntity, 5);
        return DeletePick(m_geometry, builder.Buffer(), builder.Hits());
    }

    CGeometry m_geometry;
    CCenter* m_pC1 = nullptr;
    CCenter* m_pC2 = nullptr;
    CCenter* m_pC3 = nullptr;
    CLink* m_pBond = nullptr;
};

} // namespace

TEST_F(CBuilderPickTest, DeleteClickRemovesTheAtomHit)
{
    EXPECT_NE(DeleteClick(m_pC3) & CHANGE_STRUCTURE, 0u);
    EXPECT_EQ(m_geometry.FindEntity("C3"), nullptr);
    EXPECT_NE(m_geometry.FindEntity("C1"), nullptr);
    EXPECT_EQ(DeleteClick(nullptr), 0u);
}

TEST_F(CBuilderPickTest, ShiftDeleteClickPicksTheWholeFragment)
{
    EXPECT_EQ(DeleteClick(m_pC1, kClickShift), 1024u);
    EXPECT_EQ(m_geometry.m_atoms.size(), 3u);
    EXPECT_EQ(m_pC1->m_pick, 1);
    EXPECT_EQ(m_pC2->m_pick, 1);
    EXPECT_EQ(m_pBond->m_pick, 1);
    EXPECT_EQ(m_pC3->m_pick, 0);

    // A click on a pick deletes every pick; a click elsewhere only unpicks.
    EXPECT_EQ(DeleteClick(m_pC3), 1024u);
    EXPECT_EQ(m_geometry.m_stack.Count(), 0);
    m_geometry.m_stack.Push(m_pC1);
    m_geometry.m_stack.Push(m_pC2);
    EXPECT_NE(DeleteClick(m_pC2) & CHANGE_STRUCTURE, 0u);
    EXPECT_EQ(m_geometry.FindEntity("C1"), nullptr);
    EXPECT_EQ(m_geometry.FindEntity("C2"), nullptr);
    EXPECT_NE(m_geometry.FindEntity("C3"), nullptr);
}

TEST_F(CBuilderPickTest, PickFragmentMakesTheFragmentHitCurrent)
{
    CPickBufferBuilder builder;
    builder.Hit(*m_pBond, 5);
    EXPECT_EQ(PickFragment(m_geometry, builder.Buffer(), builder.Hits()), m_pC1->m_segment);
    EXPECT_EQ(m_geometry.m_currentSegment, m_pC1->m_segment);
    CPickBufferBuilder miss;
    EXPECT_EQ(PickFragment(m_geometry, miss.Buffer(), 0), 0);
}

TEST_F(CBuilderPickTest, SegmentMovesTouchOnlyTheCurrentSegment)
{
    m_geometry.m_currentSegment = m_pC3->m_segment;
    EXPECT_EQ(TranslateCurrentSegment(m_geometry, 1.0, 2.0, 3.0), 1);
    EXPECT_DOUBLE_EQ(m_pC3->GetX(), 7.0);
    EXPECT_DOUBLE_EQ(m_pC3->GetZ(), 3.0);
    EXPECT_DOUBLE_EQ(m_pC1->GetX(), 0.0);

    EXPECT_EQ(RotateAboutSelectedBond(m_geometry, 90.0), 0);
    EXPECT_EQ(MoveAlongSelectedBond(m_geometry, 0.5), 0);
    m_geometry.SetSelectedLink(m_pBond);
    EXPECT_EQ(MoveAlongSelectedBond(m_geometry, -5.0), 1);
    EXPECT_NEAR(m_pBond->CurrentLength(), 0.5, 1e-9);
}

TEST(AppendFragment, EntitiesMoveUnderUniqueNames)
{
    CGeometry target;
    CGeometry source;
    AddTestAtom(target, "C1", 6, 0.0);
    CCenter* pA = AddTestAtom(source, "C1", 6, 3.0);
    CCenter* pB = AddTestAtom(source, "O1", 8, 4.2);
    AddTestBond(source, pA, pB);
    AppendFragment(target, source);
    EXPECT_TRUE(source.m_atoms.empty());
    EXPECT_TRUE(source.m_links.empty());
    ASSERT_EQ(target.m_atoms.size(), 3u);
    EXPECT_NE(target.m_atoms[1]->GetName(), "C1");
    EXPECT_EQ(target.m_atoms[2]->GetName(), "O1");
    EXPECT_EQ(target.m_links.size(), 1u);
}
