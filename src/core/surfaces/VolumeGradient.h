#pragma once

#include "core/model/FloatVector.h"

class CVolume;

// Unit vector of the negative gradient of the volume's values at a point,
// from central differences 0.99 grid steps wide.  Answers 1, or 0 when the
// gradient is too small to normalise.
int VolumeGradient(const FloatVector& point, float out[3], const CVolume& volume);
// Unit vector of the positive gradient, from differences half a step wide.
int VolumeGradientUphill(const FloatVector& point, float out[3], const CVolume& volume);
