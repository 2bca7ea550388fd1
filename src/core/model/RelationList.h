#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>
#include <vector>

class CEntity;

// One of an entity's two relation lists (parents or children): entity
// pointers in order, read like a const std::vector<CEntity*>.  A large read
// makes an atom and a bond per atom, each with short lists, so a list starts
// in room its entity holds (CEntityRelations) and moves to the heap only when
// it outgrows that room.  Changes keep the vector's rules: appending within
// the capacity and erasing keep the elements before the change in place, a
// growth moves them all (iterators then dangle, as a vector's do).
class CRelationList
{
public:
    using value_type = CEntity*;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = CEntity*&;
    using const_reference = CEntity* const&;
    using pointer = CEntity**;
    using const_pointer = CEntity* const*;
    using iterator = CEntity**;
    using const_iterator = CEntity* const*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    // A list of no room of its own: the first entry goes to the heap.
    CRelationList() : CRelationList(nullptr, 0) {}
    // A list that starts in the `count` slots at `pSlots` (at most kMostSlots),
    // which must outlive it.
    CRelationList(CEntity** pSlots, std::size_t count)
        : m_data(pSlots), m_capacity(static_cast<uint32_t>(count)),
          m_ownSlots(static_cast<uint32_t>(count)), m_onHeap(0)
    {
    }
    // Copies would share or lose the room; the owner copies the entries.
    CRelationList(const CRelationList&) = delete;
    CRelationList& operator=(const CRelationList&) = delete;
    ~CRelationList() { FreeHeap(); }

    const_iterator begin() const { return m_data; }
    const_iterator end() const { return m_data + m_size; }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    iterator begin() { return m_data; }
    iterator end() { return m_data + m_size; }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    const_pointer data() const { return m_data; }
    pointer data() { return m_data; }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::size_t capacity() const { return m_capacity; }
    // Whether the entries live on the heap (the list outgrew its own room).
    bool OnHeap() const { return m_onHeap != 0; }
    // How many slots of its own the list started in.
    std::size_t OwnSlots() const { return m_ownSlots; }

    CEntity* const& operator[](std::size_t i) const { return m_data[i]; }
    CEntity*& operator[](std::size_t i) { return m_data[i]; }
    CEntity* const& at(std::size_t i) const
    {
        if (i >= m_size)
            throw std::out_of_range("CRelationList::at");
        return m_data[i];
    }
    CEntity* const& front() const { return m_data[0]; }
    CEntity* const& back() const { return m_data[m_size - 1]; }
    CEntity*& front() { return m_data[0]; }
    CEntity*& back() { return m_data[m_size - 1]; }

    // An independent copy, for a caller that changes the graph while it
    // walks the entries or keeps them.
    std::vector<CEntity*> ToVector() const { return std::vector<CEntity*>(begin(), end()); }

    void push_back(CEntity* pEntity)
    {
        if (m_size == m_capacity)
            MoveToHeap(std::max<std::size_t>(2 * std::size_t(m_capacity), 4));
        m_data[m_size++] = pEntity;
    }
    // Removes one entry, the later ones moving up; answers the position after it.
    iterator erase(const_iterator position)
    {
        auto* pAt = const_cast<iterator>(position);
        std::copy(pAt + 1, end(), pAt);
        --m_size;
        return pAt;
    }
    // Keeps the room, as a vector keeps its capacity.
    void clear() { m_size = 0; }
    void reserve(std::size_t count)
    {
        if (count > m_capacity)
            MoveToHeap(count);
    }
    void assign(CEntity* const* first, CEntity* const* last)
    {
        const auto count = static_cast<std::size_t>(last - first);
        if (count > m_capacity) {
            m_size = 0;
            MoveToHeap(count);
        }
        std::copy(first, last, m_data);
        m_size = static_cast<uint32_t>(count);
    }

private:
    // Moves the entries to a heap block of `capacity` entries.
    void MoveToHeap(std::size_t capacity)
    {
        if (capacity > kMostEntries)
            throw std::length_error("CRelationList");
        auto* pBlock = static_cast<CEntity**>(::operator new(capacity * sizeof(CEntity*)));
        std::copy(begin(), end(), pBlock);
        FreeHeap();
        m_data = pBlock;
        m_capacity = static_cast<uint32_t>(capacity);
        m_onHeap = 1;
    }
    void FreeHeap()
    {
        if (m_onHeap)
            ::operator delete(m_data);
    }

public:
    static constexpr std::size_t kMostSlots = 7;

private:
    static constexpr std::size_t kMostEntries = (std::size_t(1) << 28) - 1;

    CEntity** m_data;
    uint32_t m_size = 0;
    // The capacity shares its word with the own slots and the heap flag, so
    // that a list takes 16 bytes like a pointer and a size.
    uint32_t m_capacity : 28;
    uint32_t m_ownSlots : 3;
    uint32_t m_onHeap : 1;
};

// The two relation lists of an entity and the few slots they start in.  The
// slots go to the parents first, as far as the entity's class expects
// parents, and the rest to the children: a bond's two atoms and an atom's
// bonds and residue then need no heap block of their own.  A copy copies the
// entries into its own slots, split as the source's were, in their order.
class CEntityRelations
{
public:
    static constexpr std::size_t kSlots = 4;
    static_assert(kSlots <= CRelationList::kMostSlots);

protected:
    // The parents take the first slots, up to `parentRoom`; the children the rest.
    explicit CEntityRelations(std::size_t parentRoom)
        : m_parents(m_slots, ParentSlots(parentRoom)),
          m_children(m_slots + ParentSlots(parentRoom), kSlots - ParentSlots(parentRoom))
    {
    }
    CEntityRelations(const CEntityRelations& other) : CEntityRelations(other.m_parents.OwnSlots())
    {
        m_parents.assign(other.m_parents.begin(), other.m_parents.end());
        m_children.assign(other.m_children.begin(), other.m_children.end());
    }
    CEntityRelations& operator=(const CEntityRelations&) = delete;
    ~CEntityRelations() = default;

    CRelationList m_parents;  // in order of definition
    CRelationList m_children; // in order of registration

private:
    static std::size_t ParentSlots(std::size_t parentRoom) { return std::min(parentRoom, kSlots); }

    CEntity* m_slots[kSlots];
};
