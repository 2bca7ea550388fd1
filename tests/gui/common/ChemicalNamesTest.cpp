/*
 * Pins down the order of chemical names at three levels: the split of a name into prefix, root,
 * separator and number, the comparison of two names, and the sorting of lists. Comparison gives
 * exactly -1, 0 or 1, and the tests rely on those values. Precomputed keys must give the same
 * result as comparing the names directly, ties included, or a sorted list would disagree with a
 * direct comparison.
 */
#include "gui/common/ChemicalNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

TEST(CompareChemicalNames, PairsSortInOrderBothWays)
{
    // The root decides before the prefix: merc precedes merck although 1,2 and 1,4 differ too.
    // Trailing numbers compare by value, so ethyl3 precedes ethyl299, and leading zeros only break
    // a tie, as with ethyl3 and ethyl03. Dotted numbers are not decimals: 10.5 comes before 1.5.
    // The byte 0xE9 sorts below "e", as a negative signed char would.
    const std::pair<const char*, const char*> pairs[] = {{"ethyl", "methyl"},
                                                         {"1,4-ethyl", "2-ethyl"},
                                                         {"ethyl", "3-ethyl"},
                                                         {"1,2-di-merc", "1,4-di-merck"},
                                                         {"di-merc", "1,4-di-merc"},
                                                         {"ethyl", "ethyl+"},
                                                         {"ethyl+", "ethyl+1"},
                                                         {"ethyl", "ethyl3"},
                                                         {"ethyl3", "ethyl299"},
                                                         {"ver1", "ver1.1"},
                                                         {"ver1.1", "ver2.3.2"},
                                                         {"ethyl3", "ethyl03"},
                                                         {"ethyl", "ethyl0"},
                                                         {"9", "10"},
                                                         {"10.5", "1.5"},
                                                         {"Ethyl", "ethyl"},
                                                         {"", "a"},
                                                         {"M1", "M2"},
                                                         {"M2", "M10"},
                                                         {"\xe9thyl", "ethyl"}};
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(std::string(first) + " < " + second);
        EXPECT_EQ(CompareChemicalNames(first, second), -1);
        EXPECT_EQ(CompareChemicalNames(second, first), 1);
    }
}

TEST(CompareChemicalNames, EqualNamesCompareEqual)
{
    for (const char* name : {"", "ethyl", "ver1.2.3", "(S)-ethyl"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CompareChemicalNames(name, name), 0);
    }
}

TEST(SplitChemicalName, PartsOfTheName)
{
    struct Case
    {
        const char* name;
        // Indexes into the name, with ends inclusive and -1 for an absent part. In "(S)-ethyl" the
        // prefix ends at the hyphen, 3, and the root runs from 4 to 8.
        int prefixEnd, rootStart, rootEnd;
        char separator;
        // The postfix takes at most four dotted numbers: "ver1.2.3.4.5.6" keeps "ver1.2" as root
        // and starts the postfix at 7. It starts after leading zeros, which are counted apart:
        // "ethyl03" gives start 6 and one zero.
        int postStart, zeros;
    };
    const Case cases[] = {{"ab.1", -1, 0, 1, '.', 3, 0},
                          {"a.1", -1, 0, 1, 0, 2, 0},
                          {"ver1.2.3.4.5.6", -1, 0, 5, 0, 7, 0},
                          {"ver1.2.3.4.5", -1, 0, 3, 0, 5, 0},
                          {"(S)-ethyl", 3, 4, 8, 0, -1, 0},
                          {"p-xylene", 1, 2, 7, 0, -1, 0},
                          {"4,4'-bipy", 4, 5, 8, 0, -1, 0},
                          {"ethyl03", -1, 0, 4, 0, 6, 1},
                          {"ethyl+", -1, 0, 4, '+', -1, 0},
                          {"10.5", -1, -1, -1, 0, 0, 0},
                          {"", -1, -1, -1, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CChemicalNameSplit split = SplitChemicalName(c.name);
        EXPECT_EQ(split.m_prefixEnd, c.prefixEnd);
        EXPECT_EQ(split.m_rootStart, c.rootStart);
        // Without a root its end has no meaning, so it is left unchecked.
        if (c.rootStart >= 0) {
            EXPECT_EQ(split.m_rootEnd, c.rootEnd);
        }
        EXPECT_EQ(split.m_separator, c.separator);
        EXPECT_EQ(split.m_postStart, c.postStart);
        EXPECT_EQ(split.m_zeros, c.zeros);
    }
}

TEST(SortChemicalNames, SortsAListOfEntryNames)
{
    std::vector<std::string> names = {"M10", "M2", "M1", "M0003", "M100"};
    SortChemicalNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"M1", "M2", "M0003", "M10", "M100"}));
}

TEST(SortChemicalNames, KeysOrderAsTheNamesDoTiesIncluded)
{
    // Prefixes, separators, version postfixes, zeros, clamped numbers that tie
    // although the names differ, and repeats; enough names that the sort
    // partitions rather than only inserting.
    const char* stems[] = {"ethyl", "2-ethyl",      "ethyl+",       "ver1.", "M0",    "(S)-ethyl",
                           "",      "a99999999999", "a99999999998", "10.5",  "Ethyl", "p-xylene"};
    std::vector<std::string> names;
    // As 7 and 12 share no factor, twelve steps visit all twelve stems. For i = 1 the stem is
    // number 7 and "1" is appended, giving a999999999991.
    for (int i = 0; i < 120; ++i)
        names.push_back(std::string(stems[(i * 7) % 12]) +
                        (i % 3 == 0 ? "" : std::to_string(i % 17)));
    for (const std::string& a : names)
        for (const std::string& b : names)
            ASSERT_EQ(
                CompareChemicalNameKeys(CChemicalNameKey(a.c_str()), CChemicalNameKey(b.c_str())),
                CompareChemicalNames(a.c_str(), b.c_str()))
                << a << " / " << b;
    EXPECT_EQ(CompareChemicalNames("a99999999999", "a99999999998"), 0);
    // A default key must behave like the key of an empty name.
    EXPECT_EQ(CompareChemicalNameKeys(CChemicalNameKey(), CChemicalNameKey("a")),
              CompareChemicalNames("", "a"));

    // Copied before sorting, so both sorts start from the same order. std::sort promises nothing
    // about ties, so differing names that compare equal end up in the same places only if both
    // sorts make the same moves.
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        // Testing for -1 makes ties return false, as the strict ordering of std::sort requires.
        return CompareChemicalNames(a.c_str(), b.c_str()) == -1;
    });
    SortChemicalNames(names);
    EXPECT_EQ(names, expected);
}
