#pragma once

#include "core/storage/LibraryBridge.h"

#include <cstdint>
#include <string>

// The bridge to the CPK volume and area library "KVcpk.dll": the volume and
// surface area of the atoms' space-filling spheres and each atom's exposed
// area.  It keeps no state per call, so any thread may use it.  It has no
// messages: the geometry turns a failure into its own code.
class CCPKLibrary
{
public:
    explicit CCPKLibrary(const std::string& libraryName = "KVcpk.dll");
    CCPKLibrary(const CCPKLibrary&) = delete;
    CCPKLibrary& operator=(const CCPKLibrary&) = delete;

    // The one bridge of the program, loaded on first use.
    static CCPKLibrary& Instance();

    // True when the library is loaded and its entry point resolved.
    bool IsLoaded() const { return m_pGetCPKVolumeAreaExp != nullptr; }

    // The library's answer for the atoms (3 coordinates and one atomic number
    // each) with the program-wide radius set; non-zero means success.
    int GetVolumeArea(const int* pAtomCount, const double* pCoordinates, const int32_t* pElements,
                      double* pVolume, double* pArea, double* pAtomAreas) const;

private:
    using VolumeAreaFn = int (*)(const int* pAtomCount, const double* pCoordinates,
                                 const int* pElements, const double* pRadii, double* pVolume,
                                 double* pArea, double* pAtomAreas);

    VolumeAreaFn m_pGetCPKVolumeAreaExp = nullptr;
    CLibraryBridge m_library;
};

// The program-wide bridge as the geometry's services call it: loaded, and the
// volume and areas (false when the library is missing or fails).
bool CPKLibraryAvailable();
bool CPKVolumeArea(int atomCount, const double* pCoordinates, const int32_t* pElements,
                   double* pVolume, double* pArea, double* pAtomAreas);
