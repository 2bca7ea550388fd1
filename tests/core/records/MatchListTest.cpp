/*
 * Checks CMatchList as a stored format and as a list in memory. The record tests write a list to a
 * memory stream and read it back, compare it with bytes built by hand, or feed it damaged bytes.
 * The others build small lists with MakeMatch and check sorting, score lookup, removal and label
 * swapping, using Sources to reduce a list to its order. The storage test at the end repeats
 * saving in both document forms.
 */
#include "core/records/MatchList.h"

#include "MoleculeStorageFixture.h"

#include "core/sheet/Value.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

CMatch MakeMatch(const std::string& source, const std::string& entry, double score)
{
    CMatch match;
    match.m_source = source;
    match.m_entry = entry;
    match.m_score = score;
    return match;
}

// Matches are recognised by source alone, so the sort and removal tests give each one a different
// source.
std::vector<std::string> Sources(const CMatchList& list)
{
    std::vector<std::string> sources;
    for (size_t i = 0; i < list.Count(); ++i)
        sources.push_back(list.GetAt(i)->m_source);
    return sources;
}

TEST(CMatchListRecords, EveryFieldRoundTrips)
{
    // Nearly all fields get a distinct, non-default value, so a field that is skipped or swapped
    // with another shows up. The doubles are exact in binary, and storage keeps all eight bytes,
    // which is why plain equality is enough.
    CMatch match;
    match.m_score = 0.875;
    match.m_secondScore = -2.5;
    for (int i = 0; i < 16; ++i)
        match.m_transform[i] = i * 0.25 - 1.0;
    match.m_count = 12;
    match.m_thirdValue = 3.75;
    match.m_status = -3;
    match.m_message = "set-up failed";
    match.m_rankKey = 9;
    match.m_conformer = 0xFFFFFFFF;
    match.m_mirrored = 1;
    match.m_reserved = 77;
    match.m_coordinates = {1.0, -2.0, 3.5};
    match.m_source = "/data/library.qvt";
    match.m_entry = "M0042";
    match.m_firstLabels = {"a", "b"}; // not stored
    match.m_secondLabels = {"c"};

    CMatchList list;
    list.Add(match);
    list.Add(MakeMatch("second", "entry", 0.5));
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(list.Write(stream));
    // Writing leaves the stream at its end, so it has to be moved back to the start before
    // reading.
    ASSERT_EQ(stream.Seek(0, SEEK_SET), 0);

    CMatchList read;
    ASSERT_TRUE(read.Read(stream));
    ASSERT_EQ(read.Count(), 2u);
    const CMatch& back = *read.GetAt(0);
    EXPECT_EQ(back.m_score, match.m_score);
    EXPECT_EQ(back.m_secondScore, match.m_secondScore);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back.m_transform[i], match.m_transform[i]) << i;
    EXPECT_EQ(back.m_count, match.m_count);
    EXPECT_EQ(back.m_thirdValue, match.m_thirdValue);
    EXPECT_EQ(back.m_status, match.m_status);
    EXPECT_EQ(back.m_message, match.m_message);
    EXPECT_EQ(back.m_rankKey, match.m_rankKey);
    EXPECT_EQ(back.m_conformer, match.m_conformer);
    EXPECT_EQ(back.m_mirrored, match.m_mirrored);
    EXPECT_EQ(back.m_reserved, match.m_reserved);
    EXPECT_EQ(back.m_coordinates, match.m_coordinates);
    EXPECT_EQ(back.m_source, match.m_source);
    EXPECT_EQ(back.m_entry, match.m_entry);
    // Labels were set on the original but come back empty, because the writer stores no label
    // strings.
    EXPECT_TRUE(back.m_firstLabels.empty());
    EXPECT_TRUE(back.m_secondLabels.empty());
    EXPECT_EQ(read.GetAt(1)->m_source, "second");
}

// A double as its eight little-endian bytes.
std::string Le64(double value)
{
    // Copying the bits avoids an invalid pointer cast, and the low half goes first. 0.5 has the
    // bits 0x3FE0000000000000, so its bytes are six zeros, then E0 and 3F.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Le32(static_cast<uint32_t>(bits)) + Le32(static_cast<uint32_t>(bits >> 32));
}

