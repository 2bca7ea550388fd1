/*
 * Plugs feature perception and the CPK functions into the shared geometry services by assigning
 * them to its members; perception goes through a wrapper that makes a fresh CCFDPerception for
 * each call.
 */
#include "core/compute/GeometryComputations.h"

#include "core/compute/CFDPerception.h"
#include "core/compute/CPKLibrary.h"
#include "core/model/GeometryServices.h"

namespace {

int PerceiveFeatures(CGeometry& geometry, int* pOut)
{
    CCFDPerception perception;
    return PerceiveCFDs(perception, geometry, pOut);
}

} // namespace

void RegisterGeometryComputations()
{
    CGeometryServices& services = GeometryServices();
    services.perceiveFeatures = PerceiveFeatures;
    services.cpkAvailable = CPKLibraryAvailable;
    services.cpkVolumeArea = CPKVolumeArea;
}
