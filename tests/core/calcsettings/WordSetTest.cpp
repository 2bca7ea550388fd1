// Word-list membership: the prepared set and the plain search must answer as
// the search for blank, name, blank in the list text, odd names included.
#include "core/calcsettings/WordSet.h"

#include "core/calcsettings/CalcLib.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CMembershipCase
{
    const char* list;
    const char* name;
    bool expected;
};

const CMembershipCase kCases[] = {
    {" HF MP2 ", "HF", true},
    {" HF MP2 ", "MP2", true},
    {" HF MP2 ", "MP", false},        // a prefix of a word
    {" HF MP2 ", "P2", false},        // a suffix of a word
    {" HF MP2 ", "hf", false},        // case-sensitive
    {"HF MP2 ", "HF", false},         // no blank before the first word
    {" HF MP2", "MP2", false},        // no blank after the last word
    {" HF MP2 ", "HF MP2", true},     // a name spanning two words
    {" HF  MP2 ", "HF MP2", false},
    {" HF MP2 ", "", false},          // the empty name needs two blanks in a row
    {" 3-21G     3-21G* ", "", true},
    {" 3-21G     3-21G* ", "3-21G*", true},
    {" 3-21G     3-21G* ", "3-21G", true},
    {" 3-21G     3-21G* ", " ", true}, // three blanks in a row
    {" A B ", " ", false},
    {"", "HF", false},
    {"  ", "", true},
    {" CCSD(T) OD(T) ", "OD(T)", true},
    {" CCSD(T) OD(T) ", "OD", false},
    {" X=1 ", "X=1", true},
    {" HF LONGWORDLONGWORDLONGWORDLONGWORD1 ", "LONGWORDLONGWORDLONGWORDLONGWORD1", true},
    {" HF LONGWORDLONGWORDLONGWORDLONGWORD1 ", "LONGWORDLONGWORDLONGWORDLONGWORD2", false},
    {" HF LONGWORDLONGWORDLONGWORDLONGWORD1 ", "L", false},
    {" HF H ", "H", true},    // words of one first letter, several lengths
    {" HF H ", "HG", false},
};

TEST(CWordSet, AnswersAsTheSearchForBlankNameBlank)
{
    for (const CMembershipCase& c : kCases) {
        SCOPED_TRACE(std::string("list \"") + c.list + "\", name \"" + c.name + "\"");
        EXPECT_EQ(CWordSet(c.list).Contains(c.name), c.expected);
        EXPECT_EQ(IsInWordList(c.list, c.name), c.expected);
    }
}

TEST(CWordSet, FindsEveryWordOfALongList)
{
    // Enough words of alike spelling that many share a first letter, a
    // length and a place in the table.
    std::string list = " ";
    for (int i = 0; i < 300; ++i)
        list += "W" + std::to_string(i) + " ";
    list += "W7 W7 ";
    const CWordSet set(list);
    for (int i = 0; i < 300; ++i)
        EXPECT_TRUE(set.Contains("W" + std::to_string(i))) << i;
    for (const char* name : {"W300", "W-1", "W", "X1", "W01", "W1 ", " W1"})
        EXPECT_EQ(set.Contains(name), IsInWordList(list, name)) << name;
    EXPECT_FALSE(set.Contains("W300"));
}

TEST(CWordSet, KeepsTheListText)
{
    EXPECT_EQ(CWordSet(" HF  MP2 ").Text(), " HF  MP2 ");
}

} // namespace
