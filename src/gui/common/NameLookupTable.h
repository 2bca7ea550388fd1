#pragma once

// The keys of a name index as lookups see them: an open-addressing hash table
// that one writer (the loader) fills while any thread looks keys up without a
// lock.  A lookup therefore never waits for the loader, not even for one that
// holds the index's lock and has lost its core to another process.
//
// A key's cell is never changed once published: a record that changes the
// key's CAS number, heat or flags publishes a new cell in its slot, so a
// reader sees the values of one moment, whole.  The table grows by building a
// bigger one beside the published one and publishing that; readers still
// probing the old one keep it alive until they have left.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CIndexEntry;

class CNameLookupTable
{
public:
    // What a lookup copies out of a key's cell.
    struct CAnswer
    {
        const CIndexEntry* m_pEntry = nullptr;
        std::string m_name;
        uint32_t m_cas = 0;
        float m_heatKJPerMol = 0.0f;
        uint8_t m_lowFlags = 0;
    };

    CNameLookupTable() = default;
    ~CNameLookupTable();
    CNameLookupTable(const CNameLookupTable&) = delete;
    CNameLookupTable& operator=(const CNameLookupTable&) = delete;

    // ---- the writer (one thread at a time) ----
    // Adds the key, or gives it the entry's current CAS number, heat and
    // flags.  key and entry must stay where they are, and the entry's name
    // unchanged, until the next Clear.
    void Publish(const std::string& key, const CIndexEntry& entry);
    // Empties the table once no reader is inside it any more.
    void Clear();

    // ---- readers (any thread, no lock) ----
    // False, answer untouched, for a key not in the table.
    bool Find(const std::string& key, CAnswer& answer) const;
    size_t Size() const { return m_size.load(std::memory_order_relaxed); }

private:
    struct CCell
    {
        const std::string* m_pKey;
        size_t m_hash;
        const CIndexEntry* m_pEntry;
        uint32_t m_cas;
        float m_heatKJPerMol;
        uint8_t m_lowFlags;
    };

    // A power-of-two array of cell pointers; null marks an empty slot.
    struct CSlots
    {
        explicit CSlots(size_t capacity);
        size_t Capacity() const { return m_mask + 1; }

        size_t m_mask;
        std::unique_ptr<std::atomic<const CCell*>[]> m_slots;
    };

    const CCell& AddCell(const std::string& key, size_t hash, const CIndexEntry& entry);
    static void Place(CSlots& table, const CCell& cell);
    // The slot of the key or the empty slot ending its probe; *ppCell is what
    // the probe read there.
    static std::atomic<const CCell*>* SlotOf(const CSlots& table, const std::string& key,
                                             size_t hash, const CCell** ppCell);
    void Grow();
    void FreeRetiredTables();

    std::atomic<const CSlots*> m_published{nullptr};
    mutable std::atomic<int> m_readers{0}; // lookups inside the table
    std::atomic<size_t> m_size{0};
    // Writer only: the live table, the tables it replaced that a reader may
    // still be probing, and every cell made since the last Clear.
    std::unique_ptr<CSlots> m_live;
    std::vector<std::unique_ptr<CSlots>> m_retired;
    std::deque<CCell> m_cells;
};
