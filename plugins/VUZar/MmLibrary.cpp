/*
 * Keeps the molecules by handle and carries out the runs and property requests made on them. A run
 * looks up its molecule, parses the keyword line and goes one of three ways: conformer analysis,
 * conformer search, or a force field that is evaluated or minimised. Progress leaves through the
 * step and output callbacks, and the results are written back into the molecule, where property
 * requests read them. The mutex covers the handle map alone; the callbacks and the stop request
 * are atomics, so they can be changed while a run is going on.
 */
#include "MmLibrary.h"

#include "MmConformerSearch.h"
#include "MmForceField.h"
#include "MmKeywords.h"
#include "MmMolecule.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

template <typename... Values> std::string Format(const char* format, Values... values)
{
    // Text beyond 159 characters is cut off. The values pass through C varargs, so each must match
    // its conversion in the format.
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// "=@PROP(logP_MMFF94_pred)" -> "LOGP_MMFF94_PRED"; a bare name stays as it is.
std::string PropertyName(std::string key)
{
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!key.empty() && key[0] == '=')
        key.erase(0, 1);
    const std::string open = "@PROP(";
    // For "@PROP(LOGP_MMFF94_PRED)", 23 characters long, the prefix takes 6 and the bracket 1,
    // which leaves the 16 of the name.
    if (key.compare(0, open.size(), open) == 0 && key.size() > open.size() && key.back() == ')')
        return key.substr(open.size(), key.size() - open.size() - 1);
    return key;
}

} // namespace

CMmLibrary& CMmLibrary::Instance()
{
    static CMmLibrary s_library;
    return s_library;
}

int CMmLibrary::Create(int atoms, int constraints, const std::string& fixedKeys)
{
    if (atoms < 0 || constraints < 0)
        return 0;
    // The molecule is built before the lock is taken, so other threads don't wait for the
    // allocation. Handles only count up, even after FreeAll, so a freed one isn't given to another
    // molecule.
    auto pMolecule = std::make_shared<CMmMolecule>(atoms, constraints, fixedKeys);
    std::lock_guard<std::mutex> lock(m_mutex);
    const int handle = m_nextHandle++;
    m_molecules[handle] = std::move(pMolecule);
    return handle;
}

std::shared_ptr<CMmMolecule> CMmLibrary::Find(int handle) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_molecules.find(handle);
    // The caller gets its own share of the molecule, which stays alive after the lock is released
    // even if Free erases the entry.
    return it == m_molecules.end() ? nullptr : it->second;
}

void CMmLibrary::Free(int handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_molecules.erase(handle);
}

void CMmLibrary::FreeAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_molecules.clear();
}

void CMmLibrary::Log(const std::string& line) const
{
    // The pointer is loaded once, so a callback reset between the test and the call can't turn
    // into a call through null.
    if (const VuzarOutputCallback pOutput = m_pOutput.load())
        pOutput(line.c_str());
}

int CMmLibrary::Run(int handle)
{
    const std::shared_ptr<CMmMolecule> pMolecule = Find(handle);
    if (!pMolecule)
        return kUnknownHandle;
    const CMmKeywords keys = CMmKeywords::Parse(pMolecule->KeywordLine());
    // Analysis goes before search when the line asks for both. A search word without pharmacophore
    // or template falls through to the force field.
    if (keys.m_conformerAnalysis) {
        CMmConformerSearch search(keys, m_softKill, [this](const std::string& line) { Log(line); });
        // Each step tells the program the search goes on, and lets it ask for a stop.
        int steps = 0;
        const int result = search.Analyse(*pMolecule, kStopped, kBadMolecule, [&] {
            ++steps;
            ReportStep(*pMolecule, 0.0, steps);
        });
        // A successful analysis reports once more under the last step number, this time with what
        // the molecule holds after the analysis has returned.
        if (result == kConverged)
            ReportStep(*pMolecule, 0.0, steps);
        return result;
    }
    if (keys.m_conformerSearch && (keys.m_usePharmacophore || keys.m_useTemplate)) {
        CMmConformerSearch search(keys, m_softKill, [this](const std::string& line) { Log(line); });
        return search.Run(*pMolecule, kStopped, kBadMolecule);
    }
    CMmForceField field;
    if (!field.Build(*pMolecule, keys, [this](const std::string& line) { Log(line); })) {
        Log(field.Error());
        return kBadMolecule;
    }
    Log("Force field: " + field.FieldName() + ".");
    if (!keys.m_evaluateOnly)
        return Minimize(*pMolecule, field, keys.m_maxCycles, keys.m_printEvery);
    // The energy must be stored first, because ReportStep takes it from the molecule.
    pMolecule->m_energy = field.Energy();
    ReportStep(*pMolecule, field.RmsGradient(), 0);
    return kConverged;
}

