#pragma once

#include <cstdint>

class CEntity;
class CFragment;
class CGeometry;
class CMsgStack;

// Setting the measured value of the picked entities, as typed into the mode
// bar of the measuring tools.  Two picks of one fragment move the side of
// their bond; picks in different fragments move the last one's fragment
// whole; a point alone moves by itself.  Each answers 1 (CHANGE_STRUCTURE)
// when atoms moved, else 0; a refusal adds a warning to the messages and
// leaves every coordinate as it was.  A value that is not finite changes
// nothing.

// Two picks, or a bond or distance constraint alone: the distance in
// angstrom; a negative target places the moving side mirrored on the far
// side of the first atom.
uint64_t SetDistance(CGeometry& geometry, double targetAngstrom, CMsgStack& messages);
// Three picks, the second the vertex.
uint64_t SetAngle(CGeometry& geometry, double targetDegrees, CMsgStack& messages);
// Four picks 1-2-3-4: the part on 4's side turns about the axis 2-3.
uint64_t SetDihedral(CGeometry& geometry, double targetDegrees, CMsgStack& messages);

// The movers behind them, for two, three or four picked entities.
uint64_t SetDistanceMoveSide(CGeometry& geometry, CEntity* pA, CEntity* pB, double target,
                             CMsgStack& messages);
uint64_t SetDistanceMoveFragment(CGeometry& geometry, CEntity* pA, CEntity* pB, double target);
uint64_t SetAngleMoveSide(CGeometry& geometry, CEntity* const picks[3], double target,
                          CMsgStack& messages);
uint64_t SetAngleMoveFragment(CGeometry& geometry, CEntity* const picks[3], double target);
uint64_t SetAngleMoveEntity(CEntity* const picks[3], double target);
uint64_t SetDihedralMoveSide(CGeometry& geometry, CEntity* const picks[4], double target,
                             CMsgStack& messages);
// pointVariant: the first pick is a point, and the fragments are not compared.
uint64_t SetDihedralMoveFragment(CGeometry& geometry, CEntity* const picks[4], double target,
                                 CMsgStack& messages, bool pointVariant = false);
uint64_t SetDihedralMoveEntity(CEntity* const picks[4], double target, CMsgStack& messages);

// Sets the bond type of the fragment's bond at that 0-based position, and
// nothing else; the position must lie within the bond list.
void SetLinkBondType(CFragment& fragment, int linkIndex, int bondType);
