/*
 * Stores a reaction arrow as an ordered list of parents and answers questions about its two ends.
 * The position in m_parents carries the meaning: 0 is the tail, 1 the head and 2 the second head
 * atom, so Write and the queries look parents up by index and treat a missing one as null. Both
 * ends are reduced to lists of atoms, which lets IsEquivalent compare arrows without caring
 * whether an end was given as an atom or a bond.
 */
#include "core/model/Transition.h"

#include "core/model/Center.h"
#include "core/model/Link.h"
#include "core/records/Card.h"

#include <algorithm>

namespace {

constexpr uint32_t kTransitionRecord = 0xBD000110;

CEntity* ParentAt(const CRelationList& parents, size_t i)
{
    return i < parents.size() ? parents[i] : nullptr;
}

CCenter* AsAtom(CEntity* pEntity)
{
    return pEntity && pEntity->IsClass(QV_ATOM) ? static_cast<CCenter*>(pEntity) : nullptr;
}

CLink* AsLink(CEntity* pEntity)
{
    return pEntity && pEntity->IsClass(QV_BOND) ? static_cast<CLink*>(pEntity) : nullptr;
}

// The atom itself, or both atoms of a bond.
void AppendAtomsOf(CEntity* pEntity, std::vector<CCenter*>& atoms)
{
    // An entity that is neither an atom nor a bond, or a null one, adds nothing; the list is
    // appended to and not cleared.
    if (CCenter* pAtom = AsAtom(pEntity)) {
        atoms.push_back(pAtom);
    } else if (CLink* pLink = AsLink(pEntity)) {
        atoms.push_back(pLink->AtomA());
        atoms.push_back(pLink->AtomB());
    }
}

// The partner link counts from either side, so it is enough that one of the two atoms carries it;
// two nulls also correspond.
bool Corresponds(const CCenter* pA, const CCenter* pB)
{
    return pA == pB || (pA && pA->m_pPartner == pB) || (pB && pB->m_pPartner == pA);
}

// Every atom of `first` corresponds to some atom of `second`, as many each.
bool AtomListsCorrespond(const std::vector<CCenter*>& first, const std::vector<CCenter*>& second)
{
    if (first.size() != second.size())
        return false;
    // Order does not matter: a bond's atoms {a1, a2} correspond to {b2, b1} when a1 pairs with b1
    // and a2 with b2.
    return std::all_of(first.begin(), first.end(), [&second](const CCenter* pA) {
        return std::any_of(second.begin(), second.end(),
                           [pA](const CCenter* pB) { return Corresponds(pA, pB); });
    });
}

} // namespace

CTransition::CTransition(std::string name, CEntity* pTail, CEntity* pHead, CEntity* pThird,
                         int32_t pick)
    : CEntity(std::move(name), pick)
{
    m_class = QV_TRANSITION;
    // The order of these calls fixes the parent indices used everywhere else; a null in the middle
    // is skipped, so a later parent moves up one place.
    for (CEntity* pParent : {pTail, pHead, pThird}) {
        if (pParent)
            pParent->AddChild(this);
    }
}

bool CTransition::Write(CStream& stream) const
{
    CCard card;
    card.BeginRecord(kTransitionRecord);
    card.PutString(m_name);
    // Three references are put down even for a two-parent arrow, the last one from null, so the
    // fields after them keep their place.
    for (size_t i = 0; i < 3; ++i)
        CEntity::PutRef(card, ParentAt(m_parents, i));
    PutColorAndModel(card);
    return card.WriteRecord(&stream);
}

void CTransition::GetTailAtoms(std::vector<CCenter*>& atoms) const
{
    AppendAtomsOf(ParentAt(m_parents, 0), atoms);
}

void CTransition::GetHeadAtoms(std::vector<CCenter*>& atoms) const
{
    AppendAtomsOf(ParentAt(m_parents, 1), atoms);
    if (CCenter* pThird = AsAtom(ParentAt(m_parents, 2)))
        atoms.push_back(pThird);
}

bool CTransition::GetTailBond(CLink*& pLink) const
{
    pLink = AsLink(ParentAt(m_parents, 0));
    return pLink != nullptr;
}

bool CTransition::GetHeadBond(CLink*& pLink) const
{
    // pLink is overwritten in any case and ends as null when the answer is false. Two head atoms
    // that are not bonded to each other also give false.
    pLink = AsLink(ParentAt(m_parents, 1));
    if (!pLink) {
        CCenter* pHead = AsAtom(ParentAt(m_parents, 1));
        CCenter* pThird = AsAtom(ParentAt(m_parents, 2));
        pLink = pHead && pThird ? pHead->FindLinkTo(pThird) : nullptr;
    }
    return pLink != nullptr;
}

bool CTransition::IsEquivalent(const CTransition& a, const CTransition& b)
{
    if (a.NumberOfParents() < 2 || a.NumberOfParents() != b.NumberOfParents())
        return false;
    std::vector<CCenter*> tailA;
    std::vector<CCenter*> tailB;
    std::vector<CCenter*> headA;
    std::vector<CCenter*> headB;
    a.GetTailAtoms(tailA);
    b.GetTailAtoms(tailB);
    a.GetHeadAtoms(headA);
    b.GetHeadAtoms(headB);
    return AtomListsCorrespond(tailA, tailB) && AtomListsCorrespond(headA, headB);
}
