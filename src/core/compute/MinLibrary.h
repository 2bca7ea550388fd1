#pragma once

#include "core/storage/LibraryBridge.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CCFDList;
class CGeometry;
class CMsgStack;

// Told that the minimiser has published a step or ended a run.  Called on the
// minimiser's thread: an implementation only posts a note to its own thread.
class CMinimizerListener
{
public:
    virtual ~CMinimizerListener() = default;
    virtual void MinimizerStepped() = 0;
};

// The values of the last published step, read together under the mutex.
struct CMinimizerStep
{
    double m_energy = 0.0; // kcal/mol
    double m_convergence = 0.0;
    int32_t m_count = 0;
};

// The bridge to the force-field minimiser library "VUZar.dll", loaded at run
// time.  One program-wide instance; the library stays loaded to the end.
// A run is prepared on the GUI thread (Setup), runs on a worker thread (Run,
// whose step callback calls StoreStep) and is finished there (Finish), or
// all three on the caller's thread (MinimizeMolecule).  The
// coordinate buffer and the step values are shared between the threads under
// the mutex.  A run belongs to the owner that prepared it (a molecule):
// coordinates go back to that owner only.
class CMinLibrary
{
public:
    using StepCallback = void (*)(const double* pCoordinates, const double* pEnergy,
                                  const double* pConvergence, const int* pCount);
    using OutputCallback = void (*)(const char* pText);

    // Loads the library by the loader's names and resolves its entry points.
    explicit CMinLibrary(const std::string& libraryName = "VUZar.dll");
    ~CMinLibrary();
    CMinLibrary(const CMinLibrary&) = delete;
    CMinLibrary& operator=(const CMinLibrary&) = delete;

    // The one minimiser that serves the whole program, loaded on first use.
    static CMinLibrary& Instance();
    // That minimiser if it has been made, else null: for the callers that
    // have nothing to do without it, so that they do not load it (loading
    // takes milliseconds).
    static CMinLibrary* Made();
    // Whether a minimisation runs: false, without making the minimiser,
    // while it has not been made.
    static bool AnyActive();

    // True when the library and all its entry points are loaded; otherwise
    // "File: VUZar.dll is missing." or "File: VUZar.dll missing function."
    // goes on the list.
    bool CheckLibrary(CMsgStack& messages) const;
    bool IsActive() const { return m_active.load(); }
    // The library's own word that it is a stand-in, not a minimiser; empty
    // for a real library (one that does not export "QvStandInNote").
    std::string StandInNote() const;

    // Hands the geometry (atoms, bonds, fixed constraints, folds) and the
    // keyword line to the library; fills the buffer with the atoms' positions
    // and makes the bridge active for pOwner.  An empty keyword line takes
    // the geometry's own calculation keywords.  False, with a message, when
    // the library is unusable, there are no atoms, a run is active or the
    // library refuses.  The bridge is claimed at once, so that of two
    // threads setting up at the same time one is refused.
    [[nodiscard]] bool Setup(CGeometry& geometry, const std::string& keywordLine,
                             CMsgStack& messages, const void* pOwner);
    // Installs the function the library calls after every step.
    void SetStepCallback(StepCallback pCallback);
    // Minimises the prepared molecule; the step callback runs during the
    // call.  The library's result; 11 without the library.  A result that
    // is a failure (the force field could not be set up) is kept as the
    // run's failure.
    int Run();
    // Why the last set-up or run failed, for every caller to say so: empty
    // after a set-up and run that worked.  A failed run moved nothing and
    // has no energy.
    std::string Failure() const;
    // What the last set-up warned of although the run goes ahead (a metal
    // without bonds, which the force field holds by charge and contact
    // alone); empty when nothing.
    std::string Warning() const;
    // Whether the last run, prepared for pOwner, has ended and failed.
    bool FailedFor(const void* pOwner) const;
    // Frees the library molecule, clears the active flag and sets the step
    // count to 250.  The buffer keeps the last coordinates.
    void Finish();
    // The synchronous road: Setup, Run with MinimizerStepCallback, the
    // coordinates back into the geometry (its own owner), Finish.  False with
    // a message when the set-up fails or the run's result is not 0 (the
    // coordinates the run delivered are copied all the same).
    [[nodiscard]] bool MinimizeMolecule(CGeometry& geometry, const std::string& keywordLine,
                                        CMsgStack& messages);
    // The step callback of MinimizeMolecule: stores the step into the bridge
    // whose synchronous run is in progress.
    static void MinimizerStepCallback(const double* pCoordinates, const double* pEnergy,
                                      const double* pConvergence, const int* pCount);
    // A property of the set-up molecule by key ("@PROP(ENERGY)"); the
    // library's result, 11 without the library.  The text, when given, gets
    // the value in the format and must hold 64 bytes.
    int GetProperty(const std::string& key, char* pText, const char* format, double& value);
    // The library's log lines go to the callback (null for none).
    void SetOutputCallback(OutputCallback pCallback);

