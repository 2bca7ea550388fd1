/*
 * Builds the text lines that hold cell definitions and converts between plain values and rules.
 * ValueRule picks the form by asking ReadsAsNumber: a number follows "=" unchanged, other text
 * goes through QuotedTextRule. RuleValue undoes this and must accept the same two escapes that
 * QuotedTextRule writes, so the two change together.
 */
#include "core/sheet/CellText.h"

#include "core/storage/MsgStack.h"
#include "core/storage/Quote.h"

#include <cmath>
#include <cstdlib>

std::string CellLine(const std::string& key, const std::string& rule)
{
    return "\"" + QuoteAlways(key) + rule + "\"\n";
}

std::string CellPairLine(const std::string& secondKey, const std::string& key,
                         const std::string& rule)
{
    return "\"" + QuoteAlways(secondKey) + "," + QuoteAlways(key) + rule + "\"\n";
}

bool IsQuotedLine(const std::string& line)
{
    // The length test keeps a lone quote from serving as both ends.
    return line.size() >= 2 && line.front() == '"' && line.back() == '"';
}

bool HasNulByte(const std::string& line)
{
    return line.find('\0') != std::string::npos;
}

void ReportNulByte(CMsgStack* pMessages, const char* pStreamName, int lineNumber)
{
    if (pMessages == nullptr)
        return;
    pMessages->Add(kMsgWarning,
                   std::string(pStreamName) + " line " + std::to_string(lineNumber) +
                       ": a definition holding a NUL byte is skipped.",
                   pStreamName, lineNumber);
}

bool ReadsAsNumber(const std::string& text)
{
    if (text.empty())
        return true;
    const char first = text[0];
    const bool numberStart =
        first == '.' || first == '-' || first == '+' || (first >= '0' && first <= '9');
    // strtod would skip leading blanks and read "0x10" as 16; these tests turn both away first.
    if (!numberStart || text.find_first_of("xX") != std::string::npos)
        return false;
    char* pEnd = nullptr;
    const double value = std::strtod(text.c_str(), &pEnd);
    // "12a" stops at the a and "-" converts nothing, so neither reaches the end; "1e999" and
    // "-inf" do, but are not finite.
    return *pEnd == '\0' && std::isfinite(value);
}

std::string QuotedTextRule(const std::string& text)
{
    // The text it's becomes ='it\'s'.
    std::string rule = "='";
    for (const char c : text) {
        if (c == '\'' || c == '\\')
            rule += '\\';
        rule += c;
    }
    return rule + "'";
}

std::string ValueRule(const std::string& text)
{
    return ReadsAsNumber(text) ? "=" + text : QuotedTextRule(text);
}

std::optional<std::string> RuleValue(const std::string& rule)
{
    if (rule.compare(0, 1, "=") != 0)
        return std::nullopt;
    const std::string number = rule.substr(1);
    // The bare "=" is passed over here and fails the quote test below, so it gives null.
    if (!number.empty() && ReadsAsNumber(number))
        return number;
    if (rule.compare(0, 2, "='") != 0)
        return std::nullopt;
    std::string value;
    for (std::size_t i = 2; i < rule.size(); ++i) {
        const char c = rule[i];
        // An unescaped quote must be the last character: ='a'+1 is a formula, not a text.
        if (c == '\'')
            return i + 1 == rule.size() ? std::optional<std::string>(value) : std::nullopt;
        if (c == '\\') {
            if (i + 1 >= rule.size() || (rule[i + 1] != '\\' && rule[i + 1] != '\''))
                return std::nullopt;
            ++i;
        }
        value += rule[i];
    }
    // The text ran out before a closing quote.
    return std::nullopt;
}
