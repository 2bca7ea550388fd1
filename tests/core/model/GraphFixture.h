/*
 * Holds atoms, bonds and other entities for tests in one vector of unique_ptrs and hands out raw
 * pointers to them. Such a pointer stays valid while the vector grows, but not beyond the purge of
 * its entity. Removal runs in a fixed order: delete, adopt the entities this created, then erase
 * what is flagged.
 */
#pragma once

#include "core/model/Center.h"
#include "core/model/Link.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A stand-in for the fragment container in tests: it owns the entities,
// adds what a deletion creates and purges the flagged ones.
class CTestGraph
{
public:
    template <class TEntity> TEntity* Add(std::unique_ptr<TEntity> pEntity)
    {
        // Taken first, since the move leaves pEntity null.
        TEntity* pView = pEntity.get();
        m_entities.push_back(std::move(pEntity));
        return pView;
    }

    CCenter* Atom(const std::string& name, int element, double x, double y, double z,
                  int hybrid = 4)
    {
        return Add(std::make_unique<CCenter>(name, element, hybrid, 0, 0, 1, 0, -1, x, y, z));
    }

    CLink* Bond(CCenter* pA, CCenter* pB, int type = 1)
    {
        CLink* pLink = Add(std::make_unique<CLink>("", pA, pB, type, -1));
        pLink->UpdateFrame();
        return pLink;
    }

    // Delete, add the replacements, purge.
    void Remove(CEntity* pEntity)
    {
        // The replacements belong to this local list until they are moved; any left in it would be
        // destroyed on return.
        CreatedEntities created;
        pEntity->Delete(created);
        for (auto& pNew : created)
            m_entities.push_back(std::move(pNew));
        Purge();
    }

    void Purge()
    {
        // remove_if packs the survivors at the front in their old order and erase cuts off the
        // rest; the flagged entities are destroyed in the process.
        m_entities.erase(std::remove_if(m_entities.begin(), m_entities.end(),
                                        [](const auto& p) { return p->IsDeleting(); }),
                         m_entities.end());
    }

    std::vector<CCenter*> Atoms() const
    {
        std::vector<CCenter*> atoms;
        for (const auto& p : m_entities)
            if (p->IsClass(QV_ATOM))
                atoms.push_back(static_cast<CCenter*>(p.get()));
        return atoms;
    }

    size_t CountOfClass(uint64_t classWord) const
    {
        return static_cast<size_t>(
            std::count_if(m_entities.begin(), m_entities.end(),
                          [&](const auto& p) { return p->IsClass(classWord); }));
    }

    bool Owns(const CEntity* pEntity) const
    {
        return std::any_of(m_entities.begin(), m_entities.end(),
                           [&](const auto& p) { return p.get() == pEntity; });
    }

private:
    std::vector<std::unique_ptr<CEntity>> m_entities;
};
