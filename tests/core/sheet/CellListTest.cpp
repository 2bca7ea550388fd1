#include "core/sheet/CellList.h"
#include "core/sheet/Rules.h"

#include "MemoryStreamBytes.h"
#include "TextStream.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(CCellList, SetsFindsAndRemovesRulesByKeyIgnoringCase)
{
    CRules rules;
    EXPECT_EQ(rules.StreamName(), "Rules");
    EXPECT_FALSE(rules.SetOrRemoveRule("Mass", ""));
    EXPECT_TRUE(rules.SetOrRemoveRule("Mass", "=1"));
    EXPECT_TRUE(rules.SetOrRemoveRule("Size", "=2"));
    EXPECT_TRUE(rules.SetOrRemoveRule("MASS", "=3"));
    ASSERT_EQ(rules.Count(), 2);
    EXPECT_STREQ(rules.FindRule("mass"), "=3");
    EXPECT_STREQ(rules.GetKey(0), "Mass");
    EXPECT_EQ(rules.GetKey(2), nullptr);
    EXPECT_EQ(rules.GetRule(-1), nullptr);
    EXPECT_TRUE(rules.SetOrRemoveRule("mass", ""));
    EXPECT_EQ(rules.FindRule("Mass"), nullptr);
    EXPECT_EQ(rules.Count(), 1);
}

// Keys of one length that differ in one letter, and keys with bytes beyond
// ASCII, which compare as EqualsNoCase compares them.
TEST(CCellList, FindsTheKeyThatDiffersInOneLetterAndKeysBeyondAscii)
{
    CCellList list;
    const char* const keys[] = {"c01", "c11", "C21", "c1", "x1y", "\xE9t\xE9", "\xC9T\xC9x"};
    for (const char* key : keys)
        list.SetRule(key, std::string("=") + key);
    struct Case
    {
        const char* name;
        const char* rule; // null for none
    } cases[] = {
        {"C01", "=c01"}, {"c11", "=c11"}, {"c21", "=C21"}, {"c31", nullptr}, {"C1", "=c1"},
        {"X1Y", "=x1y"}, {"x1z", nullptr}, {"c0", nullptr}, {"", nullptr},
        {"\xE9T\xE9", "=\xE9t\xE9"}, {"\xE9t\xE8", nullptr}, {"\xC9t\xC9x", "=\xC9T\xC9x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rule == nullptr)
            EXPECT_EQ(list.FindRule(c.name), nullptr);
        else
            EXPECT_STREQ(list.FindRule(c.name), c.rule);
    }
    // The same bytes beyond ASCII in another case: whatever EqualsNoCase says.
    const char* const other = "\xC9t\xC9";
    const char* pFound = list.FindRule(other);
    if (EqualsNoCase(other, "\xE9t\xE9"))
        EXPECT_STREQ(pFound, "=\xE9t\xE9");
    else
        EXPECT_EQ(pFound, nullptr);
}

TEST(CCellList, RecordsRoundTripBetweenTheListMarks)
{
    CRules rules;
    rules.SetOrRemoveRule("Mass", "=1");
    rules.SetOrRemoveRule("Name", "=\"x\"");
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(rules.WriteRecords(stream));
    const std::string bytes = MemoryBytes(stream);
    uint32_t first = 0;
    std::memcpy(&first, bytes.data(), 4);
    EXPECT_EQ(first, 0xBD0001F0u);

    stream.Rewind();
    CRules read;
    read.SetOrRemoveRule("Old", "=0");
    CMsgStack messages;
    ASSERT_TRUE(read.ReadRecords(stream, messages));
    ASSERT_EQ(read.Count(), 3);
    EXPECT_STREQ(read.FindRule("name"), "=\"x\"");

    std::string damaged = bytes.substr(0, bytes.size() - 20);
    CStream short_;
    ASSERT_TRUE(short_.AttachBuffer(damaged.data(), "r", static_cast<uint32_t>(damaged.size())));
    CRules partial;
    EXPECT_FALSE(partial.ReadRecords(short_, messages));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Text(0), "Rules stream is corrupted.");
    EXPECT_EQ(partial.Count(), 1);
}

TEST(CRules, ReadsQuotedCellLinesBetweenTheMarks)
{
    CTextStream text("\"Ignored = 1\"\n"
                     "  begin_cell_definitions  \n"
                     "  \"Mass = 2 * 3\"  \n"
                     "not quoted = 4\n"
                     "\"NoRule\"\n"
                     "\" = 5\"\n"
                     "END_CELL_DEFINITIONS\n"
                     "\"After = 6\"\n");
    CRules rules;
    EXPECT_EQ(rules.ReadText(text.Stream()), 1);
    ASSERT_EQ(rules.Count(), 1);
    EXPECT_STREQ(rules.FindRule("Mass"), "=2*3");
}

std::vector<std::string> Keys(const CCellList& list)
{
    std::vector<std::string> keys;
    for (int i = 0; i < list.Count(); ++i)
        keys.push_back(list.GetKey(i));
    return keys;
}

