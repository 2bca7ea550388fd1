#include "core/tools/PickedValues.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Measurement.h"
#include "core/storage/MsgStack.h"
#include "util/VectorMath.h"

#include <cmath>
#include <vector>

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

bool IsPointLike(const CEntity* pEntity)
{
    return pEntity->IsClass(QV_ATOM) || pEntity->IsClass(QV_POINT);
}

// The picked atoms and points in pick order; a single bond stands for its two atoms.
std::vector<CEntity*> PickedPoints(const CGeometry& geometry)
{
    const CPickStack& stack = geometry.m_stack;
    std::vector<CEntity*> points;
    if (stack.Count() == 1 && stack.Entity(1)->IsClass(QV_BOND)) {
        const auto* pLink = static_cast<const CLink*>(stack.Entity(1));
        if (pLink->AtomA() && pLink->AtomB())
            points = {pLink->AtomA(), pLink->AtomB()};
        return points;
    }
    for (int i = 1; i <= stack.Count(); ++i) {
        if (!IsPointLike(stack.Entity(i)))
            return {};
        points.push_back(stack.Entity(i));
    }
    return points;
}

// What moves: the atoms bonded to pPivot on its side of the bond to pFixed
// (as if that bond were cut), and pLast, the picked atom whose value is set,
// in any case.  When the pivot's side reaches pFixed again (a ring), only
// pLast moves.  The first entry is pFixed, which the movers skip.
std::vector<CEntity*> MovingSide(CGeometry& geometry, CEntity* pFixed, CEntity* pPivot,
                                 CEntity* pLast)
{
    std::vector<CEntity*> side{pFixed, pLast};
    if (!pPivot->IsClass(QV_ATOM))
        return side;
    for (auto& pAtom : geometry.m_atoms)
        pAtom->m_mark = 0;
    for (auto& pLink : geometry.m_links) {
        const bool between = (pLink->AtomA() == pFixed && pLink->AtomB() == pPivot) ||
                             (pLink->AtomA() == pPivot && pLink->AtomB() == pFixed);
        pLink->m_mark = between ? 1 : 0;
    }
    int count = 0;
    static_cast<CCenter*>(pPivot)->FloodFill(&count);
    if (pFixed->IsClass(QV_ATOM) && static_cast<CCenter*>(pFixed)->m_mark != 0)
        return side;
    for (auto& pAtom : geometry.m_atoms)
        if (pAtom->m_mark != 0 && pAtom.get() != pLast)
            side.push_back(pAtom.get());
    return side;
}

// Turns the entities after the first about the axis through origin by the angle.
void RotateAbout(const std::vector<CEntity*>& entities, const double origin[3], double axis[3],
                 double angleRadians)
{
    if (normalizeVector3d(axis) != 1)
        return;
    const double c = std::cos(angleRadians);
    const double s = std::sin(angleRadians);
    for (size_t i = 1; i < entities.size(); ++i) {
        if (entities[i]->NumberOfParents() > 0)
            continue; // placed by its parents
        double p[3];
        entities[i]->GetPosition(p);
        double v[3];
        subtractVector3d(p, origin, v);
        double cross[3];
        crossProduct3d(axis, v, cross);
        const double along = dotProduct3d(axis, v) * (1.0 - c);
        for (int k = 0; k < 3; ++k)
            p[k] = origin[k] + v[k] * c + cross[k] * s + axis[k] * along;
        entities[i]->SetPosition(p);
    }
}

uint64_t Refuse(CMsgStack& messages, const char* text, int line)
{
    messages.Add(kMsgFailure, text, __FILE__, line);
    return 0;
}

} // namespace

uint64_t SetPickedDistance(CGeometry& geometry, double distanceAngstrom, CMsgStack& messages)
{
    const std::vector<CEntity*> points = PickedPoints(geometry);
    double current = 0.0;
    if (points.size() != 2 || DistanceValue(points[0], points[1], current) != 1)
        return Refuse(messages, "Select two atoms or a bond to set a distance.", __LINE__);
    MoveAlongAxis(geometry, points[0], points[1], distanceAngstrom - current,
                  MovingSide(geometry, points[0], points[1], points[1]));
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return CHANGE_STRUCTURE;
}

uint64_t SetPickedAngle(CGeometry& geometry, double angleDegrees, CMsgStack& messages)
{
    const std::vector<CEntity*> points = PickedPoints(geometry);
    double current = 0.0;
    if (points.size() != 3 || AngleValue({points[0], points[1], points[2]}, current) != 1)
        return Refuse(messages, "Select three atoms to set an angle.", __LINE__);
    double a[3], vertex[3], c[3], toA[3], toC[3], normal[3];
    points[0]->GetPosition(a);
    points[1]->GetPosition(vertex);
    points[2]->GetPosition(c);
    subtractVector3d(a, vertex, toA);
    subtractVector3d(c, vertex, toC);
    crossProduct3d(toA, toC, normal);
    if (normalizeVector3d(normal) != 1 && perpendicularVector3d(toA, normal) != 1)
        return Refuse(messages, "The angle's atoms coincide.", __LINE__);
    // Turning C about A x C opens the angle.
    RotateAbout(MovingSide(geometry, points[1], points[2], points[2]), vertex, normal,
                (angleDegrees - current) * kDegreesToRadians);
    geometry.UpdateLinks();
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return CHANGE_STRUCTURE;
}

uint64_t SetPickedDihedral(CGeometry& geometry, double angleDegrees, CMsgStack& messages)
{
    const std::vector<CEntity*> points = PickedPoints(geometry);
    double current = 0.0;
    if (points.size() != 4 ||
        DihedralValue(points[0], points[1], points[2], points[3], &current) != 1)
        return Refuse(messages, "Select four atoms to set a dihedral.", __LINE__);
    double b[3], c[3], axis[3];
    points[1]->GetPosition(b);
    points[2]->GetPosition(c);
    subtractVector3d(c, b, axis);
    // The axis atom c lies on the axis and stays; what hangs on it turns.
    RotateAbout(MovingSide(geometry, points[1], points[2], points[3]), c, axis,
                (angleDegrees - current) * kDegreesToRadians);
    geometry.UpdateLinks();
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return CHANGE_STRUCTURE;
}
