/*
 * Checks the string helpers one by one, mostly through tables of literal inputs and expected
 * results. Some helpers change the string they are given and others return a new one, so the
 * in-place ones are called on a copy or a local. Much of the attention goes to the edges: empty
 * text, an empty set or search text, positions past the end, and results too long or too large to
 * be held.
 */
#include "core/storage/StringHelpers.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

TEST(FormatString, FormatsAndCutsLongResultsAt2046Characters)
{
    std::string out = "old";
    EXPECT_EQ(FormatString(out, "%d-%s-%.2f", 7, "x", 1.5), "7-x-1.50");
    EXPECT_EQ(out, "7-x-1.50");

    const std::string longText(3000, 'q');
    // The earlier content is replaced, and of the 3000 characters the first 2046 are kept.
    FormatString(out, "%s", longText.c_str());
    EXPECT_EQ(out, longText.substr(0, 2046));
}

TEST(FormatString, MayFormatItsOwnOutput)
{
    std::string out = "abc";
    // The argument points into the string being written, so the result must be complete before out
    // is changed; clearing out first would lose "abc".
    FormatString(out, "<%s>", out.c_str());
    EXPECT_EQ(out, "<abc>");
}

TEST(AppendFormat, AppendsTheCutResult)
{
    std::string out = "n=";
    AppendFormat(out, "%03d", 5);
    EXPECT_EQ(out, "n=005");
    const std::string longText(3000, 'q');
    AppendFormat(out, "%s", longText.c_str());
    // The limit applies to the formatted piece, not to the whole string: five characters were
    // there and 2046 are added.
    EXPECT_EQ(out.size(), 5u + 2046u);
}

TEST(StringHelpers, PiecesOfText)
{
    // The second argument is a set of characters: the text is cut at the first digit, and kept
    // whole if nothing in the set occurs.
    EXPECT_EQ(BeforeFirstOf("C12.pdb", "0123456789"), "C");
    EXPECT_EQ(BeforeFirstOf("abc", "xyz"), "abc");
    // Only the quote characters go. The backslash before the inner quote stays, as the quotes are
    // not treated as escaped.
    EXPECT_EQ(RemoveDoubleQuotes("\"a\\\"b\""), "a\\b");
    EXPECT_EQ(StringLeft("abc", 3), "abc");
    EXPECT_EQ(StringLeft("abc", 2), "ab");
    EXPECT_EQ(StringLeft("abc", 0), "");
    EXPECT_EQ(StringRight("abc", 2), "bc");
    // Counts beyond the text are cut to what is there, and a start past the end gives an empty
    // string.
    EXPECT_EQ(StringRight("abc", 5), "abc");
    EXPECT_EQ(SubString("abcdef", 2, 3), "cde");
    EXPECT_EQ(SubString("abc", 1, 99), "bc");
    EXPECT_EQ(SubString("abc", 4, 1), "");
    EXPECT_EQ(SubStringFrom("abcdef", 4), "ef");
    EXPECT_EQ(SubStringFrom("abc", 9), "");

    std::string text = "abcdef";
    EraseFrom(text, 3);
    EXPECT_EQ(text, "abc");
    // Nothing happens past the end, where std::string::erase would throw.
    EraseFrom(text, 10);
    EXPECT_EQ(text, "abc");
}

TEST(StringHelpers, CaseConversionAndComparison)
{
    // The bytes of the accented letter lie outside ASCII and must come through both conversions
    // unchanged.
    std::string text = "Atom 1 é";
    MakeUpper(text);
    EXPECT_EQ(text, "ATOM 1 é");
    MakeLower(text);
    EXPECT_EQ(text, "atom 1 é");
    EXPECT_EQ(ToUpper("cA"), "CA");
    EXPECT_EQ(ToLower("cA"), "ca");
    EXPECT_EQ(CompareNoCase("Atom", "ATOM"), 0);
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(CompareNoCase("b", "A"), 0);
}

TEST(StringHelpers, UpperCaseAgreesWithTheLocaleOnEveryByte)
{
    // NUL is left out. Passing the int keeps the argument of std::toupper within 0 to 255, which a
    // negative char would violate. Three copies show that each position is converted, not just the
    // first.
    for (int byte = 1; byte < 256; ++byte) {
        std::string text(3, static_cast<char>(byte));
        MakeUpper(text);
        const auto expected = static_cast<char>(std::toupper(byte));
        EXPECT_EQ(text, std::string(3, expected)) << "byte " << byte;
        EXPECT_EQ(ToUpper(std::string(1, static_cast<char>(byte))), std::string(1, expected))
            << "byte " << byte;
    }
}

