// The calculation-description library: see KVCalc.h.  Test builds make
// variants of it: KVCALC_WITHOUT_NMR leaves IsNMRAvailable out (an outdated
// library); KVCALC_RECORDING notes every call in a log that the exported
// KVCalcLog returns, and writes an empty command list.
#include "KVCalc.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

// Keeps the entry points visible to a host that looks them up by name, even when the library is
// built with hidden symbols.
#define KVCALC_EXPORT __attribute__((visibility("default")))

namespace {

// One row of the method vocabulary. The code drives decisions elsewhere: ReadJob takes codes from
// 3 up as a theory and lower ones as a basis slot, and ProgramOf and the availability tests
// compare single codes.
struct CMethod
{
    const char* name;
    int code;
    const char* family;
};

// Searched from the top by exact name, so each name may stand here once. A name added with the
// wrong code changes more than IsMethod's answer: it also moves the keyword between THEORY and
// BASIS in the command list.
const CMethod kMethods[] = {
    {"SYBYL", 1, "Molecular Mechanics"},
    {"MMFF", 1, "Molecular Mechanics"},
    {"MMFF94", 1, "Molecular Mechanics"},
    {"MMFF94S", 1, "Molecular Mechanics"},
    {"MM2", 1, "Molecular Mechanics"},
    {"MM3", 1, "Molecular Mechanics"},
    {"CHARMM", 1, "Molecular Mechanics"},
    {"MMFFAQ", 1, "Molecular Mechanics"},
    {"AM1", 2, "Semi-Empirical"},
    {"AM1D", 2, "Semi-Empirical"},
    {"PM3", 2, "Semi-Empirical"},
    {"PM3D", 2, "Semi-Empirical"},
    {"MNDO", 2, "Semi-Empirical"},
    {"MNDOD", 2, "Semi-Empirical"},
    {"HF", 3, "Hartree-Fock"},
    {"T:HF", 3, "Hartree-Fock"},
    {"SVWN", 4, "Density-Functional"},
    {"BP", 4, "Density-Functional"},
    {"BLYP", 4, "Density-Functional"},
    {"EDF1", 4, "Density-Functional"},
    {"B3LYP", 4, "Density-Functional"},
    {"T:SVWN", 4, "Density-Functional"},
    {"T:BP", 4, "Density-Functional"},
    {"T:BLYP", 4, "Density-Functional"},
    {"T:B3LYP", 4, "Density-Functional"},
    {"MP2", 5, "Moller Plesset"},
    {"MP3", 5, "Moller Plesset"},
    {"MP4", 5, "Moller Plesset"},
    {"LMP2", 5, "Moller Plesset"},
    {"RIMP2", 5, "Moller Plesset"},
    {"T:LMP2", 5, "Moller Plesset"},
    {"CCSD", 6, "Coupled Cluster"},
    {"CCSD(T)", 6, "Coupled Cluster"},
    {"OD", 6, "Coupled Cluster"},
    {"OD(T)", 6, "Coupled Cluster"},
    {"G2", 8, "Composite"},
    {"G3", 8, "Composite"},
    {"CIS", 9, "Config. Interaction"},
    {"CIS(D)", 9, "Config. Interaction"},
};

// One string searched by InList for a name with a blank on both sides. Each literal therefore
// starts with a blank and the last one also ends with one; without them two names would run
// together, or the final name would not be found.
const char* const kBasisSets =
    " STO-3G 3-21G(*) 6-31G* 6-31G** 6-31+G* 6-311G* 6-311+G** DN* DN** STO-3G* MERCK"
    " 3-21G 3-21G* 4-21G 4-21G* 4-21G** 6-21G 6-21G* 6-21G** 4-31G 4-31G* 4-31G** 6-31G"
    " 6-31+G 6-31+G** 6-31++G 6-31++G* 6-31++G** 6-311G 6-311G** 6-311+G 6-311+G*"
    " 6-311++G 6-311++G* 6-311++G** D95V D95V* D95V** D95 D95* D95** MSV"
    " CC-PVDZ CC-PVDZ* CC-PVDZ** CC-PVDZ+ CC-PVDZ+* CC-PVDZ+** CC-PVDZ++ CC-PVDZ++* CC-PVDZ++**"
    " CC-PVTZ CC-PVTZ* CC-PVTZ** CC-PVTZ+ CC-PVTZ+* CC-PVTZ+** CC-PVTZ++ CC-PVTZ++* CC-PVTZ++**"
    " LAV3P LAV3P* LAV3P** LAV3P+ LAV3P+* LAV3P+** LACVP LACVP* LACVP** LACVP+ LACVP+* LACVP+**"
    " LAV1S LAV2D LAV2D* LAV2D** LAV2P LAV2P* LAV2P** LAV3D LAV3D* LAV3D** LACVD LACVD* LACVD**"
    " LACV3P LACV3P* LACV3P** LACV3P+ LACV3P+* LACV3P+** ";

// The order is visible to callers, because ListProp hands the names out by position.
const char* const kProperties[] = {
    "NOMOVE",  "TIDYSYM",    "PRINTMO",   "ORBE",       "PRINTS",      "NBO",      "POP",
    "NOPOP",   "MULPOP",     "NOMULPOP",  "BONDORDER",  "DEORTHOG",    "POSTHF",   "DIPOLE",
    "NODIPOLE", "PRINTIR",   "THERMO",    "PRINTFREQ",  "NOFREQ",      "ELCHARGE", "ELP",
    "TEMPERATURE", "PRESSURE", "MOMENTS", "SOLVENT",    "LOGP",        "PRINTNBO", "FSCALE",
    "WT",      "BTABLE",     "NEAREST",   "SYMTHRESH",  "QSAR",        "NOQSAR",   "AVGMASS",
    "APPROXFREQ", "VPTS",    "AARCS",     "APTS",       "SVD",         "SHELL",    "WITHIN",
    "SVDTHRESH", "PRINTEIG", "PRINTXCSF", "PRINTCOORDS",
};
const int kPropertyCount = static_cast<int>(sizeof(kProperties) / sizeof(kProperties[0]));

// Blank-delimited like kBasisSets. SP is not listed: it is CJob's default, and a token SP in the
// keywords is passed on as an option while the task stays SP.
const char* const kTasks = " SOPT OPT TSOPT SCONFANAL SLCONFANAL CONFANAL DYNCON ALIGN ";

// Grows with every noted call until KVCalcClearLog. It has no lock, so recorded calls must come
// from one thread at a time.
std::string g_log; // the recording variant's calls

void Note(const std::string& call)
{
#ifdef KVCALC_RECORDING
    g_log += call + "\n";
#else
    (void)call;
#endif
}

// Turns a null argument into an empty string, since building a std::string from a null pointer is
// undefined. The entry points pass their incoming texts through here.
std::string Text(const char* pText)
{
    return pText != nullptr ? pText : "";
}

// The result points into the static table, so it stays valid and must not be freed. An empty or
// unknown name gives null, which callers have to test before reading the code.
const CMethod* FindMethod(const std::string& name)
{
    for (const CMethod& method : kMethods)
        if (name == method.name)
            return &method;
    return nullptr;
}

bool InList(const char* pList, const std::string& word)
{
    // The blanks around the word force a whole-name match: "6-31G" becomes " 6-31G " and does not
    // hit "6-31G*". The empty word is refused first.
    return !word.empty() && std::strstr(pList, (" " + word + " ").c_str()) != nullptr;
}

std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    std::istringstream in(text);
    for (std::string token; in >> token;)
        tokens.push_back(token);
    return tokens;
}

