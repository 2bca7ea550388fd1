#pragma once

#include <cstdint>

class CGeometry;

// Moves of a part of a structure: the current segment (fragment) of the
// geometry, or the atoms on the moving side of the selected bond.  Each
// refreshes the bonds it moved.

// Turns the current segment about its own centroid by the rotation part of
// the column-major 4 x 4 matrix; CHANGE_STRUCTURE when an atom moved.
uint64_t RotateCurrentSegment(CGeometry& geometry, const double m[16]);
// Moves the current segment; 1 when an atom moved.
int TranslateCurrentSegment(CGeometry& geometry, double dx, double dy, double dz);
// Turns the moving side of the selected bond about the bond axis; 1, or 0
// when no bond is selected.
int RotateAboutSelectedBond(CGeometry& geometry, double degrees);
// Moves the moving side along the bond axis, keeping the two bond atoms at
// least 0.5 apart; 1, or 0 when no bond is selected.
int MoveAlongSelectedBond(CGeometry& geometry, double distance);
