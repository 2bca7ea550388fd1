#include "core/compute/FragmentClipboard.h"

#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/EntityEdits.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Meta.h"
#include "core/model/Plane.h"
#include "core/model/PseudoCenter.h"
#include "core/model/Transition.h"
#include "core/storage/Card.h"
#include "core/storage/Stream.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kGeometryBeginRecord = 0xBD0001D0;
constexpr uint32_t kGeometryEndRecord = 0xBD0002A0;
// A pasted part lands beside the original, not on top of it.
constexpr double kPasteOffset = 1.0;

bool WriteEmptyRecord(CStream& stream, uint32_t id)
{
    CCard card;
    card.BeginRecord(id);
    return card.WriteRecord(&stream);
}

// The copy's entities take the picks of their originals (a copy starts unpicked).
void CopyPicks(const CFragment& source)
{
    auto copyList = [](const auto& list) {
        for (const auto& pEntity : list)
            if (pEntity->m_pCopy)
                pEntity->m_pCopy->m_pick = pEntity->m_pick;
    };
    copyList(source.m_atoms);
    copyList(source.m_links);
    copyList(source.m_constraints);
    copyList(source.m_points);
    copyList(source.m_planes);
    copyList(source.m_transitions);
    copyList(source.m_metas);
}

// Moves atoms and features only: the copy written needs no bond frames, and
// the pasted part's frames are refreshed with the whole geometry's.
void Translate(CFragment& fragment, double x, double y, double z)
{
    const double shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    fragment.MoveEntities(shift);
}

// Which entities the picked part holds: those a copy of the geometry keeps
// once its unpicked entities are deleted.  Picked atoms, bonds, constraints,
// points, planes and arrows, the free valences of picked atoms with their
// bonds, and the groups whose parents all stay.  Marked by making each kept
// entity stand for its own copy (m_pCopy); the others have none.
class CPickedPart
{
public:
    explicit CPickedPart(CGeometry& geometry) : m_geometry(geometry)
    {
        MarkPicked(geometry.m_links, [](const CLink& link) {
            return link.m_pick != 0 || IsFreeValenceOfPickedAtom(link);
        });
        MarkPicked(geometry.m_atoms, [](const CCenter& atom) { return atom.m_pick != 0; });
        for (const auto& pLink : geometry.m_links)
            if (IsKept(*pLink))
                KeepFreeValenceEnds(*pLink);
        MarkPicked(geometry.m_constraints,
                   [](const CEntity& entity) { return entity.m_pick != 0; });
        MarkPicked(geometry.m_points, [](const CEntity& entity) { return entity.m_pick != 0; });
        MarkPicked(geometry.m_planes, [](const CEntity& entity) { return entity.m_pick != 0; });
        MarkPicked(geometry.m_transitions,
                   [](const CEntity& entity) { return entity.m_pick != 0; });
        MarkPicked(geometry.m_metas, [](const CEntity& meta) {
            return meta.Parents().empty() || IsKept(*meta.FirstParent());
        });
    }

    ~CPickedPart()
    {
        ForEachList([](auto& list) {
            for (const auto& pEntity : list)
                pEntity->m_pCopy = nullptr;
        });
    }

    CPickedPart(const CPickedPart&) = delete;
    CPickedPart& operator=(const CPickedPart&) = delete;

    // Whether deleting the rest would touch nothing kept: every kept entity
    // has only kept parents and children, every other one none, and nothing
    // is being deleted already.  Deleting then creates no replacement free
    // valence and cascades into nothing kept, so the kept entities are the
    // copy's as they stand.
    bool IsSeparate() const
    {
        bool separate = true;
        ForEachList([&separate](const auto& list) {
            for (const auto& pEntity : list)
                separate = separate && HasSeparateNeighbours(*pEntity);
        });
        return separate;
    }

