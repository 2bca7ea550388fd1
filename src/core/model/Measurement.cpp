/*
 * Measures distances, angles and dihedrals between entities and shifts entities along the line
 * joining two of them. The measuring functions first sort each entity into a point, line or plane
 * with KindOf, and that kind picks the geometric helper; the helpers rely on this sorting and do
 * not repeat its checks. Results go to an output that is zeroed first, while the return value
 * tells whether it means anything. Shifting is separate: ShiftAlongAxis changes positions, and
 * MoveAlongAxis adds the refresh of the fragment's links.
 */
#include "core/model/Measurement.h"

#include "core/model/Entity.h"
#include "core/model/Fragment.h"
#include "core/model/Plane.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kAssertSource = "VUZovu/Measurement";
constexpr double kRadiansToDegrees = 57.29577951308232;
// The nearest MoveAlongAxis lets B come to A.
constexpr double kClosestApproach = 0.5;
// Two planes closer than this to parallel (degrees) have a distance.
constexpr double kParallelPlanes = 0.0001;
// A line within this of perpendicular to a plane's normal (degrees) lies parallel to it.
constexpr double kParallelLine = 0.0001;
// Below this, 1 - cos^2 of two lines' angle counts them as parallel.
constexpr double kParallelLines = 0.001;
constexpr uint64_t kDihedralLike = QV_DIHEDRAL_CONSTRAINT | QV_DYNAMIC_DIHEDRAL | (0x4ULL << 32);

enum class Kind { None, Point, Line, Plane };

bool IsPointLike(const CEntity& entity)
{
    return entity.IsClass(QV_ATOM) || entity.IsClass(QV_POINT);
}

bool HasTwoEnds(const CEntity& entity)
{
    // LineDirection reads both parents and needs them apart, so an entity with fewer than two, or
    // with the same one twice, must not pass as a line.
    return entity.NumberOfParents() >= 2 && entity.FirstParent() != entity.SecondParent();
}

Kind KindOf(const CEntity& entity)
{
    // Features count as points here but not in IsPointLike. They can therefore take part in
    // distances and three-point angles, but not in dihedrals or in the line of a line-plane angle.
    if (IsPointLike(entity) || entity.IsClass(QV_CFD))
        return Kind::Point;
    if (entity.IsClass(QV_BOND) || entity.IsClass(QV_DISTANCE_CONSTRAINT))
        return HasTwoEnds(entity) ? Kind::Line : Kind::None;
    if (entity.IsClass(QV_PLANE) && entity.NumberOfParents() == 3)
        return Kind::Plane;
    return Kind::None;
}

void PlaneNormal(const CEntity& plane, double out[3])
{
    // The cast has no run-time check, so callers pass only entities that KindOf has classed as
    // planes.
    static_cast<const CPlane&>(plane).GetNormal(out);
}

// Direction first parent minus second parent, normalised (zero stays zero).
void LineDirection(const CEntity& line, double out[3])
{
    double p1[3], p2[3];
    line.FirstParent()->GetPosition(p1);
    line.SecondParent()->GetPosition(p2);
    subtractVector3d(p1, p2, out);
    normalizeVector3d(out);
}

double Degrees(double radians)
{
    return radians * kRadiansToDegrees;
}

// |(pA - pB) . n|
double PlaneSeparation(const CEntity& a, const CEntity& b, const double normal[3])
{
    double pA[3], pB[3], d[3];
    a.GetPosition(pA);
    b.GetPosition(pB);
    subtractVector3d(pA, pB, d);
    return std::fabs(dotProduct3d(d, normal));
}

// Length of (pPoint - pLine) x u, u the line's unit direction.
double PointLineDistance(const CEntity& point, const CEntity& line)
{
    double p[3], q[3], d[3], u[3], cross[3];
    point.GetPosition(p);
    // Any point on the line will do for q, because the part of d along u drops out of the cross
    // product: d = (3, 4, 0) and u = (1, 0, 0) give (0, 0, -4), a distance of 4.
    line.GetPosition(q);
    subtractVector3d(p, q, d);
    LineDirection(line, u);
    crossProduct3d(d, u, cross);
    return vectorLength3d(cross);
}

