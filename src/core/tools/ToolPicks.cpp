// Pick handlers and prompts of the view, measuring and defining tools.
#include "core/tools/ToolPicks.h"

#include "core/model/CFDGroup.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/StatusMessage.h"
#include "core/storage/EntityClass.h"
#include "core/storage/StringHelpers.h"
#include "platform/Assert.h"

#include "util/VectorMath.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Passed for both the low and the high half of a class mask, it makes Unpick cover the whole stack
// and FindNearestHit accept a hit of whatever class.
constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
constexpr uint32_t kViewLow = 0x0CA1FBBDu;
constexpr uint32_t kViewHigh = 0x3E3Cu;
constexpr uint32_t kModifierKeys = kClickShift | kClickControl | kClickAlt;
// Composition checks run over elements 2 to 103, so hydrogen, element 1, never decides whether a
// fragment is kept. 103 is also the last valid index of the 104-entry counts array.
constexpr int kFirstCountedElement = 2;
constexpr int kLastCountedElement = 103;
// The search tool marks atoms and bonds: an open branch on a free valence, a
// wild card elsewhere.  A changed mark reports kQueryMarkChanged.
constexpr uint32_t kSearchClasses = static_cast<uint32_t>(QV_ATOM | QV_BOND);
// Values of m_wildcard on atoms and bonds; 0 means unmarked.
constexpr int32_t kOpenBranch = 1;
constexpr int32_t kWildCard = 2;
constexpr uint64_t kQueryMarkChanged = 0x2000;

// The defining tools.
constexpr uint32_t kAtomOrPoint = static_cast<uint32_t>(QV_ATOM | QV_POINT);
// Added to the caller's masks for the first plane pick only, which may be an entity that brings
// two or three parents with it.
constexpr uint32_t kPlaneStartLow = 0x3185;
constexpr uint32_t kPlaneStartHigh = 0x38;
// Bonds and the two-parent constraints give two atoms, the three-parent
// constraints three.
constexpr uint32_t kTwoParentLow = 0x1080 | static_cast<uint32_t>(QV_BOND);
constexpr uint32_t kTwoParentHigh = 0x30;
constexpr uint32_t kThreeParentLow = 0x2100;
constexpr uint32_t kThreeParentHigh = 0x8;
constexpr uint64_t kPlaneClass = 0x10000;
constexpr uint64_t kPointAdded = 0x100;
constexpr uint64_t kPlaneAdded = 0x80;
constexpr uint32_t kGroupPickLow = static_cast<uint32_t>(QV_CFDGROUP | QV_ATOM);
constexpr uint32_t kGroupPickHigh = static_cast<uint32_t>(QV_CFD >> 32);
constexpr int kCentroidHybrid = 7;
// Distance from a new ligand point to the free valence that AddLigandPointValence sets on it.
constexpr double kValenceLength = 1.096;

// The entity of the nearest hit among the classes, or null.
CEntity* HitOfClasses(const PickBuffer& buffer, int hitCount, uint32_t lo, uint32_t hi)
{
    HitRecord hit;
    if (FindNearestHit(buffer, hitCount, lo, hi, hit) < 0)
        return nullptr;
    return HitEntity(hit);
}

// One shared bit is enough; the entity need not match the whole mask.
bool MeetsMask(const CEntity& entity, uint32_t lo, uint32_t hi)
{
    // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32
    // is undefined.
    return (entity.GetClass() & (static_cast<uint64_t>(hi) << 32 | lo)) != 0;
}

// Pushes parents in their stored order and stops early when the entity has fewer than count, so
// the caller has to check the stack size afterwards.
void PushParents(CPickStack& stack, const CEntity& entity, size_t count)
{
    for (size_t i = 0; i < count && i < entity.Parents().size(); ++i)
        stack.Push(entity.Parents()[i]);
}

bool IsInFeatureGroup(const CEntity& entity)
{
    return entity.FindChildOfClass(static_cast<uint32_t>(QV_CFDGROUP), 0) != nullptr;
}

