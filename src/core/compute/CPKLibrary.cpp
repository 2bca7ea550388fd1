#include "core/compute/CPKLibrary.h"

// TODO: loading the library and calling its entry point come with the
// computation-library bridges; until then the library counts as missing.

bool CPKLibraryAvailable()
{
    return false;
}

bool CPKVolumeArea(int /*atomCount*/, const double* /*pCoordinates*/, const int32_t* /*pElements*/,
                   double* /*pVolume*/, double* /*pArea*/, double* /*pAtomAreas*/)
{
    return false;
}
