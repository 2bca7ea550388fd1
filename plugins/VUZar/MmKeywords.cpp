/*
 * Turns one keyword line into the settings of a run, in a single pass from left to right. Each
 * blank-separated word is upper-cased, split at its first '=' and compared with the known names,
 * and a match overwrites the fields it stands for. The result depends on word order, because a
 * later word replaces what an earlier one set.
 */
#include "MmKeywords.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <sstream>

namespace {

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The whole number after "NAME=", or the fallback.
int Number(const std::string& value, int fallback)
{
    // from_chars takes no leading '+' or blank and reports overflow as an error, so "+5", "12x",
    // an empty value and a number too big for int give the fallback.
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return error == std::errc() && end == value.data() + value.size() ? number : fallback;
}

// The decimal number after "NAME=", or the fallback.
double Decimal(const std::string& value, double fallback)
{
    char* pEnd = nullptr;
    const double number = std::strtod(value.c_str(), &pEnd);
    return pEnd != value.c_str() && *pEnd == '\0' ? number : fallback;
}

} // namespace

CMmKeywords CMmKeywords::Parse(const std::string& line)
{
    CMmKeywords keys;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        word = Upper(word);
        // Without '=' the find gives npos, so the whole word becomes the name and the value stays
        // empty. "MAXCYCLE = 500" arrives as three words and leaves the limit as it was.
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        // The MMFF words set field, dielectric and both log words together, so that nothing of an
        // earlier choice remains: "MMFFAQ MMFF94S" ends with dielectric 1.0 and an empty
        // m_aqueous.
        if (name == "MMFF" || name == "MMFF94" || name == "MERCK") {
            keys.m_field = Field::Mmff94;
            keys.m_dielectric = 1.0;
            keys.m_substituted.clear();
            keys.m_aqueous.clear();
        } else if (name == "MMFF94S") {
            keys.m_field = Field::Mmff94s;
            keys.m_dielectric = 1.0;
            keys.m_substituted.clear();
            keys.m_aqueous.clear();
        } else if (name == "MMFFAQ") {
            keys.m_field = Field::Mmff94;
            keys.m_dielectric = 80.0;
            keys.m_substituted.clear();
            keys.m_aqueous = name;
        } else if (name == "SYBYL" || name == "MM2" || name == "MM3" || name == "CHARMM") {
            keys.m_field = Field::Uff;
            keys.m_substituted = name;
            keys.m_aqueous.clear();
        } else if (name == "DO_PROPARC") {
            keys.m_evaluateOnly = true;
        } else if (name == "MAXCYCLE") {
            // The fallback is the present value, so an unreadable number changes nothing; a
            // negative one becomes 0.
            keys.m_maxCycles = std::max(0, Number(value, keys.m_maxCycles));
        } else if (name == "SLCONFANAL") {
            keys.m_conformerSearch = true;
        } else if (name == "USEPHARMACAPHORE") {
            // Only the value 1 switches this on; a bare word or another number switches it off
            // again.
            keys.m_usePharmacophore = Number(value, 0) == 1;
        } else if (name == "USESTRUCTTEMPLATE") {
            keys.m_useTemplate = Number(value, 0) == 1;
        } else if (name == "MATCHENANTIOMER") {
            keys.m_matchEnantiomer = true;
        } else if (name == "MAXMATCHES") {
            keys.m_maxMatches = Number(value, keys.m_maxMatches);
        } else if (name == "MINSCORE") {
            keys.m_minScore = Decimal(value, keys.m_minScore);
        } else if (name == "CONFANAL") {
            keys.m_conformerAnalysis = true;
        } else if (name == "CONFSKEPT") {
            keys.m_conformersKept = std::max(0, Number(value, keys.m_conformersKept));
        } else if (name == "NCONF") {
            keys.m_conformers = std::max(1, Number(value, keys.m_conformers));
        } else if (name == "PRINT") {
            keys.m_printEvery = std::max(0, Number(value, keys.m_printEvery));
        }
    }
    return keys;
}
