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

// The first free number of a stem, over names of other stems, numbers
// written with leading zeros, numbers too large for an int and names inserted
// after the stem was first asked for.
TEST(CNameSet, FirstFreeNumberSkipsTheUsedRun)
{
    CNameSet names;
    for (const char* name :
         {"C1", "C2", "C3", "C5", "CL4", "C04", "C", "H4", "C99999999999", "C6X"})
        names.insert(name);
    struct CCase
    {
        const char* stem;
        int32_t from;
        int32_t expected;
    };
    const CCase cases[] = {
        {"C", 1, 4},  {"C", 4, 4},  {"C", 5, 6},  {"C", 0, 4},      {"C", 7, 7},
        {"CL", 1, 1}, {"CL", 4, 5}, {"H", 1, 1},  {"H", 4, 5},      {"N", 3, 3},
        {"", 1, 1},   {"C6", 1, 1}, {"C9", 1, 1}, {"C99999", 1, 1},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(names.FirstFreeNumber(c.stem, c.from), c.expected)
            << c.stem << " from " << c.from;

    // Inserted after the question: seen by the next one.
    EXPECT_TRUE(names.insert("C4"));
    EXPECT_TRUE(names.insert("C6"));
    EXPECT_EQ(names.FirstFreeNumber("C", 1), 7);
    EXPECT_TRUE(names.insert("C7"));
    EXPECT_EQ(names.FirstFreeNumber("C", 3), 8);
    EXPECT_FALSE(names.insert("C7"));
    EXPECT_EQ(names.FirstFreeNumber("C", 7), 8);

    // Cleared: nothing is used any more.
    names.clear();
    EXPECT_EQ(names.FirstFreeNumber("C", 1), 1);
    names.insert("C1");
    EXPECT_EQ(names.FirstFreeNumber("C", 1), 2);
}

} // namespace
