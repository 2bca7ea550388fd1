#pragma once

// The runner's grid step: computes every pending VOLUME= request of the
// molecule's graphics on a box of the molecule plus 3 angstrom, from the
// files the engine left, and stores the completed volume files.
#include "ListRunner.h"

#include <csignal>

// The molecule holds a volume or surface request this step has yet to
// compute: a task for the next run even when its calculation is done.
bool HasPendingGraphics(const CMolecule& molecule);

class CVolumeStep : public CAfterEngineStep
{
public:
    explicit CVolumeStep(const volatile std::sig_atomic_t& stop) : m_stop(stop) {}
    // Always 0: a request the run cannot give stays pending and its reason is
    // added to the molecule's output; the others are written.
    unsigned Run(CMolecule& molecule, const CEngineJob& job, const std::string& directory,
                 std::string& error) override;

private:
    const volatile std::sig_atomic_t& m_stop;
};
