#pragma once

#include "core/calcsettings/WordSet.h"
#include "core/storage/LibraryBridge.h"

#include <array>
#include <string>

class CMsgStack;

// 104 entries: the number of atoms of each atomic number 0..103.
using CElementCounts = std::array<int, 104>;

// Fills the table from tokens "symbol=count" (case-insensitive symbols of
// elements 1..103; a count is its leading digits, 0 without any).  Other
// tokens are skipped; a later token for an element overwrites an earlier one.
void ParseElementCounts(const std::string& text, CElementCounts& counts);

// The calculation vocabulary: which names are tasks, theories, basis sets,
// force fields, semi-empirical methods and properties, and the job command
// list of a molecule.  The answers come from the run-time calculation-
// description library "KVCalc.dll" when it is loaded and complete, else from
// built-in word lists.  Word lists are texts with a blank before, between and
// after the words; membership is the case-sensitive search for " W ".
class CCalcLib
{
public:
    // Method family codes, one bit each (MethodFamily).
    static constexpr int kFamilyMechanics = 1;
    static constexpr int kFamilySemiEmpirical = 2;
    static constexpr int kFamilyHartreeFock = 4;
    static constexpr int kFamilyDensityFunctional = 8;
    static constexpr int kFamilyMollerPlesset = 16;
    static constexpr int kFamilyCoupled = 32;
    static constexpr int kFamilyConfigInteraction = 64;
    static constexpr int kFamilyComposite = 128;

    // Command-list results.
    static constexpr int kCommandsBuilt = 1;
    static constexpr int kNoLibrary = 2;
    static constexpr int kLibraryError = 16;

    explicit CCalcLib(const std::string& libraryName = "KVCalc.dll");
    CCalcLib(const CCalcLib&) = delete;
    CCalcLib& operator=(const CCalcLib&) = delete;

    // The one bridge of the program, loaded on first use.
    static CCalcLib& Instance();

    // 0 available, 1 not found, 2 incomplete.
    int LibraryState() const { return static_cast<int>(m_library.GetState()); }

    bool IsTask(const std::string& name) const;
    bool IsTheory(const std::string& name) const;
    bool IsMechanics(const std::string& name) const;
    bool IsSemiEmpirical(const std::string& name) const;
    bool IsMechanicsOrSemiEmpirical(const std::string& name) const;
    bool IsBasis(const std::string& name) const;
    bool IsProperty(const std::string& name) const;
    // False only for a name that is surely neither a theory nor a basis set
    // (by IsTheory and IsBasis): without the library one look-up in all
    // their lists at once; with it always true, the library being the judge.
    bool MayBeTheoryOrBasis(const std::string& name) const;
    bool IsUVAvailable(const std::string& theory) const;
    bool IsNMRAvailable(const std::string& theory) const;
    // A family code of the list above; 0 for none.
    int MethodFamily(const std::string& name) const;
    // The library's method code (1 mechanics, 2 semi-empirical, 3 and up
    // quantum-chemical); 0 for an unknown name and without the library.
    int MethodCode(const std::string& name) const;

    std::string PropertyKeywordList() const;
    std::string GraphicsKeywordList() const { return m_graphicsList; }
    std::string ConformerKeywordList() const { return m_conformerList; }
    std::string ConstraintKeywordList() const { return m_constraintList; }
    std::string SaveKeywordList() const { return m_saveList; }
    // The keywords that never reach the job: properties, graphics, saving
    // and conformer-search options.
    std::string NonJobKeywordList() const;

    // The job command list of a molecule from the library's CmdList5.
    // Answers 1 when built; 2 without a usable library ("KVCalc.dll not
    // found", "Missing KVCalc.dll routine"); 16 when the library reports an
    // error ("Molecule: <name>, <error>").  An empty result reads
    // "<Empty Command List>".
    int CommandList(const std::string& moleculeName, const std::string& jobKeywords,
                    const std::string& propertyKeywords, const std::string& previousProperties,
                    const std::string& graphicsRequests, const std::string& initialKeywords,
                    const std::string& hessian, const std::string& waveOption,
                    const std::string& elementCounts, int restart, std::string& commands,
                    int multiplicity, int charge, CMsgStack& messages) const;

private:
    using NameFn = int (*)(const char* name);
    using MethodFn = int (*)(const char* name, char* pFamily);
    using ListFn = const char* (*)(int index);
    using CommandFn = void (*)(const char* jobKeywords, const char* initialKeywords,
                               const char* propertyKeywords, const char* previousProperties,
                               int one, const char* graphicsRequests, int zero,
                               const char* hessian, const char* waveOption, const int* elements,
                               int charge, int multiplicity, int restart, int charge2,
                               int multiplicity2, int one2, int productCode, int* pSuccess,
                               char* pError, int errorSize, char* pCommands, int commandSize);

    bool Available() const { return m_library.GetState() == CLibraryBridge::State::Available; }
    // The library's method code and, when asked for, its family text.
    int AskMethod(const std::string& name, std::string* pFamily) const;

    NameFn m_pIsBasis = nullptr;
    NameFn m_pIsProp = nullptr;
    MethodFn m_pIsMethod = nullptr;
    CommandFn m_pCmdList5 = nullptr;
    ListFn m_pListProp = nullptr;
    NameFn m_pIsUVAvailable = nullptr;
    NameFn m_pIsNMRAvailable = nullptr;
    CLibraryBridge m_library;
    CWordSet m_taskList;
    CWordSet m_theoryList;
    CWordSet m_propertyList;
    CWordSet m_basisList;
    CWordSet m_mechanicsNames;
    CWordSet m_semiEmpiricalNames;
    CWordSet m_theoryOrBasisNames; // the theory, basis, mechanics and semi-empirical words
    std::string m_conformerList = " MAXCONFS WINDOW MAXITR STARTTEMP METHOD ";
    std::string m_graphicsList = " DUMPVOLUME GRAPHPREC GRAPHZERO ";
    std::string m_constraintList = " CONSTRAIN PARTIAL ";
    std::string m_saveList = " SAVEFILES RERUN ";
};

// Whether the word list holds the name: the search for blank, name, blank.
bool IsInWordList(const std::string& list, const std::string& name);
