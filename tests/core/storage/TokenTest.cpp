/*
 * Checks how text becomes a token list and how that list is walked, classified and searched.
 * ReadStream takes the lines of a CStream and cuts them into tokens: unquoted words in upper case,
 * quoted text as written, a "\n" for each line end and an empty end token last. Walking then moves
 * a current position through the list, and most of the other calls work from there. The scanning
 * functions at the end take plain strings and need no list.
 */
#include "core/storage/Token.h"

#include "core/storage/Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A token list read from a memory stream holding the text.
class CTokenFromText
{
public:
    // The stream borrows m_text and lives only in this constructor, so the whole list is read
    // here. EXPECT_TRUE is used because googletest's ASSERT macros return from the function, which
    // a constructor does not allow.
    explicit CTokenFromText(std::string text) : m_text(std::move(text))
    {
        CStream stream;
        EXPECT_TRUE(stream.AttachBuffer(m_text.data(), "r", static_cast<uint32_t>(m_text.size())));
        m_tokens.ReadStream(stream);
    }

    CToken& operator*() { return m_tokens; }
    CToken* operator->() { return &m_tokens; }

    // Every token from the current one to the end token, included.
    std::vector<std::string> All()
    {
        std::vector<std::string> all{m_tokens.Current()};
        // Line ends are kept by passing false. The walk uses up the list: afterwards the current
        // token is the end token.
        while (!m_tokens.AtEnd())
            all.push_back(m_tokens.Next(false));
        return all;
    }

private:
    std::string m_text;
    CToken m_tokens;
};

std::vector<std::string> TokensOf(const std::string& text)
{
    CTokenFromText tokens(text);
    return tokens.All();
}

} // namespace

