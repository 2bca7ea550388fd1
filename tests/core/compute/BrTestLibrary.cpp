// Test variants of the builder library.  Built whole it notes every call in a
// log (BrTestLog) and answers BR_selectBR2 with the folds set through
// BrTestSetFolds; built with BRTEST_WITHOUT_SELECT it lacks BR_selectBR2.
#include <string>
#include <vector>

// Records how a caller drives the builder interface: each molecule call adds one line of text to a
// shared string that a test reads back through BrTestLog. BR_createMolecule also keeps the atom
// and bond counts, and BR_selectBR2 uses them to decide how many ints to write, so a create must
// come before a select. The state is global and BR_freeMolecule leaves it alone: the log grows
// until BrTestClearLog, and the folds stay until they are set again.
#define BRTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_log;
std::vector<int> g_bondFolds;
std::vector<int> g_atomFolds;
int g_bonds = 0;
int g_atoms = 0;

void Note(const std::string& call)
{
    g_log += call + "\n";
}

std::string Number(double value)
{
    std::string text = std::to_string(value);
    // std::to_string prints six decimals, so 1.500000 becomes "1.5" and 2.000000 becomes "2.",
    // which loses its point below. The cut stops at the point, so 10.000000 keeps its zero and
    // gives "10".
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

BRTEST_EXPORT int BR_createMolecule(int atoms, int bonds, int constraints)
{
    g_atoms = atoms;
    g_bonds = bonds;
    Note("create " + std::to_string(atoms) + " " + std::to_string(bonds) + " " +
         std::to_string(constraints));
    // The handle is a fixed number. The other calls write the handle they get into the log without
    // checking it.
    return 42;
}

BRTEST_EXPORT void BR_freeMolecule(int handle)
{
    Note("free " + std::to_string(handle));
}

BRTEST_EXPORT void BR_setAtom(int handle, int atom, int element, int frozen, int zero, double x,
                              double y, double z)
{
    Note("atom " + std::to_string(handle) + " " + std::to_string(atom) + " " +
         std::to_string(element) + " " + std::to_string(frozen) + " " + std::to_string(zero) +
         " " + Number(x) + " " + Number(y) + " " + Number(z));
}

BRTEST_EXPORT void BR_setBond(int handle, int bond, int atomA, int atomB, int type)
{
    Note("bond " + std::to_string(handle) + " " + std::to_string(bond) + " " +
         std::to_string(atomA) + " " + std::to_string(atomB) + " " + std::to_string(type));
}

BRTEST_EXPORT void BR_setConstraint(int handle, int constraint, int a, int b, int c, int d,
                                    double target, double second)
{
    Note("constraint " + std::to_string(handle) + " " + std::to_string(constraint) + " " +
         std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
         std::to_string(d) + " " + Number(target) + " " + Number(second));
}

#ifndef BRTEST_WITHOUT_SELECT
BRTEST_EXPORT void BR_selectBR2(int handle, int* bondFolds, int* atomFolds, int* scratch, int rule)
{
    Note("select " + std::to_string(handle) + " " + std::to_string(rule));
    // Bonds beyond the folds set get 0: three bonds with the folds {2} give 2, 0, 0. The caller's
    // arrays must hold the counts passed to BR_createMolecule.
    for (int i = 0; i < g_bonds; ++i)
        bondFolds[i] = i < static_cast<int>(g_bondFolds.size()) ? g_bondFolds[i] : 0;
    for (int i = 0; i < g_atoms; ++i)
        atomFolds[i] = i < static_cast<int>(g_atomFolds.size()) ? g_atomFolds[i] : 0;
    *scratch = 7;
}
#endif

BRTEST_EXPORT void BrTestSetFolds(const int* bondFolds, int bonds, const int* atomFolds, int atoms)
{
    // The values are copied, so the caller's arrays need not outlive the call.
    g_bondFolds.assign(bondFolds, bondFolds + bonds);
    g_atomFolds.assign(atomFolds, atomFolds + atoms);
}

BRTEST_EXPORT const char* BrTestLog()
{
    // The pointer leads into g_log itself and holds until the next noted call or clear, so a
    // caller that needs the text longer copies it.
    return g_log.c_str();
}

BRTEST_EXPORT void BrTestClearLog()
{
    g_log.clear();
}
