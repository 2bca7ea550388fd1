#pragma once

#include <cstdint>

class CGeometry;

// Vibration animation and frozen atoms: small geometry operations beside the
// model drawing.  They change atom coordinates and flags only; drawing picks
// the changes up on the next frame.

// The ways SetFrozenAtoms changes the frozen flags.
constexpr unsigned kUnfreezeAll = 0;
constexpr unsigned kFreezeAll = 1;
constexpr unsigned kFreezeHeavy = 2; // atomic number 2 or more
constexpr unsigned kFreezePicked = 3;
constexpr unsigned kUnfreezePicked = 4;

// Selects the animated mode (0: back to rest).  Nothing happens for a mode
// beyond the list or a list without vectors.  frames >= 1 and amplitude > 0
// replace the stored values; 0 keeps them.
void SetVibrationMode(CGeometry& geometry, int mode, double amplitude, int frames);
// One animation step at a phase in radians; +infinity advances by one frame.
// False when no mode is animated.
bool AnimateVibrationStep(CGeometry& geometry, double phase);
// Back to rest, then the mode list is emptied.
void StopVibration(CGeometry& geometry);
// StopVibration, the equilibrium list emptied, ResetAtomProperties.
void DropVibrationResults(CGeometry& geometry);
// Clears the loaded flag; every atom's computed charges and shift become +infinity.
void ResetAtomProperties(CGeometry& geometry);
// Answers the change bits (0 when no flag changed, also for an unknown way).
uint64_t SetFrozenAtoms(CGeometry& geometry, unsigned how);
