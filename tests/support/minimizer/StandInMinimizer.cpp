// A stand-in for the force-field minimiser library.  It accepts the whole
// call sequence the program makes and runs a minimisation with a known
// course: every free atom moves the same fraction of the way toward its
// target position at each step, the target being its starting position
// scaled by 0.8 about the origin and moved by (1, 2, 3), so that the
// program's own recentring is what keeps a molecule in place.
//
// Reported per step: the energy 10 * sum of squared distances to the
// targets (kcal/mol), the convergence measure (root-mean-square distance to
// the targets, in angstrom) and the step number.  The run ends when the
// measure reaches the tolerance, after the cycle limit, or at the first step
// after a soft kill.  Keyword tokens the stand-in reads (others are
// ignored): FRACTION=x (default 0.25), MAXCYCLE=n (default 1000),
// TOLERANCE=x (default 0.0001).
//
// Tests hold a run between steps with QvStandInHoldSteps and let steps go one
// at a time with QvStandInAllowSteps; a soft kill also ends a held run.
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

using StepCallback = void (*)(const double*, const double*, const double*, const int*);
using OutputCallback = void (*)(const char*);

namespace {

constexpr double kTargetScale = 0.8;
constexpr double kTargetShift[3] = {1.0, 2.0, 3.0};
constexpr double kEnergyPerSquareAngstrom = 10.0;

struct CStandInMolecule
{
    std::vector<double> m_positions; // 3 per atom, atom numbers from 1
    std::vector<int> m_frozen;
    std::string m_keys;
    double m_energy = 0.0;
};

struct CRunSettings
{
    double m_fraction = 0.25;
    int m_maxCycles = 1000;
    double m_tolerance = 1e-4;
};

// The library's state: one table of molecules for the process, as the real
// library keeps it.
struct CLibraryState
{
    std::mutex m_mutex;
    std::map<int, std::unique_ptr<CStandInMolecule>> m_molecules;
    int m_nextHandle = 1;
    StepCallback m_pStep = nullptr;
    OutputCallback m_pOutput = nullptr;
    std::string m_lastKeys;

    std::atomic<int> m_softKill{0};
    std::atomic<int> m_softKillRequests{0};

    std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    bool m_hold = false;
    long m_permits = 0;
};

CLibraryState& State()
{
    static CLibraryState state;
    return state;
}

CStandInMolecule* Find(int handle)
{
    CLibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    auto it = state.m_molecules.find(handle);
    return it == state.m_molecules.end() ? nullptr : it->second.get();
}

CRunSettings ReadSettings(const std::string& keys)
{
    CRunSettings settings;
    std::istringstream tokens(keys);
    std::string token;
    while (tokens >> token) {
        const size_t equals = token.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = token.substr(0, equals);
        const char* value = token.c_str() + equals + 1;
        if (key == "FRACTION")
            settings.m_fraction = std::strtod(value, nullptr);
        else if (key == "MAXCYCLE")
            settings.m_maxCycles = std::atoi(value);
        else if (key == "TOLERANCE")
            settings.m_tolerance = std::strtod(value, nullptr);
    }
    return settings;
}

// Waits, while steps are held, for a permit or a soft kill; false when the
// run is to stop.
bool WaitForStep()
{
    CLibraryState& state = State();
    std::unique_lock<std::mutex> lock(state.m_holdMutex);
    state.m_holdChanged.wait(lock, [&state] {
        return !state.m_hold || state.m_permits > 0 || state.m_softKill.load() != 0;
    });
    if (state.m_softKill.load() != 0)
        return false;
    if (state.m_hold)
        --state.m_permits;
    return true;
}

// One step toward the targets; answers the new root-mean-square distance.
double Step(CStandInMolecule& molecule, const std::vector<double>& targets, double fraction)
{
    double squares = 0.0;
    const size_t atoms = molecule.m_frozen.size();
    for (size_t i = 0; i < atoms; ++i) {
        if (molecule.m_frozen[i] != 0)
            continue;
        for (size_t k = 0; k < 3; ++k) {
            double& p = molecule.m_positions[3 * i + k];
            p += fraction * (targets[3 * i + k] - p);
            const double d = targets[3 * i + k] - p;
            squares += d * d;
        }
    }
    molecule.m_energy = kEnergyPerSquareAngstrom * squares;
    return atoms > 0 ? std::sqrt(squares / static_cast<double>(atoms)) : 0.0;
}

std::vector<double> Targets(const CStandInMolecule& molecule)
{
    std::vector<double> targets(molecule.m_positions.size());
    for (size_t i = 0; i < molecule.m_frozen.size(); ++i)
        for (size_t k = 0; k < 3; ++k) {
            const double p = molecule.m_positions[3 * i + k];
            targets[3 * i + k] = molecule.m_frozen[i] != 0 ? p : kTargetScale * p + kTargetShift[k];
        }
    return targets;
}

} // namespace

// ---- entry points of the minimiser ----

QV_EXPORT void MM_SetMinimizeCB(StepCallback pCallback)
{
    State().m_pStep = pCallback;
}

