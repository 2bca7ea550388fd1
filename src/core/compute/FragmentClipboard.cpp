#include "core/compute/FragmentClipboard.h"

#include "core/model/Center.h"
#include "core/model/Constraint.h"
#include "core/model/EntityEdits.h"
#include "core/model/FragmentGeometry.h"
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

// The matrix that moves a point by (x, y, z).
std::array<double, 16> Shift(double x, double y, double z)
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// Moves atoms and features only: the copy written needs no bond frames, and
// the pasted part's frames are refreshed with the whole geometry's.
void Translate(CFragment& fragment, double x, double y, double z)
{
    fragment.MoveEntities(Shift(x, y, z).data());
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
        // Atoms before bonds: a kept bond then keeps the free valences at its
        // ends whatever their own picks.
        MarkPicked(geometry.m_atoms, [](const CCenter& atom) { return atom.m_pick != 0; });
        for (const auto& pLink : geometry.m_links) {
            const bool kept = pLink->m_pick != 0 || IsFreeValenceOfPickedAtom(*pLink);
            pLink->m_pCopy = kept ? pLink.get() : nullptr;
            if (kept)
                KeepFreeValenceEnds(*pLink);
        }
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

    // Whether the part can be written from the geometry's own lists, one
    // pass over them; if so, its centroid and size.
    //
    // The part must lie apart: every kept entity has only kept parents and
    // children, every other one none, and nothing is being deleted already.
    // Deleting the rest then creates no replacement free valence and
    // cascades into nothing kept, so the kept entities are the copy's as
    // they stand.  Parent and child lists mirror each other (AddChild fills
    // both), so looking at the parents alone sees every relation.
    //
    // And every written atom (centroids aside) and feature must hold its own
    // position, not one taken from parents: the writer moves each on its
    // way out.
    bool CanWriteInPlace(double centroid[3], size_t& atoms, size_t& links) const
    {
        CPositionMean mean;
        atoms = 0;
        links = 0;
        bool inPlace = true;
        ForEachList([&](const auto& list) {
            for (const auto& pEntity : list) {
                if (!inPlace)
                    return;
                inPlace = LiesApart(*pEntity) &&
                          (!IsKept(*pEntity) || Visit(*pEntity, mean, atoms, links));
            }
        });
        mean.Mean(centroid);
        return inPlace;
    }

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

    static bool LiesApart(const CEntity& entity)
    {
        const bool kept = IsKept(entity);
        return !entity.IsDeleting() &&
               std::all_of(entity.Parents().begin(), entity.Parents().end(),
                           [kept](const CEntity* pParent) { return IsKept(*pParent) == kept; });
    }

    static bool TakesPositionFromAtoms(const CEntity& entity)
    {
        return std::any_of(entity.Parents().begin(), entity.Parents().end(),
                           [](const CEntity* pParent) { return pParent->IsClass(QV_ATOM); });
    }

    // A kept entity's share of the centroid and the size; false when the
    // writer cannot move its position.  Atoms come before the features, in
    // list order, as CFragment::GetCentroid takes them.
    static bool Visit(const CCenter& atom, CPositionMean& mean, size_t& atoms, size_t&)
    {
        mean.Add(atom);
        ++atoms;
        return atom.IsCentroid() || !TakesPositionFromAtoms(atom);
    }
    static bool Visit(const CLink&, CPositionMean&, size_t&, size_t& links)
    {
        ++links;
        return true;
    }
    static bool Visit(const CMeta& meta, CPositionMean& mean, size_t&, size_t&)
    {
        if (!meta.IsClass(QV_CFD))
            return true;
        mean.Add(meta);
        return meta.Parents().empty();
    }
    static bool Visit(const CEntity&, CPositionMean&, size_t&, size_t&) { return true; }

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

// Room in a memory stream for the records of that many atoms and bonds
// with short names, so that it does not grow by copying as they come.
void ReserveRecords(CStream& stream, size_t atoms, size_t links)
{
    constexpr size_t kAtomRecordBytes = 64;
    constexpr size_t kLinkRecordBytes = 48;
    const size_t bytes = atoms * kAtomRecordBytes + links * kLinkRecordBytes;
    if (stream.GetData() != nullptr && bytes < UINT32_MAX / 2)
        (void)stream.GrowMemory(static_cast<uint32_t>(bytes));
}

// The picked part written from the geometry's own lists, each position
// moved as the centring would move it: nothing is copied, moved or reordered.
bool WritePartInPlace(CGeometry& geometry, CStream& stream, const double centroid[3])
{
    const std::array<double, 16> shift = Shift(-centroid[0], -centroid[1], -centroid[2]);
    // A fresh fragment, which the part stands for, saves no hydrogen bonds.
    return WriteBetweenMarkers(stream, [&] {
        return geometry.WritePart(stream, CPickedPart::IsKept, shift.data(), false);
    });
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
        double centroid[3];
        size_t atoms = 0;
        size_t links = 0;
        if (picked.CanWriteInPlace(centroid, atoms, links)) {
            ReserveRecords(stream, atoms, links);
            return WritePartInPlace(geometry, stream, centroid) ? 1 : 0;
        }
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
