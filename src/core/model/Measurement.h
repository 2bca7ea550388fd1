#pragma once

#include <vector>

class CEntity;
class CFragment;

// Values measured between entities, as the measuring tools, the formulas and
// hydrogen-bond perception read them.  So far the kinds are atoms and points
// (pseudo-centres); other kinds answer -1.

// The distance in angstrom between A and B: 1 with `out` written, 0 when an
// entity is missing, -1 for kinds without a distance.
int DistanceValue(const CEntity* pA, const CEntity* pB, double& out);

// The angle in degrees of three atoms or points, the middle one the vertex:
// 1 with `out` written, 0 when an entity after the first is missing, -1 for
// other kinds.  A missing first entity is an internal error.
int AngleValue(const std::vector<const CEntity*>& entities, double& out);

// The dihedral angle a-b-c-d in degrees, in (-180, 180], into *pOut; answers
// 1, or -1 (nothing written) when an entity is not an atom or a point.
int DihedralValue(const CEntity* pA, const CEntity* pB, const CEntity* pC, const CEntity* pD,
                  double* pOut);

// Translates the listed entities except the first by distanceAngstrom along
// the unit vector A -> B, but never so far that B comes closer than 0.5 to A;
// then refreshes the fragment's bonds.  Nothing moves when A and B coincide.
void MoveAlongAxis(CFragment& fragment, const CEntity* pA, const CEntity* pB,
                   double distanceAngstrom, const std::vector<CEntity*>& entities);
