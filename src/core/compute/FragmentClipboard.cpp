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

} // namespace

int WritePickedFragment(CGeometry& geometry, CStream& stream)
{
    CFragment copy;
    copy.Assign(geometry);
    CopyPicks(geometry);
    copy.DeleteUnpicked();
    double centroid[3];
    copy.GetCentroid(centroid);
    Translate(copy, -centroid[0], -centroid[1], -centroid[2]);
    const bool written = WriteEmptyRecord(stream, kGeometryBeginRecord) &&
                         copy.WriteStream(stream) && WriteEmptyRecord(stream, kGeometryEndRecord);
    return written ? 1 : 0;
}

int ReadPickedFragment(CGeometry& geometry, CStream& stream, CMsgStack& messages)
{
    CGeometry pasted;
    uint64_t modelMask = 0;
    if (!pasted.ReadStream(stream, modelMask, messages))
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
