/*
 * Tests for a ring by one greedy walk without backtracking, so a chord can make a real ring fail,
 * depending on list order.
 */
#include "core/model/ClosedAtomRing.h"

#include "core/model/Center.h"

bool IsRing(const std::vector<CCenter*>& atoms)
{
    if (atoms.size() < 3)
        return false;
    // Marks stay set on return, so an earlier walk's must go.
    for (CCenter* pAtom : atoms)
        pAtom->m_ringMark = 0;
    CCenter* pCurrent = atoms.front();
    pCurrent->m_ringMark = 1;
    for (size_t marked = 1; marked < atoms.size(); ++marked) {
        CCenter* pNext = nullptr;
        for (size_t i = 1; i < atoms.size() && !pNext; ++i)
            if (!atoms[i]->m_ringMark && pCurrent->IsBondedTo(atoms[i]))
                pNext = atoms[i];
        if (!pNext)
            return false;
        pNext->m_ringMark = 1;
        pCurrent = pNext;
    }
    return pCurrent->IsBondedTo(atoms.front());
}