TEST(CTokenReadStream, SplitsLinesIntoTokens)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> tokens;
    };
    // Quotes separate tokens without any blank, so the text 'it''s' gives two. A quoted text left
    // open stops at the line end, which remains a token of its own. The '=' inside a word does not
    // split it.
    const Case cases[] = {
        {"a  b\n", {"A", "B", "\n", ""}},
        {"   \t \n", {"\n", ""}},
        {"", {""}},
        {"a\tb=c", {"A", "B=C", ""}},
        {"last line", {"LAST", "LINE", ""}},
        {"a\r\nb\rc\n", {"A", "\n", "B", "\n", "C", "\n", ""}},
        {"\"Mixed  Case \\\" q\" x", {"\"Mixed  Case \\\" q\"", "X", ""}},
        {"'it''s' \"a'b\"", {"'it'", "'s'", "\"a'b\""}},
        {"word\"Quoted\"tail", {"WORD", "\"Quoted\"", "TAIL", ""}},
        {"\"open Text\nnext", {"\"open Text", "\n", "NEXT", ""}},
        {"\"a\\\\\" b", {"\"a\\\\\"", "B", ""}},
        // A backslash that escapes nothing ends the quoted text before the next character.
        {"\"a\\x\"", {"\"a\\", "X", "\"", ""}},
        {"'a\\' b' c", {"'a\\' b'", "C", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        std::vector<std::string> expected = c.tokens;
        // A case may leave the end token out of its table row; it is added here, since the list
        // has one in each case.
        if (expected.back() != "")
            expected.push_back("");
        EXPECT_EQ(TokensOf(c.text), expected);
    }
}

TEST(CTokenReadStream, LongLineKeepsItsTokensWhole)
{
    // Far longer than one read of the line reader: no token may be cut at a
    // piece boundary, wherever that falls.
    std::string text;
    std::vector<std::string> expected;
    // The numbers run from 1000.25 to 21993.25, so their width changes from 7 to 8 characters and
    // the piece boundaries fall at different places within them.
    for (int i = 0; i < 3000; ++i) {
        const std::string number = std::to_string(1000 + i * 7) + ".25";
        text += number + " ";
        expected.push_back(number);
    }
    // A single word of 9000 characters is itself longer than a piece of the line reader and must
    // still come out as one token.
    const std::string word(9000, 'q');
    text += word + "\n";
    expected.push_back(std::string(9000, 'Q'));
    expected.push_back("\n");
    expected.push_back("");
    EXPECT_EQ(TokensOf(text), expected);
}

TEST(CTokenReadStream, ReadsFromTheCurrentPositionAndReplacesTheList)
{
    std::string text = "skipped line\nkept line\n";
    CStream stream;
    ASSERT_TRUE(stream.AttachBuffer(text.data(), "r", static_cast<uint32_t>(text.size())));
    std::string first;
    ASSERT_TRUE(stream.ReadLine(first));
    CToken tokens;
    // Planted so that a list which was added to, and not replaced, would show "OLD" as the current
    // token.
    tokens.InsertToken(0, "OLD");
    tokens.ReadStream(stream);
    EXPECT_EQ(tokens.Current(), "KEPT");
    EXPECT_EQ(tokens.Peek(1), "LINE");
}

TEST(CTokenWalk, NextSkipsLineEndsOnlyWhenAsked)
{
    CTokenFromText tokens("a\n\nb");
    EXPECT_EQ(tokens->Next(false), "\n");
    // From the first "\n", skipping passes over the second as well and stops at "B".
    EXPECT_EQ(tokens->Next(true), "B");
    EXPECT_EQ(tokens->Next(true), "");
    EXPECT_TRUE(tokens->AtEnd());
    // Moving on from the end token is allowed and stays there.
    EXPECT_EQ(tokens->Next(true), "");
    EXPECT_EQ(tokens->Current(), "");
}

TEST(CTokenWalk, NextOverOnlyLineEndsGivesTheEndToken)
{
    CTokenFromText tokens("\n\n\n");
    EXPECT_EQ(tokens->Current(), "\n");
    EXPECT_EQ(tokens->Next(true), "");
    EXPECT_TRUE(tokens->AtEnd());
}

TEST(CTokenWalk, PeekLooksAheadWithoutMoving)
{
    CTokenFromText tokens("a\nb");
    EXPECT_EQ(tokens->Peek(1), "\n");
    EXPECT_EQ(tokens->Peek(2), "B");
    // Offset 3 is the end token itself; larger offsets give the same answer and do not run past
    // the list. Line ends count as tokens when peeking.
    EXPECT_EQ(tokens->Peek(3), "");
    EXPECT_EQ(tokens->Peek(40), "");
    EXPECT_EQ(tokens->Current(), "A");
    while (!tokens->AtEnd())
        tokens->Next(false);
    EXPECT_EQ(tokens->Peek(1), "");
}

TEST(CTokenWalkDeathTest, PeekWithoutOffsetIsRefused)
{
    CTokenFromText tokens("a b");
    // An offset of 0 breaks the precondition and ends the process, so the call runs in a child
    // process and its message is matched there.
    EXPECT_DEATH((void)tokens->Peek(0), "VUZovu/Token:[0-9]+: failed assertion `offset > 0'");
}

TEST(CTokenWalk, NextIntAndNextDoubleTakeLeadingNumbers)
{
    CTokenFromText tokens("x 12abc\n\n -2.5e1z word 99999999999");
    // NextInt first moves to the next token, past line ends, and then reads its leading number, so
    // "x" is never converted. A word without a number gives 0, a value too large gives the int
    // limit, and at the end of the list both functions give 0.
    EXPECT_EQ(tokens->NextInt(), 12);
    EXPECT_DOUBLE_EQ(tokens->NextDouble(), -25.0);
    EXPECT_EQ(tokens->NextInt(), 0);
    EXPECT_EQ(tokens->NextInt(), std::numeric_limits<int>::max());
    EXPECT_EQ(tokens->NextInt(), 0);
    EXPECT_DOUBLE_EQ(tokens->NextDouble(), 0.0);
}

TEST(CTokenWalk, ReadDoublesStopsAtTheEndKeepingWhatItRead)
{
    CTokenFromText tokens("1 2\n\n 3.5");
    // The nines show which places were written: three numbers are found, so the last two places
    // keep their value.
    double values[5] = {9, 9, 9, 9, 9};
    EXPECT_FALSE(tokens->ReadDoubles(values, 5));
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[1], 2.0);
    EXPECT_EQ(values[2], 3.5);
    EXPECT_EQ(values[3], 9.0);

    CTokenFromText again("1 2\n 3 END");
    double three[3] = {};
    EXPECT_TRUE(again->ReadDoubles(three, 3));
    EXPECT_EQ(three[2], 3.0);
    // Reading begins with the current token, unlike NextInt, and leaves the position on the token
    // behind the last number.
    EXPECT_EQ(again->Current(), "END");
}

