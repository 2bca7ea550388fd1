/*
 * Runs three text helpers over tables of input and expected output. One drops the blanks outside
 * quotes; the other two cut a line into one or two keys and a rule, which keeps its leading equals
 * sign and loses its unquoted blanks. Each test loops over its table under a scoped trace, so a
 * failure shows the row that caused it.
 */
#include "core/model/ModelHelpers.h"

#include <gtest/gtest.h>

TEST(RemoveBlanksOutsideQuotes, KeepsQuotedTextWhole)
{
    struct Case
    {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"a b  c", "abc"},
        {"a 'c d' \"e f\" g", "a'c d'\"e f\"g"},
        {"\"a\\\" b\" c", "\"a\\\" b\"c"},     // an escaped quote does not close
        {"\"it's here\" x", "\"it's here\"x"}, // the other quote is ordinary inside
        {"'say \"hi there\"' x", "'say \"hi there\"'x"},
        {"a\tb", "a\tb"}, // only blanks go
        {"\"open text", "\"open text"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RemoveBlanksOutsideQuotes(c.text), c.expected);
    }
}

TEST(SplitKeyAndRule, SplitsAtTheEqualsSign)
{
    struct Case
    {
        std::string line;
        std::string key;
        std::string rule;
    };
    const Case cases[] = {
        {"key = 1 + 2", "key", "=1+2"},
        {"  key  \r\n", "key", ""},
        {"key 1 =x", "key 1", "=x"},
        {"\"my key\" = \"a b\" + 1", "my key", "=\"a b\"+1"},
        {"\"a\\\"b\" = 2", "a\"b", "=2"},
        {"\"key\" junk = 1", "key", ""}, // text between key and "=" drops the rule
        {"=5", "", "=5"},
        {"", "", ""},
        {" \t ", "", ""},
    };
    for (const Case& c : cases) {
        // PrintToString writes tabs and line ends as escapes, so rows made of white space can
        // still be told apart in a failure.
        SCOPED_TRACE(::testing::PrintToString(c.line));
        // Both outputs start with text, so the rows that expect an empty key or rule also prove
        // that the call overwrites old content.
        std::string key = "old";
        std::string rule = "old";
        SplitKeyAndRule(c.line, key, rule);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(rule, c.rule);
    }
}

TEST(SplitKeyPairAndRule, NeedsAQuotedFirstKey)
{
    struct Case
    {
        std::string line;
        std::string first;
        std::string second;
        std::string rule;
    };
    const Case cases[] = {
        {"\"first\", second = 1 + 2", "first", "second", "=1+2"},
        {"\"a\" , \"b c\" = 3", "a", "b c", "=3"},
        {"first, second = 1", "first, second", "", ""}, // unquoted: runs to "="
        {"\"a\" = 3", "a", "", ""},
        {"\"a\", b", "a", "b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string first, second, rule;
        // The second key goes before the first in the argument list. All three outputs are
        // strings, so a swapped pair would still compile.
        SplitKeyPairAndRule(c.line, second, first, rule);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(rule, c.rule);
    }
}
