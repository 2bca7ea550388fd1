/*
 * Checks features and feature groups as data: their records, states, colour entries, variant
 * counts and relabelling. The record tests write an object to memory, read the bytes into a second
 * object and write that again; comparing the two byte strings shows a field lost on the way
 * without naming each one. Groups know their members through parent links made by AddChild on the
 * atom, so a test with a local group removes those links before the group is destroyed.
 */
#include "core/model/CFDGroup.h"

#include "../model/GeometryFixture.h"
#include "../model/RecordBytes.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/records/Card.h"
#include "core/smiles/SmilesReader.h"
#include "core/storage/MsgStack.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> Written(const CMeta& meta)
{
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(meta.Write(stream));
    // The bytes are copied out here because the stream ends with this function.
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// A card positioned on the payload of the one record of the bytes.
struct CRecordReader
{
    explicit CRecordReader(std::vector<uint8_t> record) : bytes(std::move(record))
    {
        EXPECT_TRUE(stream.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size())));
        uint32_t id = 0;
        EXPECT_TRUE(card.ReadRecord(&stream, id));
    }
    // The order of these members matters: the stream is attached to the buffer of bytes and the
    // card reads from the stream. Destruction runs the other way round, so the buffer goes last.
    std::vector<uint8_t> bytes;
    CStream stream;
    CCard card;
};

} // namespace

TEST(CCFDEntity, BothRecordsRoundTripByteForByte)
{
    CGeometry g;
    CCenter* pA = AddTestAtom(g, "O1", 8, 0.0);
    CCenter* pB = AddTestAtom(g, "C1", 6, 1.4);
    // The group record names its members by class code and serial, so these two numbers turn up as
    // Ref(1, 0) and Ref(1, 1) in the expected bytes.
    pA->m_serial = 0;
    pB->m_serial = 1;
    const double position[3] = {0.5, -1.5, 2.25};
    CCFD feature("cfd1", 0x80080011, position, 4, 1.25, 0.5, 4, 1);
    feature.SetColor(0x00102030);
    // Starts with values other than those written, so a field that Read left out would show in the
    // comparison.
    CCFD readFeature("", 0, nullptr, -1, 1.0, 0.0, 5, 5);
    CRecordReader featureReader(Written(feature));
    ASSERT_TRUE(readFeature.Read(featureReader.card));
    EXPECT_EQ(Written(readFeature), Written(feature));

    // Both forms of the group record are covered, without a colour (0) and with one.
    for (const uint32_t color : {0u, 0x00FF0000u}) {
        SCOPED_TRACE(color);
        CCFDGroup group("cfd2", 0x80000001, "H-Bond Acceptor", 3);
        group.m_radius = 1.5;
        group.m_secondReal = 0.75;
        group.m_alignState = 4;
        group.SetColor(color);
        pA->AddChild(&group);
        pB->AddChild(&group);
        const std::vector<uint8_t> bytes = Written(group);
        CCFDGroup read("", 0, "", -1);
        // A leftover colour makes sure that Read sets the field even if the record holds none; it
        // must then be 0 and not 7.
        read.SetColor(7);
        CRecordReader reader(bytes);
        std::vector<std::unique_ptr<CMeta>> metas;
        EXPECT_TRUE(read.Read(reader.card, g.m_atoms, metas));
        EXPECT_EQ(read.Parents().ToVector(), (std::vector<CEntity*>{pA, pB}));
        EXPECT_EQ(read.GetColor(), color); // without colour and mask: 0 for both
        EXPECT_EQ(Written(read), bytes);
        if (color == 0) {
            CRecordBytes expected(0xBD000441);
            // Spells out the layout, so a matching change in both Read and Write still fails the
            // test. After the two reals comes the similarity state 5, then the align state 4 set
            // above; the label is followed by a 16-bit member count and the references.
            expected.Str("cfd2").U32(0x80000001).I32(3).F64(1.5).F64(0.75).I32(5).I32(4);
            expected.Str("H-Bond Acceptor").I16(2).Ref(1, 0).Ref(1, 1);
            EXPECT_EQ(bytes, expected.Bytes());
        }
        // Reading has linked the second group to the same atoms, so both groups must be detached
        // before they are destroyed.
        for (CCenter* pAtom : {pA, pB}) {
            pAtom->RemoveChild(&group);
            pAtom->RemoveChild(&read);
        }
    }
}

