#include "gui/common/NameLookupTable.h"

#include "gui/common/IndexEntry.h"

#include <cstring>
#include <functional>
#include <thread>

namespace {

constexpr size_t kFirstCapacity = 1024;

size_t HashOf(const std::string& key)
{
    return std::hash<std::string>{}(key);
}

bool SameValues(const CIndexEntry& entry, uint32_t cas, float heat, uint8_t lowFlags)
{
    // Compared bit for bit: a heat read from a file may be a NaN.
    return entry.m_cas == cas && entry.m_lowFlags == lowFlags &&
           std::memcmp(&entry.m_heatKJPerMol, &heat, sizeof heat) == 0;
}

} // namespace

CNameLookupTable::CSlots::CSlots(size_t capacity)
    : m_mask(capacity - 1), m_slots(new std::atomic<const CCell*>[capacity])
{
    for (size_t i = 0; i < capacity; ++i)
        m_slots[i].store(nullptr, std::memory_order_relaxed);
}

CNameLookupTable::~CNameLookupTable()
{
    Clear();
}

void CNameLookupTable::Publish(const std::string& key, const CIndexEntry& entry)
{
    const size_t hash = HashOf(key);
    if (m_live != nullptr) {
        const CCell* pOld = nullptr;
        std::atomic<const CCell*>* pSlot = SlotOf(*m_live, key, hash, &pOld);
        if (pOld != nullptr) {
            if (!SameValues(entry, pOld->m_cas, pOld->m_heatKJPerMol, pOld->m_lowFlags))
                pSlot->store(&AddCell(*pOld->m_pKey, hash, entry), std::memory_order_release);
            return;
        }
    }
    // Kept at most half full, so that probe runs stay short.
    if (m_live == nullptr || 2 * (Size() + 1) > m_live->Capacity())
        Grow();
    Place(*m_live, AddCell(key, hash, entry));
    m_size.store(Size() + 1, std::memory_order_relaxed);
}

void CNameLookupTable::Clear()
{
    m_published.store(nullptr);
    // A reader counts itself before it reads the table pointer: once the
    // count is zero after the pointer went, no reader holds a table or cell.
    while (m_readers.load() != 0)
        std::this_thread::yield();
    m_live.reset();
    m_retired.clear();
    m_cells.clear();
    m_size.store(0, std::memory_order_relaxed);
}

bool CNameLookupTable::Find(const std::string& key, CAnswer& answer) const
{
    const size_t hash = HashOf(key);
    m_readers.fetch_add(1);
    const CSlots* pSlots = m_published.load();
    // The cell that the probe compared, never the slot read again: the writer
    // may have filled the empty slot that ended the probe with another key.
    const CCell* pCell = nullptr;
    if (pSlots != nullptr)
        SlotOf(*pSlots, key, hash, &pCell);
    if (pCell != nullptr) {
        answer.m_pEntry = pCell->m_pEntry;
        answer.m_name = pCell->m_pEntry->m_name;
        answer.m_cas = pCell->m_cas;
        answer.m_heatKJPerMol = pCell->m_heatKJPerMol;
        answer.m_lowFlags = pCell->m_lowFlags;
    }
    m_readers.fetch_sub(1);
    return pCell != nullptr;
}

const CNameLookupTable::CCell& CNameLookupTable::AddCell(const std::string& key, size_t hash,
                                                        const CIndexEntry& entry)
{
    m_cells.push_back({&key, hash, &entry, entry.m_cas, entry.m_heatKJPerMol, entry.m_lowFlags});
    return m_cells.back();
}

void CNameLookupTable::Place(CSlots& table, const CCell& cell)
{
    const CCell* pOld = nullptr;
    std::atomic<const CCell*>* pSlot = SlotOf(table, *cell.m_pKey, cell.m_hash, &pOld);
    // Release: a reader that finds the pointer finds the cell, and the entry
    // it points to, whole.
    pSlot->store(&cell, std::memory_order_release);
}

std::atomic<const CNameLookupTable::CCell*>*
CNameLookupTable::SlotOf(const CSlots& table, const std::string& key, size_t hash,
                         const CCell** ppCell)
{
    // The slot holding the key, or the empty slot that ends its probe run.
    for (size_t index = hash & table.m_mask;; index = (index + 1) & table.m_mask) {
        std::atomic<const CCell*>& slot = table.m_slots[index];
        const CCell* pCell = slot.load(std::memory_order_acquire);
        if (pCell == nullptr || (pCell->m_hash == hash && *pCell->m_pKey == key)) {
            *ppCell = pCell;
            return &slot;
        }
    }
}

void CNameLookupTable::Grow()
{
    const size_t capacity = m_live == nullptr ? kFirstCapacity : 2 * m_live->Capacity();
    auto pBigger = std::make_unique<CSlots>(capacity);
    // Built while readers go on probing the published table; they move over
    // at the store below.
    if (m_live != nullptr)
        for (size_t i = 0; i < m_live->Capacity(); ++i)
            if (const CCell* pCell = m_live->m_slots[i].load(std::memory_order_relaxed))
                Place(*pBigger, *pCell);
    m_published.store(pBigger.get());
    if (m_live != nullptr)
        m_retired.push_back(std::move(m_live));
    m_live = std::move(pBigger);
    FreeRetiredTables();
}

void CNameLookupTable::FreeRetiredTables()
{
    // The new table is published: a reader that counts itself from now on
    // reads it, so with none counted no reader holds a retired one.
    if (m_readers.load() == 0)
        m_retired.clear();
}
