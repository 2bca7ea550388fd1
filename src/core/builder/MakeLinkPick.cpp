// The pick handler of the make-bond tool.
#include "core/builder/MakeLinkPick.h"

#include "core/builder/MakeLink.h"
#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"

namespace {

constexpr uint32_t kAllClasses = 0xFFFFFFFFu;
constexpr int kJoinPicks = 2;

bool IsFreeValence(const CEntity& entity)
{
    return entity.IsClass(QV_ATOM) && static_cast<const CCenter&>(entity).IsFreeValence();
}

} // namespace

// The first accepted click only stores a pick; the one that makes two joins them at once.
uint64_t MakeLinkPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount,
                      bool freeValencesOnly, CMsgStack& messages)
{
    CPickStack& stack = geometry.m_stack;
    HitRecord hit;
    CEntity* pAtom = nullptr;
    if (FindNearestHit(buffer, hitCount, static_cast<uint32_t>(QV_ATOM), 0, hit) >= 0)
        pAtom = HitEntity(hit);
    if (!pAtom) {
        // A click on empty space clears a full pair but keeps a single waiting pick.
        if (stack.Count() == kJoinPicks) {
            stack.Unpick(kAllClasses, kAllClasses);
            return CHANGE_SELECTION;
        }
        return 0;
    }
    if (stack.Count() <= 1) {
        stack.Push(pAtom);
        // Clicking the waiting atom again takes back both pushes. This precedes the free-valence
        // test so that an ordinary atom accepted earlier can still be unpicked.
        if (stack.LastTwoSame()) {
            stack.Pop(true);
            stack.Pop(true);
            return CHANGE_SELECTION;
        }
        if (freeValencesOnly && !IsFreeValence(*pAtom)) {
            stack.Pop(true);
            return 0;
        }
    } else if (stack.IndexOf(pAtom) == 0) {
        return 0;
    }
    if (stack.Count() != kJoinPicks)
        return CHANGE_SELECTION;
    const uint64_t flags = MakeLink(geometry, stack.Entity(1), stack.Entity(2), true, messages);
    // The picks are cleared even when MakeLink refused.
    stack.Unpick(kAllClasses, kAllClasses);
    return flags | CHANGE_SELECTION;
}