TEST(CTokenWalk, ReadStringsTakesQuotedTextsAndIdentifiers)
{
    CTokenFromText tokens("\"a \\\"b\\\"\" ident\n 12 \"\"");
    std::vector<std::string> strings;
    EXPECT_TRUE(tokens->ReadStrings(strings, 4));
    // Quoted texts lose their outer quotes and the backslashes before inner ones. The number 12 is
    // neither quoted nor an identifier: it gives an empty string but still uses up one of the four
    // places.
    EXPECT_EQ(strings, (std::vector<std::string>{"a \"b\"", "IDENT", "", ""}));

    CTokenFromText shortList("x");
    // The old content does not survive: the vector is brought to the requested three entries, and
    // those without a token are empty.
    std::vector<std::string> three{"keep"};
    EXPECT_FALSE(shortList->ReadStrings(three, 3));
    EXPECT_EQ(three, (std::vector<std::string>{"X", "", ""}));
}

TEST(CTokenClassify, GivesTheClassOfTheCurrentToken)
{
    struct Case
    {
        std::string text;
        int expected;
        int intValue;
        double realValue;
    };
    // The whole token must fit its class, so "12AB" is not an integer even though NextInt would
    // read 12 from it. Digits too large for an int make the token a real. An identifier may
    // contain '-' but cannot start with '_', and single quotes do not make a quoted token.
    const Case cases[] = {
        {"-12", kTokenInteger, -12, 0},
        {"+7", kTokenInteger, 7, 0},
        {"42", kTokenInteger, 42, 0},
        {"1e3", kTokenReal, 0, 1000.0},
        {"1.5", kTokenReal, 0, 1.5},
        {"-.25", kTokenReal, 0, -0.25},
        {"99999999999", kTokenReal, 0, 99999999999.0},
        {"abc", kTokenIdentifier, 0, 0},
        {"A-B", kTokenIdentifier, 0, 0},
        {"=", kTokenEquals, 0, 0},
        {"\"q r\"", kTokenQuoted, 0, 0},
        {"-", kTokenOther, 0, 0},
        {"'x'", kTokenOther, 0, 0},
        {"12AB", kTokenOther, 0, 0},
        {"_x", kTokenOther, 0, 0},
        {"", kTokenEnd, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CTokenFromText tokens(c.text);
        int intValue = 0;
        double realValue = 0.0;
        EXPECT_EQ(tokens->Classify(intValue, realValue), c.expected);
        if (c.expected == kTokenInteger) {
            EXPECT_EQ(intValue, c.intValue);
        }
        if (c.expected == kTokenReal) {
            EXPECT_DOUBLE_EQ(realValue, c.realValue);
        }
    }
}

TEST(CTokenCountUntil, CountsTokensBeforeTheWordIgnoringCase)
{
    CTokenFromText tokens("BEGIN 1 2\n 3 \"end\" end x End y");
    // The count includes the current token and leaves out line ends: BEGIN, 1, 2, 3 and "end" in
    // quotes make 5. The quotes belong to the token, so that one does not match the word.
    EXPECT_EQ(tokens->CountUntil("END"), 5);
    EXPECT_EQ(tokens->CountUntil("none"), -1);
    tokens->Next(true);
    EXPECT_EQ(tokens->CountUntil("end"), 4);
    // Past the first END the next one is found, and past the last there is none.
    while (tokens->Current() != "X")
        tokens->Next(true);
    EXPECT_EQ(tokens->CountUntil("END"), 1);
    // Two steps lead from X over the last END to Y.
    tokens->Next(true);
    tokens->Next(true);
    EXPECT_EQ(tokens->CountUntil("END"), -1);
}

TEST(CTokenCountUntil, SeesInsertedTokens)
{
    CTokenFromText tokens("a b c");
    // The word is not there yet. This answer must not be kept, as the insertion below makes it 2,
    // for A and B.
    EXPECT_EQ(tokens->CountUntil("END"), -1);
    tokens->InsertToken(2, "END");
    EXPECT_EQ(tokens->CountUntil("END"), 2);
    // Inserting at the current position makes the new token the current one. An index far beyond
    // the list, such as 1000, places the token just before the end token.
    tokens->InsertToken(0, "FIRST");
    EXPECT_EQ(tokens->Current(), "FIRST");
    tokens->InsertToken(1000, "LAST");
    EXPECT_EQ(tokens.All(), (std::vector<std::string>{"FIRST", "A", "B", "END", "C", "LAST", ""}));
}

TEST(ScanToken, ScansAnIdentifierOrAQuotedText)
{
    struct Case
    {
        std::string text;
        int result;
        std::string scanned;
        std::size_t end;
    };
    // The end offset counts characters of the source, escapes and quotes included: the third text
    // takes 9 characters to give the 5 of a"b\c. When a backslash escapes neither a quote nor a
    // backslash, scanning stops just behind it, at 3. Text that can start neither kind leaves the
    // offset at 0.
    const Case cases[] = {
        {"abc_1 rest", kScanIdentifier, "abc_1", 5},
        {"Key:", kScanIdentifier, "Key", 3},
        {"\"a\\\"b\\\\c\" x", kScanQuoted, "a\"b\\c", 9},
        {"\"\"", kScanQuoted, "", 2},
        {"\"open", kScanNone, "open", 5},
        {"\"a\\x\"", kScanNone, "a", 3},
        {"\"a\\", kScanNone, "a", 3},
        {"1abc", kScanNone, "", 0},
        {"_x", kScanNone, "", 0},
        {"", kScanNone, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The starting value of 99 shows that the offset is set even when nothing could be
        // scanned.
        std::size_t end = 99;
        std::string scanned = "old";
        EXPECT_EQ(ScanToken(c.text, end, scanned), c.result);
        EXPECT_EQ(end, c.end);
        if (c.result != kScanNone) {
            EXPECT_EQ(scanned, c.scanned);
        }
    }
}

TEST(ScanKey, CutsAtTheFirstEqualsSign)
{
    std::size_t end = 0;
    std::string key;
    // The offset is that of the first '=', here 10, and the second one is left to the value.
    // Blanks and tabs before it are not part of the key. Without an '=' the whole text is the key,
    // less its trailing white space, and the offset is the text's length.
    EXPECT_EQ(ScanKey("Some key \t= a=b", end, key), 2);
    EXPECT_EQ(key, "Some key");
    EXPECT_EQ(end, 10u);
    EXPECT_EQ(ScanKey("no value \r\n", end, key), 2);
    EXPECT_EQ(key, "no value");
    EXPECT_EQ(end, 11u);
}

TEST(LeadingDouble, ReadsTheLongestLeadingDecimalNumber)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        std::string token;
        double value;
    };
    // An exponent without digits is ignored, so "1e+" is 1, and 'D' does not introduce one. The
    // range is judged on the complete value: 0.0000001e309 is 1e302 and fits, though 1e309 alone
    // would not. Too large gives infinity, too small gives 0. A hexadecimal prefix stops the
    // number after its "0", and a comma is not a decimal point.
    const Case cases[] = {
        {"1.5e3x", 1500.0}, {"-.5", -0.5},
        {"+2", 2.0},        {"1e", 1.0},
        {"1e+", 1.0},       {"7.", 7.0},
        {"abc", 0.0},       {"-", 0.0},
        {".", 0.0},         {"1.0D-3", 1.0},
        {"1e-400", 0.0},    {"1e400", inf},
        {"-1e400", -inf},   {"0.0000001e309", 1e302},
        {"-INF", -inf},     {"0x10", 0.0},
        {"1,5", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(LeadingDouble(c.token), c.value);
    }
    // NaN is unequal even to itself, so these two cannot be checked by the comparison in the
    // table.
    EXPECT_TRUE(std::isnan(LeadingDouble("NAN")));
    EXPECT_TRUE(std::isnan(LeadingDouble("-nan")));
}

TEST(LeadingInt, ReadsLeadingDigitsSaturated)
{
    struct Case
    {
        const char* token;
        int value;
    };
    // Reading stops at the first character that is no digit, so "12.9" is cut to 12, not rounded.
    // The lowest int is written as a subtraction because 2147483648 does not fit in an int before
    // the minus is applied.
    const Case cases[] = {
        {"42 points", 42},
        {"+7", 7},
        {"-3x", -3},
        {"12.9", 12},
        {"x", 0},
        {"", 0},
        {"-", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(LeadingInt(c.token), c.value);
    }
}
