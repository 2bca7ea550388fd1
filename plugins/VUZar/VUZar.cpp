// The exported entry points: each checks its arguments, calls into the
// library's state and lets no exception out.
#include "VUZar.h"

#include "BuilderMolecule.h"
#include "MmLibrary.h"
#include "MmMolecule.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Bytes that getMmProp may write to the caller's text, the closing null included, so at most 63
// characters of a formatted value get through.
constexpr size_t kPropertyTextSize = 64;
constexpr int kFailure = 1;

// The builder molecules by handle (the builder runs on the GUI thread, but
// the table costs nothing to guard).
struct CBuilderTable
{
    // Held for the whole of each table access, including the work done on a molecule found there.
    std::mutex m_mutex;
    std::map<int, std::unique_ptr<CBuilderMolecule>> m_molecules;
    // Handles start at 1 because BR_createMolecule returns 0 for failure. The number only grows,
    // so a freed handle is not given out again.
    int m_nextHandle = 1;
};

CBuilderTable& Builders()
{
    // Built on the first call, and C++ makes that initialisation thread-safe, so the first entry
    // point to need the table may come from any thread.
    static CBuilderTable s_table;
    return s_table;
}

// Runs the body; an exception makes the failure value, logged.
template <typename Result, typename Body> Result Guarded(Result failure, Body body)
{
    try {
        // The failure value fixes the result type, so whatever the body returns is converted to
        // that type.
        return body();
    } catch (const std::exception& error) {
        CMmLibrary::Instance().Log(std::string("Force-field library error: ") + error.what());
    } catch (...) {
        CMmLibrary::Instance().Log("Force-field library error.");
    }
    return failure;
}

template <typename Body> void GuardedVoid(Body body)
{
    // Guarded must have a value to return, so the body is wrapped to yield a 0 that nobody reads.
    Guarded(0, [&body] {
        body();
        return 0;
    });
}

// Runs the body on the minimiser molecule of the handle, when there is one.
template <typename Body> void WithMolecule(int handle, Body body)
{
    GuardedVoid([&] {
        // With an unknown handle the body is skipped, and the caller gets no result to tell it so.
        if (const auto pMolecule = CMmLibrary::Instance().Find(handle))
            body(*pMolecule);
    });
}

std::vector<int> AtomList(int count, const int* atoms)
{
    // The numbers are copied, so the caller's array need not outlive the call. A count of 3 with
    // {4, 5, 9} gives those three; a count of 0 or less, or a null array, gives an empty list.
    return count > 0 && atoms != nullptr ? std::vector<int>(atoms, atoms + count)
                                         : std::vector<int>();
}

} // namespace

// ---- minimiser ----

VUZAR_EXPORT void MM_SetMinimizeCB(VuzarStepCallback pCallback)
{
    CMmLibrary::Instance().SetStepCallback(pCallback);
}

VUZAR_EXPORT void MMSetOutputCB(VuzarOutputCallback pCallback)
{
    CMmLibrary::Instance().SetOutputCallback(pCallback);
}

VUZAR_EXPORT int createMmMolecule(int atomsPlusOne, int constraintsPlusOne, const char* fixedKeys,
                                  int* pReturnCode)
{
    // Both sizes arrive one too high, so 11 and 3 create a molecule of 10 atoms and 2 constraints.
    // A null key text is passed on as an empty one.
    const int handle = Guarded(0, [&] {
        return CMmLibrary::Instance().Create(atomsPlusOne - 1, constraintsPlusOne - 1,
                                             fixedKeys != nullptr ? fixedKeys : "");
    });
    // A handle of 0 also stands for an exception caught by Guarded, so the return code is derived
    // from the handle alone and covers both ways to fail.
    if (pReturnCode != nullptr)
        *pReturnCode = handle != 0 ? 0 : kFailure;
    return handle;
}

VUZAR_EXPORT int setMmKeys(int handle, const char* keys)
{
    return Guarded(kFailure, [&] {
        const auto pMolecule = CMmLibrary::Instance().Find(handle);
        // Null keys are refused here, unlike in createMmMolecule, and leave the molecule's present
        // keys as they are.
        if (!pMolecule || keys == nullptr)
            return kFailure;
        pMolecule->SetKeys(keys);
        return 0;
    });
}

VUZAR_EXPORT void setMmAtom(int handle, int atom, int element, const char* name,
                            const char* charge, const double* xyz, int frozen)
{
    WithMolecule(handle, [&](CMmMolecule& molecule) {
        molecule.SetAtom(atom, element, name, charge, xyz, frozen != 0);
    });
}

VUZAR_EXPORT void setMmBond(int handle, int atomA, int atomB, int type)
{
    WithMolecule(handle, [&](CMmMolecule& molecule) { molecule.AddBond(atomA, atomB, type); });
}

