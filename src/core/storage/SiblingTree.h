#pragma once

#include "core/storage/CompoundFileFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The red-black tree that links the entries directly inside one storage of a
// compound file, rooted at the storage's child link and ordered by
// CompareNames.  It works on the engine's in-memory directory and records the
// entries it changes, which the caller writes out.  Every walk is bounded and
// every link checked, so a damaged tree gives false, never a loop.
class CSiblingTree
{
public:
    CSiblingTree(std::vector<CCfDirEntry>& dir, uint32_t storage) : m_dir(dir), m_storage(storage)
    {}

    // Shorter names first; names of equal length by their upper-cased low
    // bytes (ASCII only, so the order never depends on the locale); only the
    // first 32 characters count.
    static int CompareNames(const CCfDirEntry& a, const CCfDirEntry& b);

    // A directory read an entry at a time (one that is not held in memory):
    // its number of entries and the entry at an index below it.
    struct CEntries
    {
        size_t m_count = 0;
        std::function<CCfDirEntry(uint32_t)> m_at;
    };

    // found gets the entry of storage's tree named like key, or kCfNoEntry.
    [[nodiscard]] static bool Find(const std::vector<CCfDirEntry>& dir, uint32_t storage,
                                   const CCfDirEntry& key, uint32_t& found);
    [[nodiscard]] static bool Find(const CEntries& dir, uint32_t storage, const CCfDirEntry& key,
                                   uint32_t& found);
    // Links entry node (not yet in any tree) into the tree and rebalances.
    [[nodiscard]] bool Insert(uint32_t node);
    // Unlinks entry node by relinking its neighbours, so no other entry moves
    // to another slot; the node's own slot is left for the caller to clear.
    [[nodiscard]] bool Remove(uint32_t node);
    // The entries of storage's tree in name order.
    [[nodiscard]] static bool InOrder(const std::vector<CCfDirEntry>& dir, uint32_t storage,
                                      std::vector<uint32_t>& entries);
    [[nodiscard]] static bool InOrder(const CEntries& dir, uint32_t storage,
                                      std::vector<uint32_t>& entries);
    // The entries of storage's tree in name order, one at a time, holding
    // only the way down to the next one.  Next: 1 with the entry, 0 after the
    // last, -1 for a damaged tree (as InOrder's false).
    class CInOrderWalk
    {
    public:
        CInOrderWalk() = default;
        explicit CInOrderWalk(uint32_t storage) : m_storage(storage) {}
        [[nodiscard]] int Next(const CEntries& dir, uint32_t& entry);

    private:
        uint32_t m_storage = kCfNoEntry;
        bool m_started = false;
        uint32_t m_current = kCfNoEntry;
        size_t m_visits = 0;
        // Entries passed on the way down, with their right links.
        std::vector<std::pair<uint32_t, uint32_t>> m_stack;
    };
    // The number of black entries on every path down, or -1 when the tree is
    // not a valid red-black search tree.
    int BlackHeight() const;

    const std::vector<uint32_t>& Changed() const { return m_changed; }

private:
    uint32_t Root() const { return m_dir[m_storage].m_child; }
    bool Valid(uint32_t index) const { return index < m_dir.size(); }
    bool IsRed(uint32_t index) const { return Valid(index) && m_dir[index].m_colour == kCfRed; }
    void SetColour(uint32_t index, uint8_t colour);
    void Touch(uint32_t index);
    // parent gets the entry above node, kCfNoEntry for the tree root.
    bool Parent(uint32_t node, uint32_t& parent) const;
    void Replace(uint32_t parent, uint32_t oldChild, uint32_t newChild);
    bool RotateLeft(uint32_t node);
    bool RotateRight(uint32_t node);
    bool FixAfterRemove(uint32_t node, uint32_t parent, bool nodeIsLeft);
    int BlackHeightOf(uint32_t node, uint32_t depth, const CCfDirEntry* pLow,
                      const CCfDirEntry* pHigh) const;

    std::vector<CCfDirEntry>& m_dir;
    uint32_t m_storage;
    std::vector<uint32_t> m_changed;
};
