#include "core/model/HitTest.h"

#include "core/model/Entity.h"

#include <algorithm>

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

} // namespace

int FindNearestHit(const PickBuffer& buffer, int hitCount, uint32_t lo, uint32_t hi, HitRecord& hit)
{
    CRecordWalk walk(buffer, hitCount);
    long chosen = -1;
    uint32_t bestDepth = 0xFFFFFFFFu;
    for (long record = walk.Next(); record >= 0; record = walk.Next()) {
        const auto at = [&](long i) { return buffer[static_cast<size_t>(record + i)]; };
        if (at(0) < 5)
            continue;
        const uint32_t classLow = at(kRecordHeaderWords + 3);
        const uint32_t classHigh = at(kRecordHeaderWords + 4);
        const bool qualifies = ((classLow & lo) | (classHigh & hi)) != 0;
        if (qualifies && at(1) < bestDepth) {
            bestDepth = at(1);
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
