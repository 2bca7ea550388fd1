/*
 * Builds small fragments, writes them as binary reaction records into a memory stream, and checks
 * both the raw bytes and what a second read makes of them. RecordOf turns a fragment into a byte
 * string, Int16At looks at fixed or computed offsets in it, and ReadRecord takes the string back
 * to a fragment. The refusal tests change or shorten one good record and expect the reader to
 * return false.
 */
#include "core/formats/ReactionRecords.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Link.h"
#include "core/storage/Stream.h"

#include "MemoryStreamBytes.h"
#include "TextStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// C0-C1-O2 with an extra hydrogen H3 on O2, bonds (0,1), (1,2), (2,3).
void BuildChain(CFragment& fragment)
{
    fragment.m_name = "chain";
    fragment.AddAtom(6, 0, 0, 0.0, 0.0, 0.0);
    fragment.AddAtom(6, 0, 0, 1.5, 0.0, 0.0);
    fragment.AddAtom(8, 0, 0, 2.2, 1.2, 0.0);
    fragment.AddAtom(1, 0, 0, 3.1, 1.2, 0.0);
    fragment.AddLinkByIndex(0, 1, CLink::kSingle);
    fragment.AddLinkByIndex(1, 2, CLink::kSingle);
    fragment.AddLinkByIndex(2, 3, CLink::kSingle);
}

// The checks in here are EXPECT ones because gtest's ASSERT macros return without a value and so
// cannot stand in a function that returns a string.
std::string RecordOf(CFragment& fragment)
{
    CStream out;
    EXPECT_TRUE(out.OpenMemory());
    EXPECT_TRUE(WriteReactionRecord(out, fragment));
    return MemoryBytes(out);
}

bool ReadRecord(const std::string& bytes, CFragment& fragment)
{
    CTextStream in(bytes);
    return in.IsOpen() && ReadReactionRecord(in.Stream(), fragment);
}