void CMmLibrary::ReportStep(const CMmMolecule& molecule, double rmsGradient, int count) const
{
    // The callback gets pointers to locals, valid only during the call. An energy not yet known is
    // passed as 0.
    const std::vector<double> xyz = molecule.Coordinates();
    const double energy = molecule.m_energy.value_or(0.0);
    if (const VuzarStepCallback pStep = m_pStep.load())
        pStep(xyz.data(), &energy, &rmsGradient, &count);
}

int CMmLibrary::Minimize(CMmMolecule& molecule, CMmForceField& field, int maxCycles,
                         int printEvery)
{
    // Energy and coordinates begin at the starting point, so a run that takes no step still stores
    // a matching pair.
    double energy = field.Energy();
    std::vector<double> xyz = molecule.Coordinates();
    int reported = -1; // the step last handed on; none yet
    int printed = 0;   // the step the log last considered
    // Hands a step to the step callback, and to the log every printEvery steps.
    auto report = [&](int done, double stepEnergy, double gradient) {
        energy = stepEnergy;
        xyz = field.Coordinates(molecule);
        if (const VuzarStepCallback pStep = m_pStep.load())
            pStep(xyz.data(), &energy, &gradient, &done);
        // The integer quotients differ once a multiple of printEvery has been passed. With
        // printEvery 50 and reports every 20 steps, step 40 gives 0 against 0 and no line, step 60
        // gives 1 against 0 and a line.
        if (printEvery > 0 && done / printEvery != printed / printEvery)
            Log(Format("Iteration %d: energy %.4f kcal/mol, RMS gradient %.6f", done, energy,
                       gradient));
        reported = done;
        printed = done;
    };
    int result = kCycleLimit;
    int done = 0;
    if (maxCycles > 0 && m_softKill.load()) {
        result = kStopped;
    } else if (maxCycles > 0) {
        // Every kChunk steps a report, after which a stop asked for ends the run.
        bool stopped = false;
        const bool converged = field.Minimize(
            maxCycles, kChunk,
            [&](int step, double stepEnergy, double gradient) {
                report(step, stepEnergy, gradient);
                // The stop request is read after the report, so that one made inside the step
                // callback ends the run at this very step.
                stopped = m_softKill.load();
                return !stopped;
            },
            done);
        // Hands on a last step that fell between two reports: a run converging at step 47 has
        // reported 20 and 40, and 47 follows here. If the last step was already reported, it isn't
        // repeated.
        if (done != reported)
            report(done, field.Energy(), field.RmsGradient());
        result = stopped ? kStopped : converged ? kConverged : kCycleLimit;
    }
    // The molecule changes only here, at the end; until then the moving positions live in the
    // field and in xyz.
    molecule.SetCoordinates(xyz);
    molecule.m_energy = energy;
    Log(Format(result == kConverged ? "Converged after %d iterations: %.4f kcal/mol."
                                    : "Stopped after %d iterations: %.4f kcal/mol.",
               done, energy));
    return result;
}

int CMmLibrary::Property(int handle, const char* key, double& value)
{
    const std::shared_ptr<CMmMolecule> pMolecule = Find(handle);
    // Returns 1 for an unknown handle or null key, 2 when the calculation fails and 3 for an
    // unknown name; value is written only together with 0.
    if (!pMolecule || key == nullptr)
        return 1;
    const std::string name = PropertyName(key);
    if (name == "ENERGY") {
        // Without a stored energy, one is calculated at the present coordinates and kept, so the
        // next request needs no new field.
        if (!pMolecule->m_energy) {
            CMmForceField field;
            const CMmKeywords keys = CMmKeywords::Parse(pMolecule->KeywordLine());
            if (!field.Build(*pMolecule, keys, [this](const std::string& line) { Log(line); })) {
                Log(field.Error());
                return 2;
            }
            pMolecule->m_energy = field.Energy();
        }
        value = *pMolecule->m_energy;
        return 0;
    }
    if (name == "PHARM_MATCH_COUNT" || name == "CONFORMER_COUNT") {
        // Both names read the same list, whose size is 0 as long as no matches have been put
        // there.
        value = static_cast<double>(pMolecule->m_matches.size());
        return 0;
    }
    if (name == "LOGP_MMFF94_PRED") {
        std::string error;
        const auto logP = CMmForceField::CrippenLogP(*pMolecule, error);
        if (!logP) {
            Log(error);
            return 2;
        }
        value = *logP;
        return 0;
    }
    return 3;
}
