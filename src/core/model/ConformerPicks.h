#pragma once

#include "core/model/Entity.h"
#include "core/model/HitTest.h"

class CGeometry;

// The conformer tool's click: picks a bond, an NOE constraint or a ring
// atom; with Shift a second atom joins a single picked atom, and the same
// atom clicked twice is deselected.  0 on a miss, else 1024.
int ConformerPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
// The conformer tool's double click: clears the picks, then picks the atom
// or bond hit and resets its fold to 0.  Always 1024.
int ConformerDoubleClick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
// The first child of a (in child order) whose class meets the mask and that
// is also a child of b; null when there is none.
CEntity* FindCommonChild(const CEntity* pA, const CEntity* pB, EntityClass mask);
