/*
 * Animates a vibrational mode by moving atoms around their rest positions, and manages the frozen
 * flags and computed atom properties. Entry 0 of the mode list holds the rest positions and the
 * other entries hold displacements. SetVibrationMode selects an entry, and each
 * AnimateVibrationStep then advances the phase and rewrites the coordinates from rest, so no error
 * builds up between frames. StopVibration has to restore the rest positions before it empties the
 * list they come from.
 */
#include "core/model/Vibration.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"

#include <cmath>
#include <limits>

namespace {

// The phase step of one frame is this constant over frames - 1, kept as the
// animation has always used it rather than the full-precision 2 pi.
constexpr double kPeriod = 6.28318530717958;

void MoveAtoms(CGeometry& geometry, double scale)
{
    const size_t mode = static_cast<size_t>(geometry.m_vibrationMode);
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i) {
        CVector rest;
        CVector shift;
        // An atom without a rest position is left where it is; one that lacks only a displacement
        // is put at rest.
        if (!geometry.m_modes.GetDisplacement(0, i, rest))
            continue;
        if (!geometry.m_modes.GetDisplacement(mode, i, shift))
            shift = CVector();
        const double position[3] = {rest.x + scale * shift.x, rest.y + scale * shift.y,
                                    rest.z + scale * shift.z};
        geometry.m_atoms[i]->SetPosition(position);
    }
    geometry.UpdateLinks();
}

bool Affects(const CCenter& atom, unsigned how)
{
    switch (how) {
    case kFreezeHeavy:
        return atom.m_element >= 2;
    case kFreezePicked:
    case kUnfreezePicked:
        return atom.m_pick != 0;
    default:
        return true;
    }
}

} // namespace

void SetVibrationMode(CGeometry& geometry, int mode, double amplitude, int frames)
{
    if (mode < 0 || static_cast<size_t>(mode) > geometry.m_modes.LastIndex() ||
        !geometry.m_modes.HasDisplacements())
        return;
    if (frames >= 1)
        geometry.m_vibrationFrames = frames;
    if (amplitude > 0.0)
        geometry.m_vibrationAmplitude = amplitude;
    if (mode != geometry.m_vibrationMode) {
        // The phase restarts only when the mode really changes, so altering the amplitude or frame
        // count does not make a running animation jump.
        geometry.m_vibrationMode = mode;
        geometry.m_vibrationPhase = 0.0;
        // With mode 0 stored and a scale of 0, this writes the plain rest positions.
        if (mode == 0)
            MoveAtoms(geometry, 0.0);
    }
    geometry.UpdateLinks();
}

bool AnimateVibrationStep(CGeometry& geometry, double phase)
{
    if (geometry.m_vibrationMode == 0)
        return false;
    // Only +infinity exceeds the largest double, so every finite phase is used as given.
    if (phase > std::numeric_limits<double>::max()) {
        // A frame count below 2 has no step; the phase then stays.
        const int steps = geometry.m_vibrationFrames - 1;
        // With 21 frames there are 20 steps of about 0.314 radians, so the last frame closes the
        // period.
        phase = geometry.m_vibrationPhase + (steps > 0 ? kPeriod / steps : 0.0);
    }
    geometry.m_vibrationPhase = phase;
    MoveAtoms(geometry, std::sin(phase) * geometry.m_vibrationAmplitude);
    return true;
}

void StopVibration(CGeometry& geometry)
{
    if (geometry.m_vibrationMode != 0)
        SetVibrationMode(geometry, 0, 0.0, 0);
    // Must follow the return to rest.
    geometry.m_modes.Clear();
}

void DropVibrationResults(CGeometry& geometry)
{
    StopVibration(geometry);
    geometry.m_equilibrium.clear();
    ResetAtomProperties(geometry);
}

void ResetAtomProperties(CGeometry& geometry)
{
    constexpr double kUnset = std::numeric_limits<double>::infinity();
    geometry.m_atomResultsValid = 0;
    for (auto& pAtom : geometry.m_atoms) {
        pAtom->SetExtra(&CCenterExtras::m_espCharge, kUnset);
        pAtom->SetExtra(&CCenterExtras::m_mullikenCharge, kUnset);
        pAtom->SetExtra(&CCenterExtras::m_naturalCharge, kUnset);
        pAtom->SetExtra(&CCenterExtras::m_nmrShift, kUnset);
    }
}

uint64_t SetFrozenAtoms(CGeometry& geometry, unsigned how)
{
    if (how > kUnfreezePicked)
        return 0;
    const int32_t frozen = how == kUnfreezeAll || how == kUnfreezePicked ? 0 : 1;
    bool changed = false;
    for (auto& pAtom : geometry.m_atoms) {
        // Atoms that already have the wanted flag do not count as a change.
        if (!Affects(*pAtom, how) || pAtom->m_frozen == frozen)
            continue;
        pAtom->m_frozen = frozen;
        changed = true;
    }
    return changed ? geometry.MarkFrozenChange() : 0;
}
