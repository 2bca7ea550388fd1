// Reaction arrows: validation and application of the two half steps that
// move electron pairs between bonds, and the Kekule rewrite of an aromatic
// ring under an arrow's tail.
#include "core/model/Geometry.h"

#include "core/model/Center.h"
#include "core/model/Cycle.h"
#include "core/model/EntityEdits.h"
#include "core/model/Link.h"
#include "core/model/Transition.h"
#include "core/storage/MsgStack.h"

namespace {

constexpr const char* kMessageSource = "VUZovu/Geometry";
constexpr int kRingSizeLimit = 9;

// Bond types of the arrow operations beyond CLink's own.
constexpr int32_t kGap = -1;
constexpr int32_t kHalf = 0;
constexpr int32_t kTwoAndHalf = 6;

// The reason a bond type cannot be an arrow's tail or head in a half step,
// or null when it can.
const char* TailProblem(int32_t type, bool second)
{
    // The first half takes half an order from a tail, so the tail must start whole: single goes to
    // half, double to aromatic, triple to 2.5. The aromatic type counts as order 1.5 here.
    if (!second) {
        switch (type) {
        case CLink::kSingle:
        case CLink::kDouble:
        case CLink::kTriple:
            return nullptr;
        case kHalf:
            return " cannot originate on a half bond.";
        case CLink::kQuad:
            return " cannot originate on a quadruple bond.";
        case CLink::kAromatic:
            return " cannot originate on an aromatic bond.";
        case kTwoAndHalf:
            return " cannot originate on a 2.5 bond.";
        default:
            return " does not originate on a whole bond.";
        }
    }
    // The second half takes just the three types that the first half leaves at a tail, so a tail
    // that is still a whole bond is refused.
    switch (type) {
    case kHalf:
    case CLink::kAromatic:
    case kTwoAndHalf:
        return nullptr;
    case CLink::kSingle:
        return " cannot originate on a single bond.";
    case CLink::kDouble:
        return " cannot originate on a double bond.";
    case CLink::kTriple:
        return " cannot originate on a triple bond.";
    case CLink::kQuad:
        return " cannot originate on a quadruple bond.";
    default:
        return " does not originate on a half bond.";
    }
}

const char* HeadProblem(int32_t type, bool second)
{
    if (!second) {
        switch (type) {
        case CLink::kSingle:
        case CLink::kDouble:
            return nullptr;
        case kHalf:
            return " cannot terminate on a half bond.";
        case CLink::kTriple:
            return " cannot terminate on a triple bond.";
        case CLink::kQuad:
            return " cannot terminate on a quadruple bond.";
        case CLink::kAromatic:
            return " cannot terminate on an aromatic bond.";
        case kTwoAndHalf:
            return " cannot terminate on a 2.5 bond.";
        default:
            return " does not terminate on a gap or whole bond.";
        }
    }
    // These are the first half's results at a head: a gap becomes a half bond, a single bond
    // aromatic and a double bond 2.5.
    switch (type) {
    case kHalf:
    case CLink::kAromatic:
    case kTwoAndHalf:
        return nullptr;
    case CLink::kSingle:
        return " cannot terminate on a single bond.";
    case CLink::kDouble:
        return " cannot terminate on a double bond.";
    case CLink::kTriple:
        return " cannot terminate on a triple bond.";
    case CLink::kQuad:
        return " cannot terminate on a quadruple bond.";
    default:
        return " does not terminate on a half or aromatic bond.";
    }
}

// One half order down (d < 0) or up (d > 0); types without a rule stay.
int32_t StepBondType(int32_t type, bool down)
{
    // Each rule has its inverse in the other direction, which RevertTransitionArrows relies on:
    // double goes down to aromatic and aromatic goes up to double.
    if (down) {
        switch (type) {
        case kHalf:
            return kGap;
        case CLink::kSingle:
            return kHalf;
        case CLink::kDouble:
            return CLink::kAromatic;
        case CLink::kTriple:
            return kTwoAndHalf;
        case CLink::kAromatic:
            return CLink::kSingle;
        case kTwoAndHalf:
            return CLink::kDouble;
        default:
            return type;
        }
    }
    switch (type) {
    case kGap:
        return kHalf;
    case kHalf:
        return CLink::kSingle;
    case CLink::kSingle:
        return CLink::kAromatic;
    case CLink::kDouble:
        return kTwoAndHalf;
    case CLink::kAromatic:
        return CLink::kDouble;
    case kTwoAndHalf:
        return CLink::kTriple;
    default:
        return type;
    }
}

// Parent 0 is the tail; a head on a gap is held as two atoms in places 1 and 2, a head on a bond
// as one parent.
bool HeadIsTwoAtoms(const CTransition& arrow)
{
    return arrow.NumberOfParents() >= 3 && arrow.Parents()[1]->IsClass(QV_ATOM) &&
           arrow.Parents()[2]->IsClass(QV_ATOM);
}

// Detaches the arrow from every parent, then attaches it to the new ones in order.
void Reattach(CTransition& arrow, const std::vector<CEntity*>& parents)
{
    // Works on a copy, since removing parents changes the list being walked.
    const std::vector<CEntity*> old = arrow.Parents().ToVector();
    for (CEntity* pParent : old) {
        pParent->RemoveChild(&arrow);
        arrow.RemoveParent(pParent);
    }
    for (CEntity* pParent : parents)
        pParent->AddChild(&arrow);
}

} // namespace