// The smallest positive attribute no feature or feature group uses.
int32_t NextFreeAttribute(const CGeometry& geometry)
{
    // Collects the numbers in use, then counts up from 1 to the first gap: with 1, 2 and 4 taken
    // the answer is 3, and with none taken it is 1.
    std::set<int32_t> used;
    for (const auto& pMeta : geometry.m_metas)
        if (pMeta->MatchesMask(QV_CFDGROUP | QV_CFD))
            used.insert(static_cast<const CCFD&>(*pMeta).m_attribute);
    int32_t attribute = 1;
    while (used.count(attribute) != 0)
        ++attribute;
    return attribute;
}

bool IsSurfaceOrSlice(const CEntity& entity)
{
    return (entity.GetClass() & QV_SURFACEMASK) != 0;
}

// The selection becomes the one entity, unless it was already picked (then
// nothing stays picked).
uint64_t ReplaceSelection(CPickStack& stack, CEntity* pHit)
{
    // Has to be read before the stack is emptied. Stack positions start at 1, so IndexOf answers 0
    // for an entity that is not picked.
    const bool wasPicked = stack.IndexOf(pHit) != 0;
    stack.Unpick(kAllClasses, kAllClasses);
    // With A and B picked, a click on A leaves nothing and a click on C leaves C alone. A surface
    // or slice is pushed back even when it was already picked, so repeated clicks on it keep it
    // selected.
    if (!wasPicked || IsSurfaceOrSlice(*pHit))
        stack.Push(pHit);
    return CHANGE_SELECTION;
}

// Element 1 alone is not enough, since a real hydrogen has the same number; m_freeValence tells
// them apart.
bool IsQueryFreeValence(const CCenter& atom)
{
    return atom.m_element == 1 && atom.m_freeValence == 1;
}

// Any mark clears; no mark becomes the given one.
void ToggleQueryMark(int32_t& mark, int32_t value)
{
    // The old mark need not equal value: a wild card (2) toggled with kOpenBranch (1) becomes 0,
    // not 1.
    mark = mark != 0 ? 0 : value;
}

uint64_t QueryMarkChanged(CGeometry& geometry)
{
    geometry.SetModified(static_cast<uint32_t>(kQueryMarkChanged), 0);
    return kQueryMarkChanged;
}

// The information line of one picked atom or bond by its mark; an unmarked
// entity is named between double quotes.
std::string QueryMarkText(const char* kind, const char* openBranch, const char* wildCard,
                          int32_t mark, const CEntity& entity)
{
    switch (mark) {
    case 0:
        // The parentheses build a string first; kind + "\"" on its own would try to add two
        // pointers.
        return kind + ("\"" + entity.GetName() + "\"");
    case kOpenBranch:
        return openBranch;
    case kWildCard:
        return wildCard;
    default:
        return "";
    }
}

} // namespace

// Finds the nearest hit of a viewable class, then lets the modifier key decide how it changes the
// stack. The result is the set of change bits, 0 when nothing changed.
uint64_t ViewPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount,
                  const SurfacePickFn& pickSurface)
{
    CPickStack& stack = geometry.m_stack;
    HitRecord hit;
    CEntity* pHit = nullptr;
    if (FindNearestHit(buffer, hitCount, kViewLow, kViewHigh, hit) >= 0)
        pHit = HitEntity(hit);
    if (!pHit) {
        // A click that hits nothing drops the selection only when its first entry is a surface or
        // slice; picked atoms and bonds survive a missed click.
        if (stack.Count() > 0 && IsSurfaceOrSlice(*stack.Entity(1)))
            return stack.Unpick(kAllClasses, kAllClasses) | CHANGE_SELECTION;
        return 0;
    }
    // The cases match exactly one modifier. Two held together, such as Shift with Control, match
    // none of them and act as a plain click.
    switch (buffer[4] & kModifierKeys) {
    case kClickAlt:
        stack.Unpick(kAllClasses, kAllClasses);
        geometry.PickFragmentOf(pHit);
        return CHANGE_SELECTION;
    case kClickControl:
        // Position 0 means not picked and reads as false, so Control toggles this one entity and
        // leaves the other picks alone.
        if (const int position = stack.IndexOf(pHit))
            stack.Remove(position);
        else
            stack.Push(pHit);
        return CHANGE_SELECTION;
    case kClickShift:
        if (const int position = stack.IndexOf(pHit))
            stack.Remove(position);
        else
            geometry.PickPath(pHit);
        return CHANGE_SELECTION;
    default:
        ReplaceSelection(stack, pHit);
        // Runs after the selection is updated, on repeated clicks too, and gets the whole hit
        // record rather than just the entity. An empty callback is skipped.
        if (IsSurfaceOrSlice(*pHit) && pickSurface)
            pickSurface(hit);
        return CHANGE_SELECTION;
    }
}

