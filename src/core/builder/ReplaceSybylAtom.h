#pragma once

#include <cstdint>

class CCenter;
class CGeometry;
class CMsgStack;

// Atom replacement: turning an atom of a molecule into an atom of a SYBYL
// atom type (1..34, the numbering of the atom-type templates).

// Replaces or retypes the atom.  With at most one heavy bond (a bond to an
// atom that is not a free valence) the atom is replaced by the type's
// template, attached where it was; with more it keeps its place and its
// heavy bonds, takes the type's element and hybrid code, and its free
// valences are rebuilt in the geometry the type asks for.  Answers 1 when
// the atom was replaced or retyped; 0, with only the selected bond cleared,
// when the type (its absolute value) does not fit the heavy bonds, is 35 or
// more, or a heavy neighbour lies on the atom.
int ReplaceSybylAtom(CGeometry& geometry, CCenter* pAtom, int type, CMsgStack& messages);
// Turns the atom into a free valence on its heavy neighbour (if any) and
// attaches the type's template there; the result of AddSybylAtom.
uint64_t ReplaceByAtomType(CGeometry& geometry, CCenter* pAtom, int type, CMsgStack& messages);
// Deletes the atom's free valences and their bonds, leaving nothing in their place.
void RemoveFreeValences(CGeometry& geometry, CCenter* pAtom);
// Adds a free valence on the atom, bonded by the bond type, in the direction
// of the position and at the bond's ideal length, under default names.
void AddFreeValence(CGeometry& geometry, CCenter* pAtom, const double position[3], int bondType);
