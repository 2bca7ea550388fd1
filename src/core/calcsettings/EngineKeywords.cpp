/*
 * Turns the keyword line of a calculation into a job for one of three engines: NWChem, MOPAC or
 * the force-field minimiser. One table gives each known key a kind and, where needed, the engine's
 * word. TranslateCalculation walks the line from left to right, lets the kind decide what each
 * token changes in the job, and settles afterwards what depends on the whole line, such as the
 * default method and the need for a basis set. It answers 0 for a job that can run, else a code
 * with an error text. The other functions look keys up in the same table or run the translation
 * just for its verdict.
 */
#include "core/calcsettings/EngineKeywords.h"

#include "core/calcsettings/Calculations.h"
#include "core/calcsettings/Keywords.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace {

// The kind selects the branch in TranslateCalculation. That switch has no default, so a new kind
// without its own case would let its keys pass with no effect. EngineKeyword and MappedMethods
// also choose by kind and may need the new one too.
enum class EKey
{
    Task,
    ConformerTask, // a conformer search first, then an optimisation of its lowest
    ConformerCount,
    Frequencies,
    Mopac,
    Nwchem,
    ForceField,
    Basis,
    Charge,
    Multiplicity,
    PrintOrbitals,
    Ignored,      // no engine effect: always done this way, or nothing the runner stores
    NotAvailable, // a known method the engines lack
    Refused,      // an option the runner cannot carry out: the job fails with the reason
};

// The engine name points to a string literal and is never freed. EngineKeyword hands it out for
// methods, force fields and basis sets only; for a refusal it becomes part of the error text.
struct CKeyRow
{
    EKey m_kind;
    const char* m_engineName; // the engine's word for it; for a refusal, what it asks for
};

