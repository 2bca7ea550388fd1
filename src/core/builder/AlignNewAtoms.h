#pragma once

class CCenter;
class CGeometry;

// Turns the last `count` atoms of the geometry about the position of V so
// that the direction from V to J becomes the direction from P to A: a new
// piece whose free valence V sits on P then points its atom J along the
// bond P-A it replaces.  Parallel directions need no turn; opposite ones a
// half revolution about an axis perpendicular to them.  Bond frames are
// not refreshed.
void AlignNewAtoms(CGeometry& geometry, const CCenter& attach, const CCenter& atom,
                   const CCenter& valence, const CCenter& joining, int count);