TEST(CMatchListRecords, WritesTheFixedLayout)
{
    CMatch match = MakeMatch("doc", "M1", 0.5);
    for (int i = 0; i < 16; ++i)
        match.m_transform[i] = i;
    match.m_firstLabels = {"not", "stored"};
    match.m_count = 3;
    match.m_secondScore = 1.5;
    match.m_status = -2;
    match.m_message = "msg";
    match.m_rankKey = 7;
    match.m_conformer = 0xFFFFFFFF;
    match.m_thirdValue = 2.5;
    match.m_reserved = 9;
    match.m_mirrored = 1;
    match.m_coordinates = {4.0, 8.0};
    CMatchList list;
    list.Add(match);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(list.Write(stream));

    // Spells out the field order that stored data depends on: both names with their terminators,
    // the score, then the 16 transform values.
    std::string payload = std::string("doc\0M1\0", 7) + Le64(0.5);
    for (int i = 0; i < 16; ++i)
        payload += Le64(i);
    // The first two zeros are the label counts, written as 0 although the match has two first
    // labels; the 3 after them is m_count. Reserved comes before mirrored, and the 2 is the number
    // of coordinate values that follow. The payload is 215 bytes, so the record's length field
    // holds 223.
    payload += Le32(0) + Le32(0) + Le32(3) + Le64(1.5) + Le32(static_cast<uint32_t>(-2)) +
               std::string("msg\0", 4) + Le32(7) + Le32(0xFFFFFFFF) + Le64(2.5) + Le32(9) +
               Le32(1) + Le32(2) + Le64(4.0) + Le64(8.0);
    EXPECT_EQ(MemoryBytes(stream),
              Record(0xBD000390) + Record(0xBD000371, payload) + Record(0xBD0002A0));
}

// An empty list leaves out even the start and end records that surround a filled one.
TEST(CMatchListRecords, EmptyListWritesNothing)
{
    CMatchList list;
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(list.Write(stream));
    EXPECT_EQ(stream.GetSize(), 0);
}

TEST(CMatchListRecords, ReadsLabelsItFinds)
{
    // Although the writer stores no labels, the reader must still take them: a count of 2 with "x"
    // and "y", then a count of 1 with "z". The record stops right after m_count and has no start
    // or end record around it, and the read still succeeds.
    const std::string payload = std::string("src\0ent\0", 8) + std::string(8, '\0') +
                                std::string(128, '\0') + Le32(2) + std::string("x\0y\0", 4) +
                                Le32(1) + std::string("z\0", 2) + Le32(5);
    CStream in;
    LoadMemory(in, Record(CMatchList::kMatchId, payload));
    CMatchList list;
    ASSERT_TRUE(list.Read(in));
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.GetAt(0)->m_firstLabels, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(list.GetAt(0)->m_secondLabels, (std::vector<std::string>{"z"}));
    EXPECT_EQ(list.GetAt(0)->m_count, 5);
}

