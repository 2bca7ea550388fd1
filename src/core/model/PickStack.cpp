/*
 * Keeps the picked entities as a vector of borrowed pointers and turns the callers' 1-based
 * positions into 0-based indices. Push, Remove and Unpick update the m_pick of the entities they
 * touch along with the list, and Pop does so on request; CopyClasses and ReleaseCopies change a
 * list without marking its entries. Both mask filters go through MeetsMask, while Position and
 * PlaneNormal choose their geometry by the entry's class word.
 */
#include "core/model/PickStack.h"

#include "core/model/Entity.h"
#include "core/model/Plane.h"
#include "core/storage/EntityClass.h"
#include "platform/Assert.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kAssertSource = "VUZovu/PickStack";
constexpr uint64_t kSelectionChanged = 0x400;

// One shared bit in either half is enough: lo is tested against the low 32 bits of the class word,
// hi against the high 32. A class word of 0 therefore meets no mask.
bool MeetsMask(const CEntity& entity, uint32_t lo, uint32_t hi)
{
    const uint64_t word = entity.GetClass();
    return ((static_cast<uint32_t>(word) & lo) | (static_cast<uint32_t>(word >> 32) & hi)) != 0;
}

// The mean of the parents at the given 0-based indices.
void MeanOfParents(const CEntity& entity, std::initializer_list<size_t> indices, double out[3])
{
    out[0] = out[1] = out[2] = 0.0;
    for (size_t i : indices) {
        double p[3] = {0.0, 0.0, 0.0};
        // An index past the parent list adds the origin but still counts in the divisor: indices 0
        // and 1 with a single parent at (2, 0, 0) give (1, 0, 0).
        if (i < entity.NumberOfParents())
            entity.Parents()[i]->GetPosition(p);
        for (int k = 0; k < 3; ++k)
            out[k] += p[k];
    }
    for (int k = 0; k < 3; ++k)
        out[k] /= static_cast<double>(indices.size());
}

} // namespace

uint64_t CPickStack::EntityClass(int position) const
{
    return Entity(position)->GetClass();
}

std::string CPickStack::EntityName(int position) const
{
    const int index = position - 1;
    // Position 0 becomes index -1 and stops here, so the cast to size_t below never sees a
    // negative number.
    if (index < 0)
        FailAssertion(kAssertSource, __LINE__, "position >= 0");
    if (index >= Count())
        FailAssertion(kAssertSource, __LINE__, "position < (int)m_stack.size()");
    return m_stack[static_cast<size_t>(index)]->GetName();
}

CEntity* CPickStack::Top() const
{
    return m_stack.empty() ? nullptr : m_stack.back();
}

int CPickStack::IndexOf(const CEntity* pEntity) const
{
    auto it = std::find(m_stack.begin(), m_stack.end(), pEntity);
    // Adding 1 to the offset frees 0 to mean absent; the oldest pick answers 1.
    return it == m_stack.end() ? 0 : static_cast<int>(it - m_stack.begin()) + 1;
}

bool CPickStack::LastTwoSame() const
{
    const size_t n = m_stack.size();
    // The size test must come first, since n - 2 would wrap around on an unsigned n below 2.
    return n >= 2 && m_stack[n - 1] == m_stack[n - 2];
}

void CPickStack::Push(CEntity* pEntity)
{
    if (!pEntity)
        return;
    // A value of 1 is accepted because an entity already on the stack may be pushed again.
    if (pEntity->m_pick < 0 || pEntity->m_pick > 1)
        FailAssertion(kAssertSource, __LINE__, "pEntity->m_pick > -1 && pEntity->m_pick < 2");
    m_stack.push_back(pEntity);
    pEntity->m_pick = 1;
}

void CPickStack::Remove(int position)
{
    if (position < 1 || position > Count())
        return;
    auto it = m_stack.begin() + (position - 1);
    (*it)->m_pick = 0;
    m_stack.erase(it);
}

void CPickStack::Pop(bool clearPick)
{
    if (m_stack.empty())
        return;
    // Without clearPick the entity keeps its mark, which is right when the same entity also sits
    // lower in the stack, as after LastTwoSame.
    if (clearPick)
        m_stack.back()->m_pick = 0;
    m_stack.pop_back();
}

