#pragma once

#include <cstdint>

class CEntity;
class CGeometry;

// What the geometry forgets when a tool mode is entered: the reaction tool
// empties the transition-state name text, the view tool drops the selected
// (torsion) bond and the atoms that turn with it; other modes change nothing.
void ResetModeState(CGeometry& geometry, uint64_t mode);

// The model point through the current model-view and projection matrices of
// the GL context, divided by w: normalised device coordinates, whose z the
// drawing code compares to sort by depth.  Needs a current GL context.
void ProjectToDeviceCoordinates(const double point[3], double out[3]);

// The mean position of the entity's parents; (0, 0, 0) without parents.
// Returns out.
double* MeanParentPosition(const CEntity& entity, double out[3]);
