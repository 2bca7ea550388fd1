#pragma once

// A molecule's calculation as an engine run: the keyword line translated
// through a table of the keys the list runner knows, and the engine input
// texts written from it.
#include <string>
#include <vector>

class CCalculations;

enum class EEngine
{
    Mopac,     // semi-empirical methods
    Nwchem,    // Hartree-Fock, DFT and correlated methods
    ForceField // molecular mechanics, in the minimiser library
};

enum class ETask
{
    SinglePoint,
    Optimize,
    TransitionState
};

struct CEngineJob
{
    EEngine m_engine = EEngine::Nwchem;
    ETask m_task = ETask::SinglePoint;
    bool m_frequencies = false;
    bool m_printOrbitals = false; // the final orbitals printed and read back
    std::string m_method;         // the line's name: AM1, HF, B3LYP, MMFF, ...
    std::string m_basis;          // the engine's library name (NWChem only)
    int m_charge = 0;
    int m_multiplicity = 1;
};

// Job error codes the runner stores on a molecule (0: success).
constexpr unsigned kJobUnknownOption = 1;
constexpr unsigned kJobNotAvailable = 2;
constexpr unsigned kJobEngineMissing = 3;
constexpr unsigned kJobEngineFailed = 4;
constexpr unsigned kJobOutputDamaged = 5;
constexpr unsigned kJobTimeLimit = 6;
constexpr unsigned kJobNoAtoms = 7;
constexpr unsigned kJobStorage = 8;
constexpr unsigned kJobTerminated = 14;
// An engine ended by a signal: this plus the signal number.
constexpr unsigned kJobEngineSignal = 0x100;

// Translates the description; 0, or a job error code with its text in error.
unsigned TranslateCalculation(const CCalculations& calculations, CEngineJob& job,
                              std::string& error);

// The methods the table maps, for each engine (the table's test runs them all).
std::vector<std::string> MappedMethods(EEngine engine);

// One atom of the engine input: atomic number and position in Angstrom.
struct CEngineAtom
{
    int m_element = 0;
    double m_xyz[3] = {0, 0, 0};
};

// The input file's text; `title` is one line of printable text.
std::string MopacInput(const CEngineJob& job, const std::vector<CEngineAtom>& atoms,
                       const std::string& title);
std::string NwchemInput(const CEngineJob& job, const std::vector<CEngineAtom>& atoms,
                        const std::string& title);
// The minimiser library's keyword line of a force-field job: its force-field
// word, and an energy without moving the atoms for a single point.
std::string ForceFieldKeys(const CEngineJob& job);
