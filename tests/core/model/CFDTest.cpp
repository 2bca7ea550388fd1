/*
 * Checks the records of single features and feature groups in both directions. The bytes an object
 * writes are compared with a record built by hand, and such records are read back through a card.
 * Hand-built records also hold what a reader must turn down: a coordinate that is not finite,
 * members of the wrong kind and serials out of range. A group's members are its parents, so the
 * tests attach and detach them through the atoms and rings.
 */
#include "core/model/CFD.h"

#include "core/model/CFDGroup.h"
#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/records/Card.h"

#include "../model/RecordBytes.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// A card holding one record, ready to read its payload.
struct CRecordReader
{
    // The stream is attached to this object's own copy of the bytes. That copy is declared before
    // the stream and the card, so it is destroyed after them.
    explicit CRecordReader(const CRecordBytes& record) : bytes(record.Bytes())
    {
        EXPECT_TRUE(stream.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size())));
        uint32_t id = 0;
        EXPECT_TRUE(card.ReadRecord(&stream, id));
    }
    std::vector<uint8_t> bytes;
    CStream stream;
    CCard card;
};

} // namespace

TEST(CCFDRecord, FeatureRoundTripsEveryField)
{
    const double position[3] = {1.0, -2.0, 3.5};
    CCFD feature("cfd1", 0x12, position, 7, 1.5, 0.25, 4, 1);
    feature.SetColor(0x01020304);
    EXPECT_EQ(feature.GetClass(), QV_CFD);
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(feature.Write(out));
    CRecordBytes expected(0xBD000410);
    expected.Str("cfd1").U32(0x12).I32(7).F64(1.5).F64(0.25).F64(1.0).F64(-2.0).F64(3.5);
    // The similarity state, 1, is stored ahead of the align state, 4, the reverse of the
    // constructor's order.
    expected.U32(0x01020304).U64(0).I32(1).I32(4);
    EXPECT_EQ(StreamBytes(out), expected.Bytes());

    CRecordReader reader(expected);
    // The starting values differ from those in the record, so a field the reader left out would
    // show up below.
    CCFD read("", 0, nullptr, -1, 1.0, 0, 5, 5);
    ASSERT_TRUE(read.Read(reader.card));
    EXPECT_EQ(read.m_name, "cfd1");
    EXPECT_EQ(read.m_kind, 0x12u);
    EXPECT_EQ(read.m_attribute, 7);
    EXPECT_EQ(read.m_radius, 1.5);
    EXPECT_EQ(read.m_secondReal, 0.25);
    EXPECT_EQ(read.GetZ(), 3.5);
    EXPECT_EQ(read.GetColor(), 0x01020304u);
    EXPECT_EQ(read.m_similarityState, 1);
    EXPECT_EQ(read.m_alignState, 4);
}

TEST(CCFDRecord, FeatureWithoutAFinitePositionIsRefused)
{
    CRecordBytes record(0xBD000410);
    record.Str("bad").U32(1).I32(0).F64(1).F64(0).F64(std::numeric_limits<double>::quiet_NaN());
    record.F64(0).F64(0).U32(0).U64(0).I32(5).I32(5);
    CRecordReader reader(record);
    CCFD read("", 0, nullptr, -1, 1.0, 0, 5, 5);
    EXPECT_FALSE(read.Read(reader.card));
    // The refused coordinate must not reach the object, which keeps its zero position.
    EXPECT_EQ(read.GetX(), 0.0);
}

TEST(CCFDGroupRecord, MembersAreAtomsOrRings)
{
    std::vector<std::unique_ptr<CCenter>> atoms;
    for (int i = 0; i < 2; ++i) {
        atoms.push_back(std::make_unique<CCenter>("A", 6, 4, 0, 0, 0, 0, -1, i, 0, 0));
        atoms[i]->m_serial = i;
    }
    std::vector<std::unique_ptr<CMeta>> metas;
    metas.push_back(std::make_unique<CCFD>("cfd1", 1, nullptr, -1, 1.0, 0, 5, 5));
    metas.push_back(std::make_unique<CCycle>("Cycle1", 0));
    // References are written by serial, so it is set to the ring's index in the list; the group's
    // record below then names it as 1.
    metas[1]->m_serial = 1;

    CCFDGroup group("cfd2", 8, "Aromatic", 3);
    EXPECT_EQ(group.GetClass(), QV_CFDGROUP);
    // Membership is made from the member's side: the atom takes the group as a child and so
    // becomes one of its parents.
    atoms[1]->AddChild(&group);
    metas[1]->AddChild(&group);
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(group.Write(out));
    CRecordBytes expected(0xBD000441);
    expected.Str("cfd2").U32(8).I32(3).F64(1.0).F64(0).I32(5).I32(5).Str("Aromatic").I16(2);
    // Code 1 refers to an atom and 129 to an entry of the metas, each followed by its serial.
    expected.Ref(1, 1).Ref(129, 1);
    EXPECT_EQ(StreamBytes(out), expected.Bytes());
    // The atoms and metas are declared first and outlive the group, so the connections are undone
    // while both sides still exist.
    atoms[1]->RemoveChild(&group);
    metas[1]->RemoveChild(&group);

    // A feature (not a ring) and an out-of-range atom are skipped; code 33 ends it.
    CRecordBytes record(0xBD000441);
    record.Str("g").U32(2).I32(0).F64(2).F64(0).I32(1).I32(4).Str("L").I16(5);
    // Of the five references, 129/0 is a feature, 1/5 is past the two atoms, and 129/1 is the ring
    // that stays. Code 33 then stops the reading, so the valid atom 1/0 and the colour 6 behind it
    // are not taken.
    record.Ref(129, 0).Ref(1, 5).Ref(129, 1).Ref(33, 0).Ref(1, 0).U32(6).U64(0);
    CRecordReader reader(record);
    CCFDGroup read("", 0, "", -1);
    // A colour unlike the record's 6 shows whether the tail was read.
    read.SetColor(3);
    read.Read(reader.card, atoms, metas);
    EXPECT_EQ(read.m_label, "L");
    EXPECT_EQ(read.m_alignState, 4);
    EXPECT_EQ(read.Parents().ToVector(), (std::vector<CEntity*>{metas[1].get()}));
    EXPECT_EQ(read.GetColor(), 3u); // the record ended before its tail
    metas[1]->RemoveChild(&read);
}
