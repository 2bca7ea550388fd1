#pragma once

#include "VUZar.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CMmMolecule;

// The library's state for the whole process: the minimiser molecules by
// handle, the two callbacks and the stop request.  A run holds its molecule
// by a shared pointer, so that freeing the handle meanwhile leaves the run
// its data.
class CMmLibrary
{
public:
    static constexpr int kConverged = 0;
    static constexpr int kCycleLimit = 1;
    static constexpr int kStopped = 2;
    static constexpr int kUnknownHandle = 3;
    static constexpr int kBadMolecule = 4;
    // Iterations between two reports to the step callback.
    static constexpr int kChunk = 20;

    static CMmLibrary& Instance();

    // A handle of 1 or more; 0 when the counts are negative.
    int Create(int atoms, int constraints, const std::string& fixedKeys);
    std::shared_ptr<CMmMolecule> Find(int handle) const;
    void Free(int handle);
    void FreeAll();

    void SetStepCallback(VuzarStepCallback pCallback) { m_pStep.store(pCallback); }
    void SetOutputCallback(VuzarOutputCallback pCallback) { m_pOutput.store(pCallback); }
    void SetSoftKill(bool on) { m_softKill.store(on); }
    // One line to the output callback, when there is one.
    void Log(const std::string& line) const;

    // Minimises (or, under DO_PROPARC, evaluates) the molecule; one of the
    // results above.  The molecule takes the final coordinates and energy.
    int Run(int handle);
    // The property by key; non-zero for an unknown handle or key.
    int Property(int handle, const char* key, double& value);

private:
    // The molecule's coordinates and energy to the step callback, as the
    // run's step `count`.
    void ReportStep(const CMmMolecule& molecule, double rmsGradient, int count) const;
    int Minimize(CMmMolecule& molecule, class CMmForceField& field, int maxCycles,
                 int printEvery);

    mutable std::mutex m_mutex;
    std::map<int, std::shared_ptr<CMmMolecule>> m_molecules; // guarded by m_mutex
    int m_nextHandle = 1;                                    // guarded by m_mutex
    std::atomic<VuzarStepCallback> m_pStep{nullptr};
    std::atomic<VuzarOutputCallback> m_pOutput{nullptr};
    std::atomic<bool> m_softKill{false};
};
