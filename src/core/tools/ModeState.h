#pragma once

#include <cstdint>

class CGeometry;

// What the geometry forgets when a tool mode is entered: the view tool
// drops the selected (torsion) bond and the atoms that turn with it.
void ResetModeState(CGeometry& geometry, uint64_t mode);
