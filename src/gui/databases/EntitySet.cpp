/*
 * Stores entity addresses in an insertion-ordered array and finds them through a power-of-two
 * table of array places, probed linearly. Inserting grows the table before searching it, because a
 * search ends only at a match or an empty slot.
 */
#include "gui/databases/EntitySet.h"

#include <algorithm>

namespace {
constexpr int kFirstBits = 4;
}

// The ninth member gives 18 > 16, so 16 slots (shift 60) become 2^5 = 32. A new member may
// invalidate earlier iterators.
std::pair<CEntitySet::const_iterator, bool> CEntitySet::insert(const CEntity* pEntity)
{
    // At most half full, so that probe runs stay short.
    if (2 * (m_members.size() + 1) > m_slots.size())
        Rehash(m_slots.empty() ? kFirstBits : 64 - m_shift + 1);
    const size_t slot = Find(pEntity);
    if (m_slots[slot] >= 0)
        return {m_members.begin() + m_slots[slot], false};
    m_slots[slot] = static_cast<int32_t>(m_members.size());
    m_members.push_back(pEntity);
    return {m_members.end() - 1, true};
}

size_t CEntitySet::count(const CEntity* pEntity) const
{
    return Place(pEntity) >= 0 ? 1 : 0;
}

int CEntitySet::Place(const CEntity* pEntity) const
{
    // Also covers the table not yet allocated, which Find cannot search.
    if (m_members.empty())
        return -1;
    return m_slots[Find(pEntity)];
}

void CEntitySet::reserve(size_t count)
{
    m_members.reserve(count);
    int bits = m_slots.empty() ? kFirstBits : 64 - m_shift;
    // For 20 members, 16 slots grow to 64, the first power of two not below 40.
    while ((size_t{1} << bits) < 2 * count)
        ++bits;
    if ((size_t{1} << bits) > m_slots.size())
        Rehash(bits);
}

void CEntitySet::clear()
{
    m_members.clear();
    // The table keeps its size, so m_shift still fits it.
    std::fill(m_slots.begin(), m_slots.end(), -1);
}

size_t CEntitySet::Find(const CEntity* pEntity) const
{
    // Fibonacci hashing: the top bits of the address times 2^64 / phi.
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pEntity));
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ULL) >> m_shift);;
         slot = (slot + 1) & mask) {
        const int32_t place = m_slots[slot];
        if (place < 0 || m_members[static_cast<size_t>(place)] == pEntity)
            return slot;
    }
}

void CEntitySet::Rehash(int bits)
{
    m_slots.assign(size_t{1} << bits, -1);
    m_shift = 64 - bits;
    // Members are distinct, so each search ends at an empty slot.
    for (size_t place = 0; place < m_members.size(); ++place)
        m_slots[Find(m_members[place])] = static_cast<int32_t>(place);
}
