#include "gui/common/CalcParser.h"

#include "core/calcsettings/CalcLib.h"
#include "core/calcsettings/Keywords.h"
#include "core/storage/StringHelpers.h"

#include <charconv>
#include <cmath>

namespace {

constexpr double kDefaultMinScore = 0.7;

std::string ValueOf(const std::string& token)
{
    const size_t equals = token.find('=');
    return equals == std::string::npos ? std::string() : token.substr(equals + 1);
}

bool StartsWithFindBest(const std::string& text)
{
    return text.compare(0, 8, "FINDBEST") == 0;
}

// A whole, finite C-locale number; nothing otherwise.
bool ReadReal(const std::string& text, double& value)
{
    double read = 0.0;
    const char* pEnd = text.data() + text.size();
    const auto [pStop, error] = std::from_chars(text.data(), pEnd, read);
    if (error != std::errc() || pStop != pEnd || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

} // namespace

CCalcParser::CCalcParser()
{
    SetDefaults();
}

void CCalcParser::SetDefaults()
{
    const std::string line = m_keywords;
    CCalculations::SetDefaults();
    m_keywords = line;
    ResetFields();
    m_task = "OPT";
    m_theory = "HF";
    m_basis = "3-21G(*)";
}

void CCalcParser::ResetFields()
{
    m_state.clear();
    m_task.clear();
    m_theory.clear();
    m_basis.clear();
    m_preOpt.clear();
    m_preOptFamily.clear();
    m_preOptLevel.clear();
    m_confsExamined.clear();
    m_confsKept.clear();
    m_extraOptions.clear();
    m_generate = 1;
    m_maxMatches = 1;
    m_minScore = kDefaultMinScore;
    m_symmetry = 1;
    for (int32_t* pFlag : {&m_constrain, &m_partial, &m_uvVis, &m_frequencies, &m_nmr, &m_irc,
                           &m_printOrbitals, &m_thermodynamics, &m_printFrequencies,
                           &m_population, &m_converge, &m_dualBasis, &m_standardECP,
                           &m_energyOnly, &m_alignStructures})
        *pFlag = 0;
}

bool CCalcParser::ExtraHolds(const std::string& key) const
{
    return !SelectKeywords(m_extraOptions, " " + key + " ").empty();
}

std::string CCalcParser::BuildKeywords() const
{
    std::string line = m_task + " ";
    if (m_theory != "MECH" && m_theory != "SEMI")
        line += m_theory + " ";
    line += m_basis + " ";
    const bool findBest = StartsWithFindBest(m_preOpt);
    if (findBest && !ExtraHolds("FINDBEST"))
        line += m_preOpt + " ";
    if (!ExtraHolds("PREOPT") && (m_preOpt == "OPT" || (findBest && m_preOptLevel != "MMFF")))
        line += "PREOPT=" + m_preOptLevel + " ";
    AppendFlags(line);
    if (m_task == "ALIGN" && m_alignStructures != 0 && !ExtraHolds("ALIGNSTRUCT"))
        line += "ALIGNSTRUCT ";
    if (!m_state.empty() && m_state != "0" && !ExtraHolds("ESTATE"))
        line += "ESTATE=" + m_state + " ";
    if (!m_confsExamined.empty())
        line += "CONFSEXAMINED=" + m_confsExamined + " ";
    if (!m_confsKept.empty())
        line += "CONFSKEPT=" + m_confsKept + " ";
    if (m_generate == 0)
        line += "NOGENERATE ";
    if (m_maxMatches >= 2)
        AppendFormat(line, "MAXMATCHES=%d ", m_maxMatches);
    else if (m_maxMatches <= 0)
        line += "MAXMATCHES=0 ";
    if (!(m_minScore == kDefaultMinScore))
        AppendFormat(line, "MINSCORE=%.2f ", m_minScore);
    return line + m_extraOptions;
}

void CCalcParser::AppendFlags(std::string& line) const
{
    const struct
    {
        bool on;
        const char* key;
    } flags[] = {
        {m_constrain != 0, "CONSTRAIN"},
        {m_partial != 0, "PARTIAL"},
        {m_converge != 0, "CONVERGE"},
        {m_uvVis != 0, "UVVIS"},
        {m_frequencies != 0, "FREQ"},
        {m_nmr != 0, "NMR"},
        {m_irc != 0, "IRC"},
        {m_symmetry == 0, "NOSYMTRY"},
        {m_dualBasis != 0, "DUALBASIS"},
        {m_standardECP != 0, "STDECP"},
        {m_energyOnly == 2, "ONLYENERGY"},
        {m_printOrbitals != 0, "PRINTMO"},
        {m_thermodynamics != 0, "THERMO"},
        {m_printFrequencies != 0, "PRINTFREQ"},
        {m_population != 0, "POP"},
        {m_population != 0, "MULPOP"},
    };
    for (const auto& flag : flags)
        if (flag.on && !ExtraHolds(flag.key))
            line += std::string(flag.key) + " ";
}

void CCalcParser::ParseKeywords()
{
    ResetFields();
    m_keywords = ToUpper(TrimCopy(m_keywords));
    size_t position = 0;
    std::string token = NextKeywordToken(m_keywords, position);
    while (!token.empty()) {
        std::string next;
        if (KeywordKey(token) == "SCONFANAL") {
            next = NextKeywordToken(m_keywords, position);
            if (KeywordKey(next) == "PREOPT") {
                // A best-conformer search before the optimisation, not a task.
                m_preOpt = "FINDBEST=MMFF";
                m_preOptLevel = ValueOf(next);
                token = NextKeywordToken(m_keywords, position);
                continue;
            }
            m_task = "SCONFANAL";
            token = next; // handled by the rules in turn
            continue;
        }
        if (!ParseToken(token) && !ExtraHolds(KeywordKey(token)))
            m_extraOptions += token + " ";
        token = NextKeywordToken(m_keywords, position);
    }
    FinishParse();
}

bool CCalcParser::ParseToken(const std::string& token)
{
    const CCalcLib& library = CCalcLib::Instance();
    const std::string key = KeywordKey(token);
    const std::string value = ValueOf(token);
    if (key.empty())
        return true;
    if (key == "PREOPT") {
        m_preOptLevel = value;
        // Without a level it starts no pre-step: a "PREOPT=" written before
        // the next token would read that token as its level.
        if (m_preOpt.empty() && !value.empty())
            m_preOpt = "OPT";
        return true;
    }
    if (key == "ESTATE") {
        m_state = value;
        return true;
    }
    if (key == "FINDBEST") {
        if (token != "FINDBEST=MMFF" && token != "FINDBEST=MMFFAQ")
            return false;
        m_preOpt = token;
        return true;
    }
    if (library.IsTask(key)) {
        const bool searchTask = m_task == "CONFANAL" || m_task == "SCONFANAL" || m_task == "DYNCON";
        if (!(key == "OPT" && searchTask))
            m_task = key;
        return true;
    }
    if (library.IsTheory(key)) {
        m_theory = key;
        return true;
    }
    if (library.IsBasis(key)) {
        m_basis = key == "MERCK" ? "MMFF" : key;
        return true;
    }
    if (key == "DFT" || key == "UNITS")
        return true;
    return ParseFlag(token, key, value);
}

bool CCalcParser::ParseFlag(const std::string& token, const std::string& key,
                            const std::string& value)
{
    const struct
    {
        const char* name;
        bool wholeToken; // the token itself, not its key, must match
        int32_t* pField;
        int32_t setTo;
    } flags[] = {
        {"UVVIS", true, &m_uvVis, 1},
        {"CONSTRAIN", false, &m_constrain, 1},
        {"PARTIAL", false, &m_partial, 1},
        {"NOSYMTRY", false, &m_symmetry, 0},
        {"CONVERGE", true, &m_converge, 1},
        {"FREQ", true, &m_frequencies, 1},
        {"NMR", true, &m_nmr, 1},
        {"IRC", true, &m_irc, 1},
        {"PRINTMO", false, &m_printOrbitals, 1},
        {"THERMO", false, &m_thermodynamics, 1},
        {"PRINTFREQ", false, &m_printFrequencies, 1},
        {"POP", false, &m_population, 1},
        {"MULPOP", false, &m_population, 1},
        {"STDECP", false, &m_standardECP, 1},
        {"ONLYENERGY", false, &m_energyOnly, 2},
        {"ALIGNSTRUCT", false, &m_alignStructures, 1},
        {"DUALBASIS", false, &m_dualBasis, 1},
        {"NOGENERATE", false, &m_generate, 0},
    };
    for (const auto& flag : flags) {
        if ((flag.wholeToken ? token : key) == flag.name) {
            *flag.pField = flag.setTo;
            return true;
        }
    }
    if (token == "HESS=ARCH")
        return true;
    if (key == "CONFSEXAMINED" || key == "CONFSKEPT") {
        (key == "CONFSKEPT" ? m_confsKept : m_confsExamined) = value;
        return true;
    }
    if (key == "MAXMATCHES") {
        // A bare or unreadable count keeps the default of one match.
        if (const auto number = ParseLeadingInt(value))
            m_maxMatches = number->value;
        return true;
    }
    if (key == "MINSCORE") {
        (void)ReadReal(value, m_minScore); // a bare or unreadable score keeps 0.7
        return true;
    }
    return false;
}

void CCalcParser::FinishParse()
{
    const CCalcLib& library = CCalcLib::Instance();
    if (m_task.empty())
        m_task = "SOPT";
    if (m_theory.empty() && m_task != "ALIGN") {
        if (library.IsMechanics(m_basis))
            m_theory = "MECH";
        else if (library.IsSemiEmpirical(m_basis))
            m_theory = "SEMI";
        else
            m_theory = "HF";
    }
    if (StartsWithFindBest(m_preOpt) && m_preOptLevel.empty())
        m_preOptLevel = "MMFF";
    m_preOptFamily.clear();
    if (!m_preOptLevel.empty()) {
        if (library.IsMechanics(m_preOptLevel))
            m_preOptFamily = "MECH";
        else if (library.IsSemiEmpirical(m_preOptLevel))
            m_preOptFamily = "SEMI";
        else if (library.IsBasis(m_preOptLevel))
            m_preOptFamily = "HF";
    }
    if (m_energyOnly == 0 && m_task == "SOPT" &&
        IsInWordList(" MP2 RIMP2 MP3 MP4 CIS CIS(D) ", m_theory))
        m_energyOnly = 1;
    m_availability &= ~(kNMRAvailable | kUVVisAvailable);
    if (library.IsNMRAvailable(m_theory))
        m_availability |= kNMRAvailable;
    if (library.IsUVAvailable(m_theory))
        m_availability |= kUVVisAvailable;
}

std::string CCalcParser::OptionKeywords() const
{
    static const char* const kNames[kOptionCount] = {"WF=",   "HESSIAN=", "JOBTYPE=",
                                                     "FREQ=", "METHOD=",  "SBASIS="};
    // Written in this order: the Hessian first, then the wave function.
    static const int kOrder[kOptionCount] = {kHessianOption,   kWaveOption,   kJobTypeOption,
                                             kFrequencyOption, kMethodOption, kSecondaryBasisOption};
    std::string text;
    for (const int option : kOrder) {
        const std::string& value = m_options[static_cast<size_t>(option)];
        if (value.empty() || (option == kWaveOption && value == "DEFAULT"))
            continue;
        text += std::string(kNames[option]) + value + " ";
    }
    if (m_headerNumber != 0)
        AppendFormat(text, "RESTART=%d ", m_headerNumber);
    return text;
}
