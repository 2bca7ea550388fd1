/*
 * Tests the look-up table from a single thread: publishing keys, finding them, growing, updating
 * and clearing. The fixture owns keys and entries and must outlive the table's use of them,
 * because an answer points at the published entry itself.
 */
#include "gui/common/NameLookupTable.h"

#include "gui/common/IndexEntry.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

// Keys and entries that stay where they are, as the index's map keeps them.
struct CKeys
{
    // Entry i gets number i + 1, so C0O has 1 and C1O has 2. Counting restarts at 0 on each call,
    // so a second call would repeat keys.
    void Add(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_keys.push_back("C" + std::to_string(i) + "O");
            CIndexEntry& entry = m_entries.emplace_back();
            entry.m_name = "name " + std::to_string(i);
            entry.m_cas = static_cast<uint32_t>(i + 1);
        }
    }
    void PublishAll(CNameLookupTable& table) const
    {
        for (size_t i = 0; i < m_keys.size(); ++i)
            table.Publish(m_keys[i], m_entries[i]);
    }

    // Appending to a deque leaves its existing elements in place, so their addresses stay valid.
    std::deque<std::string> m_keys;
    std::deque<CIndexEntry> m_entries;
};

TEST(CNameLookupTable, EveryKeyIsFoundAcrossTheTablesGrowth)
{
    // The first table holds 512 keys; the 513th makes it grow, and so on.
    for (const int count : {1, 511, 512, 513, 1025, 5000}) {
        SCOPED_TRACE(count);
        CKeys keys;
        keys.Add(count);
        CNameLookupTable table;
        keys.PublishAll(table);
        EXPECT_EQ(table.Size(), static_cast<size_t>(count));
        // Looking up starts after the last key is in, so keys published before a growth must have
        // survived it.
        for (int i = 0; i < count; ++i) {
            CNameLookupTable::CAnswer answer;
            ASSERT_TRUE(table.Find(keys.m_keys[i], answer)) << keys.m_keys[i];
            EXPECT_EQ(answer.m_pEntry, &keys.m_entries[i]);
            EXPECT_EQ(answer.m_name, keys.m_entries[i].m_name);
            EXPECT_EQ(answer.m_cas, static_cast<uint32_t>(i + 1));
        }
        CNameLookupTable::CAnswer untouched;
        untouched.m_name = "kept";
        // C0O is present at each count, so "c0o" shows that case matters; a miss must also leave
        // the answer as it was.
        for (const std::string& missing : {std::string(), std::string("C-1O"), std::string("c0o")})
            EXPECT_FALSE(table.Find(missing, untouched)) << missing;
        EXPECT_EQ(untouched.m_name, "kept");
    }
}

TEST(CNameLookupTable, PublishingAKeyAgainGivesItItsEntrysNewValues)
{
    CKeys keys;
    keys.Add(600);
    CNameLookupTable table;
    keys.PublishAll(table);
    // With 600 keys the table has already grown past 512 when this update comes. The neighbour,
    // key 301, must keep its number 302.
    CIndexEntry& changed = keys.m_entries[300];
    changed.m_cas = 64175;
    changed.m_heatKJPerMol = -235.0f;
    changed.m_lowFlags = 0x04;
    table.Publish(keys.m_keys[300], changed);
    EXPECT_EQ(table.Size(), 600u) << "an update adds no key";

    CNameLookupTable::CAnswer answer;
    ASSERT_TRUE(table.Find(keys.m_keys[300], answer));
    EXPECT_EQ(answer.m_cas, 64175u);
    EXPECT_EQ(answer.m_heatKJPerMol, -235.0f);
    EXPECT_EQ(answer.m_lowFlags, 0x04);
    ASSERT_TRUE(table.Find(keys.m_keys[301], answer));
    EXPECT_EQ(answer.m_cas, 302u);
    EXPECT_EQ(answer.m_heatKJPerMol, 0.0f);
    EXPECT_EQ(answer.m_lowFlags, 0);
}

TEST(CNameLookupTable, AClearedTableIsEmptyAndFillsAgain)
{
    CKeys keys;
    // More than 512 keys, so the clearing meets a table that has grown.
    keys.Add(700);
    CNameLookupTable table;
    keys.PublishAll(table);
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    CNameLookupTable::CAnswer answer;
    EXPECT_FALSE(table.Find(keys.m_keys[0], answer));
    keys.PublishAll(table);
    EXPECT_EQ(table.Size(), 700u);
    EXPECT_TRUE(table.Find(keys.m_keys[699], answer));
    EXPECT_EQ(answer.m_cas, 700u);
}

} // namespace