// The last integer is accepted to keep the signature and is ignored.
VUZAR_EXPORT void setMmCons(int handle, int a, int b, int c, int d, double value, int)
{
    WithMolecule(handle,
                 [&](CMmMolecule& molecule) { molecule.AddConstraint(a, b, c, d, value); });
}

VUZAR_EXPORT void setMmAtomFold(int handle, int atom, int fold)
{
    WithMolecule(handle, [&](CMmMolecule& molecule) { molecule.SetAtomFold(atom, fold); });
}

VUZAR_EXPORT void setMmBondFold(int handle, int bond, int fold)
{
    WithMolecule(handle, [&](CMmMolecule& molecule) { molecule.SetBondFold(bond, fold); });
}

// The folds are kept as given; a minimisation does not use them.
VUZAR_EXPORT void convertMmFolds(int) {}

// There is no handle: the switch belongs to the one library object, not to a single molecule.
VUZAR_EXPORT void MM_set_soft_kill(int on)
{
    CMmLibrary::Instance().SetSoftKill(on != 0);
}

VUZAR_EXPORT int startMmMinimize(int handle, int, int, int, int, int, int, int, int)
{
    // An exception must not come back as kFailure here, since 1 already means that the iteration
    // limit was reached.
    return Guarded(CMmLibrary::kBadMolecule, [&] { return CMmLibrary::Instance().Run(handle); });
}

VUZAR_EXPORT void finishMmMinimize(int) {}

VUZAR_EXPORT void freeMmMolecule(int handle)
{
    GuardedVoid([&] { CMmLibrary::Instance().Free(handle); });
}

// Builder molecules live in this file's own table, which FreeAll does not reach; they stay until
// BR_freeMolecule.
VUZAR_EXPORT void freeFFstatics()
{
    GuardedVoid([] { CMmLibrary::Instance().FreeAll(); });
}

VUZAR_EXPORT int getMmProp(int handle, const char* key, char* text, const char* format,
                           double* pValue)
{
    return Guarded(kFailure, [&] {
        double value = 0.0;
        // A non-zero result is handed on unchanged, before either output is written, so on failure
        // the caller's value and text keep what they held.
        const int result = CMmLibrary::Instance().Property(handle, key, value);
        if (result != 0)
            return result;
        if (pValue != nullptr)
            *pValue = value;
        // The format is applied to one double, so it must hold a single conversion for that type,
        // such as "%.2f". Longer text is cut to fit.
        if (text != nullptr && format != nullptr)
            std::snprintf(text, kPropertyTextSize, format, value);
        return 0;
    });
}

// ---- search terms, kept for the conformer searches ----

VUZAR_EXPORT void setMmCfdT(int handle, int group, unsigned kind, int mode, int count,
                            const int* atoms, double value)
{
    WithMolecule(handle, [&](CMmMolecule& molecule) {
        CMmMolecule::CSearchTerm term;
        term.m_group = group;
        term.m_kind = kind;
        term.m_mode = mode;
        // Without usable atoms the term is still added, with an empty list.
        term.m_atoms = AtomList(count, atoms);
        term.m_value = value;
        molecule.AddCfdTerm(std::move(term));
    });
}

VUZAR_EXPORT void setMmPharm(int handle, int attribute, unsigned kind, const double* position,
                             double radius, double second, int mark)
{
    WithMolecule(handle, [&](CMmMolecule& molecule) {
        CMmMolecule::CSearchTerm point;
        point.m_group = attribute;
        point.m_kind = kind;
        // With no position given, the point keeps the default position of a new term and is added
        // all the same.
        if (position != nullptr)
            point.m_position = {position[0], position[1], position[2]};
        point.m_value = radius;
        point.m_second = second;
        point.m_mark = mark;
        molecule.AddPharmacophorePoint(std::move(point));
    });
}

VUZAR_EXPORT int getAlignRotxConf(int handle, int match, double* pScore, double* pSecond,
                                  int* pMatched, double* transform, int, double* pFurther,
                                  double* coordinates, int* pReflected)
{
    return Guarded(kFailure, [&] {
        const auto pMolecule = CMmLibrary::Instance().Find(handle);
        // Matches count from 0, so with three of them 0 to 2 are accepted. The negative test comes
        // first because the number is cast to an unsigned index below.
        if (!pMolecule || match < 0 || match >= static_cast<int>(pMolecule->m_matches.size()))
            return kFailure;
        const CMmMolecule::CMatch& found = pMolecule->m_matches[static_cast<size_t>(match)];
        // Each output is optional, and a null pointer skips just that one. On failure none of them
        // has been touched.
        if (pScore != nullptr)
            *pScore = found.m_score;
        if (pSecond != nullptr)
            *pSecond = found.m_rms;
        if (pMatched != nullptr)
            *pMatched = found.m_matched;
        // The array must have room for 16 doubles.
        if (transform != nullptr)
            std::copy(found.m_transform, found.m_transform + 16, transform);
        // The conformer's number is a count but leaves through a double.
        if (pFurther != nullptr)
            *pFurther = found.m_conformer;
        // Copies the whole coordinate list of the match, so the caller's array must be at least
        // that long.
        if (coordinates != nullptr)
            std::copy(found.m_xyz.begin(), found.m_xyz.end(), coordinates);
        if (pReflected != nullptr)
            *pReflected = found.m_reflected ? 1 : 0;
        return 0;
    });
}

