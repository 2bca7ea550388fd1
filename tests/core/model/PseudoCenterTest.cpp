/*
 * Checks the record of a point defined by its parent atoms, and the direction it finds at right
 * angles to the line through its first two parents. The record is written twice, before and after
 * a colour is set, since the optional tail appears only in the second. The longer form is then
 * read back, with a callback that turns serials into atoms.
 */
#include "core/model/PseudoCenter.h"

#include "GraphFixture.h"
#include "RecordBytes.h"
#include "core/records/Card.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CPseudoCenterRecord, PointRecordRoundTripsItsParents)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 4, 0, 0);
    pA->m_serial = 0;
    pB->m_serial = 1;
    auto* pPoint = graph.Add(std::make_unique<CPseudoCenter>("Point1", 0));
    pA->AddChild(pPoint);
    pB->AddChild(pPoint);

    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(pPoint->Write(out));
    // With no colour set the record ends after the two parent references.
    CRecordBytes plain(0xBD000070);
    plain.Str("Point1").I16(2).Ref(1, 0).Ref(1, 1);
    EXPECT_EQ(StreamBytes(out), plain.Bytes());

    pPoint->SetColor(0xFF00FF00);
    CStream coloured;
    ASSERT_TRUE(coloured.OpenMemory());
    ASSERT_TRUE(pPoint->Write(coloured));
    CRecordBytes withTail = plain;
    // The tail is the colour followed by an eight-byte word, here zero.
    withTail.U32(0xFF00FF00).U64(0);
    std::vector<uint8_t> bytes = withTail.Bytes();
    EXPECT_EQ(StreamBytes(coloured), bytes);

    CStream in;
    ASSERT_TRUE(in.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size())));
    CCard card;
    uint32_t id = 0;
    ASSERT_TRUE(card.ReadRecord(&in, id));
    std::vector<CCenter*> atoms = {pA, pB};
    auto* pRead =
        graph.Add(CPseudoCenter::ReadRecord(card, [&](uint8_t code, int32_t serial) -> CEntity* {
            return code == 1 && serial >= 0 && serial < 2 ? atoms[serial] : nullptr;
        }));
    EXPECT_EQ(pRead->m_name, "Point1");
    EXPECT_EQ(pRead->NumberOfParents(), 2u);
    EXPECT_TRUE(pB->HasChild(pRead));
    // The position comes from the parents: the mean of x = 0 and x = 4.
    EXPECT_DOUBLE_EQ(pRead->GetX(), 2.0);
    EXPECT_EQ(pRead->GetColor(), 0xFF00FF00u);
}

TEST(CPseudoCenterGeometry, PerpendicularToTheLineOfItsFirstTwoParents)
{
    CTestGraph graph;
    auto* pPoint = graph.Add(std::make_unique<CPseudoCenter>("P", 0));
    const double v[3] = {0, 0, 1};
    double w[3];
    EXPECT_EQ(pPoint->GetPerpendicular(v, w), 0); // too few parents: the input back
    EXPECT_DOUBLE_EQ(w[2], 1.0);

    graph.Atom("A", 6, 0, 0, 0)->AddChild(pPoint);
    graph.Atom("B", 6, 0, 0, 2)->AddChild(pPoint);
    EXPECT_EQ(pPoint->GetPerpendicular(v, w), 1); // along the line: z x x = y
    EXPECT_NEAR(w[1], 1.0, 1e-12);
    // The line runs along z. Without its z part the vector is (0.707, 0, 0), which at length 1 is
    // the x axis. The answer 0 is the same as for too few parents; 1 marks the parallel case.
    const double slanted[3] = {M_SQRT1_2, 0, M_SQRT1_2};
    EXPECT_EQ(pPoint->GetPerpendicular(slanted, w), 0);
    EXPECT_NEAR(w[0], 1.0, 1e-12);
}
