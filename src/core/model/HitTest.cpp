#include "core/model/HitTest.h"

#include "core/model/Entity.h"
#include "core/model/Link.h"
#include "core/storage/EntityClass.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kMaxNamesCopied = kHitRecordWords - kPickHeaderWords;
constexpr int kRecordHeaderWords = 3; // name count, minimum and maximum depth

// Walks the selection records without ever leaving the buffer: a record
// whose names would run past the end ends the walk.
class CRecordWalk
{
public:
    CRecordWalk(const PickBuffer& buffer, int hitCount)
        : m_buffer(buffer), m_remaining(hitCount < 0 ? kPickBufferWords : hitCount)
    {}

    // The offset of the next complete record, or -1 at the end.
    long Next()
    {
        if (m_remaining <= 0 || m_offset + kRecordHeaderWords > kPickBufferWords)
            return -1;
        const long names = m_buffer[static_cast<size_t>(m_offset)];
        const long end = m_offset + kRecordHeaderWords + names;
        if (end > kPickBufferWords)
            return -1;
        const long record = m_offset;
        m_offset = end;
        --m_remaining;
        return record;
    }

private:
    const PickBuffer& m_buffer;
    long m_remaining;
    long m_offset = kPickHeaderWords;
};

void FillHitRecord(const PickBuffer& buffer, long record, HitRecord& hit)
{
    hit.fill(0);
    std::copy(buffer.begin(), buffer.begin() + 4, hit.begin());
    if (record < 0)
        return;
    const long names = std::min<long>(buffer[static_cast<size_t>(record)], kMaxNamesCopied);
    const auto first = buffer.begin() + record + kRecordHeaderWords;
    std::copy(first, first + names, hit.begin() + kPickHeaderWords);
}

uint64_t RecordClass(const PickBuffer& buffer, long record)
{
    const auto at = [&](long i) { return buffer[static_cast<size_t>(record + i)]; };
    return at(kRecordHeaderWords + 3) | (static_cast<uint64_t>(at(kRecordHeaderWords + 4)) << 32);
}

// Records with fewer than five names carry no class.
bool Qualifies(const PickBuffer& buffer, long record, uint32_t lo, uint32_t hi)
{
    if (buffer[static_cast<size_t>(record)] < 5)
        return false;
    const uint64_t word = RecordClass(buffer, record);
    return ((static_cast<uint32_t>(word) & lo) | (static_cast<uint32_t>(word >> 32) & hi)) != 0;
}

CEntity* RecordEntity(const PickBuffer& buffer, long record)
{
    if (buffer[static_cast<size_t>(record)] < 6)
        return nullptr;
    return CEntity::FromSelectionHandle(
        buffer[static_cast<size_t>(record + kRecordHeaderWords + 5)]);
}

// A click on an atom's sphere also meets the bonds that start inside it, and
// a bond running towards the viewer reaches nearer than the sphere's front.
// The atoms the click met, when the caller takes atoms, so that a bond to
// one of them never takes the click from it.
class CAttachedBonds
{
public:
    CAttachedBonds(const PickBuffer& buffer, int hitCount, uint32_t lo, uint32_t hi)
    {
        if ((static_cast<uint32_t>(QV_ATOM) & lo) == 0)
            return;
        CRecordWalk walk(buffer, hitCount);
        for (long record = walk.Next(); record >= 0; record = walk.Next())
            if (Qualifies(buffer, record, lo, hi) && RecordClass(buffer, record) == QV_ATOM)
                if (CEntity* pAtom = RecordEntity(buffer, record))
                    m_atoms.push_back(pAtom);
    }

    // Whether the record is a bond to one of those atoms.
    bool Covers(const PickBuffer& buffer, long record) const
    {
        if (m_atoms.empty() || RecordClass(buffer, record) != QV_BOND)
            return false;
        const CEntity* pEntity = RecordEntity(buffer, record);
        if (pEntity == nullptr || !pEntity->IsClass(QV_BOND))
            return false;
        const auto* pBond = static_cast<const CLink*>(pEntity);
        return std::any_of(m_atoms.begin(), m_atoms.end(), [pBond](const CEntity* pAtom) {
            return pAtom == pBond->AtomA() || pAtom == pBond->AtomB();
        });
    }

private:
    std::vector<const CEntity*> m_atoms;
};

} // namespace

int FindNearestHit(const PickBuffer& buffer, int hitCount, uint32_t lo, uint32_t hi, HitRecord& hit)
{
    const CAttachedBonds attached(buffer, hitCount, lo, hi);
    CRecordWalk walk(buffer, hitCount);
    long chosen = -1;
    uint32_t bestDepth = 0xFFFFFFFFu;
    for (long record = walk.Next(); record >= 0; record = walk.Next()) {
        if (!Qualifies(buffer, record, lo, hi) || attached.Covers(buffer, record))
            continue;
        const uint32_t depth = buffer[static_cast<size_t>(record + 1)];
        if (depth < bestDepth) {
            bestDepth = depth;
            chosen = record;
        }
    }
    FillHitRecord(buffer, chosen, hit);
    return static_cast<int>(chosen);
}

int HitRecordAt(const PickBuffer& buffer, int hitCount, int index, HitRecord& hit)
{
    long found = -1;
    if (index >= 0 && (hitCount < 0 || index < hitCount)) {
        CRecordWalk walk(buffer, hitCount);
        long record = walk.Next();
        for (int i = 0; i < index && record >= 0; ++i)
            record = walk.Next();
        found = record;
    }
    FillHitRecord(buffer, found, hit);
    return static_cast<int>(found);
}

CEntity* HitEntity(const HitRecord& hit)
{
    return CEntity::FromSelectionHandle(hit[kHitEntityWord]);
}
