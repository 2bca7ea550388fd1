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
#include "core/records/Card.h"
#include "core/storage/Stream.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
//
// While marking, it finds out whether the part can be written from the
// geometry's own lists, and gathers what that writing needs.  The part must
// lie apart: every kept entity has only kept parents and children, every
// other one none, and nothing is being deleted already.  Deleting the rest
// then creates no replacement free valence and cascades into nothing kept,
// so the kept entities are the copy's as they stand.  Parent and child lists
// mirror each other (AddChild fills both), so looking at the parents alone
// sees every relation.  And every written atom (centroids aside) and feature
// must hold its own position, not one taken from parents: the writer moves
// each on its way out.
class CPickedPart
{
public:
    explicit CPickedPart(CGeometry& geometry) : m_geometry(geometry)
    {
        // Atoms and bonds, the bulk of a geometry, are marked and looked at
        // in one pass each; an atom's parents (a centroid's atoms) may come
        // later in the list, so those are looked at once all are marked.
        std::vector<const CCenter*> atomsWithParents;
        for (const auto& pAtom : geometry.m_atoms) {
            MarkAtom(*pAtom);
            if (!pAtom->Parents().empty())
                atomsWithParents.push_back(pAtom.get());
        }
        for (const auto& pLink : geometry.m_links)
            MarkLink(*pLink);
        MarkPicked(geometry.m_constraints);
        MarkPicked(geometry.m_points);
        MarkPicked(geometry.m_planes);
        MarkPicked(geometry.m_transitions);
        for (const auto& pMeta : geometry.m_metas)
            Mark(*pMeta, pMeta->Parents().empty() || IsKept(*pMeta->FirstParent()));
        if (!m_inPlace)
            return;
        for (const CCenter* pAtom : atomsWithParents)
            m_inPlace = m_inPlace && HasSameParents(*pAtom);
        LookAtRest(geometry.m_constraints);
        LookAtRest(geometry.m_points);
        LookAtRest(geometry.m_planes);
        LookAtRest(geometry.m_transitions);
        for (const auto& pMeta : geometry.m_metas) {
            LookAt(*pMeta);
            // Features count with the atoms, after them, in the centroid.
            if (m_inPlace && IsKept(*pMeta) && pMeta->IsClass(QV_CFD)) {
                m_mean.Add(*pMeta);
                m_inPlace = pMeta->Parents().empty();
            }
        }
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

    static bool IsKept(const CEntity& entity) { return entity.m_pCopy == &entity; }

    // Whether the part can be written from the geometry's own lists; the
    // rest answers only then.
    bool CanWriteInPlace() const { return m_inPlace; }
    // As CFragment::GetCentroid and FoldStatus of the part alone answer.
    void GetCentroid(double out[3]) const { m_mean.Mean(out); }
    int FoldStatus() const { return m_folds.Status(); }
    size_t AtomCount() const { return m_atomCount; }
    size_t LinkCount() const { return m_linkCount; }

private:
    void Mark(CEntity& entity, bool kept) { entity.m_pCopy = kept ? &entity : nullptr; }

    template <class TList> void MarkPicked(const TList& list)
    {
        for (const auto& pEntity : list)
            Mark(*pEntity, pEntity->m_pick != 0);
    }

    void MarkAtom(CCenter& atom)
    {
        const bool kept = atom.m_pick != 0 || (atom.IsFreeValence() && EndsAKeptLink(atom));
        Mark(atom, kept);
        m_inPlace = m_inPlace && !atom.IsDeleting();
        if (!kept || !m_inPlace)
            return;
        m_mean.Add(atom);
        m_folds.Note(atom);
        ++m_atomCount;
        m_inPlace = atom.IsCentroid() || !TakesPositionFromAtoms(atom);
    }

    // Bonds are marked after the atoms: their parents' marks are final.
    void MarkLink(CLink& link)
    {
        const bool kept = IsKeptLink(link);
        Mark(link, kept);
        LookAt(link);
        if (kept && m_inPlace) {
            m_folds.Note(link);
            ++m_linkCount;
        }
    }

    static bool IsKeptLink(const CLink& link)
    {
        return link.m_pick != 0 || IsFreeValenceOfPickedAtom(link);
    }

    // A free valence on a kept bond stays with it.
    static bool EndsAKeptLink(const CCenter& atom)
    {
        return std::any_of(
            atom.Children().begin(), atom.Children().end(), [&atom](CEntity* pChild) {
                if (!pChild->IsClass(QV_BOND))
                    return false;
                const auto& link = static_cast<const CLink&>(*pChild);
                return (link.AtomA() == &atom || link.AtomB() == &atom) && IsKeptLink(link);
            });
    }

    template <class TList> void LookAtRest(const TList& list)
    {
        for (const auto& pEntity : list)
            LookAt(*pEntity);
    }

    void LookAt(const CEntity& entity)
    {
        m_inPlace = m_inPlace && !entity.IsDeleting() && HasSameParents(entity);
    }

    static bool HasSameParents(const CEntity& entity)
    {
        const bool kept = IsKept(entity);
        return std::all_of(entity.Parents().begin(), entity.Parents().end(),
                           [kept](const CEntity* pParent) { return IsKept(*pParent) == kept; });
    }

    static bool TakesPositionFromAtoms(const CEntity& entity)
    {
        return std::any_of(entity.Parents().begin(), entity.Parents().end(),
                           [](const CEntity* pParent) { return pParent->IsClass(QV_ATOM); });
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
    bool m_inPlace = true;
    CPositionMean m_mean;
    CFragment::CFoldTally m_folds;
    size_t m_atomCount = 0;
    size_t m_linkCount = 0;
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
bool WritePartInPlace(CGeometry& geometry, CStream& stream, const CPickedPart& part)
{
    ReserveRecords(stream, part.AtomCount(), part.LinkCount());
    double centroid[3];
    part.GetCentroid(centroid);
    const std::array<double, 16> shift = Shift(-centroid[0], -centroid[1], -centroid[2]);
    // A fresh fragment, which the part stands for, saves no hydrogen bonds.
    return WriteBetweenMarkers(stream, [&] {
        return geometry.WritePart(stream, CPickedPart::IsKept, shift.data(), false,
                                  part.FoldStatus());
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
        if (picked.CanWriteInPlace())
            return WritePartInPlace(geometry, stream, picked) ? 1 : 0;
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
