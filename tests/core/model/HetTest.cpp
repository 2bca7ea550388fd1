/*
 * Checks a hetero group's binary record both ways: the bytes written for its names and atom
 * references, and how references are resolved against an atom list on reading. The input records
 * are put together field by field, so unusable and truncated references can be tried as well.
 */
#include "core/model/Het.h"

#include "GraphFixture.h"
#include "RecordBytes.h"
#include "core/records/Card.h"

#include <gtest/gtest.h>

TEST(CHetRecord, WritesMembersAndReadsOnlyAtomsInTheList)
{
    CTestGraph graph;
    // The atoms live in their own vector rather than in the graph because Read takes that vector
    // to look references up in.
    std::vector<std::unique_ptr<CCenter>> atoms;
    for (int i = 0; i < 3; ++i) {
        atoms.push_back(
            std::make_unique<CCenter>("A" + std::to_string(i), 6, 4, 0, 0, 0, 0, -1, i, 0, 0));
        atoms[i]->m_serial = i;
    }
    auto* pHet = graph.Add(std::make_unique<CHet>("HEM1", 1, 1, "HEM", 0, "HEM"));
    EXPECT_EQ(pHet->GetClass(), QV_HET);
    atoms[0]->AddChild(pHet);
    atoms[2]->AddChild(pHet);
    EXPECT_EQ(atoms[2]->GetFullName(), "A:HEM1\\A2");

    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(pHet->Write(out));
    CRecordBytes expected(0xBD000450);
    expected.Str("HEM1").Str("HEM").I16(2).Ref(1, 0).Ref(1, 2);
    EXPECT_EQ(StreamBytes(out), expected.Bytes());

    CRecordBytes record(0xBD000450);
    // Four references, two usable: a list of three has no atom 3, and class 33 is not the atom
    // class, 1. Both are skipped but still consumed, otherwise the colour and model after them
    // would be read from the wrong place.
    record.Str("ZN1").Str("ZN").I16(4).Ref(1, 1).Ref(1, 3).Ref(33, 0).Ref(1, 2);
    record.U32(0xABCDEF01).U64(0x10);
    std::vector<uint8_t> bytes = record.Bytes();
    CStream in;
    ASSERT_TRUE(in.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size())));
    CCard card;
    uint32_t id = 0;
    ASSERT_TRUE(card.ReadRecord(&in, id));
    auto* pRead = graph.Add(std::make_unique<CHet>("", 0, 0, "", 0, ""));
    pRead->Read(card, atoms);
    EXPECT_EQ(pRead->m_name, "ZN1");
    EXPECT_EQ(pRead->m_hetName, "ZN");
    EXPECT_EQ(pRead->Parents().ToVector(), (std::vector<CEntity*>{atoms[1].get(), atoms[2].get()}));
    EXPECT_EQ(pRead->GetColor(), 0xABCDEF01u);
    EXPECT_EQ(pRead->GetModel(), 0x10u);

    // A record cut off inside its references keeps what it read, colour 0.
    CRecordBytes cut(0xBD000450);
    cut.Str("CUT").Str("C").I16(3).Ref(1, 0).U8(1);
    bytes = cut.Bytes();
    CStream shortIn;
    ASSERT_TRUE(shortIn.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(card.ReadRecord(&shortIn, id));
    auto* pCut = graph.Add(std::make_unique<CHet>("", 0, 0, "", 0, ""));
    // Set beforehand so that the 0 below must come from Read.
    pCut->SetColor(7);
    pCut->Read(card, atoms);
    EXPECT_EQ(pCut->Parents().ToVector(), (std::vector<CEntity*>{atoms[0].get()}));
    EXPECT_EQ(pCut->GetColor(), 0u);

    std::unique_ptr<CMeta> pCopy = pHet->Clone();
    EXPECT_EQ(static_cast<CHet*>(pCopy.get())->m_hetName, "HEM");
    EXPECT_EQ(pCopy->ChainNumber(), 1);
}