TEST(StringHelpers, TrimsBySetOrCharacter)
{
    struct Case
    {
        std::string text;
        // An empty set stands for white space: blank, tab, CR and LF in these cases.
        std::string set;
        std::string left, right, both;
    };
    // Trimming stops at the first character outside the set, so the '*' between "a" and "b"
    // survives. The order of characters in the set does not matter: "* " also removes a blank
    // followed by a star.
    const Case cases[] = {
        {" \t\r\n", "", "", "", ""},
        {" \ta b\n", "", "a b\n", " \ta b", "a b"},
        {"* a*b *", "* ", "a*b *", "* a*b", "a*b"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        std::string left = c.text, right = c.text, both = c.text;
        TrimLeft(left, c.set);
        TrimRight(right, c.set);
        Trim(both, c.set);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(both, c.both);
    }

    std::string text = "00120";
    TrimLeftChar(text, '0');
    EXPECT_EQ(text, "120");
    TrimRightChar(text, '0');
    EXPECT_EQ(text, "12");
    text = "xxx";
    TrimChar(text, 'x');
    EXPECT_EQ(text, "");
}

TEST(ReplaceAll, ReplacesFromTheRightWithoutRescanningInsertedText)
{
    struct Case
    {
        std::string text, search, replacement, expected;
    };
    // Working from the right matters when matches overlap: in "aaa" the last two letters are
    // replaced, giving "aX" and not "Xa". An empty search text matches before each character and
    // at the end, so "ab" receives three insertions and empty text one.
    const Case cases[] = {
        {"a\nb\n", "\n", "\r\n", "a\r\nb\r\n"},
        {"aaa", "aa", "X", "aX"},
        {"ab", "", "X", "XaXbX"},
        {"", "", "X", "X"},
        {"abc", "z", "X", "abc"},
        {"a\\b\\c", "\\", "/", "a/b/c"},
        {"xaab", "ab", "b", "xab"}, // the inserted "b" is not searched again
        {"abab", "ab", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + " " + c.search);
        std::string text = c.text;
        ReplaceAll(text, c.search, c.replacement);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(SplitString, NeverProducesEmptyTokens)
{
    struct Case
    {
        std::string text, delimiters;
        std::vector<std::string> tokens;
    };
    // A run of delimiters, even of different ones, separates just once, and those at either end
    // add nothing. Without delimiters the text is a single token.
    const Case cases[] = {
        {"  abc  de ", " ", {"abc", "de"}},
        {"a,b;;c", ",;", {"a", "b", "c"}},
        {"", " ", {}},
        {"   ", " ", {}},
        {"abc", "", {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(SplitString(c.text, c.delimiters), c.tokens);
    }
}

TEST(RemoveChar, RemovesEveryCopyAndCountsThem)
{
    std::string mode = "rbs";
    EXPECT_EQ(RemoveChar(mode, 's'), 1);
    EXPECT_EQ(mode, "rb");
    std::string none = "rb";
    EXPECT_EQ(RemoveChar(none, 's'), 0);
    std::string many = "sss";
    EXPECT_EQ(RemoveChar(many, 's'), 3);
    EXPECT_EQ(many, "");
}

TEST(ParseLeadingInt, ReadsSignAndDigitsAndSaturates)
{
    struct Case
    {
        std::string text;
        bool parsed;
        int32_t value;
        std::size_t length;
        bool overflow;
    };
    // The length includes the sign and leading zeros, 5 for "-0012 ". A value out of range is set
    // to the nearest limit and flagged, but its digits are still consumed, 12 characters in
    // "-99999999999". INT32_MIN itself is no overflow. A sign needs a digit right behind it, and
    // leading blanks are not skipped.
    const Case cases[] = {
        {"42", true, 42, 2, false},
        {"+7x", true, 7, 2, false},
        {"-0012 ", true, -12, 5, false},
        {"2147483647", true, 2147483647, 10, false},
        {"-2147483648", true, INT32_MIN, 11, false},
        {"2147483648", true, INT32_MAX, 10, true},
        {"-99999999999", true, INT32_MIN, 12, true},
        {"", false, 0, 0, false},
        {"+", false, 0, 0, false},
        {"-", false, 0, 0, false},
        {"+-5", false, 0, 0, false},
        {"--5", false, 0, 0, false},
        {" 5", false, 0, 0, false},
        {"x1", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const std::optional<CLeadingInt> number = ParseLeadingInt(c.text);
        ASSERT_EQ(number.has_value(), c.parsed);
        // An expected refusal has no number to look at, and an empty optional must not be
        // dereferenced.
        if (!number)
            continue;
        EXPECT_EQ(number->value, c.value);
        EXPECT_EQ(number->length, c.length);
        EXPECT_EQ(number->overflow, c.overflow);
    }
}