    // Single calls on the set-up molecule, for the property run and the
    // conformer searches.  None checks that the library is there: they are
    // made between a successful Setup and Finish.  Atom and bond indices
    // are 0-based (sent plus 1) for the first four; the others' atom
    // numbers go as given.
    void SetAtomFold(int atom, int fold);
    void SetBond(int firstAtom, int secondAtom, int bondType);
    void SetBondFold(int bond, int fold);
    // -1 for an absent atom, which the library gets as 0.
    void SetConstraint(int unused, int a, int b, int c, int d, double target);
    void ConvertFolds();
    void AddCfdTerm(uint32_t kind, int group, int count, const int* pAtoms, double value,
                    int mode);
    void AddPharmacophorePoint(uint32_t kind, int attribute, const double* pPosition,
                               double radius, double secondValue, int mark);
    // Match `match` of the last conformer search; its aligned coordinates
    // go into the coordinate buffer.  The library's result.
    int GetAlignment(int match, double& score, double& secondValue, int& matchedCount,
                     double transform[16], double& furtherValue, int& reflected);
    void SetTemplateCenter(const double* pPosition, double radius, double weight, int mark);
    void SetTemplateSegment(int count, const int* pAtoms);
    void SetTemplateMap(int count, const int* pAtoms);
    // The geometry's feature groups as CFD terms, atoms numbered by their
    // place in the atom list plus 1.  Returns 0.
    int SetCFDTerms(CGeometry& geometry);
    // Every feature record, with its mark of the selector (0 align, 1 similarity).
    void SetPharmacophoreTerms(const CCFDList& features, int markSelector);
    // The library keeps no message of its own to read back.
    std::string LastMessage() const { return {}; }
    // The coordinate buffer as it stands (3 doubles per atom).
    std::vector<double> CoordinateBuffer() const;
    // While active: asks the library to stop at its next step and frees the
    // buffer, so that later steps publish no coordinates.
    void Cancel();
    // How often Cancel was called (lets callers check they stop it only when due).
    int32_t CancelCount() const { return m_cancelCount; }

    // The step callback's work: stores the values and, while the buffer
    // exists, copies 3 doubles per atom of it from the coordinates.
    void StoreStep(const double* pCoordinates, const double* pEnergy, const double* pConvergence,
                   const int* pCount);
    CMinimizerStep GetStep() const;
    // The number of atoms the buffer holds (0 after a cancel).
    int32_t AtomCount() const;
    // The buffer into the owner's atoms, keeping their centroid; nothing for
    // another owner, or without a buffer.  An owner whose atom count changed
    // cancels the run and gets nothing.  Answers whether it copied.
    bool CopyMinimizerCoordinates(CGeometry& geometry, const void* pOwner);
    // An owner that goes away: its run is cancelled and forgotten, so no
    // later owner at the same address receives its coordinates.
    void ForgetOwner(const void* pOwner);

    // Step notes: at most one is pending at a time.  NotifyStep tells the
    // listener unless a note is already pending; StepTaken, called by the
    // listener's thread before it reads the step, lets the next one through.
    // NotifyEnd, the note of a released run, is always told.
    void SetListener(CMinimizerListener* pListener);
    void NotifyStep();
    void NotifyEnd();
    void StepTaken() { m_stepPending.store(false); }

private:
    // The library's entry points in the order they are resolved.
    enum EntryPoint : int
    {
        kSetMinimizeCB,
        kCreateMolecule,
        kSetAtom,
        kSetBond,
        kSetConstraint,
        kSetKeys,
        kStartMinimize,
        kSetSoftKill,
        kFinishMinimize,
        kFreeMolecule,
        kFreeStatics,
        kSetOutputCB,
        kGetProperty,
        kSetCfdTerm,
        kSetPharm,
        kGetAlignRotxConf,
        kSetBondFold,
        kSetAtomFold,
        kConvertFolds,
        kSetTemplateCenter,
        kSetTemplateSegment,
        kSetTemplateMap,
        kEntryPointCount
    };
    // The entry point as its function type; null when not resolved.
    template <typename Fn> Fn Entry(EntryPoint entry) const
    {
        return reinterpret_cast<Fn>(m_entryPoints[entry]);
    }

    bool CreateMolecule(CGeometry& geometry, const std::string& keywordLine, CMsgStack& messages);
    void SetFailure(const std::string& text);
    void SetWarning(const std::string& text);
    // The failure a library result stands for; empty for a run that worked.
    static std::string FailureText(int result);
    void SendStructure(CGeometry& geometry);
    void FreeMolecule();

    pthread_mutex_t m_mutex = PTHREAD_MUTEX_INITIALIZER;
    // guarded by m_mutex
    std::vector<double> m_coordinates; // 3 per atom; empty when none
    int32_t m_atomCount = 0;
    CMinimizerStep m_step;
    std::string m_failure;
    std::string m_warning;
    // GUI thread only
    std::vector<double> m_pulledCoordinates; // the buffer as last copied out
    const void* m_pOwner = nullptr;
    int32_t m_cancelCount = 0;
    // set on the GUI thread, cleared by the worker on release
    std::atomic<bool> m_active{false};
    int m_molecule = 0;

    bool IsLoadedAndComplete() const;

    CLibraryBridge m_library;
    void* m_entryPoints[kEntryPointCount] = {};
    void* m_pStandInNote = nullptr;

    std::atomic<bool> m_stepPending{false};
    std::mutex m_listenerMutex;
    CMinimizerListener* m_pListener = nullptr; // guarded by m_listenerMutex
};

// The property run: the molecule evaluated under "DO_PROPARC " plus the
// keywords, then the property of the key read back (an empty key: the
// evaluated energy).  The value starts at 0.0 and the text (64 bytes, or
// null) empty; a refused set-up makes the text "Bad Molecule".  True when
// the run and the read-back both gave 0.
bool ComputeMinimizerProperty(CGeometry& geometry, double& value, char* pText,
                              const std::string& keywords, const std::string& key,
                              CMinLibrary& minimizer = CMinLibrary::Instance());
// The geometry's MMFF94 logP, kept in the geometry until its structure
// changes; 0.0 without a run for a geometry without atoms.  On failure the
// value is left as it was and nothing is kept.
bool GetMmffLogP(CGeometry& geometry, double& value, const std::string& keywords,
                 CMinLibrary& minimizer = CMinLibrary::Instance());