TEST(CMatchListRecords, DamagedInputIsReadSafely)
{
    // The fields up to the transform, 8 + 8 + 128 = 144 bytes, shared by the cases so that the
    // damage falls in the counts after them.
    const std::string head =
        std::string("src\0ent\0", 8) + std::string(8, '\0') + std::string(128, '\0');
    const std::string good = Record(CMatchList::kMatchId, head + Le32(0) + Le32(0) + Le32(4));
    struct Case
    {
        const char* name;
        std::string bytes;
        bool ok;
        size_t count;
    };
    // A bad count inside a complete record costs only the remaining fields: the match is kept and
    // the read succeeds. A record cut short or a bad header makes the read fail, but matches
    // completed before it stay. The cut record has 20 of the 164 bytes its header claims.
    const Case cases[] = {
        // A huge label count with no strings behind it stops that match's fields.
        {"huge label count", Record(CMatchList::kMatchId, head + Le32(0x7FFFFFFF)), true, 1},
        {"negative label count", Record(CMatchList::kMatchId, head + Le32(0x80000000)), true, 1},
        // Label counts, count, second score, status, empty message, rank key,
        // conformer, third value, reserved and mirrored are 49 zero bytes.
        {"huge coordinate count",
         Record(CMatchList::kMatchId, head + std::string(49, '\0') + Le32(0x7FFFFFFF)), true, 1},
        {"cut record after a good one", good + good.substr(0, 20), false, 1},
        {"bad header", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStream in;
        LoadMemory(in, c.bytes);
        CMatchList list;
        // This old match must be gone in each case, even when the read fails: the bad header
        // leaves a count of 0, and elsewhere the first source is "src".
        list.Add(MakeMatch("old", "old", 1.0));
        EXPECT_EQ(list.Read(in), c.ok);
        EXPECT_EQ(list.Count(), c.count);
        if (c.count > 0) {
            EXPECT_EQ(list.GetAt(0)->m_source, "src");
        }
    }
}

TEST(CMatchListSort, OrdersByKey)
{
    struct Case
    {
        int key;
        bool reversed;
        std::vector<std::string> order;
    };
    // Key 2 puts the highest score first: 0.9, 0.5, 0.1 gives c, a, b. For keys 1 and 9 the
    // expected order is the order of adding, b, c, a, so ties must not be reshuffled. Reversing
    // keys 0, 2 and 5 gives the exact mirror image.
    const Case cases[] = {
        {0, false, {"a", "b", "c"}}, {0, true, {"c", "b", "a"}},  {1, false, {"b", "c", "a"}},
        {2, false, {"c", "a", "b"}}, {2, true, {"b", "a", "c"}},  {3, false, {"a", "b", "c"}},
        {4, false, {"b", "c", "a"}}, {5, false, {"c", "b", "a"}}, {5, true, {"a", "b", "c"}},
        {9, false, {"b", "c", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.key) + (c.reversed ? " reversed" : ""));
        CMatchList list;
        CMatch b = MakeMatch("b", "", 0.1);
        b.m_count = 2, b.m_secondScore = 9.0, b.m_rankKey = 2;
        // Not called c, because that would hide the loop's case, whose key and order are needed
        // below.
        CMatch c3 = MakeMatch("c", "", 0.9);
        c3.m_count = 1, c3.m_secondScore = 5.0, c3.m_rankKey = 3;
        CMatch a = MakeMatch("a", "", 0.5);
        a.m_count = 3, a.m_secondScore = 1.0, a.m_rankKey = 1;
        list.Add(b);
        list.Add(c3);
        list.Add(a);
        if (c.reversed)
            list.SortReversed(c.key);
        else
            list.Sort(c.key);
        EXPECT_EQ(Sources(list), c.order);
    }
}

TEST(CMatchListSort, SourceComparesBytes)
{
    // Sorting by source respects case: "B" is 0x42 and "b" is 0x62. Comparing as signed char would
    // make 0xC5 negative and put it first.
    CMatchList list;
    list.Add(MakeMatch("b", "", 0));
    list.Add(MakeMatch("\xC5", "", 0)); // above every ASCII byte
    list.Add(MakeMatch("B", "", 0));
    list.Sort(0);
    EXPECT_EQ(Sources(list), (std::vector<std::string>{"B", "b", "\xC5"}));
}

TEST(CMatchListSort, NaNScoresGoLast)
{
    CMatchList list;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each third score is NaN, 14 of the 40, mixed in among the numbers. NaN compares false with
    // everything, so a plain greater-than comparison would break the consistent ordering that a
    // sort relies on.
    for (int i = 0; i < 40; ++i)
        list.Add(MakeMatch(std::to_string(i), "", i % 3 == 0 ? nan : i));
    list.Sort(2);
    for (size_t i = 0; i + 1 < list.Count(); ++i) {
        const double a = list.GetAt(i)->m_score;
        const double b = list.GetAt(i + 1)->m_score;
        // A NaN followed by a number fails here, because NaN >= b is false; that is how the check
        // forces them to the end.
        EXPECT_TRUE(std::isnan(b) || a >= b) << i;
    }
    EXPECT_TRUE(std::isnan(list.GetAt(list.Count() - 1)->m_score));
}

TEST(CMatchListScore, FindsTheFirstMatchIgnoringCase)
{
    CMatchList list;
    // Both matches fit the lookup once case is ignored, so getting 0.75 rather than 0.25 shows
    // that the earlier one wins.
    list.Add(MakeMatch("Library.qvt", "Aspirin", 0.75));
    list.Add(MakeMatch("LIBRARY.QVT", "ASPIRIN", 0.25));
    CValue value;
    EXPECT_EQ(list.GetScore("library.QVT", "aspirin", value), 0);
    EXPECT_EQ(value.GetType(), CValue::kNumber);
    EXPECT_EQ(value.GetNumber(), 0.75);

    // The value still holds 0.75 from the lookup before, so a miss must reset it to empty as well
    // as return 6.
    EXPECT_EQ(list.GetScore("library.qvt", "caffeine", value), 6);
    EXPECT_EQ(value.GetType(), CValue::kEmpty);
}

TEST(CMatchList, RemoveHandsTheMatchToTheCaller)
{
    CMatchList list;
    list.Add(MakeMatch("a", "", 0));
    list.Add(MakeMatch("b", "", 0));
    list.Add(MakeMatch("c", "", 0));
    // The middle one: the others keep their places and order.
    CMatch* pMiddle = list.GetAt(1);
    // Ownership moves to the caller with the same object, not a copy. Because pTaken keeps it
    // alive, pMiddle remains a valid pointer for the second Remove, which finds nothing and leaves
    // the list unchanged.
    std::unique_ptr<CMatch> pTaken = list.Remove(pMiddle);
    ASSERT_EQ(pTaken.get(), pMiddle);
    EXPECT_EQ(pTaken->m_source, "b");
    EXPECT_EQ(Sources(list), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(list.Remove(pMiddle), nullptr);
    EXPECT_EQ(list.Count(), 2u);
}

TEST(CMatchList, SwapLabelsExchangesBothNamesIgnoringCase)
{
    CMatch match;
    match.m_firstLabels = {"C1", "n2", "o3", "c1"};
    match.m_secondLabels = {"c1"};
    CMatchList list;
    list.Add(match);
    // Each label must be swapped once, in a single pass: replacing c1 by N2 and then N2 by c1
    // would turn all three back into c1. New labels take the spelling of the arguments, so "n2"
    // becomes "c1" and "C1" becomes "N2". The second labels stay as they are, even where they
    // match.
    list.SwapLabels("c1", "N2");
    EXPECT_EQ(list.GetAt(0)->m_firstLabels, (std::vector<std::string>{"N2", "c1", "o3", "N2"}));
    EXPECT_EQ(list.GetAt(0)->m_secondLabels, (std::vector<std::string>{"c1"}));
}

class CMatchListStorage : public CMoleculeStorageTest
{};

TEST_P(CMatchListStorage, SaveWritesAndEmptySaveRemoves)
{
    CMatchList list;
    list.Add(MakeMatch("doc", "M1", 0.5));
    ASSERT_TRUE(list.Save(m_molecule));
    {
        CStream in;
        ASSERT_TRUE(in.Open("MatchList", "r", &m_molecule));
        CMatchList read;
        ASSERT_TRUE(read.Read(in));
        ASSERT_EQ(read.Count(), 1u);
        EXPECT_EQ(read.GetAt(0)->m_entry, "M1");
    }
    // The reading stream above went out of scope with its block, so it is no longer in use when
    // this save removes the stream of the same name.
    CMatchList empty;
    ASSERT_TRUE(empty.Save(m_molecule));
    EXPECT_FALSE(StreamExists("MatchList"));
}

INSTANTIATE_TEST_SUITE_P(Forms, CMatchListStorage, ::testing::Bool(), StorageFormName);

} // namespace
