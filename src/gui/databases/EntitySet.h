#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class CEntity;

// A set of entities by address, for the many inserts and look-ups of part
// copies: the members in one array, in the order they came, and an
// open-addressed table of their places, so that a member costs no
// allocation of its own.  It keeps the interface of the standard set it
// stands in for (insert, count, clear, size, empty, iteration); iteration
// goes in the order of insertion.
class CEntitySet
{
public:
    using const_iterator = std::vector<const CEntity*>::const_iterator;

    CEntitySet() = default;
    template <class TIterator> CEntitySet(TIterator first, TIterator last)
    {
        for (; first != last; ++first)
            (void)insert(*first);
    }

    // Adds the entity unless it is a member; `second` answers whether it
    // was new.
    std::pair<const_iterator, bool> insert(const CEntity* pEntity);
    // 1 for a member, else 0.
    size_t count(const CEntity* pEntity) const;
    // The member's place in the order of insertion (from 0), -1 for none.
    int Place(const CEntity* pEntity) const;
    // Room for that many members without growing the table.
    void reserve(size_t count);
    void clear();
    size_t size() const { return m_members.size(); }
    bool empty() const { return m_members.empty(); }
    const_iterator begin() const { return m_members.begin(); }
    const_iterator end() const { return m_members.end(); }

private:
    // The slot of the entity, or the empty slot where it would go.
    size_t Find(const CEntity* pEntity) const;
    // A table of 2^bits slots, filled again from the members.
    void Rehash(int bits);

    std::vector<const CEntity*> m_members;
    std::vector<int32_t> m_slots; // places in m_members, -1 for an empty slot
    int m_shift = 64;             // 64 less the bits of a slot number
};