VUZAR_EXPORT void setMmStructureTemplateCenter(int handle, const double* position, double radius,
                                               double weight, int mark)
{
    // Centres share the search-term record with pharmacophore points: the radius goes into m_value
    // and the weight into m_second, where setMmPharm puts its second number.
    WithMolecule(handle, [&](CMmMolecule& molecule) {
        CMmMolecule::CSearchTerm center;
        if (position != nullptr)
            center.m_position = {position[0], position[1], position[2]};
        center.m_value = radius;
        center.m_second = weight;
        center.m_mark = mark;
        molecule.AddTemplateCenter(std::move(center));
    });
}

VUZAR_EXPORT void setMmStructureTemplateSegment(int handle, int count, const int* atoms)
{
    WithMolecule(handle, [&](CMmMolecule& molecule) {
        molecule.AddTemplateSegment(AtomList(count, atoms));
    });
}

VUZAR_EXPORT void setMmStructureTemplateMap(int handle, int count, const int* atoms)
{
    WithMolecule(handle,
                 [&](CMmMolecule& molecule) { molecule.AddTemplateMap(AtomList(count, atoms)); });
}

// ---- builder ----

VUZAR_EXPORT int BR_createMolecule(int atoms, int bonds, int)
{
    return Guarded(0, [&] {
        // Negative sizes are turned away before the table is locked, so they use up no handle.
        if (atoms < 0 || bonds < 0)
            return 0;
        CBuilderTable& table = Builders();
        std::lock_guard<std::mutex> lock(table.m_mutex);
        // The number is taken before the molecule is built; if building throws, that number is
        // skipped and the caller gets 0.
        const int handle = table.m_nextHandle++;
        table.m_molecules[handle] = std::make_unique<CBuilderMolecule>(atoms, bonds);
        return handle;
    });
}

VUZAR_EXPORT void BR_freeMolecule(int handle)
{
    GuardedVoid([&] {
        CBuilderTable& table = Builders();
        std::lock_guard<std::mutex> lock(table.m_mutex);
        // Erasing destroys the molecule through its unique_ptr. An unknown or already freed handle
        // erases nothing.
        table.m_molecules.erase(handle);
    });
}

namespace {

template <typename Body> void WithBuilder(int handle, Body body)
{
    GuardedVoid([&] {
        CBuilderTable& table = Builders();
        // The lock stays held while the body runs, so another thread cannot free the molecule in
        // the middle. The body must not call a BR_ function that locks the table, as std::mutex
        // cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(table.m_mutex);
        // Uses find because operator[] would insert an empty entry for an unknown handle.
        const auto it = table.m_molecules.find(handle);
        if (it != table.m_molecules.end())
            body(*it->second);
    });
}

} // namespace

VUZAR_EXPORT void BR_setAtom(int handle, int atom, int element, int frozen, int, double x,
                             double y, double z)
{
    WithBuilder(handle, [&](CBuilderMolecule& molecule) {
        molecule.SetAtom(atom, element, frozen != 0, {x, y, z});
    });
}

VUZAR_EXPORT void BR_setBond(int handle, int bond, int atomA, int atomB, int type)
{
    WithBuilder(handle,
                [&](CBuilderMolecule& molecule) { molecule.SetBond(bond, atomA, atomB, type); });
}

// Constraints do not change the default folds.
VUZAR_EXPORT void BR_setConstraint(int, int, int, int, int, int, double, double) {}

VUZAR_EXPORT void BR_selectBR2(int handle, int* bondFolds, int* atomFolds, int* scratch, int rule)
{
    WithBuilder(handle, [&](CBuilderMolecule& molecule) {
        std::vector<int> bonds;
        std::vector<int> atoms;
        // The folds go into local lists first, so an exception during the selection leaves the
        // caller's arrays as they were.
        molecule.SelectFolds(rule, bonds, atoms);
        // Everything selected is copied, so each array given must hold one number for every entry
        // of its list.
        if (bondFolds != nullptr)
            std::copy(bonds.begin(), bonds.end(), bondFolds);
        if (atomFolds != nullptr)
            std::copy(atoms.begin(), atoms.end(), atomFolds);
        // Only the first number of the scratch array is set.
        if (scratch != nullptr)
            *scratch = 0;
    });
}
