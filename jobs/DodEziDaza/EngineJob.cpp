#include "EngineJob.h"

#include "core/model/Calculations.h"
#include "core/model/Keywords.h"
#include "core/render/ColorTable.h"
#include "core/storage/StringHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

enum class EKey
{
    Task,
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

struct CKeyRow
{
    EKey m_kind;
    const char* m_engineName; // the engine's word for it; for a refusal, what it asks for
};

// The keys the runner knows.  Methods name the engine's keyword; basis sets
// the NWChem library name.
const std::map<std::string, CKeyRow>& KeyTable()
{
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
        // Settings of the conformer, alignment and similarity tasks, which
        // are refused (or run elsewhere) themselves.
        {"CONFSEXAMINED", {EKey::Ignored, ""}},
        {"CONFSKEPT", {EKey::Ignored, ""}},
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
        {"CONFANAL", {EKey::NotAvailable, ""}},
        {"SCONFANAL", {EKey::NotAvailable, ""}},
        {"SLCONFANAL", {EKey::NotAvailable, ""}},
        {"DYNCON", {EKey::NotAvailable, ""}},
    };
    return table;
}

bool ParseInteger(const std::string& text, int& value)
{
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || number < -1000 || number > 1000)
        return false;
    value = static_cast<int>(number);
    return true;
}

unsigned Fail(std::string& error, unsigned code, const char* format, const std::string& name)
{
    FormatString(error, format, name.c_str());
    return code;
}

// The engine's word for a method or basis of the table.
std::string EngineName(const std::string& key)
{
    return KeyTable().at(key).m_engineName;
}

std::string Symbol(int element)
{
    return g_colorTable.ElementSymbol(element);
}

const char* MopacMultiplicity(int multiplicity)
{
    static const char* const kWords[] = {"",        "SINGLET", "DOUBLET", "TRIPLET",
                                         "QUARTET", "QUINTET", "SEXTET"};
    return multiplicity >= 1 && multiplicity <= 6 ? kWords[multiplicity] : "";
}

// The module's print of its final orbitals: energies, occupations and vectors.
const char* OrbitalPrint(const CEngineJob& job)
{
    return job.m_printOrbitals ? " print \"final vectors\" \"final vectors analysis\"\n" : "";
}

} // namespace

unsigned TranslateCalculation(const CCalculations& calculations, CEngineJob& job,
                              std::string& error)
{
    job = CEngineJob();
    job.m_charge = calculations.m_charge;
    job.m_multiplicity = calculations.m_multiplicity;
    const std::string line = ToUpper(calculations.KeywordLine());
    std::string method;
    std::string basis;
    EEngine engine = EEngine::Nwchem;
    size_t position = 0;
    for (std::string token = NextKeywordToken(line, position); !token.empty();
         token = NextKeywordToken(line, position)) {
        const std::string key = KeywordKey(token);
        const size_t equals = token.find('=');
        const std::string value =
            equals == std::string::npos ? std::string() : token.substr(equals + 1);
        const auto row = KeyTable().find(key);
        if (row == KeyTable().end())
            return Fail(error, kJobUnknownOption, "Unknown option %s", token);
        switch (row->second.m_kind) {
        case EKey::Task:
            job.m_task = key == "SOPT"  ? ETask::SinglePoint
                         : key == "OPT" ? ETask::Optimize
                                        : ETask::TransitionState;
            break;
        case EKey::Frequencies:
            if (!value.empty())
                return Fail(error, kJobUnknownOption, "Unknown option %s", token);
            job.m_frequencies = true;
            break;
        case EKey::Mopac:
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
            basis = key;
            break;
        case EKey::Charge:
            if (!ParseInteger(value, job.m_charge))
                return Fail(error, kJobUnknownOption, "Unknown option %s", token);
            break;
        case EKey::Multiplicity:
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
            return Fail(error, kJobNotAvailable, "Option %s is not available",
                        key + " (" + row->second.m_engineName + ")");
        }
    }
    if (method.empty())
        method = "HF";
    job.m_method = method;
    job.m_engine = engine;
    const bool semiEmpirical = engine == EEngine::Mopac;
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
    if (!semiEmpirical) {
        if (basis.empty())
            return Fail(error, kJobNotAvailable, "Method %s is not available",
                        method + " without a basis set");
        job.m_basis = EngineName(basis);
    }
    if (semiEmpirical && job.m_multiplicity > 6)
        return Fail(error, kJobNotAvailable, "Method %s is not available",
                    method + " for this multiplicity");
    return 0;
}