// The keys the runner knows.  Methods name the engine's keyword; basis sets
// the NWChem library name.
const std::map<std::string, CKeyRow>& KeyTable()
{
    // Built once, on the first call, and constant from then on. Keys must be in upper case,
    // because the look-up is exact and the line is upper-cased before it. Two spellings may share
    // one engine word, as "3-21G*" and "3-21G(*)" do. If a key were listed twice, the map would
    // keep just one of the rows.
    static const std::map<std::string, CKeyRow> table = {
        {"SOPT", {EKey::Task, "energy"}},
        {"OPT", {EKey::Task, "optimize"}},
        {"TSOPT", {EKey::Task, "saddle"}},
        {"FREQ", {EKey::Frequencies, ""}},
        {"AM1", {EKey::Mopac, "AM1"}},
        {"PM3", {EKey::Mopac, "PM3"}},
        {"MNDO", {EKey::Mopac, "MNDO"}},
        {"PM6", {EKey::Mopac, "PM6"}},
        {"PM7", {EKey::Mopac, "PM7"}},
        {"RM1", {EKey::Mopac, "RM1"}},
        {"HF", {EKey::Nwchem, "scf"}},
        {"B3LYP", {EKey::Nwchem, "b3lyp"}},
        {"BLYP", {EKey::Nwchem, "becke88 lyp"}},
        {"BP", {EKey::Nwchem, "becke88 perdew86"}},
        {"SVWN", {EKey::Nwchem, "slater vwn_5"}},
        {"PBE", {EKey::Nwchem, "xpbe96 cpbe96"}},
        {"MP2", {EKey::Nwchem, "mp2"}},
        {"CCSD", {EKey::Nwchem, "ccsd"}},
        {"CCSD(T)", {EKey::Nwchem, "ccsd(t)"}},
        {"STO-3G", {EKey::Basis, "sto-3g"}},
        {"3-21G", {EKey::Basis, "3-21g"}},
        {"3-21G*", {EKey::Basis, "3-21g*"}},
        {"3-21G(*)", {EKey::Basis, "3-21g*"}},
        {"6-31G", {EKey::Basis, "6-31g"}},
        {"6-31G*", {EKey::Basis, "6-31g*"}},
        {"6-31G**", {EKey::Basis, "6-31g**"}},
        {"6-31+G*", {EKey::Basis, "6-31+g*"}},
        {"6-311G*", {EKey::Basis, "6-311g*"}},
        {"6-311+G**", {EKey::Basis, "6-311+g**"}},
        {"6-311++G**", {EKey::Basis, "6-311++g**"}},
        {"6-311++G(3DF,3PD)", {EKey::Basis, "6-311++g(3df,3pd)"}},
        {"CC-PVDZ", {EKey::Basis, "cc-pvdz"}},
        {"CC-PVTZ", {EKey::Basis, "cc-pvtz"}},
        {"CHARGE", {EKey::Charge, ""}},
        {"MULTIPLICITY", {EKey::Multiplicity, ""}},
        {"MULT", {EKey::Multiplicity, ""}},
        {"PRINTMO", {EKey::PrintOrbitals, ""}},
        // Charges are always reported and no symmetry is used.
        {"POP", {EKey::Ignored, ""}},
        {"MULPOP", {EKey::Ignored, ""}},
        {"NOSYMTRY", {EKey::Ignored, ""}},
        {"UNITS", {EKey::Ignored, ""}},
        // Frequency runs print their vibrations and thermochemistry anyway;
        // the engines converge by their own criteria; the energy is always
        // computed; an optimisation starts from the document's geometry, so
        // a cheaper first pass would change only the time it takes.
        {"THERMO", {EKey::Ignored, ""}},
        {"PRINTFREQ", {EKey::Ignored, ""}},
        {"CONVERGE", {EKey::Ignored, ""}},
        {"ONLYENERGY", {EKey::Ignored, ""}},
        {"PREOPT", {EKey::Ignored, ""}},
        {"CONFANAL", {EKey::ConformerTask, "distribution"}},
        {"SCONFANAL", {EKey::ConformerTask, "equilibrium"}},
        // The conformer tasks' counts; other tasks have no use for them.
        {"CONFSEXAMINED", {EKey::ConformerCount, ""}},
        {"CONFSKEPT", {EKey::ConformerCount, ""}},
        // Settings of the alignment and similarity tasks, which run elsewhere.
        {"NOGENERATE", {EKey::Ignored, ""}},
        {"MAXMATCHES", {EKey::Ignored, ""}},
        {"MINSCORE", {EKey::Ignored, ""}},
        {"ALIGNSTRUCT", {EKey::Ignored, ""}},
        // Asked for by the dialog but not passed to the engines: running
        // without them would give a different result than the one asked for.
        {"CONSTRAIN", {EKey::Refused, "constraints"}},
        {"PARTIAL", {EKey::Refused, "frozen atoms"}},
        {"UVVIS", {EKey::Refused, "UV/vis spectra"}},
        {"NMR", {EKey::Refused, "NMR shifts"}},
        {"IRC", {EKey::Refused, "reaction paths"}},
        {"ESTATE", {EKey::Refused, "excited states"}},
        {"DUALBASIS", {EKey::Refused, "dual basis sets"}},
        {"STDECP", {EKey::Refused, "pseudopotentials"}},
        {"FINDBEST", {EKey::Refused, "a conformer search before the optimisation"}},
        {"MMFF", {EKey::ForceField, "MMFF94"}},
        {"MMFF94", {EKey::ForceField, "MMFF94"}},
        {"MERCK", {EKey::ForceField, "MMFF94"}},
        {"MMFF94S", {EKey::ForceField, "MMFF94S"}},
        {"MMFFAQ", {EKey::ForceField, "MMFFAQ"}},
        {"SYBYL", {EKey::ForceField, "SYBYL"}},
        {"MM2", {EKey::ForceField, "MM2"}},
        {"MM3", {EKey::ForceField, "MM3"}},
        {"CHARMM", {EKey::ForceField, "CHARMM"}},
        {"EDF1", {EKey::NotAvailable, ""}},
        {"EDF2", {EKey::NotAvailable, ""}},
        {"LOCALMP2", {EKey::NotAvailable, ""}},
        {"G3(MP2)", {EKey::NotAvailable, ""}},
        {"T1", {EKey::NotAvailable, ""}},
        {"6-311++G(2DF,2PD)", {EKey::NotAvailable, ""}},
        {"MP3", {EKey::NotAvailable, ""}},
        {"MP4", {EKey::NotAvailable, ""}},
        {"LMP2", {EKey::NotAvailable, ""}},
        {"RIMP2", {EKey::NotAvailable, ""}},
        {"CIS", {EKey::NotAvailable, ""}},
        {"CIS(D)", {EKey::NotAvailable, ""}},
        {"G2", {EKey::NotAvailable, ""}},
        {"G3", {EKey::NotAvailable, ""}},
        {"OD", {EKey::NotAvailable, ""}},
        {"OD(T)", {EKey::NotAvailable, ""}},
        {"ALIGN", {EKey::NotAvailable, ""}},
        {"SLCONFANAL", {EKey::NotAvailable, ""}},
        {"DYNCON", {EKey::NotAvailable, ""}},
    };
    return table;
}

bool ParseInteger(const std::string& text, int& value)
{
    // strtol stops at the first character that is not part of the number, so the test of *end
    // refuses "2X". Empty text needs its own test, since there the end is reached at once. A
    // number too large for long comes back as the largest long and fails the range test, so the
    // cast never loses digits. On failure the value stays untouched.
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < -1000 || number > 1000)
        return false;
    value = static_cast<int>(number);
    return true;
}

