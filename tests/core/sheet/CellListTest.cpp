/*
 * Exercises the ordered list of cells, where a cell has two keys, a rule, a row and a column, and
 * the rule list built on it. The tests cover lookup ignoring case, removal by setting an empty
 * rule, insertion, merging, and reading from text lines or binary records, including cut-off
 * input. The longest test applies many edits in turn to one list and after each compares every
 * lookup with a plain scan of the cells. Written streams are rewound before reading, and attached
 * buffers have to outlive their streams.
 */
#include "core/sheet/CellList.h"
#include "core/sheet/RuleNumber.h"
#include "core/sheet/Rules.h"

#include "MemoryStreamBytes.h"
#include "TextStream.h"
#include "core/records/Card.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"
#include "core/storage/StringHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(CCellList, SetsFindsAndRemovesRulesByKeyIgnoringCase)
{
    CRules rules;
    EXPECT_EQ(rules.StreamName(), "Rules");
    // An empty rule means removal, and removing a key that is not there answers false.
    EXPECT_FALSE(rules.SetOrRemoveRule("Mass", ""));
    EXPECT_TRUE(rules.SetOrRemoveRule("Mass", "=1"));
    EXPECT_TRUE(rules.SetOrRemoveRule("Size", "=2"));
    // The key matches Mass in another case, so the rule is replaced in place: the count stays 2
    // and the first spelling, Mass, is kept.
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
    // c01, c11 and C21 share a length and differ in the middle character, and c1 is the start of
    // c11, so neither length nor first letter alone identifies a key. The letters t, T and x after
    // the hex escapes are not hex digits; a letter from a to f there would be swallowed by the
    // escape.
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
    // How bytes above 0x7F fold is left to EqualsNoCase. The test demands just that the lookup
    // agrees with it, so a change to one has to be matched in the other.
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
    // Copied with memcpy, as the string's data need not be aligned for a uint32_t.
    std::memcpy(&first, bytes.data(), 4);
    EXPECT_EQ(first, 0xBD0001F0u);

    // Writing leaves the position at the end of the stream, so without this the read would find
    // nothing.
    stream.Rewind();
    CRules read;
    // A rule already in the list survives the read, which adds to the list instead of replacing
    // it: 1 + 2 = 3.
    read.SetOrRemoveRule("Old", "=0");
    CMsgStack messages;
    ASSERT_TRUE(read.ReadRecords(stream, messages));
    ASSERT_EQ(read.Count(), 3);
    EXPECT_STREQ(read.FindRule("name"), "=\"x\"");

    // Dropping the last 20 bytes damages the second cell and the end mark but leaves the first
    // cell whole. The read then fails with one message and keeps that one cell. The same message
    // stack served the good read, so a count of 1 also shows that read reported nothing.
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
    // One line gets through. The marks match with spaces around them and in either case; text
    // before the first and after the last is ignored, as are lines without quotes, without an
    // equals sign or without a key. The rule gains a leading equals sign and loses its spaces.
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
    // The keys are copied into strings, so the result stays valid when the list is edited
    // afterwards.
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
    // Positions below 0 become 0 and those past the end append. Inserting b at 2 into a, B, c
    // gives a, B, b, c: the older cell stays, so the list holds 4 cells and two of them share a
    // key.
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
        // The older cell keeps its upper-case B, so both are lowered to fit the one spelling in
        // the table.
        for (std::string& key : keys)
            key = ToLower(key);
        EXPECT_EQ(keys, c.keys);
        // At position 3 or later the older B at index 1 is still the first match, so this holds
        // only if inserting also updates the rule of the existing cell.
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
    // Unlike FindRule, merging respects case. mass with r1 is therefore a new cell, Mass with r2
    // replaces the whole cell including its row 7, and New is appended: 2 + 2 = 4.
    list.Merge(other);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_STREQ(list.GetRule(0), "=1");
    EXPECT_STREQ(list.GetRule(1), "=4");
    EXPECT_EQ(list.GetRowAt(1), 7);
    EXPECT_STREQ(list.GetKey(2), "mass");
    EXPECT_STREQ(list.GetKey(3), "New");
    // A list merged into itself finds all its cells present already, so nothing is appended while
    // it is being walked.
    list.Merge(list);
    EXPECT_EQ(list.Count(), 4);
}

