#include "core/model/EntityEdits.h"

#include "core/model/Center.h"
#include "core/model/ChangeBits.h"
#include "core/model/Constraint.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "platform/Assert.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* kAssertSource = "EntityEdits.cpp";

// Lists of this size or more are named in one pass over the used names.
constexpr size_t kBulkThreshold = 30;

// How many atoms and bonds a list holds.
struct CAtomBondCount
{
    size_t atoms = 0;
    size_t bonds = 0;
};

// Keeps only atoms and bonds (the only entities a deletion creates); with
// `keepPlaceholders` also the null pairs a deletion leaves for free valences
// it removed again (see DeleteAndPurge).  Counts what it keeps on the way, so
// a long list is read once for both.
CAtomBondCount DropOtherClasses(CreatedEntities& entities, bool keepPlaceholders)
{
    CAtomBondCount kept;
    entities.erase(std::remove_if(entities.begin(), entities.end(),
                                  [keepPlaceholders, &kept](const std::unique_ptr<CEntity>& p) {
                                      if (!p)
                                          return !keepPlaceholders;
                                      if (p->IsClass(QV_BOND))
                                          ++kept.bonds;
                                      else if (p->IsClass(QV_ATOM))
                                          ++kept.atoms;
                                      else
                                          return true;
                                      return false;
                                  }),
                   entities.end());
    return kept;
}

// Grows a list once for `more` entries, still by at least doubling, so that
// adding a long list moves the list once and short ones stay amortised.
template <class TList> void MakeRoom(TList& list, size_t more)
{
    const size_t needed = list.size() + more;
    if (needed > list.capacity())
        list.reserve(std::max(needed, 2 * list.capacity()));
}

