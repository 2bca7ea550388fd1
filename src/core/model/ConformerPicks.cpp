// The pick handlers of the conformer tool.
#include "core/model/ConformerPicks.h"

#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "platform/Assert.h"

namespace {

constexpr const char* kAssertSource = "VUZovu/DrawConformers";
constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
constexpr uint32_t kAtomsAndBonds = static_cast<uint32_t>(QV_ATOM | QV_BOND);
constexpr uint32_t kNoeHigh = static_cast<uint32_t>(QV_NOE >> kEntityClassHigh);

} // namespace

int ConformerPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    HitRecord hit;
    if (FindNearestHit(buffer, hitCount, kAtomsAndBonds, kNoeHigh, hit) < 0)
        return 0;
    CEntity* pHit = HitEntity(hit);
    if (!pHit)
        return 0;
    CPickStack& stack = geometry.m_stack;
    // Decided before the Unpick below, which would drop the atom that Shift is to extend.
    const bool extend =
        stack.Count() == 1 && stack.Entity(1)->IsClass(QV_ATOM) && (buffer[4] & kClickShift) != 0;
    if (!extend)
        stack.Unpick(kAllClasses, kAllClasses);
    if (stack.Count() == 0) {
        stack.Push(pHit);
    } else if (stack.Count() == 1) {
        // A Shift-click on a bond or NOE constraint leaves the single atom picked, yet still
        // reports a selection change.
        if (pHit->IsClass(QV_ATOM)) {
            stack.Push(pHit);
            // Shift-clicking the atom already picked puts it on the stack twice; both entries go,
            // which leaves nothing picked.
            if (stack.LastTwoSame()) {
                stack.Pop(true);
                stack.Pop(true);
            }
        }
    } else {
        FailAssertion(kAssertSource, __LINE__, "false");
    }
    return static_cast<int>(CHANGE_SELECTION);
}

int ConformerDoubleClick(CGeometry& geometry, const PickBuffer& buffer, int hitCount)
{
    // Clearing comes before the hit test, so a double click that misses also deselects; a single
    // click that misses returns before touching the stack.
    geometry.m_stack.Unpick(kAllClasses, kAllClasses);
    HitRecord hit;
    // The zero high mask leaves NOE constraints out of this search.
    if (FindNearestHit(buffer, hitCount, kAtomsAndBonds, 0, hit) >= 0) {
        if (CEntity* pHit = HitEntity(hit)) {
            geometry.m_stack.Push(pHit);
            geometry.SetPickedFold(0);
        }
    }
    return static_cast<int>(CHANGE_SELECTION);
}

CEntity* FindCommonChild(const CEntity* pA, const CEntity* pB, EntityClass mask)
{
    // Neither parent may be null, since both are dereferenced unchecked.
    for (CEntity* pChild : pA->Children()) {
        if (pChild->MatchesMask(mask) && pB->HasChild(pChild))
            return pChild;
    }
    return nullptr;
}
