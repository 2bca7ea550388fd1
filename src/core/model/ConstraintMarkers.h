#pragma once

class CConstraint;

// The markers the constraints draw between their atoms into the current
// rendering context, in the current colour and material.  Their sizes follow
// the preferences' bond radius b: the distance blades reach b + 0.1, the NOE
// ribbon has radius b + 0.08, the dihedral disk b + 0.05.

// A line from p to q with three blades across its middle.
void DrawDistanceMarker(const CConstraint& constraint, const double p[3], const double q[3]);
// Lines along both arms, an arc of radius r + 0.12 and a disk of radius r at
// the apex, in the plane of the three points.
void DrawAngleMarker(const CConstraint& constraint, const double p[3], const double apex[3],
                     const double q[3], double r);
// The central bond q-r, an arc across the dihedral angle and a disk at the
// middle of the central bond.
void DrawDihedralMarker(const CConstraint& constraint, const double p[3], const double q[3],
                        const double r[3], const double s[3]);
// A line from p to q wound by a helical ribbon, turned by 0.785 radians about
// the line when the distance exceeds the constraint's target value.
void DrawNOEMarker(const CConstraint& constraint, const double p[3], const double q[3]);