// Names and adds atoms and bonds as AddReplacementEntities does.  A null
// pair stands for a free valence and its bond that the deletion removed
// again: it takes its default names, so the names of the others stay those
// they would have had, and adds nothing.
void AddSearchNamed(CGeometry& geometry, CreatedEntities& entities)
{
    for (size_t i = 0; i < entities.size(); ++i) {
        std::unique_ptr<CEntity>& pEntity = entities[i];
        if (!pEntity) {
            (void)geometry.NewEntityName(QV_ATOM, 1);
            (void)geometry.NewEntityName(QV_BOND, 0);
            ++i;
        } else if (pEntity->IsClass(QV_BOND)) {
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
}

// The same numbered on from the highest numbers in use: no name search per
// entity, so long lists cost one pass over the names.  Null pairs as above.
void AddNumbered(CGeometry& geometry, CreatedEntities& entities, const CAtomBondCount& count)
{
    int bondNumber = geometry.HighestNameNumber("Bond");
    int hydrogenNumber = geometry.HighestNameNumber("H");
    MakeRoom(geometry.m_links, count.bonds);
    MakeRoom(geometry.m_atoms, count.atoms);
    for (size_t i = 0; i < entities.size(); ++i) {
        std::unique_ptr<CEntity>& pEntity = entities[i];
        if (!pEntity) {
            ++hydrogenNumber;
            ++bondNumber;
            ++i;
        } else if (pEntity->IsClass(QV_BOND)) {
            pEntity->m_name = "Bond" + std::to_string(++bondNumber);
            geometry.m_links.emplace_back(static_cast<CLink*>(pEntity.release()));
        } else {
            auto* pAtom = static_cast<CCenter*>(pEntity.release());
            if (pAtom->m_name.empty())
                pAtom->m_name = "H" + std::to_string(++hydrogenNumber);
            geometry.m_atoms.emplace_back(pAtom);
        }
    }
    entities.clear();
}

// Marks the listed atoms as going in the deletion under way, or unmarks them.
void QueueAtoms(const std::vector<CEntity*>& entities, bool queued)
{
    for (CEntity* pEntity : entities) {
        if (pEntity && pEntity->IsClass(QV_ATOM))
            static_cast<CCenter*>(pEntity)->m_deletionQueued = queued;
    }
}

// Runs each entity's deletion, adds the replacements and purges once.  The
// listed atoms are marked first, so a bond deleted before its atom leaves
// no free valence on it that the atom's own deletion would remove again
// (deleting half a chain in list order would make and drop one per atom).
// A deleted selected bond is deselected first, and a rotating side that
// lost atoms is recomputed, so the geometry keeps no pointer to a purged
// entity.
uint64_t DeleteAndPurge(CGeometry& geometry, const std::vector<CEntity*>& entities)
{
    uint64_t changes = geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    CreatedEntities created;
    QueueAtoms(entities, true);
    for (CEntity* pEntity : entities) {
        if (pEntity && !pEntity->IsDeleting())
            pEntity->Delete(created);
    }
    QueueAtoms(entities, false);
    if (geometry.m_pSelectedLink && geometry.m_pSelectedLink->IsDeleting())
        changes |= static_cast<uint64_t>(geometry.SetSelectedLink(nullptr));
    const bool sideLost =
        std::any_of(geometry.m_rotatingSide.begin(), geometry.m_rotatingSide.end(),
                    [](const CCenter* pAtom) { return pAtom->IsDeleting(); });
    const bool bulk = created.size() >= kBulkThreshold;
    const CAtomBondCount count = DropOtherClasses(created, true);
    if (bulk || !created.empty())
        changes |= CHANGE_STRUCTURE;
    if (bulk)
        AddNumbered(geometry, created, count);
    else
        AddSearchNamed(geometry, created);
    changes |= geometry.PurgeDeleted();
    if (sideLost)
        geometry.UpdateRotatingSide();
    return changes;
}

} // namespace

bool AddReplacementEntities(CGeometry& geometry, CreatedEntities& entities)
{
    DropOtherClasses(entities, false);
    const bool any = !entities.empty();
    AddSearchNamed(geometry, entities);
    return any;
}

void AddReplacementEntitiesNumbered(CGeometry& geometry, CreatedEntities& entities)
{
    const CAtomBondCount count = DropOtherClasses(entities, false);
    AddNumbered(geometry, entities, count);
}

uint64_t DeleteEntities(CGeometry& geometry, const std::vector<CEntity*>& entities)
{
    geometry.m_rotatingSide.clear();
    uint64_t changes = static_cast<uint64_t>(geometry.SetSelectedLink(nullptr));
    changes |= DeleteAndPurge(geometry, entities);
    geometry.RenumberSegments();
    return changes;
}

uint64_t RemoveAtom(CGeometry& geometry, CEntity* pEntity)
{
    return RemoveEntities(geometry, {pEntity});
}

uint64_t RemoveEntities(CGeometry& geometry, const std::vector<CEntity*>& entities)
{
    const uint64_t changes = DeleteAndPurge(geometry, entities);
    geometry.SetModified(static_cast<uint32_t>(changes), static_cast<uint32_t>(changes >> 32));
    return changes;
}

namespace {

// Removes the atoms the predicate names and every bond touching one, without
// replacement free valences: a whole segment goes, so nothing is left open.
template <class TDoomed> void DeleteAtomsWhere(CGeometry& geometry, TDoomed doomed)
{
    geometry.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    if (geometry.m_pSelectedLink) {
        const CLink* pLink = geometry.m_pSelectedLink;
        if ((pLink->AtomA() && doomed(*pLink->AtomA())) ||
            (pLink->AtomB() && doomed(*pLink->AtomB())))
            (void)geometry.SetSelectedLink(nullptr);
    }
    CreatedEntities scratch;
    for (auto& pLink : geometry.m_links) {
        const CCenter* pA = pLink->AtomA();
        const CCenter* pB = pLink->AtomB();
        if ((pA && doomed(*pA)) || (pB && doomed(*pB))) {
            pLink->m_fillOnDelete = 0;
            if (!pLink->IsDeleting())
                pLink->Delete(scratch);
        }
    }
    for (auto& pAtom : geometry.m_atoms)
        if (doomed(*pAtom) && !pAtom->IsDeleting())
            pAtom->Delete(scratch);
    // Links are deleted before their atoms with replacement switched off,
    // so a whole segment goes without leaving a free valence behind.
    if (!scratch.empty())
        FailAssertion(kAssertSource, __LINE__, "newPointers.size() == 0");
    geometry.PurgeDeleted();
    geometry.m_rotatingSide.clear();
    if (geometry.m_pSelectedLink)
        geometry.UpdateRotatingSide();
    geometry.RenumberSegments();
}

} // namespace

void AppendFragment(CGeometry& target, CGeometry& source)
{
    source.m_stack.Unpick(0xFFFFFFFFu, 0xFFFFFFFFu);
    source.SetSelectedLink(nullptr);
    source.m_rotatingSide.clear();
    // The target's names are filled in once and then kept from call to call
    // (a small template added to a large molecule looks up only its own);
    // the set is sized for the source's names too, so none is moved on the way.
    target.RefreshNameSet(source.m_metas.size() + source.m_atoms.size() + source.m_links.size() +
                          source.m_constraints.size() + source.m_points.size() +
                          source.m_planes.size() + source.m_transitions.size());
    target.MakeUniqueNames(source);
    target.TakeEntities(source);
    source.Clear();
}

int DeleteFragment(CGeometry& geometry, int segment)
{
    DeleteAtomsWhere(geometry,
                     [segment](const CCenter& atom) { return atom.m_segment == segment; });
    return segment;
}

int DeleteOtherFragments(CGeometry& geometry, int segment)
{
    DeleteAtomsWhere(geometry,
                     [segment](const CCenter& atom) { return atom.m_segment != segment; });
    return segment;
}
