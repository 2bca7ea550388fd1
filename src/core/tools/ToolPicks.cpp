// Pick handlers and prompts of the view, measuring and defining tools.
#include "core/tools/ToolPicks.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/StatusMessage.h"
#include "core/storage/StandInCalls.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>

namespace {

constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
constexpr uint32_t kViewLow = 0x0CA1FBBDu;
constexpr uint32_t kViewHigh = 0x3E3Cu;
constexpr uint32_t kModifierKeys = kClickShift | kClickControl | kClickAlt;
constexpr int kFirstCountedElement = 2;
constexpr int kLastCountedElement = 103;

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

uint64_t SearchPick(CGeometry&, const PickBuffer&, int)
{
    return NothingDone("SearchPick");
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

uint64_t TransitPick(CGeometry&, const PickBuffer&, int)
{
    return NothingDone("TransitPick");
}

void SearchPrompt(CStatusMessage&, const CPickStack&)
{
    RecordStandInCall("SearchPrompt");
}

void TransitPrompt(CGeometry&, CStatusMessage&)
{
    RecordStandInCall("TransitPrompt");
}

void ClearTransitionStateText(CGeometry&)
{
    RecordStandInCall("ClearTransitionStateText");
}

void SearchTransitionStateDatabase(CGeometry&, CMsgStack&)
{
    RecordStandInCall("SearchTransitionStateDatabase");
}