    // Moves the kept entities, in their order, into the part's lists; the
    // destructor of the returned guard puts them back where they were.
    class CLoan
    {
    public:
        CLoan(CGeometry& geometry, CFragment& part) : m_geometry(geometry), m_part(part)
        {
            ForEachList([](auto& geometryList, auto& partList, auto& places) {
                Lend(geometryList, partList, places);
            });
        }
        ~CLoan()
        {
            ForEachList([](auto& geometryList, auto& partList, auto& places) {
                Return(partList, geometryList, places);
            });
        }
        CLoan(const CLoan&) = delete;
        CLoan& operator=(const CLoan&) = delete;

    private:
        // Each lent entity with the place it left empty.
        template <class TEntity> using Places = std::vector<std::pair<size_t, TEntity*>>;

        template <class TEntity>
        static void Lend(std::vector<std::unique_ptr<TEntity>>& from,
                         std::vector<std::unique_ptr<TEntity>>& to, Places<TEntity>& places)
        {
            to.reserve(from.size());
            places.reserve(from.size());
            for (size_t i = 0; i < from.size(); ++i) {
                if (!IsKept(*from[i]))
                    continue;
                places.emplace_back(i, from[i].get());
                to.push_back(std::move(from[i]));
            }
        }

        // The part may have reordered its lists (the writer moves centroid
        // atoms last): each entity goes back to the place it left.
        template <class TEntity>
        static void Return(std::vector<std::unique_ptr<TEntity>>& from,
                           std::vector<std::unique_ptr<TEntity>>& to, Places<TEntity>& places)
        {
            for (auto& pEntity : from)
                (void)pEntity.release();
            from.clear();
            for (const auto& [place, pEntity] : places)
                to[place].reset(pEntity);
        }

        // Each list of the geometry with the part's list of its class.
        template <class TVisit> void ForEachList(TVisit visit)
        {
            visit(m_geometry.m_atoms, m_part.m_atoms, m_atomPlaces);
            visit(m_geometry.m_links, m_part.m_links, m_linkPlaces);
            visit(m_geometry.m_constraints, m_part.m_constraints, m_constraintPlaces);
            visit(m_geometry.m_points, m_part.m_points, m_pointPlaces);
            visit(m_geometry.m_planes, m_part.m_planes, m_planePlaces);
            visit(m_geometry.m_transitions, m_part.m_transitions, m_transitionPlaces);
            visit(m_geometry.m_metas, m_part.m_metas, m_metaPlaces);
        }

        CGeometry& m_geometry;
        CFragment& m_part;
        Places<CCenter> m_atomPlaces;
        Places<CLink> m_linkPlaces;
        Places<CConstraint> m_constraintPlaces;
        Places<CPseudoCenter> m_pointPlaces;
        Places<CPlane> m_planePlaces;
        Places<CTransition> m_transitionPlaces;
        Places<CMeta> m_metaPlaces;
    };

    static bool IsKept(const CEntity& entity) { return entity.m_pCopy == &entity; }

private:
    template <class TList, class TPicked> static void MarkPicked(const TList& list, TPicked picked)
    {
        for (const auto& pEntity : list)
            pEntity->m_pCopy = picked(*pEntity) ? pEntity.get() : nullptr;
    }

    // A free valence on a kept bond stays with it.
    static void KeepFreeValenceEnds(CLink& link)
    {
        for (CCenter* pAtom : {link.AtomA(), link.AtomB()})
            if (pAtom && pAtom->IsFreeValence())
                pAtom->m_pCopy = pAtom;
    }

    static bool HasSeparateNeighbours(const CEntity& entity)
    {
        const bool kept = IsKept(entity);
        auto same = [kept](const CEntity* pOther) { return IsKept(*pOther) == kept; };
        return !entity.IsDeleting() &&
               std::all_of(entity.Parents().begin(), entity.Parents().end(), same) &&
               std::all_of(entity.Children().begin(), entity.Children().end(), same);
    }

