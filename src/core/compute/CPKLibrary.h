#pragma once

#include <cstdint>

// Bridge to the run-time-loaded CPK volume and area library.

// True when the library is loaded and current.
bool CPKLibraryAvailable();
// Volume and area of the atoms' van der Waals spheres and each atom's
// exposed area; false when the library is missing or fails.
bool CPKVolumeArea(int atomCount, const double* pCoordinates, const int32_t* pElements,
                   double* pVolume, double* pArea, double* pAtomAreas);
