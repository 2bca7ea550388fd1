/*
 * Checks that a hydrogen bond tells its hydrogen from its partner by the atoms themselves and not
 * by the order they are given in, and that its record and its copy carry the right name and class.
 */
#include "core/model/HydrogenBond.h"

#include "GraphFixture.h"
#include "RecordBytes.h"

#include <gtest/gtest.h>

TEST(CHydrogenBondEnds, HydrogenAndPartnerInEitherOrder)
{
    CTestGraph graph;
    CCenter* pH = graph.Atom("H", 1, 0, 0, 0, 1);
    CCenter* pO = graph.Atom("O", 8, 0, 0, 1.9);
    CCenter* pN = graph.Atom("N", 7, 0, 3, 0);
    struct CCase
    {
        CCenter* pA;
        CCenter* pB;
        CCenter* pHydrogen;
        CCenter* pPartner;
    };
    // Swapping the ends gives the same answer. Two heavy atoms give null for both, so a partner is
    // reported only beside a hydrogen.
    const CCase cases[] = {
        {pH, pO, pH, pO},
        {pO, pH, pH, pO},
        {pO, pN, nullptr, nullptr},
    };
    for (const CCase& c : cases) {
        auto* pBond = graph.Add(std::make_unique<CHydrogenBond>("HBond0", c.pA, c.pB, 0));
        EXPECT_EQ(pBond->GetClass(), QV_HBOND);
        EXPECT_EQ(pBond->GetHydrogen(), c.pHydrogen);
        EXPECT_EQ(pBond->GetPartner(), c.pPartner);
    }
    auto* pFirst = graph.Add(std::make_unique<CHydrogenBond>("HBond1", pH, pO, 0));
    EXPECT_DOUBLE_EQ(pFirst->GetLength(), 1.9);
    // With one end missing the length is 0 and neither role is filled, not even by the hydrogen
    // that is there.
    auto* pHalf = graph.Add(std::make_unique<CHydrogenBond>("HBond2", pH, nullptr, 0));
    EXPECT_EQ(pHalf->GetLength(), 0.0);
    EXPECT_EQ(pHalf->GetHydrogen(), nullptr);
    EXPECT_EQ(pHalf->GetPartner(), nullptr);
}

TEST(CHydrogenBondRecord, NameTwoAtomsAndTail)
{
    CTestGraph graph;
    CCenter* pH = graph.Atom("H", 1, 0, 0, 0, 1);
    CCenter* pO = graph.Atom("O", 8, 0, 0, 1.9);
    // Serials 4 and 2 run against the order of creation, so the references expected below must
    // come from m_serial.
    pH->m_serial = 4;
    pO->m_serial = 2;
    auto* pBond = graph.Add(std::make_unique<CHydrogenBond>("HBond0", pH, pO, 0));
    // Bit 32 is set, so the value would be lost if the model word were written in 32 bits.
    pBond->SetModelWord(0x100000000ULL);
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(pBond->Write(out));
    CRecordBytes expected(0xBD000330);
    expected.Str("HBond0").Ref(1, 4).Ref(1, 2).U32(0).U64(0x100000000ULL);
    EXPECT_EQ(StreamBytes(out), expected.Bytes());

    std::unique_ptr<CMeta> pCopy = pBond->Clone();
    EXPECT_EQ(pCopy->GetClass(), QV_HBOND);
    EXPECT_EQ(pCopy->m_name, "HBond0");
}
