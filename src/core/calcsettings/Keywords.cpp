/*
 * Reads keyword lines token by token and builds new lines from the tokens that pass a test.
 * ScanKeywordToken is the one place that knows the syntax; NextKeywordToken and NextKeywordKey
 * wrap it, and ForEachToken and SelectTokens carry its tokens to the selecting functions, which
 * differ mainly in the test they hand over. The vocabulary for those tests comes from the shared
 * CCalcLib. The CONSTRAIN and PARTIAL functions bypass the scanner and search the raw text, so
 * there the blanks around the word count.
 */
#include "core/calcsettings/Keywords.h"

#include "core/calcsettings/CalcLib.h"
#include "core/storage/StringHelpers.h"

#include <vector>

namespace {

constexpr const char* kBlanks = " \t\r\n";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Calls take(token) for every token of the line, in order.
template <class TTake> void ForEachToken(const std::string& line, TTake take)
{
    size_t position = 0;
    for (std::string token = NextKeywordToken(line, position); !token.empty();
         token = NextKeywordToken(line, position))
        take(token);
}

// Rebuilds the line from the kept tokens, so spacing is normalised as well: "AM1  CHARGE = 1" with
// everything kept becomes "AM1 CHARGE=1 ".
template <class TKeep> std::string SelectTokens(const std::string& line, TKeep keep)
{
    std::string result;
    ForEachToken(line, [&](const std::string& token) {
        if (keep(token))
            result += token + " ";
    });
    return result;
}

// The keyword comes with its own blank on both sides, which keeps it from matching inside a longer
// word.
std::string EditedKeyword(std::string line, const std::string& keyword, bool on)
{
    const bool present = line.find(keyword) != std::string::npos;
    if (!present && on) {
        // The keyword brings its leading blank, so trailing ones go first: "AM1 OPT  " becomes
        // "AM1 OPT CONSTRAIN ".
        TrimRight(line, kBlanks);
        line += keyword;
    } else if (present && !on) {
        // One blank must stay in place of the two removed with the word, or its neighbours would
        // run together.
        ReplaceAll(line, keyword, " ");
    }
    return line;
}

// Where the parts of the token starting the scan lie in the line: the key,
// and the value after "=" (valueBegin == valueEnd for none).
struct CTokenParts
{
    size_t keyBegin = 0;
    size_t keyEnd = 0;
    bool hasEquals = false;
    size_t valueBegin = 0;
    size_t valueEnd = 0;
};

// Reads the next token from `position`, which moves past what was read, and
// answers false when only blanks and "=" remain.  The parts are ranges of
// the line, so that nothing is copied while a line is only scanned.
bool ScanKeywordToken(const std::string& line, size_t& position, CTokenParts& parts)
{
    const size_t size = line.size();
    // Stray "=" signs are skipped with the blanks, so a key found below has at least one
    // character. Callers rely on this to take an empty token as the end of the line.
    while (position < size && (IsBlank(line[position]) || line[position] == '='))
        ++position;
    if (position == size)
        return false;
    parts = CTokenParts();
    parts.keyBegin = position;
    while (position < size && !IsBlank(line[position]) && line[position] != '=')
        ++position;
    parts.keyEnd = position;
    // Looks past the blanks for an "=" that still belongs to this key. In "CHARGE = 1 AM1" the key
    // is the range 0 to 6, the "=" stands at 7, the value is 9 to 10 and position ends at 10.
    while (position < size && IsBlank(line[position]))
        ++position;
    if (position == size || line[position] != '=')
        return true; // a bare key; the next token starts here
    parts.hasEquals = true;
    ++position;
    while (position < size && IsBlank(line[position]))
        ++position;
    if (position == size || line[position] == '=')
        return true; // "KEY=" alone; a second "=" starts the next token
    parts.valueBegin = position;
    // A value ends at "=" too, so "A=B=C" reads as "A=B" and then "C", the next call skipping the
    // second "=".
    while (position < size && !IsBlank(line[position]) && line[position] != '=')
        ++position;
    parts.valueEnd = position;
    return true;
}

} // namespace

std::string NextKeywordToken(const std::string& line, size_t& position)
{
    CTokenParts parts;
    if (!ScanKeywordToken(line, position, parts))
        return std::string();
    std::string token(line, parts.keyBegin, parts.keyEnd - parts.keyBegin);
    if (parts.hasEquals) {
        // Written even when the value is empty, so that "KEY=" stays distinct from a bare KEY.
        token += '=';
        token.append(line, parts.valueBegin, parts.valueEnd - parts.valueBegin);
    }
    return token;
}

// The view points into the caller's line: it must not outlive that string or be used after the
// string changes.
std::string_view NextKeywordKey(const std::string& line, size_t& position)
{
    CTokenParts parts;
    if (!ScanKeywordToken(line, position, parts))
        return std::string_view();
    return std::string_view(line).substr(parts.keyBegin, parts.keyEnd - parts.keyBegin);
}

std::string KeywordKey(const std::string& token)
{
    return token.substr(0, token.find('='));
}

std::string SelectKeywords(const std::string& line, const std::string& list)
{
    return SelectTokens(line, [&](const std::string& token) {
        return IsInWordList(list, KeywordKey(token));
    });
}