TEST(CCFDEntity, AnUnknownMemberCodeStopsTheGroupWithAWarning)
{
    CGeometry source;
    source.m_hasFeatures = true;
    CCenter* pAtom = AddTestAtom(source, "O1", 8, 0.0);
    source.m_metas.push_back(std::make_unique<CCFDGroup>("cfd1", 0x80000001, "Hydroxyl", 1));
    auto* pGroup = static_cast<CCFDGroup*>(source.m_metas.back().get());
    pAtom->AddChild(pGroup);
    pGroup->SetColor(0x123456);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(source.WriteStream(stream));
    // The member reference's class code (1, an atom) becomes 7.
    std::vector<uint8_t> bytes(stream.GetData(), stream.GetData() + stream.GetSize());
    const std::string label = "Hydroxyl";
    auto at = std::search(bytes.begin(), bytes.end(), label.begin(), label.end());
    ASSERT_NE(at, bytes.end());
    // From the start of the label the offset passes its 8 characters, a terminating byte and the
    // 16-bit member count, 11 bytes in all. The assertion below confirms that an atom's code 1
    // stands there before it is changed.
    const size_t code = static_cast<size_t>(at - bytes.begin()) + label.size() + 1 + 2;
    ASSERT_EQ(bytes[code], 1);
    bytes[code] = 7;

    CStream in;
    ASSERT_TRUE(in.AttachBuffer(bytes.data(), "rb", static_cast<uint32_t>(bytes.size())));
    CFragment read;
    uint64_t model = 0;
    CMsgStack messages;
    // The bad code does not fail the whole read: the fragment loads, and the group survives with
    // its label.
    ASSERT_TRUE(read.ReadStream(in, model, messages));
    ASSERT_EQ(read.m_metas.size(), 1u);
    const auto& group = static_cast<const CCFDGroup&>(*read.m_metas[0]);
    EXPECT_EQ(group.m_label, "Hydroxyl");
    EXPECT_EQ(group.NumberOfParents(), 0u);
    // Reading of the group stops at the bad reference, so the colour set on the source does not
    // arrive, and the single message names the group by its id.
    EXPECT_EQ(group.GetColor(), 0u);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_NE(messages.Text(0).find("\"cfd1\""), std::string::npos) << messages.Text(0);
}

TEST(CCFDEntity, ColourEntriesGoByExactKind)
{
    struct Case
    {
        uint32_t kind;
        const char* entry;
    };
    // A mix of kinds has an entry only if that exact value is known: 0x80000001 with 0x80000010
    // gives 0x80000011 and "HB Center CFD", but with 0x80000002 it gives 0x80000003 and the
    // general "CFD Group". Within 0xFF00 one bit or all eight count as hydrophobe; one more bit
    // outside, as in 0x8001FF00, leads to the general entry.
    const Case cases[] = {
        {0x80000001, "HBA Center CFD"}, {0x80000002, "HBA LP CFD"},
        {0x80000010, "HBD Center CFD"}, {0x80000020, "HBD CFD"},
        {0x80000040, "HBD Empty CFD"},  {0x80000080, "CFD Group"},
        {0x80000100, "Hydrophobe CFD"}, {0x80000800, "Hydrophobe CFD"},
        {0x8000FF00, "Hydrophobe CFD"}, {0x80010000, "Ring Arom CFD"},
        {0x80020000, "Ring Empty CFD"}, {0x80040000, "Pos. Charge CFD"},
        {0x80080000, "Neg. Charge CFD"}, {0xC0000000, "Excl Vol CFD"},
        {0x80000011, "HB Center CFD"},  {0x80000042, "HB Empty CFD"},
        {0x80020042, "CFD Group"},      {0x80040011, "CFD Group"},
        {0x80080011, "CFD Group"},      {0x8001FF00, "CFD Group"},
        {0, "CFD Group"},               {0x80000003, "CFD Group"},
    };
    for (const Case& c : cases) {
        CCFD feature("cfd1", c.kind, nullptr, 1, 1.0, 0.0, 5, 5);
        EXPECT_STREQ(feature.ColorEntry(), c.entry) << std::hex << c.kind;
    }
}

