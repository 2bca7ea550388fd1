/*
 * The bond vector is scaled to the wanted length and the difference is applied to one end, chosen
 * by MovingEnd. The new position is stored before the link's frame is refreshed, so that the frame
 * can follow it.
 */
#include "core/model/AdjustUnfilledValence.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "platform/Assert.h"
#include "util/VectorMath.h"

#include <cmath>

namespace {

constexpr const char* kAssertSource = "VUZovu/AdjustUnfilledValence";
constexpr int kTerminalHybrid = 1;

// A pMove that is neither end, null included, falls through to the automatic choice; null comes
// back when no rule fits.
CCenter* MovingEnd(CCenter* pA, CCenter* pB, const CCenter* pMove)
{
    if (pMove == pA)
        return pA;
    if (pMove == pB)
        return pB;
    if (pA->IsFreeValence())
        return pA;
    if (pB->IsFreeValence())
        return pB;
    if (pA->m_hybrid == kTerminalHybrid)
        return pA;
    if (pB->m_hybrid == kTerminalHybrid)
        return pB;
    return nullptr;
}

} // namespace

void AdjustUnfilledValence(CLink* pLink, const CCenter* pMove, double lengthAngstrom)
{
    CCenter* pA = pLink->AtomA();
    CCenter* pB = pLink->AtomB();
    if (!pA || !pB)
        FailAssertion(kAssertSource, __LINE__, "pA && pB");
    if (pA == pB)
        FailAssertion(kAssertSource, __LINE__, "atomA != atomB");
    const double length = lengthAngstrom != 0.0 ? lengthAngstrom : pLink->IdealLength();

    double a[3];
    double b[3];
    pA->GetPosition(a);
    pB->GetPosition(b);
    double d[3];
    subtractVector3d(a, b, d);
    const double g = std::sqrt(dotProduct3d(d, d));
    // Coincident atoms give no direction, and the scaling below would divide by zero.
    if (g == 0.0)
        return;
    // Moving along d keeps the old direction; the other end stays put.
    double delta[3];
    // For a bond of 1.0 set to 1.5, delta is half of d; adding it to A or subtracting it from B
    // lengthens the bond equally.
    for (int k = 0; k < 3; ++k)
        delta[k] = d[k] * (length / g) - d[k];
    CCenter* pMoving = MovingEnd(pA, pB, pMove);
    if (pMoving == pA) {
        addVector3d(a, delta, a);
        pA->SetPosition(a);
    } else if (pMoving == pB) {
        subtractVector3d(b, delta, b);
        pB->SetPosition(b);
    }
    pLink->UpdateFrame();
}
