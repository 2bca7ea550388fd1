/*
 * Tests the corrections made to loaded settings: repeated directories leave a "|"-separated list,
 * and job limits below their minimum are raised in the preferences and written to a store. An
 * in-memory store stands behind the second part, so a test can tell a key written with some value
 * from a key never written, which reads as nullopt.
 */
#include "gui/preferences/CorrectedSettings.h"

#include "core/storage/Preferences.h"
#include "core/storage/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

TEST(RemoveDuplicateDirectories, KeepsTheFirstOccurrenceInOrder)
{
    // Entries are compared as plain text, so "./db" and "/db" both stay. In "/a||/a" the blank
    // entry goes along with the repeat.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"/a", "/a"},
        {"/a|/b|/a", "/a|/b"},
        {"/b|/a|/b|/a|/c", "/b|/a|/c"},
        {"/a||/a", "/a"},
        {"./db|/db", "./db|/db"},
    };
    for (const auto& [list, expected] : cases)
        EXPECT_EQ(RemoveDuplicateDirectories(list), expected) << list;
}

TEST(StoreCorrectedSettings, RaisesLowJobLimitsAndStoresOnlyRaisedValues)
{
    CPreferences preferences;
    preferences.m_jobMaxMemoryMB = 100;
    preferences.m_concListQuota = 0;
    preferences.m_databasePaths = "/q|/q";
    CMemorySettingsStore store;
    ASSERT_TRUE(StoreCorrectedSettings(preferences, store));
    EXPECT_EQ(preferences.m_jobMaxMemoryMB, 256u);
    EXPECT_EQ(store.Value("JobMaxMemoryMB"), "256");
    EXPECT_EQ(store.Value("concListQuota"), "1");
    EXPECT_EQ(store.Value("QCDPaths2"), "/q");
    EXPECT_EQ(store.Value("ReactionPaths2"), "");

    // Limits already high enough leave no key behind, hence the fresh store: the first one still
    // holds "256" and "1".
    preferences.m_jobMaxMemoryMB = 512;
    preferences.m_concListQuota = 3;
    CMemorySettingsStore untouched;
    ASSERT_TRUE(StoreCorrectedSettings(preferences, untouched));
    EXPECT_EQ(untouched.Value("JobMaxMemoryMB"), std::nullopt);
    EXPECT_EQ(untouched.Value("concListQuota"), std::nullopt);
    EXPECT_EQ(preferences.m_jobMaxMemoryMB, 512u);
}

TEST(StoreCorrectedSettings, BoundaryValuesStayAsTheyAre)
{
    // 256 and 1 are the smallest accepted limits, the very values that lower ones are raised to.
    CPreferences preferences;
    preferences.m_jobMaxMemoryMB = 256;
    preferences.m_concListQuota = 1;
    CMemorySettingsStore store;
    ASSERT_TRUE(StoreCorrectedSettings(preferences, store));
    EXPECT_EQ(store.Value("JobMaxMemoryMB"), std::nullopt);
    EXPECT_EQ(store.Value("concListQuota"), std::nullopt);
}

} // namespace
