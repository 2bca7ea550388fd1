// Test variants of the conformer library.  Built whole it notes every call in
// a log (AuxTestLog), answers C_createMolecule with the handle set through
// AuxTestSetHandle (7 at first) and labels every atom 1 in C_getRS; built with
// AUXTEST_WITHOUT_GET_NAME it lacks C_getName (an out-of-date library).
#include <string>

// C linkage keeps the names unmangled, so a loader can find each function by its plain name.
// Default visibility exports them even where the build hides symbols.
#define AUXTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_log;
int g_handle = 7;
// Atom count of the latest C_createMolecule, whatever handle it returned. C_getRS receives no
// count, so it relies on this one.
int g_atoms = 0;

void Note(const std::string& call)
{
    // The newline ends each entry, which lets a reader of the log match whole calls from the start
    // of a line.
    g_log += call + "\n";
}

} // namespace

AUXTEST_EXPORT const char* AuxTestLog()
{
    // The pointer leads into g_log itself and holds only until the next logged call or clear, so
    // the caller has to copy the text.
    return g_log.c_str();
}

AUXTEST_EXPORT void AuxTestClear()
{
    g_log.clear();
}

AUXTEST_EXPORT void AuxTestSetHandle(int handle)
{
    g_handle = handle;
}

AUXTEST_EXPORT int C_createMolecule(int atoms, int bonds, int constraints, int zero)
{
    g_atoms = atoms;
    Note("create " + std::to_string(atoms) + " " + std::to_string(bonds) + " " +
         std::to_string(constraints) + " " + std::to_string(zero));
    return g_handle;
}

AUXTEST_EXPORT void C_freeMolecule(int handle)
{
    Note("free " + std::to_string(handle));
}

AUXTEST_EXPORT void C_setAtom(int handle, int atom, int element, int frozen, int, double, double,
                              double)
{
    // The unnamed int and the three coordinates are not logged, so a test cannot check them
    // through the log.
    Note("atom " + std::to_string(handle) + " " + std::to_string(atom) + " " +
         std::to_string(element) + " " + std::to_string(frozen));
}

AUXTEST_EXPORT int C_getAtom(int, int, int*, int*, const char**, double*, double*, double*)
{
    Note("getAtom");
    // The output pointers stay untouched, here and in the other getters that return 0.
    return 0;
}

AUXTEST_EXPORT void C_setBond(int handle, int bond, int atomA, int atomB, int type)
{
    Note("bond " + std::to_string(handle) + " " + std::to_string(bond) + " " +
         std::to_string(atomA) + " " + std::to_string(atomB) + " " + std::to_string(type));
}

AUXTEST_EXPORT int C_getBond(int, int, int*, int*, int*)
{
    return 0;
}

AUXTEST_EXPORT void C_setConstraint(int, int, int, int, int, int, double, double)
{
    Note("constraint");
}

AUXTEST_EXPORT int C_getConstraint(int, int, int*, int*, int*, int*, double*, double*)
{
    return 0;
}

AUXTEST_EXPORT void C_setTransition(int handle, int arrow, int tailA, int tailB, int headA,
                                    int headB)
{
    Note("arrow " + std::to_string(handle) + " " + std::to_string(arrow) + " " +
         std::to_string(tailA) + " " + std::to_string(tailB) + " " + std::to_string(headA) + " " +
         std::to_string(headB));
}

AUXTEST_EXPORT int C_getRS(int handle, int* pLabels)
{
    Note("getRS " + std::to_string(handle));
    // Writes g_atoms entries, so pLabels must have room for the atom count given to the last
    // C_createMolecule.
    for (int i = 0; i < g_atoms; ++i)
        pLabels[i] = 1;
    return 1;
}

AUXTEST_EXPORT int C_startReaction(int handle, const char*)
{
    Note("start " + std::to_string(handle));
    return 0;
}

AUXTEST_EXPORT int C_finishReaction(int)
{
    Note("finish");
    return 0;
}

#ifndef AUXTEST_WITHOUT_GET_NAME
AUXTEST_EXPORT int C_getName(int handle, const char** pName)
{
    // The name is an empty literal with static lifetime, so it stays valid and must not be freed.
    Note("name " + std::to_string(handle));
    *pName = "";
    return 1;
}
#endif
