// Test variants of the minimiser library.  Built whole it notes every call in
// a log (MinTestLog), answers createMmMolecule with the code set through
// MinTestSetCreateResult, and runs one step that moves the n-th atom (from
// 1) by +n in x, changing the shape, and calls the hook set through
// MinTestSetRunHook before it returns the result set through
// MinTestSetRunResult.  Built with MINTEST_WITHOUT_TEMPLATE_MAP it lacks its
// last entry point.
#include <cstdio>
#include <string>
#include <vector>

#define MINTEST_EXPORT extern "C" __attribute__((visibility("default")))

using StepCallback = void (*)(const double*, const double*, const double*, const int*);
using OutputCallback = void (*)(const char*);

namespace {

// One log for the whole process: calls from all users of the library pile up here until
// MinTestClearLog empties it.
std::string g_log;
int g_createResult = 0;
int g_runResult = 0;
StepCallback g_pStep = nullptr;
// Three coordinates per atom, sized by createMmMolecule, filled by setMmAtom and moved by
// startMmMinimize. There is one buffer for all molecules, so a second create wipes the positions
// of the first.
std::vector<double> g_xyz;
void (*g_pRunHook)() = nullptr;

void Note(const std::string& call)
{
    g_log += call + "\n";
}

// The %g form drops trailing zeros and keeps six significant digits, so 1.50 is noted as 1.5 and
// 0.0 as 0. Expected log texts have to be written that way.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Each number brings its own leading space, so the result is appended straight to the call's name:
// Join({7, 1}) gives " 7 1".
std::string Join(std::initializer_list<int> values)
{
    std::string text;
    for (int value : values)
        text += " " + std::to_string(value);
    return text;
}

} // namespace

MINTEST_EXPORT void MM_SetMinimizeCB(StepCallback pCallback)
{
    g_pStep = pCallback;
}

MINTEST_EXPORT int createMmMolecule(int atomsPlusOne, int constraintsPlusOne,
                                    const char* fixedKeys, int* pReturnCode)
{
    Note("create" + Join({atomsPlusOne, constraintsPlusOne}) + " " + fixedKeys);
    // The count arrives one too large: 5 means four atoms and 12 zeros. A count of 1 or less gives
    // an empty buffer instead of a negative number turned into a huge size.
    g_xyz.assign(3 * static_cast<size_t>(atomsPlusOne > 1 ? atomsPlusOne - 1 : 0), 0.0);
    *pReturnCode = g_createResult;
    // The handle is 7 whatever code was stored, so after a create set to fail only the return code
    // tells the caller.
    return 7;
}

MINTEST_EXPORT int setMmKeys(int handle, const char* keys)
{
    Note("keys" + Join({handle}) + " [" + keys + "]");
    return 0;
}

MINTEST_EXPORT void setMmAtom(int handle, int atom, int element, const char* name,
                              const char* charge, const double* xyz, int frozen)
{
    Note("atom" + Join({handle, atom, element}) + " " + name + " " +
         (charge ? charge : "null") + " " + Number(xyz[0]) + " " + Number(xyz[1]) + " " +
         Number(xyz[2]) + Join({frozen}));
    // Atoms count from 1. With 12 values held, atom 4 passes (12 <= 12) and fills entries 9 to 11,
    // while atom 5 or atom 0 is noted in the log but stores nothing.
    if (atom >= 1 && 3 * static_cast<size_t>(atom) <= g_xyz.size())
        for (size_t k = 0; k < 3; ++k)
            g_xyz[3 * static_cast<size_t>(atom - 1) + k] = xyz[k];
}

MINTEST_EXPORT void setMmBond(int handle, int a, int b, int type)
{
    Note("bond" + Join({handle, a, b, type}));
}

MINTEST_EXPORT void setMmCons(int handle, int a, int b, int c, int d, double value, int zero)
{
    Note("cons" + Join({handle, a, b, c, d}) + " " + Number(value) + Join({zero}));
}

MINTEST_EXPORT void setMmAtomFold(int handle, int atom, int fold)
{
    Note("atomfold" + Join({handle, atom, fold}));
}

MINTEST_EXPORT void setMmBondFold(int handle, int bond, int fold)
{
    Note("bondfold" + Join({handle, bond, fold}));
}

MINTEST_EXPORT void convertMmFolds(int handle)
{
    Note("convert" + Join({handle}));
}

MINTEST_EXPORT void MM_set_soft_kill(int on)
{
    Note("softkill" + Join({on}));
}

