#pragma once

#include "core/storage/LibraryBridge.h"

#include <mutex>
#include <string>

class CMsgStack;

// The bridge to the conformer and topology library "KVaux.dll": R/S stereo
// labels and the transition-state guess.  Atom, bond, constraint and arrow
// numbers count from 0.  The library works on one current molecule, an
// opaque handle that lives from C_createMolecule to C_freeMolecule within
// one operation (CConformerSession); the session holds the bridge's mutex
// for that whole time, so that a labelling on a worker thread and one on the
// GUI thread never interleave.
class CConformerLibrary
{
public:
    explicit CConformerLibrary(const std::string& libraryName = "KVaux.dll");
    CConformerLibrary(const CConformerLibrary&) = delete;
    CConformerLibrary& operator=(const CConformerLibrary&) = delete;

    // The one bridge of the program, loaded on first use.
    static CConformerLibrary& Instance();

    // True when loaded and complete; otherwise "File: KVaux.dll is missing."
    // or "File: KVaux.dll is out of date." goes on the list.
    bool IsAvailable(CMsgStack& messages) const { return m_library.IsAvailable(messages); }
    // The same answer without the message, for callers that drop it.
    bool IsAvailable() const { return m_library.GetState() == CLibraryBridge::State::Available; }

    // C_getAtom on the current molecule; the name becomes empty, then the
    // library's text when the call succeeded.  The call's result (non-zero
    // while the atom number is valid).
    int GetAtom(int atom, int& value, int& frozen, std::string& name, double& x, double& y,
                double& z);
    // C_getName on the current molecule into text, as GetAtom's name.
    int GetName(std::string& text);
    // Makes handle the current molecule and returns the previous one.
    int SetCurrentMolecule(int handle);
    int CurrentMolecule() const { return m_molecule; }

    // The other entry points, on the current molecule.
    void SetAtom(int atom, int element, int frozen, double x, double y, double z);
    void SetBond(int bond, int atomA, int atomB, int type);
    void SetConstraint(int constraint, int a, int b, int c, int d, double value, double second);
    int GetConstraint(int constraint, int atoms[4], double& value, double& second);
    void SetTransition(int arrow, int tailA, int tailB, int headA, int headB);
    int GetRS(int* pLabels);
    int StartReaction(const std::string& databasePath);
    int FinishReaction();

private:
    friend class CConformerSession;

    using CreateFn = int (*)(int atoms, int bonds, int constraints, int zero);
    using FreeFn = void (*)(int handle);
    using SetAtomFn = void (*)(int handle, int atom, int element, int frozen, int zero, double x,
                               double y, double z);
    using GetAtomFn = int (*)(int handle, int atom, int* pValue, int* pFrozen, const char** pName,
                              double* pX, double* pY, double* pZ);
    using SetBondFn = void (*)(int handle, int bond, int atomA, int atomB, int type);
    using GetBondFn = int (*)(int handle, int bond, int* pAtomA, int* pAtomB, int* pType);
    using SetConstraintFn = void (*)(int handle, int constraint, int a, int b, int c, int d,
                                     double value, double second);
    using GetConstraintFn = int (*)(int handle, int constraint, int* pA, int* pB, int* pC,
                                    int* pD, double* pValue, double* pSecond);
    using SetTransitionFn = void (*)(int handle, int arrow, int tailA, int tailB, int headA,
                                     int headB);
    using GetRSFn = int (*)(int handle, int* pLabels);
    using StartReactionFn = int (*)(int handle, const char* pPath);
    using FinishReactionFn = int (*)(int handle);
    using GetNameFn = int (*)(int handle, const char** pName);

    CreateFn m_pC_createMolecule = nullptr;
    FreeFn m_pC_freeMolecule = nullptr;
    SetAtomFn m_pC_setAtom = nullptr;
    GetAtomFn m_pC_getAtom = nullptr;
    SetBondFn m_pC_setBond = nullptr;
    GetBondFn m_pC_getBond = nullptr;
    SetConstraintFn m_pC_setConstraint = nullptr;
    GetConstraintFn m_pC_getConstraint = nullptr;
    SetTransitionFn m_pC_setTransition = nullptr;
    GetRSFn m_pC_getRS = nullptr;
    StartReactionFn m_pC_startReaction = nullptr;
    FinishReactionFn m_pC_finishReaction = nullptr;
    GetNameFn m_pC_getName = nullptr;
    CLibraryBridge m_library;
    int m_molecule = 0; // the current conformer molecule; 0 when none
    std::mutex m_moleculeMutex; // held from create to free
};

// One library molecule, from C_createMolecule to C_freeMolecule: it holds
// the bridge's mutex, makes the handle the current molecule, and on leaving
// frees it and clears the current molecule.  Only for an available bridge.
class CConformerSession
{
public:
    CConformerSession(CConformerLibrary& library, int atoms, int bonds, int constraints);
    ~CConformerSession();
    CConformerSession(const CConformerSession&) = delete;
    CConformerSession& operator=(const CConformerSession&) = delete;

    // False when the library returned no molecule.
    bool Created() const { return m_handle != 0; }

private:
    CConformerLibrary& m_library;
    std::lock_guard<std::mutex> m_lock;
    int m_handle = 0;
};
