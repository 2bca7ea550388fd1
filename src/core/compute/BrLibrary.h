#pragma once

#include "core/storage/LibraryBridge.h"

#include <string>

class CConstraint;
class CGeometry;
class CMsgStack;

// How many atoms a constraint of a kind the libraries know names; 0 for other kinds.
int ConstraintAtomCount(const CConstraint& constraint);

// The bridge to the builder library, whose entry points live in the
// minimiser's library file "VUZar.dll" while its messages name "KVBr.dll".
// It chooses default fold values (the number of positions a bond or atom
// turns through in a conformer search).  Atom, bond and constraint numbers
// passed to the library count from 0.
class CBrLibrary
{
public:
    explicit CBrLibrary(const std::string& libraryName = "VUZar.dll");
    CBrLibrary(const CBrLibrary&) = delete;
    CBrLibrary& operator=(const CBrLibrary&) = delete;

    // The one bridge of the program, loaded on first use.
    static CBrLibrary& Instance();

    // True when loaded and complete; otherwise "File: KVBr.dll is missing."
    // or "File: KVBr.dll is out of date." goes on the list.
    bool IsAvailable(CMsgStack& messages) const { return m_library.IsAvailable(messages); }

    // Hands the geometry (atoms, bonds, fixed constraints) to the library
    // and takes its fold values; only a changed value marks the geometry's
    // structure modified.  False, folds untouched, when the library is
    // unavailable.  `rule` is the conformer selection rule of the
    // preferences.  Not re-entrant.
    bool SelectDefaultFolds(CGeometry& geometry, int rule, CMsgStack& messages);

    // Every atom's and bond's fold value to 0, without the library and
    // without marking anything modified.
    static void ClearFolds(CGeometry& geometry);

private:
    using CreateFn = int (*)(int atoms, int bonds, int constraints);
    using FreeFn = void (*)(int handle);
    using AtomFn = void (*)(int handle, int atom, int element, int frozen, int zero, double x,
                            double y, double z);
    using BondFn = void (*)(int handle, int bond, int atomA, int atomB, int type);
    using ConstraintFn = void (*)(int handle, int constraint, int a, int b, int c, int d,
                                  double target, double second);
    using SelectFn = void (*)(int handle, int* pBondFolds, int* pAtomFolds, int* pScratch,
                              int rule);

    void SendStructure(CGeometry& geometry) const;
    void TakeFolds(CGeometry& geometry, int rule) const;

    CreateFn m_pC_createMolecule = nullptr;
    FreeFn m_pC_freeMolecule = nullptr;
    AtomFn m_pC_setAtom = nullptr;
    BondFn m_pC_setBond = nullptr;
    ConstraintFn m_pC_setConstraint = nullptr;
    SelectFn m_pC_selectBR2 = nullptr;
    CLibraryBridge m_library;
    int m_molecule = 0; // the builder molecule of the running call; 0 when none
};