QV_EXPORT int createMmMolecule(int atomsPlusOne, int /*constraintsPlusOne*/,
                               const char* /*fixedKeys*/, int* pReturnCode)
{
    if (atomsPlusOne < 1) {
        if (pReturnCode)
            *pReturnCode = 1;
        return 0;
    }
    auto pMolecule = std::make_unique<CStandInMolecule>();
    const size_t atoms = static_cast<size_t>(atomsPlusOne - 1);
    pMolecule->m_positions.assign(3 * atoms, 0.0);
    pMolecule->m_frozen.assign(atoms, 0);
    CLibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    const int handle = state.m_nextHandle++;
    state.m_molecules[handle] = std::move(pMolecule);
    if (pReturnCode)
        *pReturnCode = 0;
    return handle;
}

QV_EXPORT int setMmKeys(int handle, const char* keys)
{
    CStandInMolecule* pMolecule = Find(handle);
    if (!pMolecule || !keys)
        return 1;
    pMolecule->m_keys = keys;
    CLibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    state.m_lastKeys = keys;
    return 0;
}

QV_EXPORT void setMmAtom(int handle, int atom, int /*element*/, const char* /*name*/,
                         const char* /*charge*/, const double* xyz, int frozen)
{
    CStandInMolecule* pMolecule = Find(handle);
    if (!pMolecule || !xyz || atom < 1 || static_cast<size_t>(atom) > pMolecule->m_frozen.size())
        return;
    const size_t i = static_cast<size_t>(atom - 1);
    std::memcpy(&pMolecule->m_positions[3 * i], xyz, 3 * sizeof(double));
    pMolecule->m_frozen[i] = frozen;
}

QV_EXPORT void setMmBond(int, int, int, int) {}
QV_EXPORT void setMmCons(int, int, int, int, int, double, int) {}
QV_EXPORT void setMmAtomFold(int, int, int) {}
QV_EXPORT void setMmBondFold(int, int, int) {}
QV_EXPORT void convertMmFolds(int) {}

QV_EXPORT void MM_set_soft_kill(int on)
{
    CLibraryState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.m_holdMutex);
        state.m_softKill.store(on);
        if (on != 0)
            ++state.m_softKillRequests;
    }
    state.m_holdChanged.notify_all();
}

QV_EXPORT int startMmMinimize(int handle, int /*mode*/, int, int, int, int, int, int, int)
{
    CStandInMolecule* pMolecule = Find(handle);
    if (!pMolecule)
        return 2;
    const CRunSettings settings = ReadSettings(pMolecule->m_keys);
    const std::vector<double> targets = Targets(*pMolecule);
    const StepCallback pCallback = State().m_pStep;
    for (int step = 1; step <= settings.m_maxCycles; ++step) {
        if (!WaitForStep())
            return 1;
        const double convergence = Step(*pMolecule, targets, settings.m_fraction);
        if (pCallback)
            pCallback(pMolecule->m_positions.data(), &pMolecule->m_energy, &convergence, &step);
        if (convergence <= settings.m_tolerance)
            break;
    }
    return 0;
}

QV_EXPORT void finishMmMinimize(int) {}

QV_EXPORT void freeMmMolecule(int handle)
{
    CLibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    state.m_molecules.erase(handle);
}

QV_EXPORT void freeFFstatics() {}

QV_EXPORT void MMSetOutputCB(OutputCallback pCallback)
{
    State().m_pOutput = pCallback;
}

QV_EXPORT int getMmProp(int handle, const char* key, char* text, const char* format, double* pValue)
{
    CStandInMolecule* pMolecule = Find(handle);
    if (!pMolecule || !key || std::strcmp(key, "ENERGY") != 0)
        return 1;
    if (pValue)
        *pValue = pMolecule->m_energy;
    if (text && format)
        std::snprintf(text, 64, format, pMolecule->m_energy);
    return 0;
}

QV_EXPORT void setMmCfdT(int, int, unsigned, int, int, const int*, double) {}
QV_EXPORT void setMmPharm(int, int, unsigned, const double*, double, double, int) {}

QV_EXPORT int getAlignRotxConf(int, int, double*, double*, int*, double*, int, double*, double*,
                               int*)
{
    return 1;
}

QV_EXPORT void setMmStructureTemplateCenter(int, const double*, double, double, int) {}
QV_EXPORT void setMmStructureTemplateSegment(int, int, const int*) {}
QV_EXPORT void setMmStructureTemplateMap(int, int, const int*) {}

// What the program adds to its minimiser status, so that no one takes these
// runs for real minimisations.
QV_EXPORT const char* QvStandInNote()
{
    return "This stand-in uses no force field.";
}

// ---- controls for tests ----

// On: every step waits for a permit (or a soft kill).  Off: steps run freely.
QV_EXPORT void QvStandInHoldSteps(int on)
{
    CLibraryState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.m_holdMutex);
        state.m_hold = on != 0;
        state.m_permits = 0;
    }
    state.m_holdChanged.notify_all();
}

QV_EXPORT void QvStandInAllowSteps(int count)
{
    CLibraryState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.m_holdMutex);
        state.m_permits += count;
    }
    state.m_holdChanged.notify_all();
}

QV_EXPORT int QvStandInSoftKillRequests()
{
    return State().m_softKillRequests.load();
}

// The keyword line of the last setMmKeys call; valid until the next one.
QV_EXPORT const char* QvStandInLastKeys()
{
    CLibraryState& state = State();
    std::lock_guard<std::mutex> lock(state.m_mutex);
    return state.m_lastKeys.c_str();
}
