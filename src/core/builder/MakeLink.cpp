// Joining two free valences into a bond, and the make-bond tool's prompt.
#include "core/builder/MakeLink.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/StatusMessage.h"
#include "core/storage/MsgStack.h"
#include "util/VectorMath.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kSource = "MakeLink";
constexpr int kMaxBondOrder = 4;
// Upper limit on ring size handed to the cycle search that runs once a new bond exists.
constexpr int kMaxRingSize = 9;
constexpr int kMaxHybrid = 48;
constexpr int kLinearHybrid = 6;
// About 174 degrees.
constexpr double kStraightAngle = 3.0415; // radians: a free valence in line with the bond

// One end of the join: the atom, the free valence chosen for it (or none)
// and the bond that holds that free valence to the atom.
struct CSide
{
    CEntity* pPicked = nullptr;
    // Set at once when an atom was picked. For a picked free valence it stays null until
    // ResolveAtom follows the bond.
    CCenter* pAtom = nullptr;
    // Null after choosing means this side joins without giving up a free valence.
    CCenter* pValence = nullptr;
    CLink* pValenceLink = nullptr;
    // Filled only when the pick was an atom; a picked free valence leaves no choice to make.
    std::vector<CCenter*> candidates;
};

bool IsFreeValence(const CEntity* pEntity)
{
    return pEntity->IsClass(QV_ATOM) && static_cast<const CCenter*>(pEntity)->IsFreeValence();
}

bool HasAtomChild(const CCenter& atom)
{
    return atom.FindChildOfClass(static_cast<uint32_t>(QV_ATOM), 0) != nullptr;
}

CLink* FirstBond(const CCenter& atom)
{
    return static_cast<CLink*>(atom.FindChildOfClass(static_cast<uint32_t>(QV_BOND), 0));
}

double Distance(const CEntity& a, const CEntity& b)
{
    double p[3];
    double q[3];
    a.GetPosition(p);
    b.GetPosition(q);
    return distance3d(p, q);
}

// On return either pValence or pAtom is set, not both, and ChooseFreeValences relies on that to
// tell the cases apart. Whatever is not a free valence is cast to CCenter, so callers must pass
// atom entities only.
CSide MakeSide(CEntity* pPicked)
{
    CSide side;
    side.pPicked = pPicked;
    if (IsFreeValence(pPicked)) {
        side.pValence = static_cast<CCenter*>(pPicked);
        return side;
    }
    side.pAtom = static_cast<CCenter*>(pPicked);
    std::vector<CCenter*> neighbours;
    side.pAtom->GetNeighbors(neighbours);
    for (CCenter* pNeighbour : neighbours) {
        if (pNeighbour->IsFreeValence() && !HasAtomChild(*pNeighbour))
            side.candidates.push_back(pNeighbour);
    }
    return side;
}

// The candidate of `side` with the bond-order sum of `valence` that lies
// nearest to it, or null.
CCenter* NearestEquivalent(const CSide& side, const CCenter& valence)
{
    CCenter* pBest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (CCenter* pCandidate : side.candidates) {
        // A different bond-order sum rules a candidate out however close it is.
        if (pCandidate->BondOrderSum() != valence.BondOrderSum())
            continue;
        const double d = Distance(*pCandidate, valence);
        // The strict comparison keeps the earlier candidate on a tie, and the infinite start lets
        // the first match win.
        if (d < best) {
            best = d;
            pBest = pCandidate;
        }
    }
    return pBest;
}

