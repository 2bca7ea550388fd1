/*
 * Classifies calculation keywords and has command lists built, using routines of KVCalc.dll when
 * they are available and built-in word lists otherwise. The constructor binds the routines and
 * joins the lists; the single shared object comes from Instance. Tests for theories, mechanics and
 * semi-empirical methods rest on the number AskMethod gets from the library, and MethodFamily
 * combines that number with the family text. Library pointers may be called only after Available
 * has said yes, and AskMethod leaves that check to its callers. Command lists have no built-in
 * substitute, so CommandList fails without the library.
 */
#include "core/calcsettings/CalcLib.h"

#include "core/render/ColorTable.h"
#include "core/storage/MsgStack.h"
#include "core/storage/Preferences.h"
#include "core/storage/StringHelpers.h"

#include <cctype>
#include <sstream>
#include <vector>

namespace {

constexpr const char* kSourceFile = "VUZovu/CalcLib";
// The IsMethod routine is not told this size, so the buffer has to be ample for any family name.
// The two sizes below are passed along with their buffers.
constexpr int kFamilyTextSize = 1024;
constexpr int kErrorSize = 1024;
constexpr int kCommandSize = 10000;

// The names the single tests know besides the lists (MERCK is a basis-list
// word but no mechanics name; AM1D, PM3D and MNDOD are no basis-list words).
constexpr const char* kMechanicsNames = " SYBYL MMFF MMFF94 MMFF94S MM2 MM3 CHARMM MMFFAQ ";
// The list begins and ends with a blank, because IsInWordList accepts a name only between two
// blanks.
constexpr const char* kSemiEmpiricalNames = " AM1 AM1D PM3 PM3D MNDO MNDOD ";

// Each piece has to keep its blank at both ends, since Join adds no separator and the words at the
// seams would otherwise merge.
const char* const kTheoryPieces[] = {
    " HF MP2 ",        " T:HF T:SVWN T:BP T:BLYP T:B3LYP T:LMP2 ", " HF SVWN BP BLYP EDF1 B3LYP ",
    " MP2 MP3 MP4 ",   " CCSD CCSD(T) OD OD(T) G2 G3 ",          " CIS CIS(D) ",
};

// Family rows are padded to one width, as the list has always been laid out.
const char* const kBasisPieces[] = {
    " SYBYL MMFF MERCK ",
    " AM1 PM3 MNDO ",
    " STO-3G 3-21G(*) 6-31G* 6-31G** 6-31+G* 6-311G* 6-311+G** ",
    " DN* DN** ",
    " STO-3G* ",
    " 3-21G     3-21G*                  ",
    " 4-21G     4-21G*      4-21G**     ",
    " 6-21G     6-21G*      6-21G**     ",
    " 4-31G     4-31G*      4-31G**     ",
    " 6-31G                             ",
    " 6-31+G                6-31+G**    ",
    " 6-31++G   6-31++G*    6-31++G**   ",
    " 6-311G                6-311G**    ",
    " 6-311+G   6-311+G*                ",
    " 6-311++G  6-311++G*   6-311++G**  ",
    " D95V      D95V*       D95V**      ",
    " D95       D95*        D95**       ",
    " MSV ",
    " CC-PVDZ   CC-PVDZ*    CC-PVDZ**   ",
    " CC-PVDZ+  CC-PVDZ+*   CC-PVDZ+**  ",
    " CC-PVDZ++ CC-PVDZ++*  CC-PVDZ++** ",
    " CC-PVTZ   CC-PVTZ*    CC-PVTZ**   ",
    " CC-PVTZ+  CC-PVTZ+*   CC-PVTZ+**  ",
    " CC-PVTZ++ CC-PVTZ++*  CC-PVTZ++** ",
    " LAV3P     LAV3P*      LAV3P**     ",
    " LAV3P+    LAV3P+*     LAV3P+**    ",
    " LACVP     LACVP*      LACVP**     ",
    " LACVP+    LACVP+*     LACVP+**    ",
    " LAV1S ",
    " LAV2D     LAV2D*      LAV2D**     ",
    " LAV2P     LAV2P*      LAV2P**     ",
    " LAV3D     LAV3D*      LAV3D**     ",
    " LACVD     LACVD*      LACVD**     ",
    " LACV3P    LACV3P*     LACV3P**    ",
    " LACV3P+   LACV3P+*    LACV3P+**   ",};

const char* const kPropertyPieces[] = {
    " NOMOVE TIDYSYM PRINTMO ORBE PRINTS ",
    " NBO POP NOPOP MULPOP NOMULPOP BONDORDER ",
    " DEORTHOG POSTHF DIPOLE NODIPOLE ",
    " PRINTIR THERMO PRINTFREQ NOFREQ ELCHARGE ELP ",
    " TEMPERATURE PRESSURE MOMENTS SOLVENT LOGP ",
    " PRINTNBO FSCALE WT BTABLE NEAREST ",
    " SYMTHRESH QSAR NOQSAR AVGMASS ",
    " APPROXFREQ VPTS AARCS APTS SVD SHELL WITHIN SVDTHRESH ",
    " PRINTEIG PRINTXCSF PRINTCOORDS ",};

// The array size is deduced, so pieces can be added to a list without changing a count.
template <size_t N> std::string Join(const char* const (&pieces)[N])
{
    std::string list;
    for (const char* pPiece : pieces)
        list += pPiece;
    return list;
}

// Leading decimal digits; 0 when there are none.
int LeadingNumber(const std::string& text)
{
    int value = 0;
    for (char c : text) {
        // The limit is tested before multiplying, so the largest possible result is 100000000 * 10
        // + 9 = 1000000009, which still fits an int. The cast is needed because isdigit is
        // undefined for negative char values.
        if (!std::isdigit(static_cast<unsigned char>(c)) || value > 100000000)
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

bool IsInWordList(const std::string& list, const std::string& name)
{
    // Every place of the name, looking for a blank on both sides, so that no
    // blank-padded copy of the name is built.
    const size_t length = name.size();
    // Starts at 1 because a blank must come before the name, and stops when no character is left
    // behind it, so both neighbours can be read without leaving the list. In " 6-31G* 6-31G " the
    // name "6-31G" is first refused for the "*" behind it and then accepted. Upper and lower case
    // count as different.
    for (size_t at = list.find(name, 1); at != std::string::npos && at + length < list.size();
         at = list.find(name, at + 1))
        if (list[at - 1] == ' ' && list[at + length] == ' ')
            return true;
    return false;
}

// Reads blank-separated pairs into an array indexed by element number: "C=6 H=12" sets entry 6 to
// 6 and entry 1 to 12. All entries are cleared first. Unknown symbols are skipped, a symbol
// without "=" gets 0, and of repeated symbols the last one counts.
void ParseElementCounts(const std::string& text, CElementCounts& counts)
{
    counts.fill(0);
    std::istringstream tokens(text);
    std::string token;
    while (tokens >> token) {
        const size_t equals = token.find('=');
        std::string symbol = token.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : token.substr(equals + 1);
        const int element = g_colorTable.ElementFromSymbolNoCase(symbol);
        // Entry 0 belongs to no element, and numbers beyond the array are dropped instead of being
        // written outside it.
        if (element >= 1 && element < static_cast<int>(counts.size()))
            counts[static_cast<size_t>(element)] = LeadingNumber(value);
    }
}

CCalcLib::CCalcLib(const std::string& libraryName)
    : m_library(libraryName, "KVCalc.dll not found", "Missing KVCalc.dll routine", kSourceFile),
      m_taskList(" SOPT OPT TSOPT SCONFANAL SLCONFANAL CONFANAL DYNCON ALIGN "),
      m_theoryList(Join(kTheoryPieces)), m_propertyList(Join(kPropertyPieces)),
      m_basisList(Join(kBasisPieces)), m_mechanicsNames(kMechanicsNames),
      m_semiEmpiricalNames(kSemiEmpiricalNames),
      m_theoryOrBasisNames(Join(kTheoryPieces) + Join(kBasisPieces) + kMechanicsNames +
                           kSemiEmpiricalNames)
{
    // The strings are the names under which the library exports its routines and must match them
    // exactly.
    m_library.Resolve("IsBasis", m_pIsBasis);
    m_library.Resolve("IsProp", m_pIsProp);
    m_library.Resolve("IsMethod", m_pIsMethod);
    m_library.Resolve("ListProp", m_pListProp);
    m_library.Resolve("CmdList5", m_pCmdList5);
    m_library.Resolve("IsUVAvailable", m_pIsUVAvailable);
    m_library.Resolve("IsNMRAvailable", m_pIsNMRAvailable);
}

// Created at the first call, so the library is not touched before someone asks for it. The
// language makes this first creation safe across threads.
CCalcLib& CCalcLib::Instance()
{
    static CCalcLib s_library;
    return s_library;
}

// Must be called only when the library is available, as the pointer is used unchecked. Without
// pFamily only the number is wanted and no buffer is made.
int CCalcLib::AskMethod(const std::string& name, std::string* pFamily) const
{
    if (pFamily == nullptr)
        return m_pIsMethod(name.c_str(), nullptr);
    std::vector<char> family(kFamilyTextSize, '\0');
    const int code = m_pIsMethod(name.c_str(), family.data());
    // Ends the text within the buffer even if the routine filled it to the last byte.
    family.back() = '\0';
    *pFamily = family.data();
    return code;
}

bool CCalcLib::IsTask(const std::string& name) const
{
    return m_taskList.Contains(name);
}

// Codes 1 and 2 are the mechanics and semi-empirical methods tested below, so theories begin at 3.
// "BLYP" is accepted by name, whatever code the library gives it.
bool CCalcLib::IsTheory(const std::string& name) const
{
    if (!Available())
        return m_theoryList.Contains(name);
    return name == "BLYP" || AskMethod(name, nullptr) >= 3;
}

bool CCalcLib::IsMechanics(const std::string& name) const
{
    return Available() ? AskMethod(name, nullptr) == 1 : m_mechanicsNames.Contains(name);
}

bool CCalcLib::IsSemiEmpirical(const std::string& name) const
{
    return Available() ? AskMethod(name, nullptr) == 2 : m_semiEmpiricalNames.Contains(name);
}

bool CCalcLib::IsMechanicsOrSemiEmpirical(const std::string& name) const
{
    return IsMechanics(name) || IsSemiEmpirical(name);
}

// Mechanics and semi-empirical names count as a basis too. They are tested first because the basis
// list lacks some of them: without the library, "AM1D" is accepted only through this step.
bool CCalcLib::IsBasis(const std::string& name) const
{
    if (IsMechanicsOrSemiEmpirical(name))
        return true;
    return Available() ? m_pIsBasis(name.c_str()) != 0 : m_basisList.Contains(name);
}

// A quick test whose yes proves nothing: with the library present it is true for any name, and
// IsTheory or IsBasis has to decide. Without the library a no is reliable, as the joined list
// covers all the names those two look up.
bool CCalcLib::MayBeTheoryOrBasis(const std::string& name) const
{
    return Available() || m_theoryOrBasisNames.Contains(name);
}

bool CCalcLib::IsProperty(const std::string& name) const
{
    return Available() ? m_pIsProp(name.c_str()) != 0 : m_propertyList.Contains(name);
}

// There is no built-in list for this, so without the library the answer is no for every theory.
bool CCalcLib::IsUVAvailable(const std::string& theory) const
{
    return Available() && m_pIsUVAvailable(theory.c_str()) != 0;
}

bool CCalcLib::IsNMRAvailable(const std::string& theory) const
{
    return Available() && m_pIsNMRAvailable(theory.c_str()) != 0;
}

// Returns 0 for an unknown name. The steps before the availability check work without the library;
// other theories, "HF" for example, give 0 when it is absent.
int CCalcLib::MethodFamily(const std::string& name) const
{
    // The upper-case copy serves only the fixed words compared here. The library and the word
    // lists get the name as it was passed.
    const std::string upper = ToUpper(name);
    // A force field or semi-empirical method (the method a result stores)
    // belongs to its theory's family as much as the theory's own word does.
    if (upper == "MECH" || IsMechanics(name))
        return kFamilyMechanics;
    if (upper == "SEMI" || IsSemiEmpirical(name))
        return kFamilySemiEmpirical;
    if (upper == "BLYP")
        return kFamilyDensityFunctional;
    if (!Available())
        return 0;
    std::string family;
    const int code = AskMethod(name, &family);
    if (code == 0)
        return 0;
    if (family == "Hartree-Fock")
        return kFamilyHartreeFock;
    if (family == "Density-Functional")
        return kFamilyDensityFunctional;
    if (family == "Moller Plesset")
        return kFamilyMollerPlesset;
    // Family text and code are mixed, so the order of these tests decides. Codes 6 and 7 are taken
    // as coupled before the text for configuration interaction is looked at, and code 8 counts
    // only when no text has matched.
    if (code == 6 || code == 7)
        return kFamilyCoupled;
    if (family == "Config. Interaction")
        return kFamilyConfigInteraction;
    if (code == 8)
        return kFamilyComposite;
    return 0;
}

// Here 0 can mean that the library is absent as well as being the library's own answer.
int CCalcLib::MethodCode(const std::string& name) const
{
    if (!Available())
        return 0;
    std::string unused;
    return AskMethod(name, &unused);
}

std::string CCalcLib::PropertyKeywordList() const
{
    if (!Available())
        return m_propertyList.Text();
    std::string list;
    // The library does not tell how many keywords it has; they are fetched by index until it
    // returns null. Every word gets a blank before it and the list one at its end, the same form
    // as the built-in list, so lists can be joined directly.
    for (int i = 0;; ++i) {
        const char* pKeyword = m_pListProp(i);
        if (pKeyword == nullptr)
            break;
        list += " ";
        list += pKeyword;
    }
    return list + " ";
}

std::string CCalcLib::NonJobKeywordList() const
{
    return PropertyKeywordList() + m_graphicsList + m_saveList + m_conformerList;
}

// Has three outcomes. Without the library the commands are emptied, a warning is added and
// kNoLibrary is returned. If the library reports an error, its text is added with the molecule's
// name and kLibraryError is returned. Otherwise the result is kCommandsBuilt.
int CCalcLib::CommandList(const std::string& moleculeName, const std::string& jobKeywords,
                          const std::string& propertyKeywords, const std::string& previousProperties,
                          const std::string& graphicsRequests, const std::string& initialKeywords,
                          const std::string& hessian, const std::string& waveOption,
                          const std::string& elementCounts, int restart, std::string& commands,
                          int multiplicity, int charge, CMsgStack& messages) const
{
    // "Default" in any case means no special choice and is passed as empty text.
    const std::string wave = ToUpper(waveOption) == "DEFAULT" ? std::string() : waveOption;
    if (!Available()) {
        commands.clear();
        // Tells a library that was not found from one that lacks a needed routine.
        const bool missing = m_library.GetState() == CLibraryBridge::State::Missing;
        messages.Add(kMsgWarning, missing ? "KVCalc.dll not found" : "Missing KVCalc.dll routine",
                     kSourceFile, __LINE__);
        return kNoLibrary;
    }
    CElementCounts counts;
    ParseElementCounts(elementCounts, counts);
    std::vector<char> error(kErrorSize, '\0');
    std::vector<char> output(kCommandSize, '\0');
    int success = 0;
    m_pCmdList5(jobKeywords.c_str(), initialKeywords.c_str(), propertyKeywords.c_str(),
                previousProperties.c_str(), 1, graphicsRequests.c_str(), 0, hessian.c_str(),
                wave.c_str(), counts.data(), charge, multiplicity, restart, charge, multiplicity, 1,
                GetPreferences().m_calcLibraryWord, &success, error.data(), kErrorSize,
                output.data(), kCommandSize);
    // The library's texts are ended within their buffers, whatever it wrote.
    error.back() = '\0';
    output.back() = '\0';
    // Copied before success is tested, so the caller gets the library's output in the error case
    // too.
    commands = output.data();
    // After a library call the commands are therefore never empty, and callers have to go by the
    // return code instead of testing for empty text.
    if (commands.empty())
        commands = "<Empty Command List>";
    if (success == 0) {
        messages.Add(kMsgProduct, "Molecule: " + moleculeName + ", " + error.data(), kSourceFile,
                     __LINE__);
        return kLibraryError;
    }
    return kCommandsBuilt;
}
