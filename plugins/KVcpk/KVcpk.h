#pragma once

// The CPK volume and area library "KVcpk.dll" (libKVcpk.so).
//
// GetCPKVolumeAreaExp: the volume and surface area of the union of the atoms'
// spheres (each of the radius the table gives for its atomic number: 112
// doubles, atomic numbers outside 0..111 take entry 0) and each atom's
// exposed area, angstrom.  Areas come from dense points on every sphere that
// lie inside no other sphere; the volume from the same exposed surface by
// the divergence theorem.  Neighbours are found through a grid, so the time
// grows with the atom count, not its square.  Returns 1, or 0 when an
// argument is null or the count negative.

extern "C" {
int GetCPKVolumeAreaExp(const int* pAtomCount, const double* pCoordinates, const int* pElements,
                        const double* pRadii, double* pVolume, double* pArea, double* pAtomAreas);
}