// Deletes each fragment that has fewer atoms of some element than counts asks for, and answers how
// many went. With counts[6] = 6 and counts[8] = 1, a fragment with six carbons and no oxygen goes,
// while one with seven carbons and two oxygens stays; extra atoms never count against it.
int DeleteFragmentsBelowComposition(CGeometry& geometry, const std::array<int, 104>& counts)
{
    int highest = 0;
    // Fragment numbers are read from the atoms' m_segment. Without atoms highest stays 0 and the
    // loop below does not run.
    for (const auto& pAtom : geometry.m_atoms)
        highest = std::max(highest, static_cast<int>(pAtom->m_segment));
    int deleted = 0;
    // Going downwards keeps the numbers still to be visited valid even if a deletion renumbers the
    // fragments above.
    for (int fragment = highest; fragment >= 1; --fragment) {
        int present[CGeometry::kCountedElements];
        geometry.CountElements(present, fragment);
        bool below = false;
        for (int element = kFirstCountedElement; element <= kLastCountedElement; ++element)
            below = below || present[element] < counts[static_cast<size_t>(element)];
        if (below) {
            DeleteFragment(geometry, fragment);
            ++deleted;
        }
    }
    return deleted;
}

// Toggles the search mark of the atom or bond hit. The stack only shows the entity marked last;
// the marks themselves live in m_wildcard and outlast the selection.
uint64_t SearchPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CPickStack& stack = geometry.m_stack;
    uint64_t result = 0;
    // The old pick goes before the hit test, so a click on nothing still deselects, and every
    // early return below passes that change on through result.
    if (stack.Count() > 0) {
        stack.Unpick(kAllClasses, kAllClasses);
        result = CHANGE_SELECTION;
    }
    HitRecord hit;
    if (FindNearestHit(buffer, hitCount, kSearchClasses, 0, hit) < 0)
        return result;
    CEntity* pHit = HitEntity(hit);
    if (pHit == nullptr)
        return result;
    if (pHit->IsClass(QV_ATOM)) {
        auto* pAtom = static_cast<CCenter*>(pHit);
        // An atom with element 0 cannot carry a mark.
        if (pAtom->m_element == 0)
            return result;
        ToggleQueryMark(pAtom->m_wildcard, IsQueryFreeValence(*pAtom) ? kOpenBranch : kWildCard);
        // Pushed only when the click set a mark. After clearing one the stack stays empty and
        // SearchStatus shows the general prompt again.
        if (pAtom->m_wildcard != 0)
            stack.Push(pAtom);
        return result | QueryMarkChanged(geometry);
    }
    if (!pHit->IsClass(QV_BOND))
        return result;
    auto* pLink = static_cast<CLink*>(pHit);
    CCenter* pA = pLink->AtomA();
    CCenter* pB = pLink->AtomB();
    // The bond itself is marked only when neither end has m_freeValence set; a missing end counts
    // as not set.
    if ((pA == nullptr || pA->m_freeValence == 0) && (pB == nullptr || pB->m_freeValence == 0)) {
        ToggleQueryMark(pLink->m_wildcard, kWildCard);
        if (pLink->m_wildcard != 0)
            stack.Push(pLink);
        return result | QueryMarkChanged(geometry);
    }
    // A bond to a free valence stands for the free valence.
    CCenter* pEnd = pA && IsQueryFreeValence(*pA) ? pA : pB && IsQueryFreeValence(*pB) ? pB : nullptr;
    // Reached when an end has m_freeValence set but is not element 1; such a bond gets no mark.
    if (pEnd == nullptr)
        return result;
    // This is the field a click on the atom itself toggles, so a mark set through the bond can be
    // cleared at the atom and the other way round.
    ToggleQueryMark(pEnd->m_wildcard, kOpenBranch);
    return result | QueryMarkChanged(geometry);
}

