/*
 * Raises single links to the order their length suggests, in one pass over the geometry's links.
 * Both end atoms must have valence left for the rise, or the link stays as it was.
 */
#include "core/sheet/BondOrders.h"

#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"

namespace {

constexpr double kAromaticOrder = 1.5;

// The most bond orders a carbon, nitrogen or oxygen atom may carry; other
// elements have no limit here.
bool ExceedsValence(const CCenter& atom, double added)
{
    double limit = 0.0;
    switch (atom.m_element) {
    case 6:
        limit = 4.0;
        break;
    case 7:
        limit = 3.0;
        break;
    case 8:
        limit = 2.0;
        break;
    default:
        return false;
    }
    return atom.BondOrderSum() + added > limit;
}

} // namespace

int AssignBondOrdersByLength(CGeometry& geometry)
{
    int count = 0;
    for (const auto& pLink : geometry.m_links) {
        if (pLink->m_bondType != CLink::kSingle)
            continue;
        const int order = pLink->OrderFromLength();
        if (order == 0)
            continue;
        // The bond already counts 1, so only the rise is tested: 1 for a double bond, 0.5 for an
        // aromatic one. A carbon at 3.5 may still take the 0.5, since 4 does not exceed its limit.
        const double added = (order == CLink::kAromatic ? kAromaticOrder : order) - 1.0;
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if (ExceedsValence(*pA, added) || ExceedsValence(*pB, added))
            continue;
        pLink->m_bondType = order;
        pLink->UpdateFrame();
        ++count;
    }
    return count;
}
