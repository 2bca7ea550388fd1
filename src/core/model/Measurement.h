#pragma once

#include <vector>

class CEntity;
class CFragment;

// Values measured between entities, as the measuring tools, the formulas and
// hydrogen-bond perception read them.  Kinds: point-like (atom, point,
// feature), line-like (bond, distance constraint: the line through its two
// parents) and planes.  A line whose two parents are missing or one entity
// (a damaged file) is of no kind.

// The distance in angstrom between A and B, 0 written first: 1 when defined;
// 0 when an entity is missing, or two planes, or a plane and a line, are not
// parallel; -1 for a pair of kinds without a distance.  Two lines give their
// closest approach.
int DistanceValue(const CEntity* pA, const CEntity* pB, double& out);

// The angle in degrees, 0 written first, answering 1 or -1 (kinds without an
// angle).  One angle constraint: the angle at its second parent; two planes:
// between their normals, folded to 0..90; a plane and a line of two atoms or
// points (either end of the list): between the line and the plane; three
// atoms, points or features: at the middle one.  A missing entity after the
// first answers 0; a missing first entity is an internal error.
int AngleValue(const std::vector<const CEntity*>& entities, double& out);

// The dihedral angle a-b-c-d in degrees, in (-180, 180], into *pOut (0
// first): four atoms or points, or with pB null a dihedral constraint alone
// (its four parents).  Answers 1, or -1 for anything else.  A missing first
// entity is an internal error.
int DihedralValue(const CEntity* pA, const CEntity* pB, const CEntity* pC, const CEntity* pD,
                  double* pOut);

// Normalises v in place and writes a unit vector perpendicular to it, built
// from the coordinate axis along v's smallest component.
void PerpendicularVector(double v[3], double out[3]);

// Translates the listed entities except the first by distanceAngstrom along
// the unit vector A -> B, but never so far that B comes closer than 0.5 to A
// (unless the list holds its first entity again, later on); then refreshes
// the fragment's bonds.  Nothing moves when A and B coincide.
void MoveAlongAxis(CFragment& fragment, const CEntity* pA, const CEntity* pB,
                   double distanceAngstrom, const std::vector<CEntity*>& entities);
// The same translation without refreshing any bond; false when A and B
// coincide.  For a walk that moves many small pieces of a large fragment and
// refreshes its bonds once at the end.
bool ShiftAlongAxis(const CEntity* pA, const CEntity* pB, double distanceAngstrom,
                    const std::vector<CEntity*>& entities);
