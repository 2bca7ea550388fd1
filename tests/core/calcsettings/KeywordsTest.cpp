// Keyword-line functions over the built-in vocabulary: this test runs with a
// support directory that holds no calculation library.
#include "core/calcsettings/Keywords.h"

#include "core/calcsettings/CalcLib.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

namespace {

// The position is carried from call to call and moved on by NextKeywordToken. An empty token means
// the end of the line, which is what ends the loop.
std::vector<std::string> AllTokens(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t position = 0;
    for (std::string token = NextKeywordToken(line, position); !token.empty();
         token = NextKeywordToken(line, position))
        tokens.push_back(token);
    return tokens;
}

// The selections expected below rest on the built-in words, so a failure here accounts for
// failures further down.
TEST(Keywords, RunWithoutTheCalculationLibrary)
{
    ASSERT_EQ(CCalcLib::Instance().LibraryState(), 1);
}

TEST(Keywords, TokensJoinBlanksAroundTheEqualsSign)
{
    struct Case
    {
        const char* line;
        std::vector<std::string> tokens;
    };
    // A token takes one "=" and the value after it. In "A==B" the second "=" closes "A=" and is
    // then skipped before B; in "A=B=C" it separates "A=B" from "C". The control character 1 is no
    // blank and stays in its token. Its literal is split because "\x01B" would be read as one
    // hexadecimal escape.
    const Case cases[] = {
        {"KEY = VALUE", {"KEY=VALUE"}},
        {"KEY= VALUE\tNEXT", {"KEY=VALUE", "NEXT"}},
        {"KEY =VALUE", {"KEY=VALUE"}},
        {"A B", {"A", "B"}},
        {"A==B", {"A=", "B"}},
        {"A=B=C", {"A=B", "C"}},
        {"= =X", {"X"}},
        {" \t\r\n ", {}},
        {"", {}},
        {"A\x01" "B C", {"A\x01" "B", "C"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllTokens(c.line), c.tokens) << '"' << c.line << '"';
}

// Walks each line with two cursors, one for whole tokens and one for keys alone. They must agree
// after every step, including the last one that finds nothing, which is why the checks stand
// before the break.
TEST(Keywords, KeysAloneAreReadWhereTheTokensAre)
{
    const char* const lines[] = {
        "KEY = VALUE", "KEY= VALUE\tNEXT", "KEY =VALUE", "A B", "A==B", "A=B=C", "= =X",
        " \t\r\n ", "", "A =", "A = = B", "A= =B", "  OPT  B3LYP=  6-31G*  ", "=A", "A =B C=",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(std::string("\"") + line + '"');
        // The line is held in a named string for the whole loop, since the key is only a view and
        // not a copy.
        const std::string text = line;
        size_t tokenAt = 0;
        size_t keyAt = 0;
        for (;;) {
            const std::string token = NextKeywordToken(text, tokenAt);
            const std::string_view key = NextKeywordKey(text, keyAt);
            EXPECT_EQ(std::string(key), KeywordKey(token));
            EXPECT_EQ(keyAt, tokenAt);
            // Either side being empty ends the loop; if only one is, the comparison above has
            // already reported it.
            if (token.empty() || key.empty())
                break;
        }
    }
}

TEST(Keywords, SelectionFunctionsKeepLineOrderAndOneBlankPerToken)
{
    using Select = std::function<std::string(const std::string&)>;
    struct Case
    {
        const char* what;
        Select function;
        const char* line;
        const char* expected;
    };
    // The functions differ in how they compare. UniqueKeywords goes by key without regard to case,
    // so "pop=2" falls to the earlier "POP=1", while RemoveKeywords is case-sensitive and leaves
    // "freq". By prefix, GRAPHPREC and GRAPHICS match GRAPH, but the shorter GRAP does not.
    const Case cases[] = {
        {"select", [](const std::string& l) { return SelectKeywords(l, " PRINTMO FREQ "); },
         "OPT HF 3-21G(*) FREQ PRINTMO", "FREQ PRINTMO "},
        {"by prefix", [](const std::string& l) { return SelectKeywordsByPrefix(l, " GRAPH "); },
         "GRAPHPREC=5 GRAP GRAPHICS", "GRAPHPREC=5 GRAPHICS "},
        {"unique", UniqueKeywords, "POP=1 pop=2 POP", "POP=1 "},
        {"graphics twice", GraphKeywords, "OPT GRAPHPREC=3", "GRAPHPREC=3 GRAPHPREC=3 "},
        {"conformer", ConformerKeywords, "CONFANAL MMFF MAXCONFS=50 CONFSKEPT=10",
         "MAXCONFS=50 CONFSKEPT=10 "},
        {"names", KeywordNames, "PREOPT=AM1 FREQ", "PREOPT FREQ "},
        {"constraints", ConstraintKeywords, "OPT HF 3-21G(*) PARTIAL CONSTRAIN",
         "PARTIAL CONSTRAIN "},
        {"non-job", RemoveNonJobKeywords,
         "OPT HF 3-21G(*) PRINTMO SAVEFILES MAXCONFS=50 GRAPHPREC=3 CONFSKEPT=10",
         "OPT HF 3-21G(*) CONFSKEPT=10 "},
        {"remove", [](const std::string& l) { return RemoveKeywords(l, " FREQ "); },
         "FREQ=NUMERICAL freq OPT", "freq OPT "},
        {"properties", PropertyKeywords, "THERMO PROPX=1 OPT THERMO=2 PROP", "THERMO PROPX=1 PROP "},
        {"nothing selected", ConstraintKeywords, "OPT HF", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.function(c.line), c.expected) << c.what;
}

// The length is tested before a word is added, not after. With 39 letters the line holds 40
// characters, which is not more than forty, so " B" still goes on it and makes 42. With 40 letters
// it holds 41, and B starts a new line. A word is never split, however long.
TEST(Keywords, WrapsLinesThatHoldMoreThanFortyCharacters)
{
    const std::string forty(39, 'A'); // " " + 39 letters: 40 characters
    EXPECT_EQ(WrapKeywordLine(""), "");
    EXPECT_EQ(WrapKeywordLine(" \t "), "");
    EXPECT_EQ(WrapKeywordLine("SP"), " SP\n");
    EXPECT_EQ(WrapKeywordLine(forty + " B"), " " + forty + " B\n");
    EXPECT_EQ(WrapKeywordLine(forty + "A B C"), "C " + forty + "A\n B C\n");
    // Every line but the last carries the continuation mark.
    const std::string long1(45, 'X');
    const std::string long2(50, 'Y');
    EXPECT_EQ(WrapKeywordLine(long1 + " " + long2 + " Z"),
              "C " + long1 + "\nC " + long2 + "\n Z\n");
}

TEST(Keywords, TrimAndTheConstrainAndPartialEdits)
{
    EXPECT_EQ(TrimCopy(" \t\r\na b\n\r\t "), "a b");
    EXPECT_EQ(TrimCopy("\t \n"), "");

    std::string line = " OPT HF  \t\n";
    // Trailing white space is cut before the word is added, and one blank closes the line again.
    // Setting or clearing twice gives the same line as doing it once.
    SetConstrainKeyword(line, true);
    EXPECT_EQ(line, " OPT HF CONSTRAIN ");
    EXPECT_TRUE(HasConstrainKeyword(line));
    SetConstrainKeyword(line, true);
    EXPECT_EQ(line, " OPT HF CONSTRAIN ");
    SetConstrainKeyword(line, false);
    EXPECT_EQ(line, " OPT HF ");
    SetConstrainKeyword(line, false);
    EXPECT_EQ(line, " OPT HF ");

    // One clearing call must take out both occurrences, at the start and at the end. PARTIALX is a
    // different word and does not count.
    line = " PARTIAL OPT PARTIAL ";
    EXPECT_TRUE(HasPartialKeyword(line));
    EXPECT_FALSE(HasPartialKeyword(" PARTIALX "));
    SetPartialKeyword(line, false);
    EXPECT_EQ(line, " OPT ");
    SetPartialKeyword(line, true);
    EXPECT_EQ(line, " OPT PARTIAL ");
}

} // namespace