// Both sides are atoms: the nearest pair of equivalent free valences, else
// the one free valence nearest to the other atom.
void ChooseBetweenAtoms(CSide& a, CSide& b)
{
    double best = std::numeric_limits<double>::infinity();
    for (CCenter* pA : a.candidates) {
        for (CCenter* pB : b.candidates) {
            // Only pairs with equal sums compete here, so a close but unequal pair loses to a
            // distant equal one.
            if (pA->BondOrderSum() != pB->BondOrderSum())
                continue;
            const double d = Distance(*pA, *pB);
            if (d < best) {
                best = d;
                a.pValence = pA;
                b.pValence = pB;
            }
        }
    }
    // The pair search sets both sides together. Getting past this test therefore means no pair
    // matched, and best is still infinite for the second search.
    if (a.pValence)
        return;
    CSide* pOwner = nullptr;
    CCenter* pChosen = nullptr;
    // Both calls share best, so one winner emerges over the two sides. If a's nearest candidate is
    // 1.2 from b's atom and b's nearest is 0.9 from a's atom, only b gets a free valence and
    // a.pValence stays null.
    auto consider = [&](CSide& side, const CCenter& otherAtom) {
        for (CCenter* pCandidate : side.candidates) {
            const double d = Distance(*pCandidate, otherAtom);
            if (d < best) {
                best = d;
                pChosen = pCandidate;
                pOwner = &side;
            }
        }
    };
    // Side a goes first and therefore wins a tie.
    consider(a, *b.pAtom);
    consider(b, *a.pAtom);
    if (pOwner)
        pOwner->pValence = pChosen;
}

void ChooseFreeValences(CSide& a, CSide& b)
{
    // Runs only when at least one pick was an atom. In the two mixed branches the other side is
    // then a picked free valence, so dereferencing its pValence is valid. NearestEquivalent may
    // answer null, and that atom then joins without giving up a free valence.
    if (a.pAtom && b.pAtom)
        ChooseBetweenAtoms(a, b);
    else if (b.pAtom)
        b.pValence = NearestEquivalent(b, *a.pValence);
    else if (a.pAtom)
        a.pValence = NearestEquivalent(a, *b.pValence);
}

// Step 4: a chosen free valence names its atom through its first bond.
void ResolveAtom(CSide& side)
{
    if (!side.pValence)
        return;
    // A free valence without a bond leaves pValenceLink null. If it was picked directly, pAtom
    // stays null too and MakeLink refuses the join.
    side.pValenceLink = FirstBond(*side.pValence);
    if (side.pValenceLink)
        side.pAtom = side.pValenceLink->OtherAtom(side.pValence);
}

double AngleAt(const CCenter& apex, const CCenter& p, const CCenter& q)
{
    double a[3];
    double b[3];
    double c[3];
    apex.GetPosition(a);
    p.GetPosition(b);
    q.GetPosition(c);
    // The apex goes in as the middle point; the result is compared with kStraightAngle in radians.
    return pointAngle3d(b, a, c);
}

void LowerHybrid(const CSide& side, const CCenter& other)
{
    CCenter& atom = *side.pAtom;
    // An atom at 6 that gives up a free valence drops to 5 only if that valence points away from
    // the line to the other atom. At 2.5 radians it becomes 5, at 3.1 it stays 6. The return keeps
    // it out of the general rule below.
    if (side.pValence && atom.m_hybrid == kLinearHybrid) {
        if (AngleAt(atom, *side.pValence, other) < kStraightAngle)
            atom.m_hybrid -= 1;
        return;
    }
    // The general rule subtracts one and stores the result only if it lies in 0 to 48, so 3
    // becomes 2 while 0 stays 0.
    const int lowered = atom.m_hybrid - 1;
    if (lowered >= 0 && lowered <= kMaxHybrid)
        atom.m_hybrid = lowered;
}

// The order comes from the bonds that hold the consumed free valences: single if there are none,
// the one bond's type if only one side has it, and a's type if both do. When refused is set, the
// returned order must not be used.
int JoinedOrder(const CSide& a, const CSide& b, bool equivalentOnly, CMsgStack& messages,
                bool& refused)
{
    refused = false;
    if (!a.pValenceLink && !b.pValenceLink)
        return CLink::kSingle;
    if (!a.pValenceLink)
        return b.pValenceLink->m_bondType;
    if (!b.pValenceLink)
        return a.pValenceLink->m_bondType;
    // Without equivalentOnly, differing types are accepted and a's type decides, so swapping the
    // picks can change the resulting bond.
    if (equivalentOnly && a.pValenceLink->m_bondType != b.pValenceLink->m_bondType) {
        messages.Add(kMsgWarning, "Only equivalent free valences can be joined.", kSource, 0);
        refused = true;
    }
    return a.pValenceLink->m_bondType;
}

