#pragma once

#include "core/model/HitTest.h"

#include <cstdint>

class CGeometry;
class CMsgStack;

// The builder's pick handlers.  Bit 0x1 (CHANGE_STRUCTURE) of a result means
// the structure changed; 1024 that only the selection did.

// Makes the fragment of the atom, bond or peptide residue hit the geometry's
// current fragment and answers its number; 0 when nothing was hit.
int PickFragment(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
// The delete tool's click: deletes the picks when one of them is clicked
// (another click only unpicks: 1024), else the entity hit, leaving free
// valences on its remaining heavy neighbours and re-flooding its segment.
// With Shift it picks the hit entity's whole fragment instead (1024).
// Bonds are not deleted by a click.
uint64_t DeletePick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
// Deletes every picked entity with its dependants; the change bits.
uint64_t DeletePickedEntities(CGeometry& geometry);
// The break-bond tool's click: deletes the bond hit, leaving a free valence
// on each atom where the other was, and splits its segment; 1 when a bond was
// broken.  A bond to a free valence is refused with the warning "Free
// valences cannot be broken." and 0.
uint64_t BreakBond(CGeometry& geometry, const PickBuffer& buffer, int hitCount,
                   CMsgStack& messages);
// Control double click in the add tool: inverts the configuration of the
// atom hit; 1 when it changed.
uint64_t InvertCenterPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);

// The add tool's click.  The first class hit decides, whatever the depths:
// an atom (the template is attached at it when it is a free valence), a
// point (the template takes its place), a bond (it becomes the selected
// bond, or stops being it; nothing is added), a residue end (its free
// valence).  A click on nothing places the template in empty space with
// the place-in-space modifier or the Insert flag, and in an empty molecule
// adds it in its own coordinates.  Every click that gets so far clears the
// Insert flag; what is added follows the builder page of the library's
// builder state.  Answers the change bits (CHANGE_SELECTED_BOND when the
// selected bond changed).
uint64_t AddPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount, CMsgStack& messages);
// The add tool's double click: on an atom, the entry page replaces it by
// its chosen atom type and the expert page gives it its chosen element; on
// a bond, the selected bond is toggled and the expert page gives the bond
// its chosen bond type.
uint64_t AddDoubleClickPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount,
                            CMsgStack& messages);

// The model points of the pick ray through a window pixel (y counted from
// the bottom) of a view of that size under the current rendering context:
// the far point, then the near point.
using PickRayFn = void (*)(int x, int y, int width, int height, double farPoint[3],
                           double nearPoint[3]);
// The rendering lives above the builder: the molecule library registers the
// ray at start-up.  Without it a click in empty space finds no place.
void RegisterPickRay(PickRayFn pickRay);