// Turns the ring into alternating single and double bonds with pLink as a double one, so that it
// can lose half an order as a tail. The tests come before the first write, so a false result
// leaves the bond types as they were.
bool CGeometry::KekulizeRingAt(CLink* pLink)
{
    if (!pLink)
        return false;
    CEntity* pRing = nullptr;
    for (CEntity* pChild : pLink->Children()) {
        if (pChild->IsClass(QV_CYCLE)) {
            pRing = pChild;
            break;
        }
    }
    if (!pRing)
        return false;
    std::vector<CLink*> links;
    if (!static_cast<CCycle*>(pRing)->GetLinks(links))
        return false;
    // A bond that belongs to two rings, as the shared bond of a fused pair does, ends the attempt:
    // alternating it here would disturb the other ring's pattern.
    for (const CLink* pBond : links) {
        int rings = 0;
        for (const CEntity* pChild : pBond->Children())
            rings += pChild->IsClass(QV_RING) || pChild->IsClass(QV_CYCLE);
        if (rings >= 2 || pBond->m_bondType != CLink::kAromatic)
            return false;
    }
    if (links.size() != 6)
        return false;
    CCycle::OrderLinks(links);
    auto alternate = [&links](int32_t even, int32_t odd) {
        for (size_t i = 0; i < links.size(); ++i)
            links[i]->m_bondType = i % 2 == 0 ? even : odd;
    };
    alternate(CLink::kSingle, CLink::kDouble);
    // pLink may stand at an odd or an even place. At place 2 the first pass makes it single, and
    // the second pass then makes places 0, 2 and 4 double.
    if (pLink->m_bondType != CLink::kDouble)
        alternate(CLink::kDouble, CLink::kSingle);
    return true;
}