// Closest approach of the two infinite lines.
double LineLineDistance(const CEntity& a, const CEntity& b)
{
    double p1[3], p2[3], q1[3], q2[3], u[3], v[3], d[3];
    a.FirstParent()->GetPosition(p1);
    a.SecondParent()->GetPosition(p2);
    b.FirstParent()->GetPosition(q1);
    b.SecondParent()->GetPosition(q2);
    subtractVector3d(p2, p1, u);
    subtractVector3d(q2, q1, v);
    normalizeVector3d(u);
    normalizeVector3d(v);
    subtractVector3d(q1, p1, d);
    const double c = dotProduct3d(u, v);
    const double w = 1.0 - c * c;
    double x[3], y[3], diff[3];
    // Solves for the steps s and t that lead to the nearest points. For p1 = (0, 0, 0), u = (1, 0,
    // 0), q1 = (2, 3, 5) and v = (0, 1, 0), c is 0, s is 2 and t is -3, so the points are (2, 0,
    // 0) and (2, 0, 5), 5 apart. The division needs w well above zero.
    if (w > kParallelLines) {
        const double du = dotProduct3d(d, u);
        const double dv = dotProduct3d(d, v);
        const double s = (du - c * dv) / w;
        const double t = (c * du - dv) / w;
        for (int k = 0; k < 3; ++k) {
            x[k] = p1[k] + s * u[k];
            y[k] = q1[k] + t * v[k];
        }
    } else {
        double pq[3];
        subtractVector3d(p1, q1, pq);
        // Lines within about 1.8 degrees of parallel come here. The result is the distance from
        // the first end of a to its foot on line b, so swapping a and b can change it slightly.
        const double along = dotProduct3d(pq, v);
        for (int k = 0; k < 3; ++k) {
            x[k] = q1[k] + along * v[k];
            y[k] = p1[k];
        }
    }
    subtractVector3d(x, y, diff);
    return vectorLength3d(diff);
}

// The line lies parallel to the plane: its direction is perpendicular to the normal.
bool LineParallelToPlane(const CEntity& line, const double normal[3])
{
    double u[3];
    LineDirection(line, u);
    const double angle = Degrees(unitVectorAngle3d(u, normal));
    return angle >= 90.0 - kParallelLine && angle <= 90.0 + kParallelLine;
}

int PlaneDistance(const CEntity& plane, const CEntity& other, Kind otherKind, double& out)
{
    double n[3];
    PlaneNormal(plane, n);
    if (otherKind == Kind::Plane) {
        double m[3];
        PlaneNormal(other, m);
        const double angle = Degrees(unitVectorAngle3d(n, m));
        // Normals may point the same way or opposite ways, so angles near 0 and near 180 both
        // count as parallel. An angle of 179.9 fails, and the caller's zero stays in out.
        if (angle > kParallelPlanes && angle < 180.0 - kParallelPlanes)
            return 0;
    } else if (otherKind == Kind::Line && !LineParallelToPlane(other, n)) {
        return 0;
    }
    out = PlaneSeparation(plane, other, n);
    return 1;
}

// The angle between the line from a to b and the plane, 0 to 90 degrees.
double LinePlaneAngle(const CEntity& a, const CEntity& b, const CEntity& plane)
{
    double pa[3], pb[3], d[3], n[3];
    a.GetPosition(pa);
    b.GetPosition(pb);
    subtractVector3d(pa, pb, d);
    normalizeVector3d(d);
    PlaneNormal(plane, n);
    if (unitVectorAngle3d(d, n) * kRadiansToDegrees > 90.0)
        negateVector3d(n);
    double dn[3], inPlane[3];
    // n x (d x n) is the part of d that lies in the plane. For d = (0.6, 0, 0.8) and n = (0, 0,
    // 1), dn becomes (0, -1, 0) and inPlane (1, 0, 0), giving about 53.13 degrees.
    crossProduct3d(d, n, dn);
    // A line along the normal has no projection. Any direction in the plane then serves, and the
    // angle comes out as 90.
    if (normalizeVector3d(dn) == 0)
        PerpendicularVector(n, dn);
    crossProduct3d(n, dn, inPlane);
    return Degrees(unitVectorAngle3d(d, inPlane));
}