// Orders add up, except that an aromatic one counts as 1 beside a non-aromatic one, and two
// aromatic ones make a triple bond. Non-aromatic type 2 with order 1 gives 3, aromatic with order
// 2 also gives 3, and 3 with 2 gives 5, which RaiseOrder refuses.
int RaisedType(const CLink& link, int order)
{
    if (link.m_bondType == CLink::kAromatic)
        return order == CLink::kAromatic ? CLink::kTriple : order + 1;
    return order == CLink::kAromatic ? link.m_bondType + 1 : link.m_bondType + order;
}

void RemoveValences(CGeometry& geometry, const CSide& a, const CSide& b)
{
    for (const CSide* pSide : {&a, &b}) {
        if (pSide->pValence)
            RemoveAtom(geometry, pSide->pValence);
    }
}

uint64_t RaiseOrder(CGeometry& geometry, CLink& link, const CSide& a, const CSide& b, int order,
                    CMsgStack& messages)
{
    const int type = RaisedType(link, order);
    // Tested before anything is modified, so a refused join leaves the geometry as it was.
    if (type > kMaxBondOrder) {
        messages.Add(kMsgWarning, "Bond orders greater than 4 are not allowed.", kSource, 0);
        return 0;
    }
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    // Must come before RemoveValences, because the angle test in LowerHybrid reads the positions
    // of the free valences.
    LowerHybrid(a, *b.pAtom);
    LowerHybrid(b, *a.pAtom);
    link.m_bondType = type;
    link.UpdateFrame();
    const uint64_t flags = static_cast<uint64_t>(geometry.SetSelectedLink(&link));
    RemoveValences(geometry, a, b);
    geometry.UpdateRotatingSide();
    return flags | CHANGE_STRUCTURE;
}

// The fragment numbers of two joined fragments become one.
void MergeSegments(CGeometry& geometry, int f1, int f2)
{
    // Closing a ring within one fragment changes no numbers.
    if (f1 == f2)
        return;
    // The lower number survives and higher ones close the gap. Merging 2 and 4 out of five
    // fragments turns 4 into 2 and 5 into 4, and the count drops to 4.
    if (f1 > f2)
        std::swap(f1, f2);
    for (auto& pAtom : geometry.m_atoms) {
        if (pAtom->m_segment == f2)
            pAtom->m_segment = f1;
        else if (pAtom->m_segment > f2)
            pAtom->m_segment -= 1;
    }
    geometry.m_numberOfSegments -= 1;
    // Keeps the current fragment within the reduced count, so a current 5 becomes 4 in that
    // example.
    if (geometry.m_currentSegment > geometry.m_numberOfSegments)
        geometry.m_currentSegment = geometry.m_numberOfSegments;
}

// A consumed free valence whose deletion, after its bond's, can leave
// nothing behind: the bond is its only dependant and has none of its own.
bool GoesAlone(const CSide& side)
{
    return !side.pValence ||
           (side.pValence->NumberOfChildren() == 1 && side.pValenceLink &&
            side.pValenceLink->NumberOfChildren() == 0);
}

// The consumed free valences and their bonds, the bonds first and without
// replacements.  When nothing else goes with them, all four go in one
// deletion (one purge of the lists instead of four); otherwise one by one,
// so that a replacement is named after the entities before it are gone.
void RemoveConsumedValences(CGeometry& geometry, const CSide& a, const CSide& b)
{
    if (GoesAlone(a) && GoesAlone(b)) {
        std::vector<CEntity*> consumed;
        for (const CSide* pSide : {&a, &b}) {
            if (pSide->pValenceLink) {
                pSide->pValenceLink->m_fillOnDelete = 0;
                consumed.push_back(pSide->pValenceLink);
            }
        }
        for (const CSide* pSide : {&a, &b}) {
            if (pSide->pValence)
                consumed.push_back(pSide->pValence);
        }
        // Two atoms joined without any free valence have nothing to delete.
        if (!consumed.empty())
            RemoveEntities(geometry, consumed);
        return;
    }
    for (const CSide* pSide : {&a, &b}) {
        if (pSide->pValenceLink) {
            pSide->pValenceLink->m_fillOnDelete = 0;
            RemoveAtom(geometry, pSide->pValenceLink);
        }
    }
    RemoveValences(geometry, a, b);
}