// Stops at the first arrow with a problem. In the first half it can also change bond types by
// rewriting an aromatic ring; a later arrow in that ring is then judged by the new single and
// double bonds.
bool CGeometry::ValidateArrows(CMsgStack& messages, bool second)
{
    for (auto& pArrow : m_transitions) {
        const char* problem = nullptr;
        CLink* pTail = nullptr;
        if (pArrow->GetTailBond(pTail)) {
            problem = TailProblem(pTail->m_bondType, second);
            if (!second && pTail->m_bondType == CLink::kAromatic) {
                // KekulizeRingAt finds the ring through the bond's cycle children, so the cycles
                // must be perceived first.
                PerceiveCycles(kRingSizeLimit, true);
                if (KekulizeRingAt(pTail))
                    problem = nullptr;
            }
        }
        CLink* pHead = nullptr;
        if (!problem && pArrow->GetHeadBond(pHead))
            problem = HeadProblem(pHead->m_bondType, second);
        else if (!problem && second && HeadIsTwoAtoms(*pArrow))
            problem = " cannot terminate on gap.";
        if (problem) {
            messages.Add(kMsgFailure, "Bad transition arrow.\n" + pArrow->m_name + problem,
                         kMessageSource, __LINE__);
            return false;
        }
    }
    return true;
}

// An arrow end counted in the high 16 bits raises a bond and one in the low 16 bits lowers it.
// Just the sign of the difference matters: 0x00010001 gives 0 and leaves the bond alone,
// 0x00000002 gives -2 and still lowers it by one step.
bool CGeometry::ChangeBondOrders(std::vector<CEntity*>& doomed)
{
    bool changed = false;
    for (auto& pLink : m_links) {
        const int ends = CountArrowEnds(pLink.get());
        const int difference = (ends >> 16) - (ends & 0xFFFF);
        if (difference == 0)
            continue;
        changed = true;
        ClearCaches();
        const int32_t type = pLink->m_bondType;
        // A half bond that loses its last half is listed, not deleted here: the loop is walking
        // m_links, and ApplyHalfStep still needs the bond's atoms for its arrows.
        if (difference < 0 && type == kHalf) {
            pLink->m_bondType = kGap;
            pLink->m_fillOnDelete = 0;
            doomed.push_back(pLink.get());
        } else {
            pLink->m_bondType = StepBondType(type, difference < 0);
        }
    }
    return changed;
}

// For an arrow from a single bond to a gap, the first half leaves two half bonds; the second
// deletes the tail bond and makes the head bond single.
bool CGeometry::ApplyHalfStep(CMsgStack& messages, bool second)
{
    messages.Clear();
    if (m_transitions.empty() || !ValidateArrows(messages, second))
        return false;

    // A head on a gap needs a real bond before the orders change, since ChangeBondOrders walks
    // links alone. The bond starts as kGap, is raised to half by that step, and replaces the two
    // atoms as the arrow's second parent.
    for (auto& pArrow : m_transitions) {
        if (!HeadIsTwoAtoms(*pArrow))
            continue;
        auto* pFirst = static_cast<CCenter*>(pArrow->Parents()[1]);
        auto* pSecond = static_cast<CCenter*>(pArrow->Parents()[2]);
        CLink* pBond = pFirst->FindLinkTo(pSecond);
        if (!pBond) {
            auto pNew =
                std::make_unique<CLink>(NewEntityName(QV_BOND, 0), pFirst, pSecond, kGap, -1);
            pBond = pNew.get();
            m_links.push_back(std::move(pNew));
        }
        Reattach(*pArrow, {pArrow->Parents()[0], pBond});
    }

    std::vector<CEntity*> doomed;
    bool changed = ChangeBondOrders(doomed);

    // After the second half the arrows are turned round, former head first and former tail last,
    // so they describe the way back. This must follow ChangeBondOrders, which counts the old ends,
    // and precede the deletion, because a tail now at kGap is replaced by its two atoms.
    if (second) {
        for (auto& pArrow : m_transitions) {
            std::vector<CEntity*> parents;
            CLink* pHead = nullptr;
            if (pArrow->GetHeadBond(pHead)) {
                parents.push_back(pHead);
            } else {
                std::vector<CCenter*> atoms;
                pArrow->GetHeadAtoms(atoms);
                if (!atoms.empty())
                    parents.push_back(atoms.front());
            }
            CLink* pTail = nullptr;
            if (pArrow->GetTailBond(pTail)) {
                if (pTail->m_bondType == kGap) {
                    parents.push_back(pTail->AtomA());
                    parents.push_back(pTail->AtomB());
                } else {
                    parents.push_back(pTail);
                }
            } else if (pArrow->NumberOfParents() > 0) {
                parents.push_back(pArrow->Parents()[0]);
            }
            Reattach(*pArrow, parents);
            ClearCaches();
            changed = true;
        }
    }

    if (!doomed.empty())
        DeleteEntities(*this, doomed);
    RenumberSegments();
    // Counted after the deletion, so removed bonds no longer weigh in. A hydrogen with two bonds,
    // as halfway through a proton transfer, gets hybrid 2 and no free valence; with one bond it
    // gets hybrid 1.
    for (auto& pAtom : m_atoms) {
        if (pAtom->m_element != 1)
            continue;
        const int bonds = pAtom->CountLinksOfTypes(-1);
        if (bonds < 2) {
            pAtom->m_hybrid = 1;
        } else {
            pAtom->m_hybrid = bonds;
            pAtom->m_freeValence = 0;
        }
    }
    UpdateLinks();
    return changed;
}