// Collects atoms and points click by click; clicking one that is already picked finishes the set.
// Clicks on A, B, C and then B give a point whose parents are A, B and C.
uint64_t DefinePointPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CPickStack& stack = geometry.m_stack;
    stack.Unpick(~kAtomOrPoint, kAllClasses);
    HitRecord hit;
    // Tested against all classes so that empty space, which clears the picks, differs from a hit
    // on an unsuitable entity, which leaves them alone and returns 0 below.
    if (FindNearestHit(buffer, hitCount, kAllClasses, kAllClasses, hit) < 0) {
        stack.Unpick(kAllClasses, kAllClasses);
        return CHANGE_SELECTION;
    }
    CEntity* pHit = HitOfClasses(buffer, hitCount, kAtomOrPoint, 0);
    if (!pHit)
        return 0;
    if (stack.IndexOf(pHit) == 0) {
        stack.Push(pHit);
        return CHANGE_SELECTION;
    }
    // A lone point clicked again is just deselected. A lone atom passes this test and becomes the
    // single parent of a new point.
    if (stack.Count() == 1 && stack.Entity(1)->IsClass(QV_POINT)) {
        stack.Unpick(kAllClasses, kAllClasses);
        return CHANGE_SELECTION;
    }
    auto pPoint = std::make_unique<CPseudoCenter>(geometry.NewEntityName(QV_POINT, 0), 0);
    // Taken before the move, which leaves pPoint null.
    CPseudoCenter* pView = pPoint.get();
    geometry.m_points.push_back(std::move(pPoint));
    // Links every pick as a parent in stack order; this has to happen before Unpick empties the
    // stack.
    for (int i = 1; i <= stack.Count(); ++i)
        stack.Entity(i)->AddChild(pView);
    stack.Unpick(kAllClasses, kAllClasses);
    geometry.SetModified(static_cast<uint32_t>(kPointAdded), 0);
    return kPointAdded | CHANGE_SELECTION;
}

// Gathers three atoms or points and makes the plane as soon as the third is there. lo and hi add
// classes that the caller also allows to be picked.
uint64_t DefinePlanePick(CGeometry& geometry, const PickBuffer& buffer, int hitCount, uint32_t lo,
                         uint32_t hi)
{
    CPickStack& stack = geometry.m_stack;
    stack.Unpick(~kAtomOrPoint, kAllClasses);
    // Four or more leftover picks cannot define a plane, so this click starts a new set.
    if (stack.Count() >= 4)
        stack.Unpick(kAllClasses, kAllClasses);
    const int picked = stack.Count();
    if (picked == 0) {
        CEntity* pHit = HitOfClasses(buffer, hitCount, lo | kPlaneStartLow, hi | kPlaneStartHigh);
        if (!pHit)
            return 0;
        // A bond brings its two atoms, so one more atom completes the plane. A three-parent
        // constraint fills the stack and gives a plane with a single click.
        if (MeetsMask(*pHit, kTwoParentLow, kTwoParentHigh))
            PushParents(stack, *pHit, 2);
        else if (MeetsMask(*pHit, kThreeParentLow, kThreeParentHigh))
            PushParents(stack, *pHit, 3);
        else
            stack.Push(pHit);
    } else if (picked < 3) {
        CEntity* pHit = HitOfClasses(buffer, hitCount, lo | QV_ATOM, hi);
        if (!pHit)
            return 0;
        const bool onStack = stack.IndexOf(pHit) != 0;
        if (picked == 1 && onStack) {
            stack.Pop(true);
        } else if (picked == 2 && onStack) {
            // With A and B picked, clicking B gives A, B, B: the last two match and both come off,
            // leaving A. Clicking A gives A, B, A: they differ, so only the copy comes off and the
            // pick is refused with A and B still in place.
            stack.Push(pHit);
            if (!stack.LastTwoSame()) {
                stack.Pop(false);
                FailureHook();
                return 0;
            }
            stack.Pop(true);
            stack.Pop(true);
        } else {
            stack.Push(pHit);
        }
    } else {
        HitRecord hit;
        if (FindNearestHit(buffer, hitCount, kAllClasses, kAllClasses, hit) < 0)
            stack.Unpick(kAllClasses, kAllClasses);
        CEntity* pHit = HitOfClasses(buffer, hitCount, lo | QV_ATOM, hi);
        // With three picks already on the stack, the plane is made only when the click lands on
        // one of them.
        if (!pHit || stack.IndexOf(pHit) == 0 || stack.Count() != 3)
            return 0;
    }
    if (stack.Count() != 3)
        return CHANGE_SELECTION;
    // The constructor reads the three entities from the stack, so the plane must exist before the
    // stack is cleared.
    auto pPlane = std::make_unique<CPlane>(geometry.NewEntityName(kPlaneClass, 0), stack.Entity(1),
                                           stack.Entity(2), stack.Entity(3), 0);
    geometry.m_planes.push_back(std::move(pPlane));
    stack.Unpick(kAllClasses, kAllClasses);
    geometry.SetModified(static_cast<uint32_t>(kPlaneAdded), 0);
    return kPlaneAdded | CHANGE_SELECTION;
}

