#include "core/model/NameSet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CNameSet, FindsWhatWasInsertedAndNothingElse)
{
    CNameSet names;
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(names.count("C1"), 0u);
    EXPECT_EQ(names.count(""), 0u);

    EXPECT_TRUE(names.insert("C1"));
    EXPECT_FALSE(names.insert("C1")); // already there
    EXPECT_TRUE(names.insert(""));
    EXPECT_TRUE(names.insert("c1")); // exact: case is the caller's affair
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(names.count("C1"), 1u);
    EXPECT_EQ(names.count("c1"), 1u);
    EXPECT_EQ(names.count(""), 1u);
    EXPECT_EQ(names.count("C"), 0u);
    EXPECT_EQ(names.count("C10"), 0u);

    names.clear();
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(names.count("C1"), 0u);
    EXPECT_TRUE(names.insert("C1"));
    EXPECT_EQ(names.count("C1"), 1u);
}

// Many names, long ones too, across the table's growth, with and without
// room reserved first: each is found once, and its neighbours in number are
// not found before they are inserted.
TEST(CNameSet, KeepsEveryNameThroughGrowth)
{
    const std::string longStem(40, 'X');
    for (const bool reserve : {false, true}) {
        SCOPED_TRACE(reserve ? "reserved" : "grown");
        CNameSet names;
        if (reserve)
            names.reserve(3000);
        for (int i = 0; i < 3000; ++i) {
            const std::string name = (i % 2 ? longStem : "H") + std::to_string(i);
            EXPECT_EQ(names.count(name), 0u);
            EXPECT_TRUE(names.insert(name));
        }
        EXPECT_EQ(names.size(), 3000u);
        for (int i = 0; i < 3000; ++i) {
            EXPECT_EQ(names.count((i % 2 ? longStem : "H") + std::to_string(i)), 1u) << i;
            EXPECT_EQ(names.count((i % 2 ? "H" : longStem) + std::to_string(i)), 0u) << i;
        }
        EXPECT_FALSE(names.insert("H0"));
        EXPECT_EQ(names.size(), 3000u);
    }
}

} // namespace
