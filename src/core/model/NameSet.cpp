#include "core/model/NameSet.h"

#include <functional>

namespace {

constexpr size_t kFirstSlotCount = 16;

uint64_t HashOf(const std::string& name)
{
    return static_cast<uint64_t>(std::hash<std::string>{}(name));
}

uint64_t SlotValue(uint64_t hash, size_t index)
{
    return (hash & 0xFFFFFFFF00000000u) | static_cast<uint64_t>(index);
}

size_t IndexOf(uint64_t slotValue)
{
    return static_cast<size_t>(slotValue & 0xFFFFFFFFu);
}

} // namespace

bool CNameSet::insert(std::string name)
{
    if (2 * (m_names.size() + 1) > m_slots.size())
        Rehash(m_slots.empty() ? kFirstSlotCount : 2 * m_slots.size());
    const uint64_t hash = HashOf(name);
    const size_t slot = FindSlot(name, hash);
    if (m_slots[slot] != kEmptySlot)
        return false;
    m_slots[slot] = SlotValue(hash, m_names.size());
    m_names.push_back(std::move(name));
    m_hashes.push_back(hash);
    return true;
}

size_t CNameSet::count(const std::string& name) const
{
    if (m_names.empty())
        return 0;
    return m_slots[FindSlot(name, HashOf(name))] == kEmptySlot ? 0 : 1;
}

void CNameSet::clear()
{
    m_names.clear();
    m_hashes.clear();
    m_slots.assign(m_slots.size(), kEmptySlot);
}

void CNameSet::reserve(size_t names)
{
    m_names.reserve(names);
    m_hashes.reserve(names);
    size_t slotCount = m_slots.empty() ? kFirstSlotCount : m_slots.size();
    while (slotCount < 2 * names)
        slotCount *= 2;
    if (slotCount > m_slots.size())
        Rehash(slotCount);
}

size_t CNameSet::FindSlot(const std::string& name, uint64_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    const uint64_t tag = SlotValue(hash, 0);
    for (size_t slot = static_cast<size_t>(hash) & mask;; slot = (slot + 1) & mask) {
        const uint64_t value = m_slots[slot];
        if (value == kEmptySlot)
            return slot;
        if ((value & 0xFFFFFFFF00000000u) == tag && m_names[IndexOf(value)] == name)
            return slot;
    }
}

void CNameSet::Rehash(size_t slotCount)
{
    m_slots.assign(slotCount, kEmptySlot);
    const size_t mask = slotCount - 1;
    for (size_t index = 0; index < m_names.size(); ++index) {
        size_t slot = static_cast<size_t>(m_hashes[index]) & mask;
        while (m_slots[slot] != kEmptySlot)
            slot = (slot + 1) & mask;
        m_slots[slot] = SlotValue(m_hashes[index], index);
    }
}
