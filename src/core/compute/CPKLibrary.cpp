/*
 * Binds the one entry point of the CPK library and calls it with the program-wide radius set. The
 * free functions at the end go through the shared bridge that Instance creates on first use, and
 * they turn the library's number into a plain yes or no.
 */
#include "core/compute/CPKLibrary.h"

#include "core/model/RadiusSet.h"

CCPKLibrary::CCPKLibrary(const std::string& libraryName)
    : m_library(libraryName, "File: KVcpk.dll is missing.", "File: KVcpk.dll is out of date.",
                "VUZovu/CPKLibrary")
{
    m_library.Resolve("GetCPKVolumeAreaExp", m_pGetCPKVolumeAreaExp);
}

CCPKLibrary& CCPKLibrary::Instance()
{
    static CCPKLibrary s_library;
    return s_library;
}

int CCPKLibrary::GetVolumeArea(const int* pAtomCount, const double* pCoordinates,
                               const int32_t* pElements, double* pVolume, double* pArea,
                               double* pAtomAreas) const
{
    // Without the entry point the answer is 0, just as for a failed call, and the outputs stay
    // unwritten.
    if (!IsLoaded())
        return 0;
    return m_pGetCPKVolumeAreaExp(pAtomCount, pCoordinates, pElements, g_radiusSet.Radii().data(),
                                  pVolume, pArea, pAtomAreas);
}

bool CPKLibraryAvailable()
{
    return CCPKLibrary::Instance().IsLoaded();
}

bool CPKVolumeArea(int atomCount, const double* pCoordinates, const int32_t* pElements,
                   double* pVolume, double* pArea, double* pAtomAreas)
{
    return CCPKLibrary::Instance().GetVolumeArea(&atomCount, pCoordinates, pElements, pVolume,
                                                 pArea, pAtomAreas) != 0;
}
