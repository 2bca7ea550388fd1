/*
 * Cuts lines of text into one or two keys and a rule, and shortens text for messages. Both
 * splitters work on a trimmed copy: ScanLeadingKey takes a key off the front, ExpectLead checks
 * the separator that must follow, and what is left goes through RemoveBlanksOutsideQuotes to
 * become the rule. A missing separator empties the rest, so the outputs after it have nothing to
 * be filled from. Nothing is kept between calls.
 */
#include "core/model/ModelHelpers.h"

#include "core/storage/StringHelpers.h"
#include "core/storage/Token.h"

namespace {

// Reads a key from the start of `text` and answers the rest after it.
std::string ScanLeadingKey(const std::string& text, std::string& key)
{
    size_t end = 0;
    if (!text.empty() && text[0] == '"')
        ScanToken(text, end, key);
    else
        ScanKey(text, end, key);
    return text.substr(end);
}

// The rest trimmed on the left, or empty unless it then starts with `lead`.
std::string ExpectLead(std::string rest, char lead)
{
    TrimLeft(rest);
    // The separator itself stays in the returned text: callers that don't want it must remove it.
    if (!rest.empty() && rest[0] != lead)
        rest.clear();
    return rest;
}

} // namespace

std::string Clip(std::string_view text)
{
    constexpr size_t kMaxShown = 40;
    if (text.size() <= kMaxShown)
        return std::string(text);
    // Lengths are in bytes, and the dots come on top: 41 bytes of input give 43.
    return std::string(text.substr(0, kMaxShown)) + "...";
}

std::string RemoveBlanksOutsideQuotes(const std::string& text)
{
    enum class State
    {
        Outside,
        InDouble,
        InSingle
    };
    State state = State::Outside;
    std::string result;
    result.reserve(text.size());
    char previous = '\0';
    for (char c : text) {
        switch (state) {
        case State::Outside:
            if (c == '"')
                state = State::InDouble;
            else if (c == '\'')
                state = State::InSingle;
            break;
        case State::InDouble:
            if (c == '"' && previous != '\\')
                state = State::Outside;
            break;
        case State::InSingle:
            if (c == '\'' && previous != '\\')
                state = State::Outside;
            break;
        }
        // The state already reflects `c` here. `= "a b" + c` becomes `="a b"+c`; after an unclosed
        // quote all further blanks stay.
        if (!(c == ' ' && state == State::Outside))
            result += c;
        previous = c;
    }
    return result;
}

void SplitKeyAndRule(const std::string& line, std::string& key, std::string& rule)
{
    // The outputs are cleared before `line` is read, so neither may be the same string as `line`.
    key.clear();
    rule.clear();
    std::string text = line;
    Trim(text);
    if (text.empty())
        return;
    const std::string rest = ExpectLead(ScanLeadingKey(text, key), '=');
    rule = RemoveBlanksOutsideQuotes(rest);
}

void SplitKeyPairAndRule(const std::string& line, std::string& secondKey, std::string& firstKey,
                         std::string& rule)
{
    secondKey.clear();
    firstKey.clear();
    rule.clear();
    std::string text = line;
    Trim(text);
    if (text.empty())
        return;
    std::string rest = ExpectLead(ScanLeadingKey(text, firstKey), ',');
    // ExpectLead left the comma in front; it must go before the second key is scanned.
    if (!rest.empty())
        rest.erase(0, 1);
    TrimLeft(rest);
    rest = ExpectLead(ScanLeadingKey(rest, secondKey), '=');
    rule = RemoveBlanksOutsideQuotes(rest);
}
