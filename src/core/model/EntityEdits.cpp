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
#include "core/render/ColorTable.h"
#include "core/storage/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>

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

// The numbers n in use in names "<stem><n>" (stems compared in upper case,
// n written without leading zeros), found in one pass over the names, so
// that naming a long list of new entities costs no name search per candidate.
class CUsedNumbers
{
public:
    // Numbers above the limit can never be the first free one.
    explicit CUsedNumbers(size_t limit) : m_limit(limit) {}

    void Note(const std::string& name)
    {
        size_t digits = name.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
            --digits;
        const size_t length = name.size() - digits;
        if (length == 0 || length > 9 || name[digits] == '0')
            return;
        const size_t number = std::stoul(name.substr(digits));
        if (number > m_limit)
            return;
        std::vector<bool>& used = m_used[ToUpper(name.substr(0, digits))];
        if (used.size() <= number)
            used.resize(m_limit + 1, false);
        used[number] = true;
    }

    // The stem followed by its first number not in use from the stem's cursor on.
    std::string Next(const std::string& stem)
    {
        const std::string key = ToUpper(stem);
        std::vector<bool>& used = m_used[key];
        size_t& cursor = m_cursors[key];
        if (cursor == 0)
            cursor = 1;
        while (cursor < used.size() && used[cursor])
            ++cursor;
        return stem + std::to_string(cursor++);
    }

private:
    size_t m_limit;
    std::unordered_map<std::string, std::vector<bool>> m_used;
    std::unordered_map<std::string, size_t> m_cursors;
};

size_t CountEntities(const CFragment& fragment)
{
    return fragment.m_atoms.size() + fragment.m_links.size() + fragment.m_constraints.size() +
           fragment.m_points.size() + fragment.m_planes.size() + fragment.m_transitions.size() +
           fragment.m_metas.size();
}

void NoteNames(const CFragment& fragment, CUsedNumbers& used)
{
    for (const auto& pAtom : fragment.m_atoms)
        used.Note(pAtom->GetName());
    auto notePlain = [&used](const auto& list) {
        for (const auto& pEntity : list)
            used.Note(pEntity->m_name);
    };
    notePlain(fragment.m_links);
    notePlain(fragment.m_constraints);
    notePlain(fragment.m_points);
    notePlain(fragment.m_planes);
    notePlain(fragment.m_transitions);
    notePlain(fragment.m_metas);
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
    CUsedNumbers used(CountEntities(geometry) + entities.size() + 1);
    NoteNames(geometry, used);
    for (auto& pEntity : entities) {
        if (pEntity->IsClass(QV_BOND))
            pEntity->m_name = used.Next("Bond");
        else
            pEntity->m_name =
                used.Next(g_colorTable.ElementSymbol(static_cast<CCenter&>(*pEntity).m_element));
    }
    (void)geometry.AdoptEntities(entities, false);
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
    scratch.clear();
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
    target.RebuildNameSet();
    auto rename = [&target](const auto& list) {
        for (const auto& pEntity : list)
            pEntity->m_name = target.MakeUniqueName(*pEntity);
    };
    rename(source.m_atoms);
    rename(source.m_links);
    rename(source.m_constraints);
    rename(source.m_points);
    rename(source.m_planes);
    rename(source.m_transitions);
    rename(source.m_metas);
    target.TakeEntities(source);
    source.Clear();
}

int DeleteFragment(CGeometry& geometry, int segment)
{
    DeleteAtomsWhere(geometry,
                     [segment](const CCenter& atom) { return atom.m_segment == segment; });
    return segment;
}

int KeepFragment(CGeometry& geometry, int segment)
{
    DeleteAtomsWhere(geometry,
                     [segment](const CCenter& atom) { return atom.m_segment != segment; });
    return segment;
}