// Splits into lines rather than words, so blanks inside a line survive. One carriage return at the
// end is removed, which makes CR LF text work, and lines left empty are dropped.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

std::string Key(const std::string& token)
{
    // Without an equals sign find returns npos and substr yields the whole token; "SCF=3" gives
    // "SCF".
    return token.substr(0, token.find('='));
}

// The job's task, theory, basis slot and the other job keywords.
struct CJob
{
    std::string task = "SP";
    // Empty until a token names a theory; ReadJob then derives it from the basis slot, so it is
    // filled in every job it returns.
    std::string theory;
    // Holds a basis set, a force field or a semi-empirical method, and stays empty when the
    // keywords name none of them.
    std::string basis;
    std::vector<std::string> options;
};

// Sorts each token into one slot of the job. When two tokens claim the same slot the later one
// wins. "OPT B3LYP 6-31G*" gives task OPT, theory B3LYP and basis 6-31G*; "PM3" alone gives basis
// PM3 and theory SEMI.
CJob ReadJob(const std::string& keywords)
{
    CJob job;
    for (const std::string& token : Tokens(keywords)) {
        // Recognition uses the part before the equals sign, so a recognised keyword loses its
        // value, while an option keeps the whole token.
        const std::string key = Key(token);
        const CMethod* pMethod = FindMethod(key);
        if (InList(kTasks, key))
            job.task = key;
        else if (pMethod != nullptr && pMethod->code >= 3)
            job.theory = key;
        else if (pMethod != nullptr || InList(kBasisSets, key))
            job.basis = key == "MERCK" ? "MMFF" : key;
        else
            job.options.push_back(token);
    }
    // Runs after the loop because the slot may be named by any token. Only methods of code 1 or 2
    // get into the slot, so a method found here is MECH or SEMI; a basis set or an empty slot
    // means HF. A theory named in the keywords is left alone.
    const CMethod* pSlot = FindMethod(job.basis);
    if (job.theory.empty())
        job.theory = pSlot == nullptr ? "HF" : (pSlot->code == 1 ? "MECH" : "SEMI");
    return job;
}