MINTEST_EXPORT int startMmMinimize(int handle, int mode, int a, int b, int c, int d, int e, int f,
                                   int g)
{
    Note("start" + Join({handle, mode, a, b, c, d, e, f, g}));
    // Entry 0 belongs to the first atom and gets +1, entry 3 to the second and gets +2. Unequal
    // shifts alter the distances between atoms, which a common shift would not do. A second start
    // moves them again from where they are.
    for (size_t i = 0; i < g_xyz.size(); i += 3)
        g_xyz[i] += static_cast<double>(i / 3 + 1);
    const double energy = -12.5;
    const double gradient = 0.25;
    const int count = 1;
    // The callback gets pointers to the shared buffer and to locals of this call, so it has to
    // copy whatever it wants to keep.
    if (g_pStep)
        g_pStep(g_xyz.data(), &energy, &gradient, &count);
    // The hook runs after the step has been delivered and before the result is read, so a result
    // set inside the hook still counts for this run.
    if (g_pRunHook)
        g_pRunHook();
    return g_runResult;
}

MINTEST_EXPORT void finishMmMinimize(int handle)
{
    Note("finish" + Join({handle}));
}

MINTEST_EXPORT void freeMmMolecule(int handle)
{
    Note("free" + Join({handle}));
}

MINTEST_EXPORT void freeFFstatics() {}
MINTEST_EXPORT void MMSetOutputCB(OutputCallback) {}

MINTEST_EXPORT int getMmProp(int handle, const char* key, char*, const char*, double* pValue)
{
    Note("prop" + Join({handle}) + " " + key);
    *pValue = 3.5;
    return 0;
}

namespace {

// A null array gives " []" even with a positive count. Callers note the count separately, so such
// a mismatch shows in the log.
std::string List(int count, const int* atoms)
{
    std::string text = " [";
    for (int i = 0; i < count && atoms != nullptr; ++i)
        text += (i ? " " : "") + std::to_string(atoms[i]);
    return text + "]";
}

std::string Point(const double* xyz)
{
    return xyz ? " (" + Number(xyz[0]) + " " + Number(xyz[1]) + " " + Number(xyz[2]) + ")"
               : " (null)";
}

} // namespace

MINTEST_EXPORT void setMmCfdT(int handle, int group, unsigned kind, int mode, int count,
                              const int* atoms, double value)
{
    // Eight hex digits and the terminator fit in the 16 characters; a kind of 1 is noted as
    // 00000001.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", kind);
    Note("cfd" + Join({handle, group}) + " " + hex + Join({mode, count}) + List(count, atoms) +
         " " + Number(value));
}

MINTEST_EXPORT void setMmPharm(int handle, int attribute, unsigned kind, const double* position,
                               double radius, double second, int mark)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", kind);
    Note("pharm" + Join({handle, attribute}) + " " + hex + Point(position) + " " +
         Number(radius) + " " + Number(second) + Join({mark}));
}

// Reports 1 without writing to any of the output arrays, so the caller keeps what it had put
// there.
MINTEST_EXPORT int getAlignRotxConf(int handle, int match, double*, double*, int*, double*,
                                    int zero, double*, double*, int*)
{
    Note("align" + Join({handle, match, zero}));
    return 1;
}

MINTEST_EXPORT void setMmStructureTemplateCenter(int handle, const double* position,
                                                 double radius, double weight, int mark)
{
    Note("center" + Join({handle}) + Point(position) + " " + Number(radius) + " " +
         Number(weight) + Join({mark}));
}

MINTEST_EXPORT void setMmStructureTemplateSegment(int handle, int count, const int* atoms)
{
    Note("segment" + Join({handle, count}) + List(count, atoms));
}
#ifndef MINTEST_WITHOUT_TEMPLATE_MAP
// Built without this function, the library still loads, and only the lookup of this one symbol
// fails.
MINTEST_EXPORT void setMmStructureTemplateMap(int handle, int count, const int* atoms)
{
    Note("map" + Join({handle, count}) + List(count, atoms));
}
#endif

MINTEST_EXPORT void MinTestSetCreateResult(int result)
{
    g_createResult = result;
}

// Called at the end of every run (null: nothing).
MINTEST_EXPORT void MinTestSetRunHook(void (*pHook)())
{
    g_pRunHook = pHook;
}

MINTEST_EXPORT void MinTestSetRunResult(int result)
{
    g_runResult = result;
}

// The pointer leads into g_log itself, and the next noted call or a clear can make it stale.
// CRecorder::Log copies the text at once for this reason.
MINTEST_EXPORT const char* MinTestLog()
{
    return g_log.c_str();
}

MINTEST_EXPORT void MinTestClearLog()
{
    g_log.clear();
}
