#pragma once

class CGeometry;

// Drag moves of a part of a structure: the current segment (the last clicked
// fragment) of the geometry, or the atoms on the moving side of the selected
// bond.  Each refreshes the bonds it moved.  A current segment that no longer
// exists (segments closed up by a deletion) moves nothing.

// Transforms the current segment about its own centroid by the column-major
// 4 x 4 matrix (affine part); 1 when an atom moved, else 0.
int TransformCurrentSegment(CGeometry& geometry, const double m[16]);
// Moves the current segment; 1 when an atom moved, else 0.
int TranslateCurrentSegment(CGeometry& geometry, double dx, double dy, double dz);
// Turns the moving side of the selected bond about the bond axis; 1, or 0
// when no bond is selected.
int RotateAboutSelectedBond(CGeometry& geometry, double degrees);
// Moves the moving side along the bond axis, keeping the two bond atoms at
// least 0.5 apart; 1, or 0 when no bond is selected.
int SlideAlongSelectedBond(CGeometry& geometry, double distance);
