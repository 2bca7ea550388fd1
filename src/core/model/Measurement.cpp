#include "core/model/Measurement.h"

#include "core/model/Entity.h"
#include "core/model/Fragment.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

namespace {

constexpr const char* kAssertSource = "VUZovu/Measurement";
constexpr double kRadiansToDegrees = 57.29577951308232;
// The nearest MoveAlongAxis lets B come to A.
constexpr double kClosestApproach = 0.5;

bool IsPointLike(const CEntity& entity)
{
    return entity.IsClass(QV_ATOM) || entity.IsClass(QV_POINT);
}

} // namespace

int DistanceValue(const CEntity* pA, const CEntity* pB, double& out)
{
    if (!pA || !pB)
        return 0;
    if (!IsPointLike(*pA) || !IsPointLike(*pB))
        return -1;
    double a[3];
    double b[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    out = distance3d(a, b);
    return 1;
}

int AngleValue(const std::vector<const CEntity*>& entities, double& out)
{
    if (entities.empty() || !entities[0])
        FailAssertion(kAssertSource, __LINE__, "entA");
    if (!IsPointLike(*entities[0]) || entities.size() != 3)
        return -1;
    for (const CEntity* pEntity : entities) {
        if (!pEntity)
            return 0;
        if (!IsPointLike(*pEntity))
            return -1;
    }
    double a[3];
    double vertex[3];
    double c[3];
    entities[0]->GetPosition(a);
    entities[1]->GetPosition(vertex);
    entities[2]->GetPosition(c);
    out = pointAngle3d(a, vertex, c) * kRadiansToDegrees;
    return 1;
}

int DihedralValue(const CEntity* pA, const CEntity* pB, const CEntity* pC, const CEntity* pD,
                  double* pOut)
{
    for (const CEntity* pEntity : {pA, pB, pC, pD})
        if (!pEntity || !IsPointLike(*pEntity))
            return -1;
    double a[3], b[3], c[3], d[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    pC->GetPosition(c);
    pD->GetPosition(d);
    *pOut = dihedralAngle3d(a, b, c, d) * kRadiansToDegrees;
    return 1;
}

void MoveAlongAxis(CFragment& fragment, const CEntity* pA, const CEntity* pB,
                   double distanceAngstrom, const std::vector<CEntity*>& entities)
{
    double a[3], b[3], axis[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    subtractVector3d(b, a, axis);
    const double current = vectorLength3d(axis);
    if (normalizeVector3d(axis) != 1)
        return;
    double shift = distanceAngstrom;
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