// A conformer count: a whole number from 1 to 100,000.
bool ParseCount(const std::string& text, int& value)
{
    // Works like ParseInteger with other limits: "1" and "100000" pass, "0" and "100001" do not.
    // As 0 is never stored, the caller can use it for "no count given".
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < 1 || number > 100000)
        return false;
    value = static_cast<int>(number);
    return true;
}

// The format must hold exactly one %s. The name goes in as an argument, so a percent sign in a
// token is not taken as formatting. Handing the code back lets callers report and leave in one
// statement.
unsigned Fail(std::string& error, unsigned code, const char* format, const std::string& name)
{
    FormatString(error, format, name.c_str());
    return code;
}

} // namespace

// The error text is written only on failure. The job is filled step by step, so after a result
// other than 0 it holds just what was set up to that point and must not be run.
unsigned TranslateCalculation(const CCalculations& calculations, CEngineJob& job,
                              std::string& error)
{
    job = CEngineJob();
    // Charge and multiplicity start from the description's own values; CHARGE and MULTIPLICITY or
    // MULT in the line replace them.
    job.m_charge = calculations.m_charge;
    job.m_multiplicity = calculations.m_multiplicity;
    const std::string line = ToUpper(calculations.KeywordLine());
    std::string method;
    std::string basis;
    // The engine starts as NWChem to fit the default method HF, which is filled in after the loop
    // when the line names none.
    EEngine engine = EEngine::Nwchem;
    std::string conformerTask;
    // 0 stands for a count that was not given; the defaults are put in after the loop.
    int examined = 0;
    int kept = 0;
    size_t position = 0;
    for (std::string token = NextKeywordToken(line, position); !token.empty();
         token = NextKeywordToken(line, position)) {
        const std::string key = KeywordKey(token);
        const size_t equals = token.find('=');
        // The value is what follows the first equals sign: "CHARGE=-1" gives "-1". A token without
        // the sign gives empty text, which CHARGE and MULTIPLICITY refuse but FREQ requires.
        const std::string value =
            equals == std::string::npos ? std::string() : token.substr(equals + 1);
        const auto row = KeyTable().find(key);
        // An unknown key ends the translation instead of being skipped, so no job runs without an
        // option that was asked for.
        if (row == KeyTable().end())
            return Fail(error, kJobUnknownOption, "Unknown option %s", token);
        switch (row->second.m_kind) {
        case EKey::Task:
            // OPT after a conformer task is that task's own optimisation.
            if (!conformerTask.empty() && key == "OPT")
                break;
            // Among task keywords the last one counts: "OPT SOPT" gives a single point.
            job.m_task = key == "SOPT"  ? ETask::SinglePoint
                         : key == "OPT" ? ETask::Optimize
                                        : ETask::TransitionState;
            // SOPT or TSOPT after a conformer task cancels it, so "CONFANAL SOPT" is a plain
            // single point, while "CONFANAL OPT" left the case above and keeps its search.
            conformerTask.clear();
            break;
        case EKey::ConformerTask:
            // The conformer task sets the optimisation itself, so OPT may stand before it, after
            // it or not at all.
            job.m_task = ETask::Optimize;
            conformerTask = key;
            break;
        // The counts are only remembered here, because the conformer task they belong to may come
        // later in the line.
        case EKey::ConformerCount:
            // A count written without its value asks for nothing.
            if (equals != std::string::npos &&
                !ParseCount(value, key == "CONFSKEPT" ? kept : examined))
                return Fail(error, kJobUnknownOption, "Unknown option %s", token);
            break;
        case EKey::Frequencies:
            if (!value.empty())
                return Fail(error, kJobUnknownOption, "Unknown option %s", token);
            job.m_frequencies = true;
            break;
        case EKey::Mopac:
            // Method and engine are set together in each of the three method cases, so they fit
            // each other when several methods are named: "AM1 B3LYP" ends as B3LYP on NWChem.
            method = key;
            engine = EEngine::Mopac;
            break;
        case EKey::Nwchem:
            method = key;
            engine = EEngine::Nwchem;
            break;
        case EKey::ForceField:
            method = key;
            engine = EEngine::ForceField;
            break;
        case EKey::Basis:
            // The key is kept, not the engine's word: whether a basis is used at all depends on
            // the engine, which a later token can still change.
            basis = key;
            break;
        case EKey::Charge:
            if (!ParseInteger(value, job.m_charge))
                return Fail(error, kJobUnknownOption, "Unknown option %s", token);
            break;
        case EKey::Multiplicity:
            // ParseInteger also lets zero and negative numbers through, which are valid for a
            // charge but not for a multiplicity, hence the second test.
            if (!ParseInteger(value, job.m_multiplicity) || job.m_multiplicity < 1)
                return Fail(error, kJobUnknownOption, "Unknown option %s", token);
            break;
        case EKey::PrintOrbitals:
            job.m_printOrbitals = true;
            break;
        case EKey::Ignored:
            break;
        case EKey::NotAvailable:
            return Fail(error, kJobNotAvailable, "Method %s is not available", key);
        case EKey::Refused:
            // The reason is added in brackets: NMR reads "Option NMR (NMR shifts) is not
            // available".
            return Fail(error, kJobNotAvailable, "Option %s is not available",
                        key + " (" + row->second.m_engineName + ")");
        }
    }
    // The engine needs no change here: it leaves its starting value only together with a method,
    // so an empty method means it is still NWChem.
    if (method.empty())
        method = "HF";
    job.m_method = method;
    job.m_engine = engine;
    if (!conformerTask.empty()) {
        // Counts without a conformer task are checked for their form in the loop but never reach
        // the job.
        job.m_conformersExamined = examined > 0 ? examined : kDefaultConformersExamined;
        // Only CONFANAL sets a number to keep, and never more than are examined: 50 examined and
        // 80 to keep gives 50.
        if (conformerTask == "CONFANAL")
            job.m_conformersKept =
                std::min(kept > 0 ? kept : kDefaultConformersKept, job.m_conformersExamined);
    }
    const bool semiEmpirical = engine == EEngine::Mopac;
    // Force fields are settled here and return before the basis check, so they run without a basis
    // set, and one named in the line is ignored.
    if (engine == EEngine::ForceField) {
        // The minimiser finds minima and energies only.
        if (job.m_task == ETask::TransitionState)
            return Fail(error, kJobNotAvailable, "Method %s is not available",
                        method + " for a transition state");
        if (job.m_frequencies)
            return Fail(error, kJobNotAvailable, "Method %s is not available",
                        method + " for frequencies");
        return 0;
    }
    // MOPAC methods need no basis set either; one in the line has no effect. For NWChem it is
    // required, also when HF was only filled in as the default.
    if (!semiEmpirical) {
        if (basis.empty())
            return Fail(error, kJobNotAvailable, "Method %s is not available",
                        method + " without a basis set");
        // The basis key came from a table row of kind Basis, so the look-up always finds a name:
        // "3-21G(*)" becomes "3-21g*".
        job.m_basis = EngineKeyword(basis);
    }
    // Checked last, when both the method and the final multiplicity are known: 6 still passes, 7
    // is refused.
    if (semiEmpirical && job.m_multiplicity > 6)
        return Fail(error, kJobNotAvailable, "Method %s is not available",
                    method + " for this multiplicity");
    return 0;
}