TEST(CCellList, InsertRuleClampsThePositionAndDefinesTheKey)
{
    struct Case
    {
        int position;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {-1, {"b", "a", "b", "c"}}, {0, {"b", "a", "b", "c"}},  {2, {"a", "b", "b", "c"}},
        {3, {"a", "b", "c", "b"}},  {10, {"a", "b", "c", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        CCellList list;
        list.SetRule("a", "=1");
        list.SetRule("B", "=2");
        list.SetRule("c", "=3");
        list.InsertRule("b", "=9", c.position);
        std::vector<std::string> keys = Keys(list);
        for (std::string& key : keys)
            key = ToLower(key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_STREQ(list.FindRule("B"), "=9");
        EXPECT_STREQ(list.GetRule(list.Count() - 1), c.position >= 3 ? "=9" : "=3");
    }
    CCellList empty;
    empty.InsertRule("x", "=1", 5);
    EXPECT_EQ(Keys(empty), (std::vector<std::string>{"x"}));
}

TEST(CCellList, MergeMatchesBothKeysExactly)
{
    CCellList list;
    list.SetCellRule("Mass", "r1", "=1");
    list.SetCellRule("Mass", "r2", "=2");
    CCellList other;
    other.SetCellRule("mass", "r1", "=3");
    other.SetCellRule("Mass", "r2", "=4");
    other.SetRowAt(1, 7);
    other.SetCellRule("New", "", "=5");
    list.Merge(other);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_STREQ(list.GetRule(0), "=1");
    EXPECT_STREQ(list.GetRule(1), "=4");
    EXPECT_EQ(list.GetRowAt(1), 7);
    EXPECT_STREQ(list.GetKey(2), "mass");
    EXPECT_STREQ(list.GetKey(3), "New");
    list.Merge(list);
    EXPECT_EQ(list.Count(), 4);
}

TEST(CCellList, IndexAccessOutsideTheListAnswersNothing)
{
    CCellList list;
    list.SetRule("a", "=1");
    for (int i : {-1, 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.GetRowAt(i), -1);
        EXPECT_FALSE(list.SetRowAt(i, 3));
        EXPECT_FALSE(list.SetCell(i, CCell("z", "=0")));
        EXPECT_TRUE(list.GetCell(i).m_key1.empty());
    }
    EXPECT_TRUE(list.SetRowAt(0, 3));
    EXPECT_EQ(list.GetRowAt(0), 3);
    EXPECT_TRUE(list.SetCell(0, CCell("z", "=0", "k2", 4, 5)));
    const CCell cell = list.GetCell(0);
    EXPECT_EQ(cell.m_key2, "k2");
    EXPECT_EQ(cell.m_row, 4);
    EXPECT_EQ(cell.m_column, 5);
}

// A record of the three texts only, as older writers made it.
std::string TextsOnlyCellRecord(const std::string& key, const std::string& rule)
{
    CCard card;
    card.BeginRecord(0xBD0000A0);
    card.PutString(key);
    card.PutString("");
    card.PutString(rule);
    CStream stream;
    EXPECT_TRUE(stream.OpenMemory());
    EXPECT_TRUE(card.WriteRecord(&stream));
    return MemoryBytes(stream);
}

TEST(CCell, ReadKeepsTheLastCellRecordAndDefaultsMissingNumbers)
{
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(CCell("First", "=1", "", 2, 3).Write(stream));
    const std::string bytes = MemoryBytes(stream) + TextsOnlyCellRecord("Second", "=2");
    std::string copy = bytes;
    CStream in;
    ASSERT_TRUE(in.AttachBuffer(copy.data(), "r", static_cast<uint32_t>(copy.size())));
    CCell cell("Old", "=0", "k", 9, 9);
    EXPECT_TRUE(cell.Read(in));
    EXPECT_EQ(cell.m_key1, "Second");
    EXPECT_EQ(cell.m_key2, "");
    EXPECT_EQ(cell.m_rule, "=2");
    EXPECT_EQ(cell.m_row, -1);
    EXPECT_EQ(cell.m_column, -1);

    std::string cut = bytes.substr(0, bytes.size() - 3);
    CStream shortIn;
    ASSERT_TRUE(shortIn.AttachBuffer(cut.data(), "r", static_cast<uint32_t>(cut.size())));
    CCell partial;
    EXPECT_FALSE(partial.Read(shortIn));
    EXPECT_EQ(partial.m_key1, "First");
    EXPECT_EQ(partial.m_row, 2);
}

TEST(CCellList, LongRulesRoundTripAndFailedWritesArePassedOn)
{
    CRules rules;
    const std::string longRule = "=" + std::string(100000, '7');
    rules.SetOrRemoveRule("Big", longRule);
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(rules.WriteRecords(stream));
    stream.Rewind();
    CRules read;
    CMsgStack messages;
    ASSERT_TRUE(read.ReadRecords(stream, messages));
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(std::string(read.GetRule(0)), longRule);
    EXPECT_EQ(read.GetRowAt(0), -1);

    // Room for the begin record and part of the cell only.
    std::string buffer(64, '\0');
    CStream small;
    ASSERT_TRUE(small.AttachBuffer(buffer.data(), "w", static_cast<uint32_t>(buffer.size())));
    EXPECT_FALSE(rules.WriteRecords(small));
    CStream tiny;
    ASSERT_TRUE(tiny.AttachBuffer(buffer.data(), "w", 4));
    EXPECT_FALSE(CCell("a", "=1").Write(tiny));
}

} // namespace