// The exact complement of SelectKeywords: with the same list, each token of a line lands in one of
// the two results.
std::string RemoveKeywords(const std::string& line, const std::string& list)
{
    return SelectTokens(line, [&](const std::string& token) {
        return !IsInWordList(list, KeywordKey(token));
    });
}

std::string SelectKeywordsByPrefix(const std::string& line, const std::string& list)
{
    return SelectTokens(line, [&](const std::string& token) {
        // Shortens the key from its end until a prefix is in the list. With " PROP " the key
        // PROPERTY is tried as PROPERTY, PROPERT, PROPER, PROPE and then PROP, which matches.
        for (std::string key = KeywordKey(token); !key.empty(); key.pop_back())
            if (IsInWordList(list, key))
                return true;
        return false;
    });
}

std::string KeywordNames(const std::string& line)
{
    std::string names;
    ForEachToken(line, [&](const std::string& token) { names += KeywordKey(token) + " "; });
    return names;
}

std::string UniqueKeywords(const std::string& line)
{
    std::vector<std::string> taken;
    return SelectTokens(line, [&](const std::string& token) {
        // Only the comparison uses upper case; the first token keeps its spelling and value, so
        // "opt OPT=2" gives "opt ".
        const std::string key = ToUpper(KeywordKey(token));
        for (const std::string& earlier : taken)
            if (earlier == key)
                return false;
        taken.push_back(key);
        return true;
    });
}

std::string PropertyKeywords(const std::string& line)
{
    const CCalcLib& library = CCalcLib::Instance();
    // A keyword can be in the library's list and also start with PROP, so both selections may
    // return it; UniqueKeywords drops the second copy. Tokens found by the list come before those
    // found by prefix.
    return UniqueKeywords(SelectKeywords(line, library.PropertyKeywordList()) +
                          SelectKeywordsByPrefix(line, " PROP "));
}

std::string GraphKeywords(const std::string& line)
{
    return SelectKeywords(line, CCalcLib::Instance().GraphicsKeywordList()) +
           SelectKeywordsByPrefix(line, " GRAPH ");
}

std::string ConformerKeywords(const std::string& line)
{
    // The blank in front lets the " CONFANAL " search below match even when that is the first
    // token; TrimLeft takes it away again.
    std::string part = " " + SelectKeywords(line, CCalcLib::Instance().ConformerKeywordList()) +
                       SelectKeywordsByPrefix(line, " CONF ");
    // CONFANAL is a task, not a conformer-search option.
    ReplaceAll(part, " CONFANAL ", " ");
    TrimLeft(part, kBlanks);
    return part;
}

std::string ConstraintKeywords(const std::string& line)
{
    return SelectKeywords(line, CCalcLib::Instance().ConstraintKeywordList());
}

std::string RemoveNonJobKeywords(const std::string& line)
{
    return RemoveKeywords(line, CCalcLib::Instance().NonJobKeywordList());
}

std::string CoreKeywordTokens(const std::string& line)
{
    const CCalcLib& library = CCalcLib::Instance();
    // Only the key is looked up, so a token with a value is kept whole.
    return SelectTokens(line, [&](const std::string& token) {
        const std::string key = KeywordKey(token);
        return library.IsTask(key) || library.IsTheory(key) || library.IsBasis(key);
    });
}

std::string RecognisedKeywordTokens(const std::string& line)
{
    const CCalcLib& library = CCalcLib::Instance();
    const std::string graphics = library.GraphicsKeywordList();
    return SelectTokens(line, [&](const std::string& token) {
        const std::string key = KeywordKey(token);
        return library.IsTask(key) || library.IsTheory(key) || library.IsBasis(key) ||
               library.IsProperty(key) || IsInWordList(graphics, key);
    });
}

std::string WrapKeywordLine(const std::string& text)
{
    constexpr size_t kLineLimit = 40;
    std::string wrapped;
    std::string line;
    ForEachToken(text, [&](const std::string& token) {
        // Tested before the token is added, so tokens are never split and a line may pass the
        // limit: at 38 characters a token of 5 still joins, making 44, and the next one starts a
        // new line.
        if (line.size() > kLineLimit) {
            wrapped += "C" + line + "\n";
            line.clear();
        }
        line += " " + token;
    });
    // The last line gets no "C" in front, as nothing continues it.
    wrapped += line;
    if (!wrapped.empty())
        wrapped += "\n";
    return wrapped;
}

std::string TrimCopy(const std::string& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    // An all-blank text must leave here, since substr with npos as its start would throw.
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool HasConstrainKeyword(const std::string& line)
{
    // A token such as "CONSTRAIN=1" does not count, because a blank must follow the word.
    return line.find(" CONSTRAIN ") != std::string::npos;
}

bool HasPartialKeyword(const std::string& line)
{
    return line.find(" PARTIAL ") != std::string::npos;
}

void SetConstrainKeyword(std::string& line, bool on)
{
    // Moving is fine because EditedKeyword takes its line by value and the result is assigned
    // straight back.
    line = EditedKeyword(std::move(line), " CONSTRAIN ", on);
}

void SetPartialKeyword(std::string& line, bool on)
{
    line = EditedKeyword(std::move(line), " PARTIAL ", on);
}