std::vector<std::string> MappedMethods(EEngine engine)
{
    std::vector<std::string> methods;
    // The map is sorted by key, so the names come in that order and not as the table is written:
    // for MOPAC AM1, MNDO, PM3, PM6, PM7, RM1.
    for (const auto& row : KeyTable())
        if (row.second.m_kind == (engine == EEngine::Mopac    ? EKey::Mopac
                                  : engine == EEngine::Nwchem ? EKey::Nwchem
                                                              : EKey::ForceField))
            methods.push_back(row.first);
    return methods;
}

// Answers the engine's word for a method, force field or basis set, and empty text for an unknown
// key or one of another kind, such as a task. The key has to be in upper case, as it is looked up
// unchanged.
std::string EngineKeyword(const std::string& key)
{
    const auto row = KeyTable().find(key);
    if (row == KeyTable().end())
        return std::string();
    switch (row->second.m_kind) {
    case EKey::Mopac:
    case EKey::Nwchem:
    case EKey::ForceField:
    case EKey::Basis:
        return row->second.m_engineName;
    default:
        return std::string();
    }
}

bool IsSimilarityCalculation(const CCalculations& calculations)
{
    return !SelectKeywords(calculations.KeywordLine(), " ALIGN ").empty();
}

unsigned CheckCalculationRuns(const CCalculations& calculations, std::string& reason)
{
    // TranslateCalculation leaves the text alone on success, so an old reason would otherwise
    // remain.
    reason.clear();
    // This has to come before the translation: ALIGN is listed there as not available, so a
    // similarity calculation would be refused instead of answering 0.
    if (IsSimilarityCalculation(calculations))
        return 0;
    // The job is thrown away; only the code and the reason matter. Using the real translation
    // keeps this check in step with what a run would accept.
    CEngineJob job;
    return TranslateCalculation(calculations, job, reason);
}