// Expects a job completed by ReadJob. MECH and SEMI are not names in kMethods, so they are tested
// before the lookup. Theories of the other codes, such as MP2 (5) or CIS (9), end as NONE.
std::string ProgramOf(const CJob& job)
{
    if (job.theory == "MECH")
        return "MECHANICS";
    if (job.theory == "SEMI")
        return "MOPAC";
    const CMethod* pTheory = FindMethod(job.theory);
    if (pTheory != nullptr && (pTheory->code == 3 || pTheory->code == 4))
        return "NWCHEM";
    return "NONE";
}

// Builds the list in the fixed order that KVCalc.h describes, each item ended by a newline. The
// text pointers may be null; elements must point to at least 104 counts.
std::string CommandText(const CJob& job, const char* initialKeywords,
                        const char* propertyKeywords, const char* previousProperties,
                        const char* graphicsRequests, const char* hessian,
                        const char* waveOption, const int* elements, int charge,
                        int multiplicity, int restart)
{
    std::string out = "PROGRAM=" + ProgramOf(job) + "\nTASK=" + job.task +
                      "\nTHEORY=" + job.theory + "\nBASIS=" + job.basis + "\n";
    out += "CHARGE=" + std::to_string(charge) + "\nMULTIPLICITY=" + std::to_string(multiplicity) +
           "\n";
    if (restart != 0)
        out += "RESTART=" + std::to_string(restart) + "\n";
    if (!Text(hessian).empty())
        out += "HESSIAN=" + Text(hessian) + "\n";
    if (!Text(waveOption).empty())
        out += "WF=" + Text(waveOption) + "\n";
    // The index is the atomic number, so entry 0 is left out. Methane, with elements[1] = 4 and
    // elements[6] = 1, gives "ELEMENT=1:4" and then "ELEMENT=6:1".
    for (int z = 1; z < 104; ++z)
        if (elements[z] > 0)
            out += "ELEMENT=" + std::to_string(z) + ":" + std::to_string(elements[z]) + "\n";
    for (const std::string& token : job.options)
        out += "OPTION=" + token + "\n";
    for (const std::string& token : Tokens(Text(propertyKeywords)))
        out += "PROPERTY=" + token + "\n";
    for (const std::string& token : Tokens(Text(previousProperties)))
        out += "PREVIOUS_PROPERTY=" + token + "\n";
    for (const std::string& token : Tokens(Text(initialKeywords)))
        out += "INITIAL=" + token + "\n";
    // Graphics requests go line by line, because one request may contain blanks that Tokens would
    // split at.
    for (const std::string& line : Lines(Text(graphicsRequests)))
        out += "GRAPHICS=" + line + "\n";
    return out;
}

// Writes at most size - 1 characters and a terminating NUL, cutting longer text silently. A null
// buffer or a size of zero or less is skipped, so callers can pass optional buffers straight
// through.
void CopyOut(const std::string& text, char* pBuffer, int size)
{
    if (pBuffer == nullptr || size <= 0)
        return;
    std::snprintf(pBuffer, static_cast<size_t>(size), "%s", text.c_str());
}

} // namespace

