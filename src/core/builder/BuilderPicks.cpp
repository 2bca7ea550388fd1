// Pick handlers of the builder tools.
#include "core/builder/BuilderPicks.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Residue.h"
#include "core/storage/MsgStack.h"
#include "core/storage/StandInCalls.h"

#include <vector>

namespace {

constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
constexpr uint32_t kFragmentClasses = static_cast<uint32_t>(QV_ATOM | QV_BOND | QV_PEPTIDE);
// What a click on the picks may hit (every class but surfaces, slices and 0x40).
constexpr uint32_t kPickedLow = 0xFFFFFFA7u;
// What the delete tool deletes on its own.
constexpr uint32_t kDeletableLow = 0x0CA173A4u;
constexpr uint32_t kDeletableHigh = 0x1B3Cu;

CEntity* NearestOf(const PickBuffer& buffer, int hitCount, uint32_t lo, uint32_t hi)
{
    HitRecord hit;
    if (FindNearestHit(buffer, hitCount, lo, hi, hit) < 0)
        return nullptr;
    return HitEntity(hit);
}

// The fragment number an atom, a bond or a residue belongs to; 0 for none.
int FragmentOf(const CEntity& entity)
{
    if (entity.IsClass(QV_ATOM))
        return static_cast<const CCenter&>(entity).m_segment;
    if (entity.IsClass(QV_BOND)) {
        const CCenter* pAtom = static_cast<const CLink&>(entity).AtomA();
        return pAtom ? pAtom->m_segment : 0;
    }
    if (entity.IsClass(QV_PEPTIDE)) {
        const CCenter* pAtom = static_cast<const CResidue&>(entity).AtomAt(0);
        return pAtom ? pAtom->m_segment : 0;
    }
    return 0;
}

// High-word class 0x8: hit by the delete tool, but nothing of it is deleted.
constexpr uint64_t kUndeletableHighClass = 0x8ULL << kEntityClassHigh;

uint64_t DeleteHit(CGeometry& geometry, CEntity* pHit)
{
    if (pHit->IsClass(kUndeletableHighClass))
        return 0;
    // An atom or a residue with atoms: its segment may fall apart.
    const bool splits = pHit->IsClass(QV_ATOM) ||
                        (pHit->IsClass(QV_PEPTIDE) && static_cast<CResidue*>(pHit)->AtomAt(0));
    const int segment = splits ? FragmentOf(*pHit) : 0;
    const uint64_t changes = RemoveAtom(geometry, pHit);
    if (splits)
        geometry.SplitSegment(segment);
    return changes;
}

} // namespace

int PickFragment(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    const CEntity* pHit = NearestOf(buffer, hitCount, kFragmentClasses, 0);
    if (!pHit)
        return 0;
    const int fragment = FragmentOf(*pHit);
    if (fragment != 0)
        geometry.m_currentSegment = fragment;
    return fragment;
}

uint64_t DeletePickedEntities(CGeometry& geometry)
{
    std::vector<CEntity*> picked;
    for (int i = 1; i <= geometry.m_stack.Count(); ++i)
        picked.push_back(geometry.m_stack.Entity(i));
    return DeleteEntities(geometry, picked);
}

uint64_t DeletePick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CPickStack& stack = geometry.m_stack;
    if (stack.Count() > 0) {
        const CEntity* pHit = NearestOf(buffer, hitCount, kPickedLow, kAllClasses);
        if (!pHit || stack.IndexOf(pHit) == 0)
            return stack.Unpick(kAllClasses, kAllClasses);
        geometry.m_rotatingSide.clear();
        geometry.SetSelectedLink(nullptr);
        const uint64_t changes = DeletePickedEntities(geometry);
        geometry.UpdateCalculationKeywords();
        return changes;
    }
    CEntity* pHit = NearestOf(buffer, hitCount, kDeletableLow, kDeletableHigh);
    if (!pHit)
        return 0;
    geometry.m_rotatingSide.clear();
    geometry.SetSelectedLink(nullptr);
    if (buffer[4] & kClickShift) {
        // Only the selection changes: a structure bit would drop the results.
        geometry.PickFragmentOf(pHit);
        return CHANGE_SELECTION;
    }
    const uint64_t changes = DeleteHit(geometry, pHit);
    geometry.UpdateCalculationKeywords();
    return changes;
}

uint64_t BreakBond(CGeometry& geometry, const PickBuffer& buffer, int hitCount,
                   CMsgStack& messages)
{
    geometry.m_stack.Unpick(kAllClasses, kAllClasses);
    CEntity* pHit = NearestOf(buffer, hitCount, static_cast<uint32_t>(QV_BOND), 0);
    if (!pHit || !pHit->IsClass(QV_BOND))
        return 0;
    auto* pLink = static_cast<CLink*>(pHit);
    const CCenter* pA = pLink->AtomA();
    const CCenter* pB = pLink->AtomB();
    if (!pA || !pB || pLink->IsDeleting())
        return 0;
    if (pA->IsFreeValence() || pB->IsFreeValence()) {
        messages.Add(kMsgWarning, "Free valences cannot be broken.", "BreakBond", 0);
        return 0;
    }
    const int fragment = pA->m_segment;
    geometry.SetSelectedLink(nullptr);
    RemoveAtom(geometry, pLink);
    geometry.SplitSegment(fragment);
    geometry.UpdateRotatingSide();
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return CHANGE_STRUCTURE;
}

uint64_t AddControlDoubleClickPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    CEntity* pHit = NearestOf(buffer, hitCount, static_cast<uint32_t>(QV_ATOM), 0);
    if (!pHit || !pHit->IsClass(QV_ATOM))
        return 0;
    if (geometry.InvertCenter(static_cast<CCenter*>(pHit)) == 0)
        return 0;
    geometry.SetModified(static_cast<uint32_t>(CHANGE_STRUCTURE), 0);
    return CHANGE_STRUCTURE;
}

uint64_t AddPick(CGeometry& /*geometry*/, const PickBuffer& /*buffer*/, int /*hitCount*/,
                 CMsgStack& /*messages*/)
{
    RecordStandInCall("AddPick");
    return 0;
}

uint64_t AddDoubleClickPick(CGeometry& /*geometry*/, const PickBuffer& /*buffer*/, int /*hitCount*/,
                            CMsgStack& /*messages*/)
{
    RecordStandInCall("AddDoubleClickPick");
    return 0;
}

int TerminatePeptideChains(CGeometry& /*geometry*/, uint32_t /*lo*/, uint32_t /*hi*/)
{
    RecordStandInCall("TerminatePeptideChains");
    return 0;
}
