#include "core/builder/EntityEdits.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"

#include <algorithm>

namespace {

// Lists of this size or more are named in one pass over the used names.
constexpr size_t kBulkThreshold = 30;

// Keeps only atoms and bonds (the only entities a deletion creates).
void DropOtherClasses(CreatedEntities& entities)
{
    entities.erase(std::remove_if(entities.begin(), entities.end(),
                                  [](const std::unique_ptr<CEntity>& p) {
                                      return !p || (!p->IsClass(QV_ATOM) && !p->IsClass(QV_BOND));
                                  }),
                   entities.end());
}

// Runs each entity's deletion, adds the replacements and purges.  A deleted
// selected bond is deselected first, and a rotating side that lost atoms is
// recomputed, so the geometry keeps no pointer to a purged entity.
uint64_t DeleteAndPurge(CGeometry& geometry, const std::vector<CEntity*>& entities)
{
    uint64_t changes = geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    CreatedEntities created;
    for (CEntity* pEntity : entities) {
        if (pEntity && !pEntity->IsDeleting())
            pEntity->Delete(created);
    }
    if (geometry.m_pSelectedLink && geometry.m_pSelectedLink->IsDeleting())
        changes |= static_cast<uint64_t>(geometry.SetSelectedLink(nullptr));
    const bool sideLost =
        std::any_of(geometry.m_rotatingSide.begin(), geometry.m_rotatingSide.end(),
                    [](const CCenter* pAtom) { return pAtom->IsDeleting(); });
    if (created.size() >= kBulkThreshold) {
        AddReplacementEntitiesBulk(geometry, created);
        changes |= CHANGE_STRUCTURE;
    } else if (AddReplacementEntities(geometry, created))
        changes |= CHANGE_STRUCTURE;
    changes |= geometry.PurgeDeleted();
    if (sideLost)
        geometry.UpdateRotatingSide();
    return changes;
}

} // namespace

bool AddReplacementEntities(CGeometry& geometry, CreatedEntities& entities)
{
    DropOtherClasses(entities);
    const bool any = !entities.empty();
    for (auto& pEntity : entities) {
        if (pEntity->IsClass(QV_BOND)) {
            pEntity->m_name = geometry.NewEntityName(QV_BOND, 0);
            geometry.m_links.emplace_back(static_cast<CLink*>(pEntity.release()));
        } else {
            auto* pAtom = static_cast<CCenter*>(pEntity.release());
            if (pAtom->m_name.empty())
                pAtom->m_name = geometry.NewEntityName(QV_ATOM, pAtom->m_element);
            geometry.m_atoms.emplace_back(pAtom);
        }
    }
    entities.clear();
    return any;
}

void AddReplacementEntitiesBulk(CGeometry& geometry, CreatedEntities& entities)
{
    DropOtherClasses(entities);
    (void)geometry.AdoptEntities(entities, true);
}

uint64_t DeleteEntities(CGeometry& geometry, const std::vector<CEntity*>& entities)
{
    const uint64_t changes = DeleteAndPurge(geometry, entities);
    geometry.RenumberSegments();
    return changes;
}

uint64_t RemoveAtom(CGeometry& geometry, CEntity* pEntity)
{
    const uint64_t changes = DeleteAndPurge(geometry, {pEntity});
    geometry.SetModified(static_cast<uint32_t>(changes), static_cast<uint32_t>(changes >> 32));
    return changes;
}