extern "C" {

KVCALC_EXPORT int IsBasis(const char* name)
{
    Note("IsBasis " + Text(name));
    return InList(kBasisSets, Text(name)) ? 1 : 0;
}

// Unlike the token handling in ReadJob, this compares the whole text, so a name followed by
// "=value" is not recognised.
KVCALC_EXPORT int IsProp(const char* name)
{
    Note("IsProp " + Text(name));
    for (const char* pProperty : kProperties)
        if (Text(name) == pProperty)
            return 1;
    return 0;
}

KVCALC_EXPORT int IsMethod(const char* name, char* family)
{
    Note("IsMethod " + Text(name));
    const CMethod* pMethod = FindMethod(Text(name));
    // A family buffer must hold the 1024 bytes assumed here. For an unknown name it is set to an
    // empty text, so no family from an earlier call stays in it.
    if (family != nullptr)
        CopyOut(pMethod != nullptr ? pMethod->family : "", family, 1024);
    return pMethod != nullptr ? pMethod->code : 0;
}

// Made for counting up from 0 until null comes back. The returned text is static and belongs to
// the library.
KVCALC_EXPORT const char* ListProp(int index)
{
    return index >= 0 && index < kPropertyCount ? kProperties[index] : nullptr;
}

KVCALC_EXPORT int IsUVAvailable(const char* theory)
{
    // The argument must be a method name by itself; a null or unknown one gives 0.
    const CMethod* pMethod = FindMethod(Text(theory));
    return pMethod != nullptr && (pMethod->code == 4 || pMethod->code == 9) ? 1 : 0;
}

#ifndef KVCALC_WITHOUT_NMR
KVCALC_EXPORT int IsNMRAvailable(const char* theory)
{
    const CMethod* pMethod = FindMethod(Text(theory));
    return pMethod != nullptr && (pMethod->code == 3 || pMethod->code == 4) ? 1 : 0;
}
#endif

// Checks the molecule, builds the list and copies it out whole or not at all. The success pointer
// must be valid and elements must have 104 entries, while null error and commands buffers are
// tolerated by CopyOut.
KVCALC_EXPORT void CmdList5(const char* jobKeywords, const char* initialKeywords,
                            const char* propertyKeywords, const char* previousProperties, int one,
                            const char* graphicsRequests, int zero, const char* hessian,
                            const char* waveOption, const int* elements, int charge,
                            int multiplicity, int restart, int charge2, int multiplicity2,
                            int one2, int productCode, int* success, char* error, int errorSize,
                            char* commands, int commandSize)
{
#ifdef KVCALC_RECORDING
    std::string elementText;
    // Starts at 0, unlike the loops that build the list, so the log also shows a count stored in
    // the unused first entry.
    for (int z = 0; z < 104; ++z)
        if (elements[z] != 0)
            elementText += std::to_string(z) + ":" + std::to_string(elements[z]) + " ";
    // Output pointers are logged as "out" or "null" instead of as addresses, which would differ
    // from run to run. The order follows the parameter list.
    const std::string arguments[] = {
        Text(jobKeywords), Text(initialKeywords), Text(propertyKeywords), Text(previousProperties),
        std::to_string(one), Text(graphicsRequests), std::to_string(zero), Text(hessian),
        Text(waveOption), elementText, std::to_string(charge), std::to_string(multiplicity),
        std::to_string(restart), std::to_string(charge2), std::to_string(multiplicity2),
        std::to_string(one2), std::to_string(productCode), success ? "out" : "null",
        error ? "out" : "null", std::to_string(errorSize), commands ? "out" : "null",
        std::to_string(commandSize)};
    std::string call = "CmdList5";
    for (const std::string& argument : arguments)
        call += "|" + argument;
    Note(call);
    *success = 1;
    CopyOut("", commands, commandSize);
    CopyOut("", error, errorSize);
    return;
#endif
    (void)one;
    (void)zero;
    (void)charge2;
    (void)multiplicity2;
    (void)one2;
    (void)productCode;
    // Cleared before any check, so a successful call leaves no old error text behind.
    CopyOut("", error, errorSize);
    int atoms = 0;
    // Sums the same range that CommandText lists, so entry 0 does not count as an atom.
    for (int z = 1; z < 104; ++z)
        atoms += elements[z];
    std::string text;
    if (atoms > 0)
        text = CommandText(ReadJob(Text(jobKeywords)), initialKeywords, propertyKeywords,
                           previousProperties, graphicsRequests, hessian, waveOption, elements,
                           charge, multiplicity, restart);
    if (atoms <= 0) {
        *success = 0;
        // This case is tested before the length, since the text is still empty here and would pass
        // as a list that fits.
        CopyOut("the molecule has no atoms", error, errorSize);
    } else if (static_cast<int>(text.size()) >= commandSize) {
        *success = 0;
        // The comparison uses >= because the terminating NUL needs a byte: a list of 100
        // characters needs a commandSize of at least 101.
        CopyOut("the command list is too long", error, errorSize);
        // Leaves the caller an empty list instead of one cut in the middle of an item.
        text.clear();
    } else {
        *success = 1;
    }
    CopyOut(text, commands, commandSize);
}

KVCALC_EXPORT const char* KVCalcLog()
{
    // The pointer reaches into g_log, so it holds only until the next noted call or
    // KVCalcClearLog; a caller that needs the text longer must copy it.
    return g_log.c_str();
}

KVCALC_EXPORT void KVCalcClearLog()
{
    g_log.clear();
}

} // extern "C"
