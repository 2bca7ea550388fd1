// Pick handlers and prompts of the view, measuring and defining tools.
#include "core/tools/ToolPicks.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/StatusMessage.h"
#include "core/storage/EntityClass.h"
#include "core/storage/StandInCalls.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
constexpr uint32_t kViewLow = 0x0CA1FBBDu;
constexpr uint32_t kViewHigh = 0x3E3Cu;
constexpr uint32_t kModifierKeys = kClickShift | kClickControl | kClickAlt;
constexpr int kFirstCountedElement = 2;
constexpr int kLastCountedElement = 103;
// The search tool marks atoms and bonds: an open branch on a free valence, a
// wild card elsewhere.  A changed mark reports kQueryMarkChanged.
constexpr uint32_t kSearchClasses = static_cast<uint32_t>(QV_ATOM | QV_BOND);
constexpr int32_t kOpenBranch = 1;
constexpr int32_t kWildCard = 2;
constexpr uint64_t kQueryMarkChanged = 0x2000;

uint64_t NothingDone(const char* handler)
{
    RecordStandInCall(handler);
    return 0;
}

bool IsSurfaceOrSlice(const CEntity& entity)
{
    return (entity.GetClass() & QV_SURFACEMASK) != 0;
}

// The selection becomes the one entity, unless it was already picked (then
// nothing stays picked).
uint64_t ReplaceSelection(CPickStack& stack, CEntity* pHit)
{
    const bool wasPicked = stack.IndexOf(pHit) != 0;
    stack.Unpick(kAllClasses, kAllClasses);
    if (!wasPicked || IsSurfaceOrSlice(*pHit))
        stack.Push(pHit);
    return CHANGE_SELECTION;
}

bool IsQueryFreeValence(const CCenter& atom)
{
    return atom.m_element == 1 && atom.m_freeValence == 1;
}

// Any mark clears; no mark becomes the given one.
void ToggleQueryMark(int32_t& mark, int32_t value)
{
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

uint64_t ViewPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount,
                  const SurfacePickFn& pickSurface)
{
    CPickStack& stack = geometry.m_stack;
    HitRecord hit;
    CEntity* pHit = nullptr;
    if (FindNearestHit(buffer, hitCount, kViewLow, kViewHigh, hit) >= 0)
        pHit = HitEntity(hit);
    if (!pHit) {
        if (stack.Count() > 0 && IsSurfaceOrSlice(*stack.Entity(1)))
            return stack.Unpick(kAllClasses, kAllClasses) | CHANGE_SELECTION;
        return 0;
    }
    switch (buffer[4] & kModifierKeys) {
    case kClickAlt:
        stack.Unpick(kAllClasses, kAllClasses);
        geometry.PickFragmentOf(pHit);
        return CHANGE_SELECTION;
    case kClickControl:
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
        if (IsSurfaceOrSlice(*pHit) && pickSurface)
            pickSurface(hit);
        return CHANGE_SELECTION;
    }
}

int DeleteFragmentsBelowFormula(CGeometry& geometry, const std::array<int, 104>& counts)
{
    int highest = 0;
    for (const auto& pAtom : geometry.m_atoms)
        highest = std::max(highest, static_cast<int>(pAtom->m_segment));
    int deleted = 0;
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

uint64_t SearchPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CPickStack& stack = geometry.m_stack;
    uint64_t result = 0;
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
        if (pAtom->m_element == 0)
            return result;
        ToggleQueryMark(pAtom->m_wildcard, IsQueryFreeValence(*pAtom) ? kOpenBranch : kWildCard);
        if (pAtom->m_wildcard != 0)
            stack.Push(pAtom);
        return result | QueryMarkChanged(geometry);
    }
    if (!pHit->IsClass(QV_BOND))
        return result;
    auto* pLink = static_cast<CLink*>(pHit);
    CCenter* pA = pLink->AtomA();
    CCenter* pB = pLink->AtomB();
    if ((pA == nullptr || pA->m_freeValence == 0) && (pB == nullptr || pB->m_freeValence == 0)) {
        ToggleQueryMark(pLink->m_wildcard, kWildCard);
        if (pLink->m_wildcard != 0)
            stack.Push(pLink);
        return result | QueryMarkChanged(geometry);
    }
    // A bond to a free valence stands for the free valence.
    CCenter* pEnd = pA && IsQueryFreeValence(*pA) ? pA : pB && IsQueryFreeValence(*pB) ? pB : nullptr;
    if (pEnd == nullptr)
        return result;
    ToggleQueryMark(pEnd->m_wildcard, kOpenBranch);
    return result | QueryMarkChanged(geometry);
}

uint64_t DefinePointPick(CGeometry&, const PickBuffer&, int)
{
    return NothingDone("DefinePointPick");
}

uint64_t DefinePlanePick(CGeometry&, const PickBuffer&, int, uint32_t, uint32_t)
{
    return NothingDone("DefinePlanePick");
}

uint64_t DefineLigandPointPick(CGeometry&, const PickBuffer&, int)
{
    return NothingDone("DefineLigandPointPick");
}

uint64_t DefineCFDGroupPick(CGeometry&, const PickBuffer&, int)
{
    return NothingDone("DefineCFDGroupPick");
}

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
        return status.SetInfo(
            QueryMarkText("Bond ", "", "Bond is wild carded.", pLink->m_wildcard, *pPick));
    }
    // Another tool's pick (a point, a plane, a feature) left on the stack:
    // this tool cannot mark it, so it asks for what it can mark.
    status.SetText("Select free valence, atom, or bond.");
    status.SetInfo("");
}