// Places a free valence perpendicular to the directions from the ligand point to its parent atoms
// and bonds it to the point. The parents must be linked and the point's position available before
// the call.
void AddLigandPointValence(CGeometry& geometry, CCenter& ligandPoint)
{
    double p[3];
    ligandPoint.GetPosition(p);
    std::vector<std::array<double, 3>> directions;
    for (const CEntity* pParent : ligandPoint.Parents()) {
        if (!pParent->IsClass(QV_ATOM))
            continue;
        std::array<double, 3> e{};
        pParent->GetPosition(e.data());
        subtractVector3d(e.data(), p, e.data());
        // A parent that coincides with the point has no direction and is left out.
        if (normalizeVector3d(e.data()))
            directions.push_back(e);
    }
    double n[3] = {0.0, 0.0, 0.0};
    bool found = false;
    // Takes the normal of the first pair that is not parallel. Two atoms on opposite sides of the
    // point in one line give no normal, and the fallback below then picks a perpendicular to the
    // first direction.
    for (size_t i = 0; i < directions.size() && !found; ++i)
        for (size_t j = i + 1; j < directions.size() && !found; ++j)
            found = unitNormal3d(directions[i].data(), directions[j].data(), n) != 0;
    if (!found && !directions.empty())
        found = perpendicularVector3d(directions.front().data(), n) != 0;
    if (!found || ligandPoint.Parents().size() < 2)
        return;
    // For a point at (1, 0, 0) and a normal of (0, 0, 1) the valence lands at (1, 0, 1.096).
    CCenter* pValence = geometry.AddNamedAtom(geometry.NewEntityName(QV_ATOM, 1), 1, 1, 1,
                                              p[0] + kValenceLength * n[0],
                                              p[1] + kValenceLength * n[1],
                                              p[2] + kValenceLength * n[2]);
    geometry.AddLink(&ligandPoint, pValence, 1);
}

// Works like DefinePointPick but accepts atoms only and adds its result to the atoms, which makes
// this a change of structure.
uint64_t DefineLigandPointPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CPickStack& stack = geometry.m_stack;
    stack.Unpick(~static_cast<uint32_t>(QV_ATOM), kAllClasses);
    HitRecord hit;
    if (FindNearestHit(buffer, hitCount, kAllClasses, kAllClasses, hit) < 0) {
        stack.Unpick(kAllClasses, kAllClasses);
        return CHANGE_SELECTION;
    }
    CEntity* pHit = HitOfClasses(buffer, hitCount, QV_ATOM, 0);
    if (!pHit)
        return 0;
    if (stack.IndexOf(pHit) == 0) {
        stack.Push(pHit);
        return CHANGE_SELECTION;
    }
    // A lone atom clicked again is deselected, so a ligand point always gets at least two parents,
    // the number AddLigandPointValence requires.
    if (stack.Count() == 1) {
        stack.Unpick(kAllClasses, kAllClasses);
        return CHANGE_SELECTION;
    }
    geometry.m_atoms.push_back(std::make_unique<CCenter>(geometry.NewEntityName(QV_ATOM, 0), 0,
                                                         kCentroidHybrid, 0, 0, 0, 0, -1, 0.0,
                                                         0.0, 0.0));
    // The pointer stays valid when more atoms are added, because the container holds owning
    // pointers and not the atoms themselves.
    CCenter* pLigand = geometry.m_atoms.back().get();
    for (int i = 1; i <= stack.Count(); ++i) {
        // The cast holds because the first Unpick left only atoms on the stack and only atoms are
        // pushed here.
        auto* pAtom = static_cast<CCenter*>(stack.Entity(i));
        pAtom->AddChild(pLigand);
        pAtom->m_freeValence = 0;
    }
    // Must follow the loop above, since it reads the parents just linked.
    AddLigandPointValence(geometry, *pLigand);
    stack.Unpick(kAllClasses, kAllClasses);
    // Runs once the new atom and its valence are both in place, so the fragment numbers take them
    // into account.
    geometry.RenumberSegments();
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return CHANGE_STRUCTURE | CHANGE_SELECTION;
}

