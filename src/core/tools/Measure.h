#pragma once

#include <vector>

class CEntity;
class CFragment;

// Measurements and moves of the structure tools on atoms and points.

// The dihedral angle a-b-c-d in degrees, in (-180, 180], into *pOut; answers
// 1, or -1 (nothing written) when an entity is not an atom or a point.
int DihedralValue(const CEntity* pA, const CEntity* pB, const CEntity* pC, const CEntity* pD,
                  double* pOut);

// Translates the listed entities except the first by distanceAngstrom along
// the unit vector A -> B, but never so far that B comes closer than 0.5 to A;
// then refreshes the fragment's bonds.  Nothing moves when A and B coincide.
void MoveAlongAxis(CFragment& fragment, const CEntity* pA, const CEntity* pB,
                   double distanceAngstrom, const std::vector<CEntity*>& entities);
