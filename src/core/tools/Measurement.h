#pragma once

#include <vector>

class CEntity;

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