bool CGeometry::ApplyTransitionsFirstHalf(CMsgStack& messages)
{
    return ApplyHalfStep(messages, false);
}

bool CGeometry::ApplyTransitionsSecondHalf(CMsgStack& messages)
{
    return ApplyHalfStep(messages, true);
}

bool CGeometry::ApplyTransitions(CMsgStack& messages)
{
    messages.Clear();
    const bool first = ApplyTransitionsFirstHalf(messages);
    // The second half gets its own stack because ApplyHalfStep clears the one it is given, which
    // would lose the first half's message. That message is dropped when the second half reports
    // none, as with half applied arrows that only the second half accepts.
    CMsgStack scratch;
    const bool second = ApplyTransitionsSecondHalf(scratch);
    if (messages.Count() > 0 && scratch.Count() == 0)
        messages.Clear();
    return first || second;
}

uint64_t CGeometry::DeleteTransitions()
{
    std::vector<CEntity*> arrows;
    for (auto& pArrow : m_transitions)
        arrows.push_back(pArrow.get());
    return DeleteEntities(*this, arrows);
}

bool CGeometry::ApplyTransitionArrows(CMsgStack& messages)
{
    return ApplyTransitionsFirstHalf(messages);
}

// Undoes ApplyTransitionArrows on the same arrows: the ends are counted as before, but heads now
// go down and tails up.
bool CGeometry::RevertTransitionArrows(CMsgStack& messages)
{
    messages.Clear();
    if (m_transitions.empty())
        return false;
    bool changed = false;
    std::vector<CEntity*> doomed;
    for (auto& pLink : m_links) {
        const int ends = CountArrowEnds(pLink.get());
        const int difference = (ends >> 16) - (ends & 0xFFFF);
        if (difference == 0)
            continue;
        changed = true;
        // The opposite step of the first half's.
        pLink->m_bondType = StepBondType(pLink->m_bondType, difference > 0);
        if (pLink->m_bondType == kGap)
            doomed.push_back(pLink.get());
    }
    // A bond the first half made between two atoms goes again; its arrows
    // point at the two atoms, as they were drawn.
    for (CEntity* pEntity : doomed) {
        auto* pBond = static_cast<CLink*>(pEntity);
        for (auto& pArrow : m_transitions) {
            CLink* pHead = nullptr;
            if (pArrow->NumberOfParents() == 2 && pArrow->Parents()[1] == pBond &&
                pArrow->GetHeadBond(pHead))
                Reattach(*pArrow, {pArrow->Parents()[0], pBond->AtomA(), pBond->AtomB()});
        }
        pBond->m_fillOnDelete = 0;
    }
    if (changed)
        ClearCaches();
    if (!doomed.empty())
        DeleteEntities(*this, doomed);
    UpdateLinks();
    return changed;
}
