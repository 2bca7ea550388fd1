#pragma once

// A calculation's keyword line as the engines here run it: one table of the
// keys they know, which decides for every key whether it is translated for
// the engine, has no engine effect, or is refused with the reason.  The list
// runner builds its engine job from it, and the front end asks it before it
// submits anything, so that a calculation the runner would refuse is never
// sent.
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
    // The conformer tasks: a search of this many force-field conformers
    // comes first (0: none), its lowest becomes the geometry on which the
    // rest of the job (an optimisation with the method) runs.  The lowest
    // m_conformersKept of them (0: none) become the molecule's conformer
    // library.
    int m_conformersExamined = 0;
    int m_conformersKept = 0;
};

// The counts of a conformer task whose line gives none.
constexpr int kDefaultConformersExamined = 100;
constexpr int kDefaultConformersKept = 100;

// Job error codes the runner stores on a molecule (0: success).
constexpr unsigned kJobUnknownOption = 1;
constexpr unsigned kJobNotAvailable = 2;
constexpr unsigned kJobEngineMissing = 3;
constexpr unsigned kJobEngineFailed = 4;
constexpr unsigned kJobOutputDamaged = 5;
constexpr unsigned kJobTimeLimit = 6;
constexpr unsigned kJobNoAtoms = 7;
constexpr unsigned kJobStorage = 8;
// What a molecule's log says while its run goes on: the runner ended without
// storing the run's own end (killed outright).
constexpr unsigned kJobRunnerLost = 9;
constexpr unsigned kJobTerminated = 14;
// An engine ended by a signal: this plus the signal number.
constexpr unsigned kJobEngineSignal = 0x100;

// Translates the description; 0, or a job error code with its text in error.
unsigned TranslateCalculation(const CCalculations& calculations, CEngineJob& job,
                              std::string& error);

// The methods the table maps, for each engine (the table's test runs them all).
std::vector<std::string> MappedMethods(EEngine engine);

// The engine's word for a method or basis set the table maps; empty for
// any other key.
std::string EngineKeyword(const std::string& key);

// Whether the runner runs the description as a similarity search (the task
// ALIGN) rather than through an engine.
bool IsSimilarityCalculation(const CCalculations& calculations);

// Whether the runner can carry out the description as it stands: 0, or the
// job error code it would fail the job with and that failure's text in
// reason.  A similarity search always runs.
unsigned CheckCalculationRuns(const CCalculations& calculations, std::string& reason);