// Selects a single group or feature, or gathers atoms for a new group; clicking an atom that is
// already picked closes the group.
uint64_t DefineCFDGroupPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CPickStack& stack = geometry.m_stack;
    HitRecord hit;
    if (FindNearestHit(buffer, hitCount, kAllClasses, kAllClasses, hit) < 0) {
        stack.Unpick(kAllClasses, kAllClasses);
        return CHANGE_SELECTION;
    }
    CEntity* pHit = HitOfClasses(buffer, hitCount, kGroupPickLow, kGroupPickHigh);
    if (!pHit)
        return 0;
    if (!pHit->IsClass(QV_ATOM)) {
        // Read before the stack is cleared: clicking the only pick again deselects it, while
        // clicking another one replaces it.
        const bool alone = stack.Count() == 1 && stack.Entity(1) == pHit;
        stack.Unpick(kAllClasses, kAllClasses);
        if (!alone)
            stack.Push(pHit);
        return CHANGE_SELECTION;
    }
    // Walks downwards because a removal shifts the positions after it. Only atoms outside a group
    // stay, so a clicked atom that already has one is off the stack by the next test and is
    // refused further down.
    for (int i = stack.Count(); i >= 1; --i)
        if (!stack.Entity(i)->IsClass(QV_ATOM) || IsInFeatureGroup(*stack.Entity(i)))
            stack.Remove(i);
    if (stack.IndexOf(pHit) != 0) {
        geometry.m_classCounters[CGeometry::kCfdCounter] = 1;
        auto pGroup = std::make_unique<CCFDGroup>(geometry.NewEntityName(QV_CFDGROUP, 0), 0, "",
                                                  NextFreeAttribute(geometry));
        CCFDGroup* pView = pGroup.get();
        geometry.m_metas.push_back(std::move(pGroup));
        // Each picked atom becomes a parent of the group, which is what IsInFeatureGroup later
        // finds through the atom's children.
        for (int i = 1; i <= stack.Count(); ++i)
            stack.Entity(i)->AddChild(pView);
        pView->CheckAromaticNitrogen();
        stack.Unpick(kAllClasses, kAllClasses);
        geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
        return CHANGE_STRUCTURE | CHANGE_SELECTION;
    }
    // Keeps this tool from putting an atom into a second group.
    if (IsInFeatureGroup(*pHit)) {
        FailureHook();
        return 0;
    }
    stack.Push(pHit);
    return CHANGE_SELECTION;
}

// Derives the text from the stack and the mark of its single entry, so it has to be called again
// after each SearchPick to stay current.
void SearchStatus(CStatusMessage& status, const CPickStack& stack)
{
    if (stack.Count() == 0) {
        status.SetText("Select free valence, atom, or bond.");
        return status.SetInfo("");
    }
    if (stack.Count() > 1) {
        status.SetText("");
        return status.SetInfo("");
    }
    const CEntity* pPick = stack.Entity(1);
    if (pPick->IsClass(QV_ATOM)) {
        const auto* pAtom = static_cast<const CCenter*>(pPick);
        return status.SetInfo(QueryMarkText("Atom ", "Valence is an open branch.",
                                            "Atom is wild carded.", pAtom->m_wildcard, *pPick));
    }
    if (pPick->IsClass(QV_BOND)) {
        const auto* pLink = static_cast<const CLink*>(pPick);
        // The open-branch text is empty because SearchPick gives a bond no mark but the wild card.
        return status.SetInfo(
            QueryMarkText("Bond ", "", "Bond is wild carded.", pLink->m_wildcard, *pPick));
    }
    // Another tool's pick (a point, a plane, a feature) left on the stack:
    // this tool cannot mark it, so it asks for what it can mark.
    status.SetText("Select free valence, atom, or bond.");
    status.SetInfo("");
}
