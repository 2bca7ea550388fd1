/*
 * Checks how a click is resolved from a selection buffer of hit records, whose names include class
 * bits and an entity handle. FindNearestHit picks the nearest record whose class fits the two
 * masks, except that a bond gives way to a hit atom it ends on; HitRecordAt fetches a record by
 * index. Both answer the record's word offset or -1 and fill the HitRecord, which HitEntity turns
 * back into an entity.
 */
#include "core/model/HitTest.h"

#include "GraphFixture.h"
#include "PickBufferFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;

class CHitTest : public ::testing::Test
{
protected:
    // Members are initialised in declaration order, so the graph and both atoms must stay ahead of
    // the bond.
    CTestGraph m_graph;
    CCenter* m_pA = m_graph.Atom("A", 6, 0.0, 0.0, 0.0);
    CCenter* m_pB = m_graph.Atom("B", 6, 1.5, 0.0, 0.0);
    CLink* m_pBond = m_graph.Bond(m_pA, m_pB);
    CPickBufferBuilder m_buffer;
    HitRecord m_hit{};
};

TEST_F(CHitTest, EqualDepthKeepsTheFirstRecord)
{
    m_buffer.Hit(*m_pBond, 500);
    const size_t first = m_buffer.Hit(*m_pA, 100);
    m_buffer.Hit(*m_pB, 100);
    const int offset = FindNearestHit(m_buffer.Buffer(), m_buffer.Hits(),
                                      static_cast<uint32_t>(QV_ATOM), 0, m_hit);
    EXPECT_EQ(offset, static_cast<int>(first));
    EXPECT_EQ(HitEntity(m_hit), m_pA);
    // The copied names begin at word 5, so word 8 is the fourth name, the low class word. Words 0
    // to 3 come from the buffer header.
    EXPECT_EQ(m_hit[8], static_cast<uint32_t>(QV_ATOM));
    EXPECT_EQ(m_hit[0], 10u);
    EXPECT_EQ(m_hit[3], 400u);
}

TEST_F(CHitTest, NearerRecordOutsideTheMaskIsSkipped)
{
    const size_t atom = m_buffer.Hit(*m_pA, 900);
    m_buffer.Hit(*m_pBond, 10);
    EXPECT_EQ(FindNearestHit(m_buffer.Buffer(), m_buffer.Hits(), static_cast<uint32_t>(QV_ATOM), 0,
                             m_hit),
              static_cast<int>(atom));
    EXPECT_EQ(FindNearestHit(m_buffer.Buffer(), m_buffer.Hits(), 0, 0x2000, m_hit), -1);
    // A bond nearer than an atom it leaves from does not take the click.
    EXPECT_EQ(FindNearestHit(m_buffer.Buffer(), m_buffer.Hits(), kAll, kAll, m_hit),
              static_cast<int>(atom));
    EXPECT_EQ(HitEntity(m_hit), m_pA);
}

TEST_F(CHitTest, AtomsWinOverTheirOwnBondsOnly)
{
    CCenter* pC = m_graph.Atom("C", 6, 3.0, 0.0, 0.0);
    CCenter* pD = m_graph.Atom("D", 6, 4.5, 0.0, 0.0);
    CLink* pOther = m_graph.Bond(pC, pD);
    // A nearer bond between other atoms stays in front of the atom.
    const size_t other = m_buffer.Hit(*pOther, 50);
    m_buffer.Hit(*m_pBond, 10);
    m_buffer.Hit(*m_pA, 300);
    // m_pBond at 10 is nearest but ends on m_pA, which was hit too, so it drops out. Of the
    // remaining two, pOther at 50 beats the atom at 300.
    EXPECT_EQ(FindNearestHit(m_buffer.Buffer(), m_buffer.Hits(), kAll, kAll, m_hit),
              static_cast<int>(other));
    EXPECT_EQ(HitEntity(m_hit), pOther);
    // Asked for bonds only, the bond to the atom is found.
    EXPECT_EQ(FindNearestHit(m_buffer.Buffer(), m_buffer.Hits(), static_cast<uint32_t>(QV_BOND), 0,
                             m_hit),
              static_cast<int>(other + 10));
    EXPECT_EQ(HitEntity(m_hit), m_pBond);
    // Between atoms the nearer wins, its bonds out of the way.
    CPickBufferBuilder both;
    both.Hit(*m_pBond, 5);
    const size_t b = both.Hit(*m_pB, 100);
    both.Hit(*m_pA, 200);
    EXPECT_EQ(FindNearestHit(both.Buffer(), both.Hits(), kAll, kAll, m_hit), static_cast<int>(b));
    EXPECT_EQ(HitEntity(m_hit), m_pB);
}