uint64_t NewBond(CGeometry& geometry, const CSide& a, const CSide& b, int order,
                 NameSetState names)
{
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    // Both numbers are taken before the geometry changes; MergeSegments works from them once the
    // bond is in place and the deletions are done.
    const int segmentA = a.pAtom->m_segment;
    const int segmentB = b.pAtom->m_segment;
    std::string name = names == NameSetState::Current
                           ? geometry.NewEntityNameFromNameSet(QV_BOND, 0)
                           : geometry.NewEntityName(QV_BOND, 0);
    CLink* pLink = geometry.AddNamedLink(std::move(name), a.pAtom, b.pAtom, order);
    pLink->m_fold = -1;
    pLink->UpdateFrame();
    const uint64_t flags = static_cast<uint64_t>(geometry.SetSelectedLink(pLink));
    RemoveConsumedValences(geometry, a, b);
    // A side that gave up a free valence swaps one neighbour for another and keeps its m_hybrid. A
    // side without one gains a neighbour, so a value of 1 becomes 2; other values stay.
    for (const CSide* pSide : {&a, &b}) {
        if (!pSide->pValence && pSide->pAtom->m_hybrid == 1)
            pSide->pAtom->m_hybrid = 2;
    }
    // Runs after the consumed valences are gone, so the search sees the final bonding.
    geometry.PerceiveCycleThroughLink(pLink, kMaxRingSize);
    geometry.UpdateRotatingSide();
    MergeSegments(geometry, segmentA, segmentB);
    return flags | CHANGE_STRUCTURE;
}

} // namespace

// Each pick becomes a CSide, missing free valences are chosen, and both sides are resolved to real
// atoms. JoinedOrder then settles the order, and either RaiseOrder or NewBond does the editing.
// Every refusal comes before the first edit, so an answer of 0 means an unchanged geometry.
uint64_t MakeLink(CGeometry& geometry, CEntity* pA, CEntity* pB, bool equivalentOnly,
                  CMsgStack& messages, NameSetState names)
{
    if (pA == pB || !pA || !pB) {
        messages.Add(kMsgWarning, "Atoms cannot be bonded to themselves.", kSource, 0);
        return 0;
    }
    CSide a = MakeSide(pA);
    CSide b = MakeSide(pB);
    // Two picked free valences are already the choice, whatever their bond-order sums; JoinedOrder
    // compares their bond types later.
    if (!a.pValence || !b.pValence)
        ChooseFreeValences(a, b);
    ResolveAtom(a);
    ResolveAtom(b);
    // Only visible after ResolveAtom: two free valences of the same atom, a free valence picked
    // with its own atom, or a free valence that has no bond.
    if (!a.pAtom || !b.pAtom || a.pAtom == b.pAtom) {
        messages.Add(kMsgWarning, "Atoms cannot be bonded to themselves.", kSource, 0);
        return 0;
    }
    bool refused = false;
    const int order = JoinedOrder(a, b, equivalentOnly, messages, refused);
    if (refused)
        return 0;
    // Atoms already bonded get a higher order on that bond, not a second bond between them.
    if (CLink* pShared = a.pAtom->FindLinkTo(b.pAtom))
        return RaiseOrder(geometry, *pShared, a, b, order, messages);
    return NewBond(geometry, a, b, order, names);
}

void MakeLinkPrompt(CStatusMessage& status, CPickStack& stack)
{
    // Counted before non-atoms are dropped, so an ordinary atom picked together with a bond is
    // removed by the second pass too.
    const int before = stack.Count();
    // Walking down from the top keeps the positions still to be visited valid after each removal.
    for (int i = stack.Count(); i >= 1; --i) {
        if (!stack.Entity(i)->IsClass(QV_ATOM))
            stack.Remove(i);
    }
    if (before >= 2) {
        for (int i = stack.Count(); i >= 1; --i) {
            if (!IsFreeValence(stack.Entity(i)))
                stack.Remove(i);
        }
    }
    while (stack.Count() >= 3)
        stack.Pop(true);
    status.SetText("Select two free valences.");
    status.SetInfo("");
}
