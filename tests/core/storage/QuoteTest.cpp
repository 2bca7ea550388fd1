/*
 * Checks that quoting a text and scanning it again are inverse steps. The first test compares both
 * quoting functions with fixed results, the second passes their output through ScanToken and
 * expects the text back.
 */
#include "core/storage/Quote.h"

#include "core/storage/Token.h"

#include <gtest/gtest.h>

#include <string>

TEST(QuoteIfNeeded, QuotesAndEscapesAllButPlainIdentifiers)
{
    struct Case
    {
        std::string text;
        std::string ifNeeded;
        std::string always;
    };
    const Case cases[] = {
        {"E_HOMO2", "E_HOMO2", "\"E_HOMO2\""},
        {"two words", "\"two words\"", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "\"C:\\\\dir\\\\\"", "\"C:\\\\dir\\\\\""},
        {"", "\"\"", "\"\""},
        {"1abc", "\"1abc\"", "\"1abc\""},
        {"key:", "\"key:\"", "\"key:\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QuoteIfNeeded(c.text), c.ifNeeded);
        EXPECT_EQ(QuoteAlways(c.text), c.always);
    }
}

TEST(QuoteIfNeeded, ScanTokenReadsTheQuotedFormBackWhole)
{
    const std::string texts[] = {"plain", "a b", "\"", "\\", "\\\"", "x\"\\y", "", "tab\there"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        for (const std::string& quoted : {QuoteIfNeeded(text), QuoteAlways(text)}) {
            // ScanToken starts at this position and moves it on; ending at the quoted size shows
            // that no character was left over, even for the empty text, whose quoted form is two
            // characters long.
            std::size_t end = 0;
            std::string scanned;
            EXPECT_NE(ScanToken(quoted, end, scanned), kScanNone);
            EXPECT_EQ(end, quoted.size());
            EXPECT_EQ(scanned, text);
        }
    }
}
