/*
 * Splits keyword lines into tokens, sorts them by fixed word lists and rebuilds lines from the
 * tokens kept. The filters all go through SelectTokens, which cuts the line with Tokens, reduces
 * each token to its upper-case key with KeyOf and hands that key to a predicate, often one of the
 * vocabulary tests at the end. No state is kept between calls, and token order and duplicates
 * survive filtering.
 */
#include "core/model/Keywords.h"

#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    // Two separators in a row can yield an empty piece, which must not count as a token.
    for (std::string& token : SplitString(text, " \t\r\n"))
        if (!token.empty())
            tokens.push_back(std::move(token));
    return tokens;
}

std::string KeyOf(const std::string& token)
{
    // Without "=", find gives npos and substr takes the whole token; "Scf=Tight" gives "SCF".
    return ToUpper(token.substr(0, token.find('=')));
}

// Only the key is tested; the token itself is copied with its own case and its "=value" part.
template <class Predicate> std::string SelectTokens(const std::string& line, Predicate keep)
{
    std::string result;
    for (const std::string& token : Tokens(line))
        if (keep(KeyOf(token)))
            result += token + " ";
    return result;
}

// Whole-string, case-sensitive match, so callers must pass an upper-case key.
bool InList(const std::string& key, std::initializer_list<const char*> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* p) { return key == p; });
}

} // namespace

std::string TrimCopy(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    // For "  ab " first is 2 and the last non-blank is 3, so the length is 3 - 2 + 1 = 2. Tabs are
    // not trimmed.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string KeywordNames(const std::string& text)
{
    std::string names;
    for (const std::string& token : Tokens(text))
        names += KeyOf(token) + " ";
    return names;
}

std::string RemoveKeywords(const std::string& line, const std::string& keys)
{
    // Upper-cased to match KeyOf; entries must be bare keys, since one containing "=" can never
    // equal a key.
    const std::vector<std::string> removed = Tokens(ToUpper(keys));
    return SelectTokens(line, [&](const std::string& key) {
        return std::find(removed.begin(), removed.end(), key) == removed.end();
    });
}

std::string PropertyKeywords(const std::string& line)
{
    return SelectTokens(line, IsPropertyKeyword);
}

std::string GraphKeywords(const std::string& line)
{
    return SelectTokens(line, IsGraphKeyword);
}

std::string CoreKeywordTokens(const std::string& line)
{
    return SelectTokens(line, [](const std::string& key) {
        // IsBasisKeyword also accepts mechanics and semi-empirical names, so "MMFF" and "PM3" are
        // kept here too.
        return IsTaskKeyword(key) || IsTheoryKeyword(key) || IsBasisKeyword(key);
    });
}

std::string RecognisedKeywordTokens(const std::string& line)
{
    return SelectTokens(line, [](const std::string& key) {
        return IsTaskKeyword(key) || IsTheoryKeyword(key) || IsBasisKeyword(key) ||
               IsMechanicsKeyword(key) || IsSemiEmpiricalKeyword(key) || IsPropertyKeyword(key) ||
               IsGraphKeyword(key);
    });
}

std::string WrapKeywordLine(const std::string& text)
{
    constexpr std::size_t kLineLimit = 41;
    std::string wrapped;
    std::string line;
    for (const std::string& token : Tokens(text)) {
        // Tested before appending, so tokens are never split and a line may pass the limit: at 40
        // characters, a six-letter token still joins and makes 47.
        if (line.size() >= kLineLimit) {
            wrapped += "C" + line + "\n";
            line.clear();
        }
        line += " " + token;
    }
    if (!line.empty())
        wrapped += line + "\n";
    return wrapped;
}

bool HasPartialKeyword(const std::string& keywords)
{
    // The search is case-sensitive, and the word at the very start or end of the text does not
    // match.
    return keywords.find(" PARTIAL ") != std::string::npos;
}

bool IsTaskKeyword(const std::string& key)
{
    return InList(key, {"SP", "OPT", "TS", "FREQ", "ENERGY", "CONFORMER", "DYNAMICS", "IRC"});
}

bool IsTheoryKeyword(const std::string& key)
{
    return InList(key, {"HF",    "RHF", "UHF",     "ROHF", "B3LYP",  "BLYP", "BP",  "EDF1", "EDF2",
                        "LSDA",  "MP2", "RIMP2",   "LMP2", "CIS",    "MP3",  "MP4", "CCSD", "QCISD",
                        "G3MP2", "T1",  "WB97X-D", "M06",  "M06-2X", "B97",  "PBE"});
}

bool IsMechanicsKeyword(const std::string& key)
{
    return InList(key, {"SYBYL", "MMFF", "MMFF94", "MMFFAQ", "MERCK"});
}

bool IsSemiEmpiricalKeyword(const std::string& key)
{
    return InList(key, {"AM1", "PM3", "MNDO", "MNDO/D", "RM1", "PM6"});
}

bool IsBasisKeyword(const std::string& key)
{
    return IsMechanicsKeyword(key) || IsSemiEmpiricalKeyword(key) ||
           InList(key, {"STO-3G", "3-21G", "3-21G(*)", "6-31G", "6-31G*", "6-31G**", "6-31+G*",
                        "6-311G*", "6-311+G**", "6-311+G(2DF,2P)", "CC-PVDZ", "CC-PVTZ"});
}

bool IsPropertyKeyword(const std::string& key)
{
    return InList(key, {"PROPERTIES", "NMR", "NBO", "NPA", "CHELP", "HIRSHFELD", "POLAR", "UVVIS",
                        "VCD", "IR"});
}

bool IsGraphKeyword(const std::string& key)
{
    return InList(key, {"DENSITY", "POTENTIAL", "HOMO", "LUMO", "SPINDENSITY", "LOCALIONIZATION",
                        "ORBITALS", "GRAPHICS"});
}
