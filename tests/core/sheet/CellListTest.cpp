#include "core/sheet/CellList.h"
#include "core/sheet/Rules.h"

#include "MemoryStreamBytes.h"
#include "TextStream.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cstring>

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

} // namespace