int16_t Int16At(const std::string& bytes, size_t offset)
{
    // Each char goes through uint8_t first, since a signed char of 0x80 or more would be
    // sign-extended and spoil the other byte. The low byte comes first: FF FF gives 65535, which
    // the outer cast turns into -1.
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) |
                                (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

void PutInt16(std::string& bytes, size_t offset, int value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The four values of the last arrow record (the record's last 8 bytes).
std::vector<int> LastArrow(const std::string& bytes)
{
    std::vector<int> values;
    for (size_t k = 0; k < 4; ++k)
        values.push_back(Int16At(bytes, bytes.size() - 8 + 2 * k));
    return values;
}

// Offset of the atom count: after length, version, name and key.
size_t CountsOffset(const std::string& bytes)
{
    // For the chain without arrows the name length is 6, so the key count sits at 7 + 6 = 13; a
    // key count of 0 puts the atom count at 13 + 2 = 15.
    const size_t nameLength = static_cast<size_t>(Int16At(bytes, 5));
    const size_t keyAt = 7 + nameLength;
    return keyAt + 2 + 2 * static_cast<size_t>(Int16At(bytes, keyAt));
}

TEST(ReactionRecord, WithoutArrowsKeyAndArrowCountsAreZeroAndItReadsBack)
{
    CFragment fragment;
    BuildChain(fragment);
    const std::string bytes = RecordOf(fragment);
    // length, version, name length 6 + "chain\0", key count 0, counts 4, 3, 0
    ASSERT_GE(bytes.size(), 19u);
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(Int16At(bytes, 5), 6);
    EXPECT_EQ(std::string(bytes.data() + 7, 6), std::string("chain\0", 6));
    EXPECT_EQ(Int16At(bytes, 13), 0);
    EXPECT_EQ(Int16At(bytes, 15), 4);
    EXPECT_EQ(Int16At(bytes, 17), 3);
    EXPECT_EQ(Int16At(bytes, 19), 0);
    // 21 bytes up to the arrow count, 14 for each atom (three 4-byte coordinates and the element)
    // and 6 for each bond (two atom numbers and the type): 21 + 56 + 18 = 95.
    EXPECT_EQ(bytes.size(), 21u + 4 * 14 + 3 * 6);

    CFragment back;
    ASSERT_TRUE(ReadRecord(bytes, back));
    EXPECT_EQ(back.m_name, "chain");
    ASSERT_EQ(back.m_atoms.size(), 4u);
    ASSERT_EQ(back.m_links.size(), 3u);
    EXPECT_EQ(back.m_atoms[2]->m_element, 8);
    EXPECT_FLOAT_EQ(static_cast<float>(back.m_atoms[2]->GetY()), 1.2f);
    EXPECT_EQ(back.m_atoms[3]->m_freeValence, 1); // a terminal hydrogen
}

TEST(ReactionRecord, LengthCountsTheBytesAfterTheVersion)
{
    CFragment fragment;
    BuildChain(fragment);
    fragment.AddTransition(0, 1, 1, 2);
    CStream out;
    ASSERT_TRUE(out.OpenMemory());
    ASSERT_TRUE(out.Write("xyz", 3)); // a record after other data
    ASSERT_TRUE(WriteReactionRecord(out, fragment));
    const std::string bytes = MemoryBytes(out).substr(3);
    const int32_t length = static_cast<int32_t>(Int16At(bytes, 0)) | (Int16At(bytes, 2) << 16);
    // The length leaves out its own 4 bytes and the version byte, hence 5 less than the record;
    // the three bytes written before it show that it is not measured from the stream's start.
    EXPECT_EQ(static_cast<size_t>(length), bytes.size() - 5);
}

TEST(ReactionRecord, ArrowValuesPutTheSharedAtomSecondAndThird)
{
    struct Case
    {
        int a, b, c, d;
        std::vector<int> written;
    };
    // The atoms of a bond can come in either order, so the writer turns the pairs until the shared
    // atom stands in the middle: 1-2 to 0-1 becomes 2, 1, 1, 0. A lone start atom held by the end
    // bond is written as -1, -1 and named only as the third value.
    const Case cases[] = {
        {2, -1, 1, 2, {-1, -1, 2, 1}},  // a lone atom to a bond holding it
        {0, 1, 1, 2, {0, 1, 1, 2}},     // a bond to the bond sharing its second atom
        {1, 2, 0, 1, {2, 1, 1, 0}},     // ... sharing its first atom
        {0, -1, 2, -1, {0, -1, 2, -1}}, // atom to atom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.written));
        CFragment fragment;
        BuildChain(fragment);
        ASSERT_NE(fragment.AddTransition(c.a, c.b, c.c, c.d), nullptr);
        const std::string bytes = RecordOf(fragment);
        EXPECT_EQ(LastArrow(bytes), c.written);
        CFragment back;
        EXPECT_TRUE(ReadRecord(bytes, back));
        EXPECT_EQ(back.m_transitions.size(), 1u);
    }
}

TEST(ReactionRecord, KeySortsStartPairs)
{
    CFragment fragment;
    BuildChain(fragment);
    // Added in the opposite of the sorted order, so that 6, 6 before 6, 8 can only come from
    // sorting; a single 0 closes the key.
    fragment.AddTransition(1, 2, 0, -1); // start (C, O)
    fragment.AddTransition(0, 1, 2, -1); // start (C, C)
    EXPECT_EQ(ComputeReactionKey(fragment), (std::vector<int16_t>{6, 6, 6, 8, 0}));

    CFragment plain;
    BuildChain(plain);
    EXPECT_TRUE(ComputeReactionKey(plain).empty());
}

TEST(ReactionRecord, LigandCentreWritesOneLinkPerRingAtom)
{
    CFragment fragment;
    fragment.m_name = "ring";
    fragment.AddAtom(6, 0, 0, 0.0, 0.0, 0.0);
    fragment.AddAtom(6, 0, 0, 1.4, 0.0, 0.0);
    fragment.AddAtom(6, 0, 0, 0.7, 1.2, 0.0);
    fragment.AddLinkByIndex(0, 1, CLink::kSingle);
    fragment.AddLinkByIndex(1, 2, CLink::kSingle);
    fragment.AddLinkByIndex(2, 0, CLink::kSingle);
    fragment.AddAtom(0, CCenter::kCentroidHybrid, 0, 0.7, 0.4, 0.0);
    for (int i = 0; i < 3; ++i)
        fragment.LinkCentroidAtom(3, i);
    const std::string bytes = RecordOf(fragment);
    const size_t counts = CountsOffset(bytes);
    EXPECT_EQ(Int16At(bytes, counts + 2), 6); // three bonds and three links
    // Past the three 2-byte counts, four atoms of 14 bytes and the three ordinary bonds; the
    // centre's links follow as records of the same 6 bytes with type 0.
    const size_t links = counts + 6 + 4 * 14 + 3 * 6;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Int16At(bytes, links + 6 * k), 3);
        EXPECT_EQ(Int16At(bytes, links + 6 * k + 2), k);
        EXPECT_EQ(Int16At(bytes, links + 6 * k + 4), 0);
    }

    CFragment back;
    ASSERT_TRUE(ReadRecord(bytes, back));
    ASSERT_EQ(back.m_atoms.size(), 4u);
    EXPECT_EQ(back.m_links.size(), 3u);
    EXPECT_TRUE(back.m_atoms[3]->IsCentroid());
    EXPECT_EQ(back.m_atoms[3]->NumberOfParents(), 3u);
}

TEST(ReactionRecord, DamagedRecordsAreRefused)
{
    CFragment fragment;
    BuildChain(fragment);
    fragment.AddTransition(0, 1, 1, 2);
    const std::string good = RecordOf(fragment);
    const size_t counts = CountsOffset(good);
    const size_t firstBond = counts + 6 + 4 * 14;
    const size_t lastArrow = good.size() - 8;
    const size_t keyAt = 7 + static_cast<size_t>(Int16At(good, 5));

    struct Case
    {
        const char* what;
        size_t offset;
        int value;
    };
    // The values fit the good record: its first bond is 0-1, so a first atom of 1 makes it 1-1;
    // its arrow is 0, 1, 1, 2, so a tail of 3 makes 3-1, which has no bond. 0x7FC0 lands in the
    // upper half of an x of 0.0 and makes it a NaN.
    const Case cases[] = {
        {"version 2", 4, 0x0002},
        {"negative length", 2, 0xFFFF},
        {"name of 1,024 bytes", 5, 1024},
        {"negative name length", 5, -1},
        {"key of 1,025 values", keyAt, 1025},
        {"key mismatch", keyAt + 2, 7},
        {"element outside the table", counts + 6 + 12, 112},
        {"bond outside the atoms", firstBond, 4},
        {"bond to itself", firstBond, 1},
        {"arrow outside the atoms", lastArrow + 6, 9},
        {"arrow tail that is no bond", lastArrow, 3},
        {"negative atom count", counts, -2},
        {"coordinate that is not a number", counts + 6 + 2, 0x7FC0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        // The version is a single byte; PutInt16 would also overwrite the low byte of the name
        // length at offset 5, and the refusal could come from that instead.
        if (c.offset == 4)
            bad[4] = static_cast<char>(c.value);
        else
            PutInt16(bad, c.offset, c.value);
        CFragment back;
        EXPECT_FALSE(ReadRecord(bad, back));
    }
    CFragment back;
    EXPECT_TRUE(ReadRecord(good, back));
}

TEST(ReactionRecord, EveryTruncationIsRefused)
{
    CFragment fragment;
    BuildChain(fragment);
    fragment.AddTransition(2, -1, 1, 2);
    const std::string good = RecordOf(fragment);
    for (size_t size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        CFragment back;
        EXPECT_FALSE(ReadRecord(good.substr(0, size), back));
    }
}

} // namespace