void CPickStack::SwapTopTwo()
{
    if (m_stack.size() < 2)
        FailAssertion(kAssertSource, __LINE__, "upperBound > 0");
    const size_t n = m_stack.size();
    std::swap(m_stack[n - 1], m_stack[n - 2]);
}

uint64_t CPickStack::Unpick(uint32_t lo, uint32_t hi)
{
    // The AND is all ones only when both halves are. This branch also removes entries whose class
    // word is 0, which MeetsMask would reject.
    if ((lo & hi) == 0xFFFFFFFFu) {
        for (CEntity* pEntity : m_stack) {
            if (!pEntity)
                FailAssertion(kAssertSource, __LINE__, "m_stack[i] != NULL");
            pEntity->m_pick = 0;
        }
        const bool any = !m_stack.empty();
        m_stack.clear();
        return any ? kSelectionChanged : 0;
    }
    bool any = false;
    // Walking from the top down lets erase shift only entries already tested. With A, B, C and a
    // mask met by B and C, index 2 goes, then 1, and A is still at 0.
    for (size_t i = m_stack.size(); i-- > 0;) {
        CEntity* pEntity = m_stack[i];
        if (!MeetsMask(*pEntity, lo, hi))
            continue;
        pEntity->m_pick = 0;
        m_stack.erase(m_stack.begin() + static_cast<std::ptrdiff_t>(i));
        any = true;
    }
    return any ? kSelectionChanged : 0;
}

void CPickStack::CopyClasses(CPickStack& target, uint32_t lo, uint32_t hi) const
{
    // The target must be a different stack, because clearing it first would otherwise empty the
    // source. Its former entries keep their m_pick.
    target.m_stack.clear();
    for (CEntity* pEntity : m_stack) {
        if ((lo & hi) == 0xFFFFFFFFu || MeetsMask(*pEntity, lo, hi))
            target.m_stack.push_back(pEntity);
    }
}

void CPickStack::Merge(const CPickStack& other)
{
    for (CEntity* pEntity : other.m_stack) {
        // The search covers entries added earlier in this loop, so a duplicate in the other stack
        // is pushed once. Merging a stack with itself pushes nothing, which also keeps the loop's
        // iterators valid.
        if (IndexOf(pEntity) == 0)
            Push(pEntity);
    }
}

void CPickStack::ReleaseCopies()
{
    for (CEntity* pEntity : m_stack) {
        if (!pEntity)
            FailAssertion(kAssertSource, __LINE__, "m_stack[i] != NULL");
        if (pEntity->m_pCopy)
            pEntity->m_pCopy->m_pick = 0;
    }
    m_stack.clear();
}

uint64_t CPickStack::Position(int position, double out[3]) const
{
    const CEntity& entity = *Entity(position);
    const uint64_t word = entity.GetClass();
    out[0] = out[1] = out[2] = 0.0;
    // The whole word is compared, not single bits, so a word with any extra bit set takes the
    // default and leaves the origin in out.
    switch (word) {
    case QV_ATOM:
    case QV_POINT:
    case QV_PLANE:
    case QV_CFD:
        entity.GetPosition(out);
        return word;
    case QV_BOND:
    case QV_DISTANCE_CONSTRAINT:
    case QV_DYNAMIC_DISTANCE:
    case QV_NOE:
    case 0x20ULL << kEntityClassHigh:
        MeanOfParents(entity, {0, 1}, out);
        return word;
    case QV_ANGLE_CONSTRAINT:
    case QV_DYNAMIC_ANGLE:
        MeanOfParents(entity, {0, 1, 2}, out);
        return word;
    case QV_DIHEDRAL_CONSTRAINT:
    case QV_DYNAMIC_DIHEDRAL:
    case 0x4ULL << kEntityClassHigh:
        // Four-parent classes use the midpoint of the second and third parents, the middle of the
        // axis the dihedral turns about.
        MeanOfParents(entity, {1, 2}, out);
        return word;
    default:
        return 0;
    }
}

void CPickStack::PlaneNormal(int position, double out[3]) const
{
    const CEntity* pEntity = Entity(position);
    // This check is what makes the static_cast below valid.
    if (!pEntity->IsClass(QV_PLANE))
        FailAssertion(kAssertSource, __LINE__, "false");
    static_cast<const CPlane*>(pEntity)->GetNormal(out);
}