bool IsAngleLike(const CEntity& entity)
{
    return KindOf(entity) == Kind::Point;
}

int AngleOfConstraint(const CEntity& constraint, double& out)
{
    if (constraint.NumberOfParents() < 3)
        return -1;
    double a[3], b[3], c[3];
    constraint.FirstParent()->GetPosition(a);
    constraint.SecondParent()->GetPosition(b);
    constraint.ThirdParent()->GetPosition(c);
    out = Degrees(pointAngle3d(a, b, c));
    return 1;
}

} // namespace

int DistanceValue(const CEntity* pA, const CEntity* pB, double& out)
{
    out = 0.0;
    if (!pA || !pB)
        return 0;
    const Kind a = KindOf(*pA);
    const Kind b = KindOf(*pB);
    if (a == Kind::None || b == Kind::None)
        return -1;
    // Planes are dealt with first, from either side, so that only points and lines remain below.
    // PlaneDistance takes the plane as its first argument, hence the swap in the second call.
    if (a == Kind::Plane)
        return PlaneDistance(*pA, *pB, b, out);
    if (b == Kind::Plane)
        return PlaneDistance(*pB, *pA, a, out);
    if (a == Kind::Point && b == Kind::Line)
        out = PointLineDistance(*pA, *pB);
    else if (a == Kind::Line && b == Kind::Point)
        out = PointLineDistance(*pB, *pA);
    else if (a == Kind::Line)
        out = LineLineDistance(*pA, *pB);
    else {
        double p[3], q[3];
        pA->GetPosition(p);
        pB->GetPosition(q);
        out = distance3d(p, q);
    }
    return 1;
}

int AngleValue(const std::vector<const CEntity*>& entities, double& out)
{
    if (entities.empty() || !entities[0])
        FailAssertion(kAssertSource, __LINE__, "entA");
    out = 0.0;
    const CEntity& a = *entities[0];
    const CEntity* pB = entities.size() > 1 ? entities[1] : nullptr;
    const CEntity* pC = entities.size() > 2 ? entities[2] : nullptr;
    // A lone entity, or one followed only by nulls, is measurable only as an angle constraint.
    if (!pB && !pC)
        return a.IsClass(QV_ANGLE_CONSTRAINT) ? AngleOfConstraint(a, out) : -1;
    const Kind kindA = KindOf(a);
    if (kindA == Kind::Plane && pB && !pC) {
        if (KindOf(*pB) != Kind::Plane)
            return -1;
        double n[3], m[3];
        PlaneNormal(a, n);
        PlaneNormal(*pB, m);
        out = Degrees(unitVectorAngle3d(n, m));
        // A normal's sign is arbitrary, so 170 degrees between normals is reported as 10 between
        // planes.
        if (out > 90.0)
            out = 180.0 - out;
        return 1;
    }
    if (entities.size() != 3)
        return -1;
    // Exactly one of the two is null here, as the case of both has already returned. A first
    // entity of point kind gives 0, any other -1.
    if (!pB || !pC)
        return kindA == Kind::Point ? 0 : -1;
    // The plane may stand first or last. In the middle it matches neither test and ends in the -1
    // below.
    if (kindA == Kind::Plane && IsPointLike(*pB) && IsPointLike(*pC)) {
        out = LinePlaneAngle(*pB, *pC, a);
        return 1;
    }
    if (IsPointLike(a) && IsPointLike(*pB) && KindOf(*pC) == Kind::Plane) {
        out = LinePlaneAngle(a, *pB, *pC);
        return 1;
    }
    if (!IsAngleLike(a) || !IsAngleLike(*pB) || !IsAngleLike(*pC))
        return -1;
    double p1[3], p2[3], p3[3];
    a.GetPosition(p1);
    pB->GetPosition(p2);
    pC->GetPosition(p3);
    out = Degrees(pointAngle3d(p1, p2, p3));
    return 1;
}