    template <class TVisit> void ForEachList(TVisit visit) const
    {
        visit(m_geometry.m_atoms);
        visit(m_geometry.m_links);
        visit(m_geometry.m_constraints);
        visit(m_geometry.m_points);
        visit(m_geometry.m_planes);
        visit(m_geometry.m_transitions);
        visit(m_geometry.m_metas);
    }

    CGeometry& m_geometry;
};

// Records that begin and end a fragment, around what `write` writes.
template <class TWrite> bool WriteBetweenMarkers(CStream& stream, TWrite write)
{
    return WriteEmptyRecord(stream, kGeometryBeginRecord) && write() &&
           WriteEmptyRecord(stream, kGeometryEndRecord);
}

// Own positions of the atoms and features, put back when it goes.
class CKeptPositions
{
public:
    explicit CKeptPositions(const CFragment& fragment)
    {
        for (const auto& pAtom : fragment.m_atoms)
            Keep(*pAtom);
        for (const auto& pMeta : fragment.m_metas)
            if (pMeta->IsClass(QV_CFD))
                Keep(*pMeta);
    }
    ~CKeptPositions()
    {
        for (const auto& [pEntity, position] : m_positions)
            pEntity->SetPosition(position.data());
    }
    CKeptPositions(const CKeptPositions&) = delete;
    CKeptPositions& operator=(const CKeptPositions&) = delete;

private:
    void Keep(CEntity& entity)
    {
        std::array<double, 3> position;
        entity.GetOwnPosition(position.data());
        m_positions.emplace_back(&entity, position);
    }

    std::vector<std::pair<CEntity*, std::array<double, 3>>> m_positions;
};

// The picked part written as it stands in the geometry, moved for the
// writing and put back: no copy of the whole geometry is made.
bool WritePartInPlace(CGeometry& geometry, CStream& stream)
{
    CFragment part;
    // As a fresh copy of the geometry would have them.
    part.m_name = geometry.m_name;
    part.m_hasFeatures = geometry.m_hasFeatures;
    const CPickedPart::CLoan loan(geometry, part);
    const CKeptPositions positions(part);
    double centroid[3];
    part.GetCentroid(centroid);
    Translate(part, -centroid[0], -centroid[1], -centroid[2]);
    return WriteBetweenMarkers(stream, [&] { return part.WriteStream(stream); });
}

// The general case: a copy of the whole geometry loses its unpicked
// entities the way a deletion does (free valences left in place of cut
// bonds, dependants going with what they depend on) and is written.
bool WritePartOfCopy(CGeometry& geometry, CStream& stream)
{
    CFragment copy;
    copy.Assign(geometry);
    CopyPicks(geometry);
    copy.DeleteUnpicked();
    double centroid[3];
    copy.GetCentroid(centroid);
    Translate(copy, -centroid[0], -centroid[1], -centroid[2]);
    return WriteBetweenMarkers(stream, [&] { return copy.WriteStream(stream); });
}

} // namespace

int WritePickedFragment(CGeometry& geometry, CStream& stream)
{
    {
        const CPickedPart picked(geometry);
        if (picked.IsSeparate())
            return WritePartInPlace(geometry, stream) ? 1 : 0;
    }
    return WritePartOfCopy(geometry, stream) ? 1 : 0;
}

int ReadPickedFragment(CGeometry& geometry, CStream& stream, CMsgStack& messages)
{
    CGeometry pasted;
    uint64_t modelMask = 0;
    // The frames are computed once, where the part lands.
    if (!pasted.ReadStream(stream, modelMask, messages, 0, false))
        return 0;
    Translate(pasted, kPasteOffset, kPasteOffset, kPasteOffset);
    CCenter* pFirst = pasted.m_atoms.empty() ? nullptr : pasted.m_atoms.front().get();
    geometry.ResetNameCounters();
    AppendFragment(geometry, pasted);
    geometry.RenumberSegments();
    if (pFirst)
        geometry.m_currentSegment = pFirst->m_segment;
    geometry.UpdateLinks();
    geometry.SetModified(0x1, 0);
    return 1;
}
