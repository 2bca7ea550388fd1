/*
 * Checks what a plane derives from its three corner atoms, and the record it writes and reads. The
 * record names each parent by a code and a serial number, so the atoms get serials before writing,
 * and the reader turns them back into atoms through a callback.
 */
#include "core/model/Plane.h"

#include "GraphFixture.h"
#include "RecordBytes.h"
#include "core/records/Card.h"

#include <gtest/gtest.h>

TEST(CPlaneGeometry, AreaNormalAndCentreOfTheUnitTriangle)
{
    CTestGraph graph;
    CCenter* pA = graph.Atom("A", 6, 0, 0, 0);
    CCenter* pB = graph.Atom("B", 6, 1, 0, 0);
    CCenter* pC = graph.Atom("C", 6, 0, 1, 0);
    auto* pPlane = graph.Add(std::make_unique<CPlane>("Plane1", pA, pB, pC, 0));
    EXPECT_EQ(pPlane->GetClass(), QV_PLANE);
    EXPECT_TRUE(pC->HasChild(pPlane));
    // Two legs of length 1 at a right angle give 1 * 1 / 2. With the corners in the order A, B, C
    // the normal points to +z.
    EXPECT_DOUBLE_EQ(pPlane->GetArea(), 0.5);
    double normal[3];
    pPlane->GetNormal(normal);
    EXPECT_DOUBLE_EQ(normal[0], 0.0);
    EXPECT_DOUBLE_EQ(normal[1], 0.0);
    EXPECT_DOUBLE_EQ(normal[2], 1.0);
    double center[3];
    pPlane->GetCenter(center);
    EXPECT_DOUBLE_EQ(center[0], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(center[1], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(center[2], 0.0);
}

TEST(CPlaneRecord, RoundTripsParentsAndTail)
{
    CTestGraph graph;
    std::vector<CCenter*> atoms;
    for (int i = 0; i < 3; ++i) {
        // The square in y keeps the atoms off one line: (0, 0), (1, 1), (2, 4).
        atoms.push_back(graph.Atom("A", 6, i, i * i, 0));
        atoms[i]->m_serial = i;
    }
    auto* pPlane = graph.Add(std::make_unique<CPlane>("Plane1", atoms[0], atoms[1], atoms[2], 1));
    // The expected bytes have no field for this flag, which is why the plane read back below has
    // 0.
    pPlane->m_stippled = 1;
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(pPlane->Write(out));
    CRecordBytes expected(0xBD000080);
    expected.Str("Plane1").I16(3).Ref(1, 0).Ref(1, 1).Ref(1, 2);
    EXPECT_EQ(StreamBytes(out), expected.Bytes());

    // The plane wrote no tail, so one is added by hand to show that the reader takes the model,
    // 0x20, from its last eight bytes.
    expected.U32(0).U64(0x20);
    std::vector<uint8_t> bytes = expected.Bytes();
    CStream in;
    ASSERT_TRUE(in.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size())));
    CCard card;
    uint32_t id = 0;
    ASSERT_TRUE(card.ReadRecord(&in, id));
    auto* pRead = graph.Add(CPlane::ReadRecord(card, [&](uint8_t code, int32_t serial) -> CEntity* {
        return code == 1 && serial >= 0 && serial < 3 ? atoms[serial] : nullptr;
    }));
    EXPECT_EQ(pRead->Parents().ToVector(), (std::vector<CEntity*>{atoms[0], atoms[1], atoms[2]}));
    EXPECT_EQ(pRead->GetModel(), 0x20u);
    EXPECT_EQ(pRead->m_stippled, 0);
}
