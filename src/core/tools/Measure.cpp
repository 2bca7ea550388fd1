/*
 * Computes a dihedral angle from four positions and shifts a set of entities along the line
 * between two others. Both work on positions read at the time of the call, and the move refreshes
 * the fragment once at the end.
 */
#include "core/tools/Measure.h"

#include "core/model/Entity.h"
#include "core/model/Fragment.h"
#include "util/VectorMath.h"

#include <cmath>

namespace {

constexpr double kClosestApproach = 0.5;

bool IsPointLike(const CEntity* pEntity)
{
    return pEntity && (pEntity->IsClass(QV_ATOM) || pEntity->IsClass(QV_POINT));
}

} // namespace

int DihedralValue(const CEntity* pA, const CEntity* pB, const CEntity* pC, const CEntity* pD,
                  double* pOut)
{
    if (!IsPointLike(pA) || !IsPointLike(pB) || !IsPointLike(pC) || !IsPointLike(pD))
        return -1;
    double a[3], b[3], c[3], d[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    pC->GetPosition(c);
    pD->GetPosition(d);
    *pOut = dihedralAngle3d(a, b, c, d) * 180.0 / M_PI;
    return 1;
}

void MoveAlongAxis(CFragment& fragment, const CEntity* pA, const CEntity* pB,
                   double distanceAngstrom, const std::vector<CEntity*>& entities)
{
    double a[3], b[3], axis[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    subtractVector3d(b, a, axis);
    // The length must be taken before the axis is normalized, since the limit below needs it.
    const double current = vectorLength3d(axis);
    if (normalizeVector3d(axis) != 1)
        return;
    double shift = distanceAngstrom;
    // With A and B 1.5 apart, a shift of -1.2 would leave 0.3, so it becomes 0.5 - 1.5 = -1.0. The
    // limit concerns B alone; other entities may come closer to A.
    if (current + shift < kClosestApproach)
        shift = kClosestApproach - current;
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
    fragment.UpdateLinks();
}
