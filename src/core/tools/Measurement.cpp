/*
 * Measures distances and angles between atoms or points and answers with a status code. The output
 * is written only together with the answer 1, so callers must check the code or set a value
 * beforehand.
 */
#include "core/tools/Measurement.h"

#include "core/model/Entity.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

namespace {

constexpr const char* kAssertSource = "VUZovu/Measurement";
constexpr double kRadiansToDegrees = 57.29577951308232;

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
    // The first unsuitable entry in list order decides the answer: atom, null, bond gives 0, while
    // atom, bond, null gives -1.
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
    // The angle function works in radians, so a right angle of about 1.5708 becomes 90.
    out = pointAngle3d(a, vertex, c) * kRadiansToDegrees;
    return 1;
}
