#include "core/model/NameSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

// The hash must read every byte of a name: one it skipped would file whole
// families of names (C1 ... C99999 of a paste) under a few slots.  Names of
// every length up to a few words that differ in one byte, and names of
// different lengths over the same bytes, all hash apart.
TEST(CNameSet, HashReadsEveryByteAndTheLength)
{
    std::vector<uint64_t> hashes;
    for (size_t length = 0; length <= 26; ++length) {
        const std::string base(length, 'A');
        hashes.push_back(CNameSet::Hash(base));
        for (size_t at = 0; at < length; ++at) {
            for (const char other : {'B', '\0', '\xC9'}) {
                std::string name = base;
                name[at] = other;
                hashes.push_back(CNameSet::Hash(name));
            }
        }
    }
    for (int number = 0; number < 20000; ++number)
        hashes.push_back(CNameSet::Hash("BOND" + std::to_string(number)));
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
}

// Starting a look-up changes nothing, whatever the name: stems up to far
// past the longest name, with numbers of every width and sign.
TEST(CNameSet, PrefetchingChangesNothing)
{
    CNameSet names;
    names.PrefetchNumbered("C", 1); // an empty set has no table yet
    names.insert("C1");
    for (const size_t stemLength : {0, 1, 116, 117, 118, 200}) {
        const std::string stem(stemLength, 'C');
        for (const int32_t number : {1, 10, INT32_MAX, INT32_MIN}) {
            names.PrefetchNumbered(stem, number);
            names.Prefetch(stem + std::to_string(number));
        }
    }
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(names.count("C1"), 1u);
    EXPECT_EQ(names.count("C10"), 0u);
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

// Additions and removals in a long mixed run, checked after every step
// against a plain counted map: membership, sizes, the fingerprint (the sum of
// the weights of the additions held) and the first free number of a stem
// asked for once at the start.  The names are few, so that the table's runs
// collide, wrap round its end and lose entries from their middle.
TEST(CNameSet, RemovalsKeepTheSetAndItsNumbersExact)
{
    std::vector<std::string> pool;
    for (int i = 1; i <= 24; ++i)
        pool.push_back("C" + std::to_string(i));
    for (int i = 1; i <= 8; ++i)
        pool.push_back("BOND" + std::to_string(i));
    pool.push_back(std::string(30, 'L') + "1");
    pool.push_back("C");
    pool.push_back("C07");

    CNameSet names;
    std::map<std::string, int> model;
    EXPECT_EQ(names.FirstFreeNumber("C", 1), 1);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int step = 0; step < 3000; ++step) {
        const std::string& name = pool[next(static_cast<uint32_t>(pool.size()))];
        const uint32_t action = next(3);
        if (action == 0) {
            EXPECT_EQ(names.insert(name), model[name] == 0) << step;
            model[name] = std::max(model[name], 1);
        } else if (action == 1) {
            names.add(name);
            ++model[name];
        } else {
            EXPECT_EQ(names.erase(name), model[name] > 0) << step;
            if (model[name] > 0)
                --model[name];
        }

        size_t distinct = 0;
        size_t additions = 0;
        uint64_t fingerprint = 0;
        int32_t firstFree = 1;
        for (const std::string& candidate : pool) {
            const int held = model[candidate];
            ASSERT_EQ(names.count(candidate), held > 0 ? 1u : 0u) << candidate << " step " << step;
            distinct += held > 0 ? 1 : 0;
            additions += static_cast<size_t>(held);
            fingerprint += static_cast<uint64_t>(held) * CNameSet::Weight(candidate);
        }
        while (model["C" + std::to_string(firstFree)] > 0)
            ++firstFree;
        ASSERT_EQ(names.size(), distinct) << step;
        ASSERT_EQ(names.additions(), additions) << step;
        ASSERT_EQ(names.fingerprint(), fingerprint) << step;
        ASSERT_EQ(names.FirstFreeNumber("C", 1), firstFree) << step;
    }
}

} // namespace
