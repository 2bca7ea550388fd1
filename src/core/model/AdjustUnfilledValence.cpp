#include "core/model/AdjustUnfilledValence.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

namespace {

constexpr const char* kAssertSource = "VUZovu/AdjustUnfilledValence";

CCenter* MovingEnd(CCenter* pA, CCenter* pB, const CCenter* pFixed)
{
    if (pFixed)
        return pFixed == pA ? pB : pA;
    if (pB->IsFreeValence())
        return pB;
    if (pA->IsFreeValence())
        return pA;
    if (pB->IsHydrogen())
        return pB;
    if (pA->IsHydrogen())
        return pA;
    return pB;
}

} // namespace

void AdjustUnfilledValence(CLink* pLink, const CCenter* pFixed, double lengthAngstrom)
{
    CCenter* pA = pLink->AtomA();
    CCenter* pB = pLink->AtomB();
    if (!pA || !pB)
        FailAssertion(kAssertSource, __LINE__, "pA && pB");
    if (pA == pB)
        FailAssertion(kAssertSource, __LINE__, "atomA != atomB");
    CCenter* pMoving = MovingEnd(pA, pB, pFixed);
    const CCenter* pAnchor = pMoving == pA ? pB : pA;
    const double length = lengthAngstrom != 0.0 ? lengthAngstrom : pLink->IdealLength();

    double anchor[3];
    double direction[3];
    pAnchor->GetPosition(anchor);
    pMoving->GetPosition(direction);
    subtractVector3d(direction, anchor, direction);
    if (!normalizeVector3d(direction)) {
        // Coincident atoms: any direction separates them.
        direction[0] = 1.0;
        direction[1] = 0.0;
        direction[2] = 0.0;
    }
    double place[3];
    scaleVector3d(length, direction, place);
    addVector3d(anchor, place, place);
    pMoving->SetPosition(place);
    pLink->UpdateFrame();
}