TEST(CCFDEntity, StatesToggleBetweenSelectedAndUnselected)
{
    CCFD feature("cfd1", 0x80000001, nullptr, 1, 1.0, 0.0, 5, 5);
    EXPECT_EQ(feature.AlignStateText(), "is unselected");
    feature.ToggleAlignState();
    // Index 0 is the align state, which switches between 5 and 4; index 1 is the similarity state,
    // which switches between 5 and 1. The selected values differ, so the two must not be mixed up.
    EXPECT_EQ(feature.GetState(0), 4);
    EXPECT_EQ(feature.AlignStateText(), "is selected");
    feature.ToggleAlignState();
    EXPECT_EQ(feature.GetState(0), 5);
    feature.ToggleSimilarityState();
    EXPECT_EQ(feature.GetState(1), 1);
    EXPECT_EQ(feature.SimilarityStateText(), "is selected");
    feature.ToggleSimilarityState();
    EXPECT_EQ(feature.GetState(1), 5);
    // A value that is neither selected nor unselected gives an empty text.
    feature.m_alignState = 0;
    EXPECT_EQ(feature.AlignStateText(), "");
    EXPECT_EQ(feature.TypeText(), "HBA_CENTER");
    // The names between the bars are looked up singly and their bits joined: 0x80000011 |
    // 0x80080000 = 0x80080011.
    EXPECT_EQ(CCFD::KindFromText("HB_CENTER|NEG"), 0x80080011u);
    // Only 0 and 1 are valid indexes. The failing call runs in a child process, so the test itself
    // carries on.
    EXPECT_DEATH(feature.GetState(2), "failed assertion `0'");
}

TEST(CCFDEntity, VariantsMultiplyAndSuppressedGroupsCountOne)
{
    CFragment fragment;
    EXPECT_EQ(CountCFDVariants(fragment), 1);
    // A plain feature leaves the product unchanged. It takes index 0, so the groups with counts 2,
    // 3 and 5 follow at 1, 2 and 3.
    fragment.m_metas.push_back(std::make_unique<CCFD>("cfd9", 0x80000001, nullptr, 1, 1, 0, 5, 5));
    EXPECT_EQ(CountCFDVariants(fragment), 1);
    for (int count : {2, 3, 5}) {
        auto pGroup = std::make_unique<CCFDGroup>("g", 0x80000001, "Hydroxyl", 1);
        EXPECT_EQ(pGroup->VariantCount(), 1);
        pGroup->m_variantCount = count;
        fragment.m_metas.push_back(std::move(pGroup));
    }
    // The counts multiply: 2 * 3 * 5 = 30. Suppressing the group with 3 leaves 2 * 5 = 10, and
    // limiting the one with 5 to a single variant leaves 2.
    EXPECT_EQ(CountCFDVariants(fragment), 30);
    static_cast<CCFDGroup&>(*fragment.m_metas[2]).SetSuppressed(true);
    EXPECT_EQ(CountCFDVariants(fragment), 10);
    static_cast<CCFDGroup&>(*fragment.m_metas[3]).m_singleVariant = true;
    EXPECT_EQ(CountCFDVariants(fragment), 2);
    // A copy keeps the three.
    const auto pCopy = fragment.m_metas[2]->Clone();
    EXPECT_TRUE(static_cast<const CCFDGroup&>(*pCopy).m_suppressed);
    // Suppression does not touch the stored count: the group merely counts as one while the flag
    // is set.
    EXPECT_EQ(static_cast<const CCFDGroup&>(*pCopy).m_variantCount, 3);
}

TEST(CCFDEntity, OnlyALonePyridineNitrogenIsRelabelled)
{
    CGeometry g;
    CSmilesReader reader;
    ASSERT_EQ(reader.ReadSmiles(g, "c1ccncc1CN"), 0);
    std::vector<CCenter*> nitrogens;
    CCenter* pCarbon = nullptr;
    for (const auto& pAtom : g.m_atoms) {
        if (pAtom->m_element == 7)
            nitrogens.push_back(pAtom.get());
        if (!pCarbon && pAtom->m_element == 6)
            pCarbon = pAtom.get();
    }
    // The ring nitrogen is written first in the SMILES and so is nitrogens[0]; the amine nitrogen
    // of the side chain is nitrogens[1].
    ASSERT_EQ(nitrogens.size(), 2u);
    struct Case
    {
        std::vector<CEntity*> members;
        const char* label;
    };
    // The label changes only if the aromatic nitrogen is the sole member: the amine nitrogen fails
    // the first condition, the added carbon the second.
    const Case cases[] = {
        {{nitrogens[0]}, "Aromatic Nitrogen"},
        {{nitrogens[1]}, "x"},
        {{nitrogens[0], pCarbon}, "x"},
    };
    for (const Case& c : cases) {
        CCFDGroup group("cfd1", 0, "x", 1);
        for (CEntity* pMember : c.members)
            pMember->AddChild(&group);
        group.CheckAromaticNitrogen();
        EXPECT_EQ(group.m_label, c.label);
        for (CEntity* pMember : c.members)
            pMember->RemoveChild(&group);
    }
}
