#pragma once

#include <cstdint>

class CGeometry;
class CMsgStack;

// Setting the measured value of the picked entities, as typed into the mode
// bar of the measuring tools.  The last picked atom moves together with
// everything bonded to it on its side; when that side closes a ring back to
// the fixed atoms, only the atom itself moves.  Each answers CHANGE_STRUCTURE
// when atoms moved, else 0 with the reason on the message list.

// Two atoms or points, or one bond: the distance becomes distanceAngstrom.
uint64_t SetPickedDistance(CGeometry& geometry, double distanceAngstrom, CMsgStack& messages);
// Three atoms or points, the second the vertex.
uint64_t SetPickedAngle(CGeometry& geometry, double angleDegrees, CMsgStack& messages);
// Four atoms or points a-b-c-d: the part on d's side turns about b-c.
uint64_t SetPickedDihedral(CGeometry& geometry, double angleDegrees, CMsgStack& messages);