TEST_F(CHitTest, NoHitLeavesOnlyTheHeaderWords)
{
    m_buffer.Header(7, 8, 9, 11, 0x4);
    // Junk beforehand shows that the words after the header are cleared and not left over.
    m_hit.fill(0xABCDu);
    EXPECT_EQ(FindNearestHit(m_buffer.Buffer(), 0, kAll, kAll, m_hit), -1);
    const HitRecord expected{7, 8, 9, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(m_hit, expected);
}

TEST_F(CHitTest, HitRecordAtVisitsEveryRecordAndNoMore)
{
    const size_t first = m_buffer.Hit(*m_pA, 5);
    const size_t second = m_buffer.Hit(*m_pBond, 6);
    EXPECT_EQ(HitRecordAt(m_buffer.Buffer(), 2, 0, m_hit), static_cast<int>(first));
    EXPECT_EQ(HitRecordAt(m_buffer.Buffer(), 2, 1, m_hit), static_cast<int>(second));
    EXPECT_EQ(HitEntity(m_hit), m_pBond);
    // Index 2 is one past the last of two records; the miss also clears the record, here its
    // handle word.
    EXPECT_EQ(HitRecordAt(m_buffer.Buffer(), 2, 2, m_hit), -1);
    EXPECT_EQ(m_hit[10], 0u);
    EXPECT_EQ(HitRecordAt(m_buffer.Buffer(), 2, -1, m_hit), -1);
}

TEST_F(CHitTest, RecordsWithoutClassNamesAreSkipped)
{
    // Nearest by far at depth 1, but with four names it ends before the pair of class words is
    // complete.
    m_buffer.Record({0, 1, 2, kAll}, 1);
    const size_t atom = m_buffer.Hit(*m_pA, 50);
    EXPECT_EQ(FindNearestHit(m_buffer.Buffer(), m_buffer.Hits(), kAll, kAll, m_hit),
              static_cast<int>(atom));
}

TEST_F(CHitTest, OnlyEightNamesAreCopied)
{
    // Nine names: the eighth, 7, lands in word 12, and the ninth, 99, is left out.
    m_buffer.Record({0, 1, 2, 4, 0, 5, 6, 7, 99}, 1);
    ASSERT_EQ(FindNearestHit(m_buffer.Buffer(), 1, kAll, kAll, m_hit), kPickHeaderWords);
    EXPECT_EQ(m_hit[12], 7u);
}

TEST_F(CHitTest, TheWalkNeverLeavesTheBuffer)
{
    // A name count that runs past the end, and an overflowed selection buffer
    // (negative count) of back-to-back records up to the last word.
    m_buffer.Record({0, 1, 2, 4, 0, 5, 6}, 1);
    // Taken as a signed number this count is -16, so adding it would send the walk backwards.
    m_buffer.Buffer()[kPickHeaderWords + 10] = 0xFFFFFFF0u;
    EXPECT_EQ(FindNearestHit(m_buffer.Buffer(), 1000, kAll, kAll, m_hit), kPickHeaderWords);
    EXPECT_EQ(HitRecordAt(m_buffer.Buffer(), 1000, 1, m_hit), -1);

    CPickBufferBuilder full;
    const uint32_t handle = m_pB->SelectionHandle();
    size_t last = 0;
    // Each record takes 10 words, 3 plus its 7 names. The loop stops with fewer than 20 words left
    // after the last one.
    while (kPickBufferWords - 10 >= static_cast<int>(last) + 20)
        last = full.Record({0, 1, 2, 4, 0, handle, 0}, 3);
    const size_t next = last + 10;
    // Claims all the words that are left as names, so with its 3 leading words the record would
    // run 3 past the end.
    full.Buffer()[next] = static_cast<uint32_t>(kPickBufferWords - next); // does not fit
    EXPECT_EQ(FindNearestHit(full.Buffer(), -1, kAll, kAll, m_hit), kPickHeaderWords);
    EXPECT_EQ(HitRecordAt(full.Buffer(), -1, full.Hits() - 1, m_hit), static_cast<int>(last));
    EXPECT_EQ(HitEntity(m_hit), m_pB);
    EXPECT_EQ(HitRecordAt(full.Buffer(), -1, full.Hits(), m_hit), -1);
}

} // namespace