std::vector<std::string> MappedMethods(EEngine engine)
{
    std::vector<std::string> methods;
    for (const auto& row : KeyTable())
        if (row.second.m_kind == (engine == EEngine::Mopac      ? EKey::Mopac
                                  : engine == EEngine::Nwchem ? EKey::Nwchem
                                                              : EKey::ForceField))
            methods.push_back(row.first);
    return methods;
}

std::string MopacInput(const CEngineJob& job, const std::vector<CEngineAtom>& atoms,
                       const std::string& title)
{
    std::string keywords = job.m_method;
    // FORCE computes the vibrations at the given geometry: 1SCF would stop it.
    if (job.m_task == ETask::SinglePoint && !job.m_frequencies)
        keywords += " 1SCF";
    else if (job.m_task == ETask::TransitionState)
        keywords += " TS";
    if (job.m_frequencies)
        keywords += " FORCE";
    // The final orbitals printed as canonical eigenvectors in the output (the
    // auxiliary file, from which the runner reads them, holds them anyway).
    if (job.m_printOrbitals)
        keywords += " VECTORS EIGEN";
    if (job.m_charge != 0)
        keywords += " CHARGE=" + std::to_string(job.m_charge);
    if (job.m_multiplicity != 1)
        keywords += std::string(" ") + MopacMultiplicity(job.m_multiplicity) + " UHF";
    keywords += " AUX(PRECISION=9) GEO-OK THREADS=1";
    std::string text = keywords + "\n" + title + "\n\n";
    for (const CEngineAtom& atom : atoms)
        AppendFormat(text, "%-2s %18.12f 1 %18.12f 1 %18.12f 1\n", Symbol(atom.m_element).c_str(),
                     atom.m_xyz[0], atom.m_xyz[1], atom.m_xyz[2]);
    return text;
}

std::string NwchemInput(const CEngineJob& job, const std::vector<CEngineAtom>& atoms,
                        const std::string& title)
{
    std::string text = "start job\ntitle \"" + title + "\"\nscratch_dir .\npermanent_dir .\n";
    AppendFormat(text, "charge %d\n", job.m_charge);
    // The engine keeps the document's frame: grids and coordinates stay where
    // the document has them.
    text += "geometry units angstrom nocenter noautoz noautosym\n";
    for (const CEngineAtom& atom : atoms)
        AppendFormat(text, " %-2s %20.12f %20.12f %20.12f\n", Symbol(atom.m_element).c_str(),
                     atom.m_xyz[0], atom.m_xyz[1], atom.m_xyz[2]);
    text += "end\nbasis\n * library " + job.m_basis + "\nend\n";
    const std::string& method = job.m_method;
    std::string module = "scf";
    if (method == "HF" || method == "MP2" || method == "CCSD" || method == "CCSD(T)") {
        AppendFormat(text, "scf\n nopen %d\n %s\n%send\n", job.m_multiplicity - 1,
                     job.m_multiplicity == 1 ? "rhf" : "uhf", OrbitalPrint(job));
        if (method != "HF")
            module = EngineName(method);
    } else {
        module = "dft";
        AppendFormat(text, "dft\n xc %s\n mult %d\n print \"mulliken ao\"\n%send\n",
                     EngineName(method).c_str(), job.m_multiplicity, OrbitalPrint(job));
    }
    const char* operation = job.m_task == ETask::SinglePoint ? "energy"
                            : job.m_task == ETask::Optimize  ? "optimize"
                                                             : "saddle";
    if (!(job.m_frequencies && job.m_task == ETask::SinglePoint))
        AppendFormat(text, "task %s %s\n", module.c_str(), operation);
    if (job.m_frequencies)
        AppendFormat(text, "task %s freq\n", module.c_str());
    // The dipole moment of the final density.
    if (module == "scf" || module == "dft")
        AppendFormat(text, "property\n dipole\n mulliken\nend\ntask %s property\n", module.c_str());
    return text;
}

std::string ForceFieldKeys(const CEngineJob& job)
{
    std::string keys = EngineName(job.m_method);
    if (job.m_task == ETask::SinglePoint)
        keys += " DO_PROPARC";
    return keys + " PRINT=10";
}
