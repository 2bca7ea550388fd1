/*
 * Checks the text round trip of an in-memory settings store: typed writes leave text that Value
 * returns, and typed reads parse that text or give nullopt. Each test has its own store, so no key
 * carries over. SetValue plants raw text to reach parsing cases directly.
 */
#include "core/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>

TEST(CSettingsStore, DoublesReadBackExactly)
{
    CMemorySettingsStore store;
    for (double value : {0.1, 1.0 / 3.0, -2.5e-300, DBL_MAX, 100.0, 0.0}) {
        SCOPED_TRACE(value);
        store.WriteDouble("x", value);
        // A comma as decimal mark would not read back: ReadDouble refuses "1,5" in the last test.
        EXPECT_EQ(store.Value("x")->find(','), std::string::npos);
        EXPECT_EQ(store.ReadDouble("x"), value);
    }
    store.WriteDouble("x", 0.3);
    // The text is the shortest that reads back exactly; 17 digits would give 0.29999999999999999.
    EXPECT_EQ(*store.Value("x"), "0.3");
}

TEST(CSettingsStore, IntegersCoverTheirWholeRange)
{
    CMemorySettingsStore store;
    store.WriteInt("i", std::numeric_limits<int32_t>::min());
    EXPECT_EQ(store.ReadInt("i"), std::numeric_limits<int32_t>::min());
    store.WriteUInt("u", 0xFFFFFFFFu);
    EXPECT_EQ(*store.Value("u"), "4294967295");
    EXPECT_EQ(store.ReadUInt("u"), 0xFFFFFFFFu);
    store.WriteUInt64("w", UINT64_MAX);
    EXPECT_EQ(store.ReadUInt64("w"), UINT64_MAX);
    EXPECT_EQ(store.ReadInt("u"), std::nullopt); // 4294967295 does not fit
}

TEST(CSettingsStore, AbsentOrMalformedTextReadsAsNothing)
{
    CMemorySettingsStore store;
    EXPECT_EQ(store.ReadInt("missing"), std::nullopt);
    for (const char* text : {"", " 1", "1 ", "+1", "1.5", "0x10", "one"}) {
        SCOPED_TRACE(text);
        store.SetValue("k", text);
        EXPECT_EQ(store.ReadInt("k"), std::nullopt);
        EXPECT_EQ(store.ReadUInt("k"), std::nullopt);
    }
    store.SetValue("k", "-1");
    // The unsigned reads must refuse "-1" rather than wrap it to 4294967295.
    EXPECT_EQ(store.ReadUInt("k"), std::nullopt);
    EXPECT_EQ(store.ReadUInt64("k"), std::nullopt);
    EXPECT_EQ(store.ReadInt("k"), -1);
    for (const char* text : {"inf", "nan", "1e999", "1,5", ""}) {
        SCOPED_TRACE(text);
        store.SetValue("d", text);
        EXPECT_EQ(store.ReadDouble("d"), std::nullopt);
    }
}
