// For each SMILES argument prints the element numbers of the molecule's atoms
// in reading order, then one line per feature group that perception makes:
// its label, its kind and the indices of its member atoms.  The cross-check
// script compares the groups with RDKit's base feature definitions.
#include "core/calcfiles/GeometryFormats.h"
#include "core/compute/CFDPerception.h"
#include "core/compute/CPKLibrary.h"
#include "core/model/CFDGroup.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/GeometryServices.h"
#include "core/smiles/SmilesReader.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Perception reaches the CPK library through hooks in the geometry services, so main fills these
// in before it reads any molecule. Library() loads the library on its first call and keeps that
// one object for the rest of the run; Available and VolumeArea are the plain functions that the
// hooks point to. PrintFeatures then reads, perceives and prints one molecule at a time, and the
// first failure stops the program.
const CCPKLibrary& Library()
{
    static const CCPKLibrary library(QUORVAT_CPK_LIBRARY);
    return library;
}

bool Available()
{
    return Library().IsLoaded();
}

// Adapts the call to the hook: the library takes the atom count by address and answers with an
// int, of which any value but 0 is success.
bool VolumeArea(int atomCount, const double* pCoordinates, const int32_t* pElements,
                double* pVolume, double* pArea, double* pAtomAreas)
{
    return Library().GetVolumeArea(&atomCount, pCoordinates, pElements, pVolume, pArea,
                                   pAtomAreas) != 0;
}

bool PrintFeatures(const std::string& smiles)
{
    CGeometry geometry;
    CSmilesReader reader;
    if (reader.ReadSmiles(geometry, smiles) != 0 || !reader.m_error.empty())
        return false;
    geometry.RenumberSegments();
    CCFDPerception perception;
    int count = 0;
    if (PerceiveCFDs(perception, geometry, &count) != 0)
        return false;
    // Serials are set after perception and just before printing, so the member numbers below are
    // positions in m_atoms and match the order of the "atoms" line.
    for (size_t i = 0; i < geometry.m_atoms.size(); ++i)
        geometry.m_atoms[i]->m_serial = static_cast<int32_t>(i);
    std::printf("molecule %s\natoms", smiles.c_str());
    for (const auto& pAtom : geometry.m_atoms)
        std::printf(" %d", pAtom->m_element);
    std::printf("\n");
    for (const auto& pMeta : geometry.m_metas) {
        // Not every meta object need be a feature group; this test is what makes the static_cast
        // below valid.
        if (pMeta->GetClass() != QV_CFDGROUP)
            continue;
        const auto& group = static_cast<const CCFDGroup&>(*pMeta);
        std::vector<CCenter*> atoms;
        group.MemberAtoms(atoms);
        std::printf("group\t%s\t%u\t", group.m_label.c_str(), group.m_kind);
        for (const CCenter* pAtom : atoms)
            std::printf(" %d", pAtom->m_serial);
        std::printf("\n");
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    RegisterGeometryFormats();
    CGeometryServices& services = GeometryServices();
    services.cpkAvailable = Available;
    services.cpkVolumeArea = VolumeArea;
    // This first call loads the library, so a load failure is reported before any molecule is
    // read.
    if (!Available()) {
        std::fprintf(stderr, "the CPK library does not load\n");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        if (!PrintFeatures(argv[i])) {
            std::fprintf(stderr, "cannot perceive %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
