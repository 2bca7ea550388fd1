#pragma once

#include <cstdint>
#include <string>

class CFileHandle;
class CFragment;
class CGeometry;
class CMsgStack;
class CRules;
class CStream;

// Operations of a geometry whose code lives in the areas above the model: the
// SMILES writer and the stored forms (the formats), feature perception and the
// CPK volume library (the computation area).  Each area fills its part at
// start-up with one registration call (RegisterGeometryFormats,
// RegisterGeometryComputations); the molecule library makes both before its
// first molecule exists.  An empty entry means the area is absent: the geometry
// writes no SMILES, finds no feature, has no CPK library and reads and writes
// none of its stored forms.
struct CGeometryServices
{
    // The canonical SMILES of the geometry and the text of its arrows.
    void (*writeSmiles)(CGeometry& geometry, std::string& smiles, std::string& arrows) = nullptr;
    // The structure from "Geometry", "Input" or "Archive": 1 when read, else 0.
    int (*readStructure)(CGeometry& geometry, CFileHandle* pHandle, CRules* pRules,
                         CMsgStack& messages) = nullptr;
    // The archive's results read back after the structure; false on damage.
    bool (*reloadArchive)(CGeometry& geometry, CFileHandle* pHandle, CMsgStack& messages) = nullptr;
    // The calculation input text with its title.
    bool (*writeInputText)(CGeometry& geometry, CStream& stream, const std::string& title) = nullptr;
    // The "Geometry" records.
    bool (*writeRecords)(CGeometry& geometry, CStream& stream) = nullptr;

    // Reads a SMILES pattern for matching into the fragment: the atoms
    // written, each completed with free valences; false when it does not parse.
    bool (*readPattern)(CFragment& fragment, const std::string& smiles) = nullptr;
    // Adds the geometry's pharmacophore features; *pOut receives their number.
    int (*perceiveFeatures)(CGeometry& geometry, int* pOut) = nullptr;
    // Whether the CPK volume and area library is loaded and current.
    bool (*cpkAvailable)() = nullptr;
    // Volume and area of the atoms' spheres and each atom's exposed area.
    bool (*cpkVolumeArea)(int atomCount, const double* pCoordinates, const int32_t* pElements,
                          double* pVolume, double* pArea, double* pAtomAreas) = nullptr;
};

// The services every geometry of the program uses.
CGeometryServices& GeometryServices();