int DihedralValue(const CEntity* pA, const CEntity* pB, const CEntity* pC, const CEntity* pD,
                  double* pOut)
{
    if (!pA)
        FailAssertion(kAssertSource, __LINE__, "entA");
    *pOut = 0.0;
    if (!pB) {
        if (!pA->MatchesMask(kDihedralLike) || pA->NumberOfParents() < 4)
            return -1;
        // pA is replaced last because the other three parents are read through it.
        pB = pA->SecondParent();
        pC = pA->ThirdParent();
        pD = pA->FourthParent();
        pA = pA->FirstParent();
    }
    // This also catches a null pC or pD passed along with a valid pB, and parents that are not
    // atoms or points.
    for (const CEntity* pEntity : {pA, pB, pC, pD})
        if (!pEntity || !IsPointLike(*pEntity))
            return -1;
    double a[3], b[3], c[3], d[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    pC->GetPosition(c);
    pD->GetPosition(d);
    *pOut = Degrees(dihedralAngle3d(a, b, c, d));
    return 1;
}

void PerpendicularVector(double v[3], double out[3])
{
    normalizeVector3d(v);
    const double x = std::fabs(v[0]);
    const double y = std::fabs(v[1]);
    const double z = std::fabs(v[2]);
    double axis[3] = {0.0, 0.0, 0.0};
    // On a tie the later axis wins, still one of the smallest. The smallest component of a unit
    // vector is at most about 0.577, so the chosen axis is never close to parallel with v and the
    // remainder below keeps a usable length.
    if (x < y && x < z)
        axis[0] = 1.0;
    else if (y < z)
        axis[1] = 1.0;
    else
        axis[2] = 1.0;
    // Removes the part along v. For v = (1, 2, 2) / 3 the x axis is chosen, along is 1/3 and the
    // remainder is (8, -2, -2) / 9, whose dot product with v is 0.
    const double along = dotProduct3d(axis, v);
    for (int k = 0; k < 3; ++k)
        out[k] = axis[k] - along * v[k];
    normalizeVector3d(out);
}

void MoveAlongAxis(CFragment& fragment, const CEntity* pA, const CEntity* pB,
                   double distanceAngstrom, const std::vector<CEntity*>& entities)
{
    // The links are refreshed once, after all positions are final, and not at all when no
    // direction existed.
    if (ShiftAlongAxis(pA, pB, distanceAngstrom, entities))
        fragment.UpdateLinks();
}

bool ShiftAlongAxis(const CEntity* pA, const CEntity* pB, double distanceAngstrom,
                    const std::vector<CEntity*>& entities)
{
    double a[3], b[3], axis[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    subtractVector3d(b, a, axis);
    const double current = vectorLength3d(axis);
    // Coincident ends give no direction; this returns before any entity has moved.
    if (normalizeVector3d(axis) != 1)
        return false;
    double shift = distanceAngstrom;
    // A list that moves its first entity too moves both ends: no closest approach.
    const bool firstMoves =
        !entities.empty() && std::find(entities.begin() + 1, entities.end(), entities.front()) !=
                                 entities.end();
    // With the ends 1.5 apart and a shift of -1.2, B would stop at 0.3, so the shift becomes -1.0.
    // Ends that start closer than 0.5 are pushed apart to it even by a zero shift.
    if (!firstMoves && current + shift < kClosestApproach)
        shift = kClosestApproach - current;
    // Entry 0 is the fixed end. If it is listed again it moves at that later place, and an entity
    // is shifted once for each time it appears here.
    for (size_t i = 1; i < entities.size(); ++i) {
        CEntity* pEntity = entities[i];
        if (pEntity->NumberOfParents() > 0)
            continue; // placed by its parents
        double p[3];
        pEntity->GetPosition(p);
        for (int k = 0; k < 3; ++k)
            p[k] += shift * axis[k];
        pEntity->SetPosition(p);
    }
    return true;
}