TEST(CCellList, IndexAccessOutsideTheListAnswersNothing)
{
    CCellList list;
    list.SetRule("a", "=1");
    // With one cell, -1 and 1 are the nearest indexes on either side of the valid 0.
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

// The first cell whose key equals the name, found by reading every cell.
int FirstCellOf(const CCellList& list, const std::string& name)
{
    // The yardstick for IndexOf: it reads the cells in order and uses no lookup of the list, so a
    // stale lookup cannot hide here. With duplicate keys the lowest index wins.
    for (int i = 0; i < list.Count(); ++i)
        if (EqualsNoCase(list.GetKey(i), name))
            return i;
    return -1;
}

const double kNoNumber = -1.0;

// Every key of the list in its own case, upper and lower case, and names
// that are no key, found as a scan of the cells finds them, each with the
// number its rule is when it is one plain number.
void ExpectKeysFoundAsWritten(const CCellList& list)
{
    // Besides absent names these hold near misses: c is the start of many keys and c100 goes on
    // from c10. c0 is a key at first and becomes an absent name once the first cell is removed.
    std::vector<std::string> names = {"", "absent", "c", "c0", "c100", "zz", "\xC9T\xC9"};
    for (const std::string& key : Keys(list)) {
        names.push_back(key);
        names.push_back(ToUpper(key));
        names.push_back(ToLower(key));
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const int expected = FirstCellOf(list, name);
        EXPECT_EQ(list.IndexOf(name), expected);
        const char* pRule = list.FindRule(name);
        // The rule as the cell keeps it, and the number it tells of it.
        const double* pNumber = &kNoNumber;
        // The pointer arrives aimed at a dummy, so a call that forgets to set it to null for a
        // missing key or a rule that is no number fails the checks below.
        const std::string* pText = list.FindRuleText(name, pNumber);
        if (expected < 0) {
            EXPECT_EQ(pRule, nullptr);
            EXPECT_EQ(pText, nullptr);
            EXPECT_EQ(pNumber, nullptr);
            continue;
        }
        // Compares addresses, not texts: both calls have to hand out the cell's own storage. The
        // c_str check below does the same for the string.
        EXPECT_EQ(pRule, list.GetRule(expected));
        ASSERT_NE(pText, nullptr);
        EXPECT_EQ(pText->c_str(), pRule);
        double number = 0.0;
        if (IsNumberRule(pRule, number)) {
            ASSERT_NE(pNumber, nullptr) << pRule;
            EXPECT_EQ(*pNumber, number) << pRule;
        } else {
            EXPECT_EQ(pNumber, nullptr) << pRule;
        }
    }
}

// Each public way of changing a list, in turn on one list of more keys than
// are looked for one by one, then of fewer: after each, every name is found
// where a scan of the cells finds it.
TEST(CCellList, LooksKeysUpAsTheCellsSayAfterEveryEdit)
{
    CCellList list;
    list.SetStreamName("Cells");
    // Gives c0 to c11 with the numbers 0 to 11 as rules, so number lookups are covered from the
    // start.
    for (int i = 0; i < 12; ++i)
        list.SetRule("c" + std::to_string(i), "=" + std::to_string(i));
    CCellList records;
    records.SetStreamName("Cells");
    records.SetRule("Read1", "=r1");
    records.SetRule("c3", "=r3");
    CStream stream;
    ASSERT_TRUE(stream.OpenMemory());
    ASSERT_TRUE(records.WriteRecords(stream));
    CCellList other;
    other.SetCellRule("Merged", "k", "=m");
    other.SetCellRule("c5", "", "=m5");

    struct Step
    {
        const char* name;
        std::function<void(CCellList&)> edit;
    };
    // The steps build on each other, so the indexes depend on the order. RemoveAt(0) takes away
    // c0, and therefore SetCell at 2 meets c3, not c2. A step put in between changes what the
    // later ones touch. Several steps deliberately give an early cell the key of a later one,
    // after which the lookup has to move to the earlier cell.
    const std::vector<Step> steps = {
        {"SetRule appends", [](CCellList& l) { l.SetRule("New", "=n"); }},
        {"SetRule of a key in another case", [](CCellList& l) { l.SetRule("NEW", "=N"); }},
        {"SetOrRemoveRule adds", [](CCellList& l) { l.SetOrRemoveRule("Added", "=a"); }},
        {"SetOrRemoveRule removes the first", [](CCellList& l) { l.SetOrRemoveRule("new", ""); }},
        {"RemoveAt the first", [](CCellList& l) { l.RemoveAt(0); }},
        {"RemoveKey in the middle", [](CCellList& l) { l.RemoveKey("C6"); }},
        {"RenameAt to a later key", [](CCellList& l) { l.RenameAt(0, "c9"); }},
        {"RenameAt to a new key", [](CCellList& l) { l.RenameAt(3, "Renamed"); }},
        {"SetKeyAndRuleAt", [](CCellList& l) { l.SetKeyAndRuleAt(4, "Keyed", "=k"); }},
        {"SetCell", [](CCellList& l) { l.SetCell(2, CCell("Placed", "=p")); }},
        {"SetCell onto a later key", [](CCellList& l) { l.SetCell(1, CCell("ADDED", "=a2")); }},
        {"InsertRule first", [](CCellList& l) { l.InsertRule("c11", "=i", 0); }},
        {"InsertRule in the middle", [](CCellList& l) { l.InsertRule("Inserted", "=i", 5); }},
        {"SetCellRule adds", [](CCellList& l) { l.SetCellRule("Pair", "two", "=p2"); }},
        {"SetCellRule removes", [](CCellList& l) { l.SetCellRule("Pair", "two", ""); }},
        {"CopyRule", [](CCellList& l) { l.CopyRule("c7", "Copied"); }},
        {"CopyCellRuleKey1", [](CCellList& l) { l.CopyCellRuleKey1("", "c8", "Copy1"); }},
        {"CopyCellRuleKey2", [](CCellList& l) { l.CopyCellRuleKey2("", "other", "c10"); }},
        {"SetRuleAt", [](CCellList& l) { l.SetRuleAt(0, "=r"); }},
        {"SetRuleAt to a number", [](CCellList& l) { l.SetRuleAt(1, "=-2.5e1"); }},
        {"SetOrRemoveRule to a number in place",
         [](CCellList& l) { l.SetOrRemoveRule("c7", "=7.25"); }},
        {"SetOrRemoveRule from a number in place",
         [](CCellList& l) { l.SetOrRemoveRule("c7", "=7+1"); }},
        {"SetKeyAndRuleAt to a number", [](CCellList& l) { l.SetKeyAndRuleAt(5, "Five", "=.5"); }},
        {"SetCell of a number", [](CCellList& l) { l.SetCell(6, CCell("Six", "=6e0")); }},
        {"SetCellRule of a number", [](CCellList& l) { l.SetCellRule("c8", "", "=88"); }},
        {"SetRowAt", [](CCellList& l) { l.SetRowAt(0, 4); }},
        {"Merge", [&other](CCellList& l) { l.Merge(other); }},
        {"ReadRecords",
         [&stream](CCellList& l) {
             stream.Rewind();
             CMsgStack messages;
             EXPECT_TRUE(l.ReadRecords(stream, messages));
         }},
        {"a key beyond ASCII", [](CCellList& l) { l.SetRule("\xE9t\xE9", "=e"); }},
        {"the key beyond ASCII removed", [](CCellList& l) { l.RemoveKey("\xE9t\xE9"); }},
        {"assigned from a copy", [](CCellList& l) { l = CCellList(l); }},
        {"down to a few keys",
         [](CCellList& l) {
             // Removes from the end until 3 cells remain, to cross from the many-key lookup down
             // to the one-by-one search; the next step crosses back.
             while (l.Count() > 3)
                 l.RemoveAt(l.Count() - 1);
         }},
        {"up to many again",
         [](CCellList& l) {
             // Twenty calls for ten keys: the second round replaces, so d0 goes from =0 to =10.
             for (int i = 0; i < 20; ++i)
                 l.SetRule("d" + std::to_string(i % 10), "=" + std::to_string(i));
         }},
        {"many keys appended one at a time",
         [](CCellList& l) {
             // Alternates two ways of adding and grows the list by 200 cells without a lookup in
             // between.
             for (int i = 0; i < 100; ++i) {
                 l.SetRule("s" + std::to_string(i), "=s");
                 l.SetOrRemoveRule("o" + std::to_string(i), "=o");
             }
         }},
        {"Clear", [](CCellList& l) { l.Clear(); }},
        {"SetRule after Clear", [](CCellList& l) { l.SetRule("c1", "=after"); }},
    };
    // Looking everything up before the first edit means that whatever the list keeps for its
    // lookups exists by then, and the edits have to keep it up to date.
    ExpectKeysFoundAsWritten(list);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit(list);
        ExpectKeysFoundAsWritten(list);
    }
    EXPECT_STREQ(list.FindRule("C1"), "=after");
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
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and do not
    // compile in a function that returns a string.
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
    // Filled beforehand so that leftovers would show. Reading runs on to the last record, and the
    // row and column that record lacks become -1, neither the old 9 nor the 2 and 3 of the record
    // before.
    CCell cell("Old", "=0", "k", 9, 9);
    EXPECT_TRUE(cell.Read(in));
    EXPECT_EQ(cell.m_key1, "Second");
    EXPECT_EQ(cell.m_key2, "");
    EXPECT_EQ(cell.m_rule, "=2");
    EXPECT_EQ(cell.m_row, -1);
    EXPECT_EQ(cell.m_column, -1);

    // Cuts into the second record. The read fails, yet the cell keeps what the intact first record
    // gave it.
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
    // 100001 characters are more than a 16-bit length can count, so a length field of that size
    // would show up here.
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
    // With room for 4 bytes the failure falls inside a single cell's own record and must come back
    // from Write.
    ASSERT_TRUE(tiny.AttachBuffer(buffer.data(), "w", 4));
    EXPECT_FALSE(CCell("a", "=1").Write(tiny));
}

} // namespace
