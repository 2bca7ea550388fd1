#pragma once

#include "core/surfaces/Surface.h"

#include <string>

// An iso-surface of a volume (an orbital, a density), optionally coloured by
// a second, property volume.
class CIsoSurface : public CSurface
{
public:
    // Registered with the volumes given (either may be null); data from a
    // container reference when `pData` is given.
    CIsoSurface(std::string name, std::string request, std::string fileName, CFileHandle* pStorage,
                CVolume* pSurfaceVolume, CVolume* pPropertyVolume, const CQmolData* pData);
    // A placeholder of the graphics list that so far carries only its name.
    explicit CIsoSurface(std::string name);
};
