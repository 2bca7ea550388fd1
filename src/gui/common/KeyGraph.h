#pragma once

// The connection table of an index key as the SMILES reader reads it, small
// enough for an index to keep one per entry: each atom's element and the
// typed bonds to its neighbours, hydrogens included as reading adds them.
// Substructure scans match against it rather than read every key again for
// every query.  A table holding what this form leaves out (atoms tied to
// atoms otherwise than by bonds, free valences, bond types outside 0..7, a
// bond without two distinct atoms, two bonds between one pair, more than
// kMostAtoms atoms) gets no graph; such keys are read as before.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFragment;

class CKeyGraph
{
public:
    static constexpr size_t kMostAtoms = 8191;
    // Bond types that bond profiles count (CCenter::BondProfile).
    static constexpr int kBondTypes = 8;

    // A bond as one of its atoms sees it: neighbour * kBondTypes + bond type.
    using BondEnd = uint16_t;
    static size_t Neighbour(BondEnd end) { return end / kBondTypes; }
    static int BondType(BondEnd end) { return end % kBondTypes; }

    // The graph of the key read into the scratch fragment (its atoms and
    // bonds; the segments, which no graph holds, are left unnumbered); null
    // without one.
    static std::unique_ptr<CKeyGraph> FromKey(const std::string& key, CFragment& scratch);
    // The graph of the fragment's atoms and bonds; null without one.
    static std::unique_ptr<CKeyGraph> FromFragment(const CFragment& fragment);

    size_t AtomCount() const { return m_atomCount; }
    int Element(size_t atom) const { return m_table[atom]; }
    const BondEnd* BondsBegin(size_t atom) const { return Bonds() + m_table[m_atomCount + atom]; }
    const BondEnd* BondsEnd(size_t atom) const { return Bonds() + m_table[m_atomCount + atom + 1]; }
    size_t BondCount(size_t atom) const
    {
        return static_cast<size_t>(m_table[m_atomCount + atom + 1] - m_table[m_atomCount + atom]);
    }
    // Neighbours bonded to nothing else.
    size_t EndNeighbours(size_t atom) const;
    // Bonds per type, four bits each, as CCenter::BondProfile counts them.
    uint32_t Profile(size_t atom) const;
    // Independent rings: bonds less atoms plus connected parts.
    int Rings() const { return m_rings; }
    // The memory the graph holds.
    size_t Bytes() const { return sizeof *this + m_table.capacity() * sizeof m_table[0]; }

private:
    CKeyGraph() = default;
    const BondEnd* Bonds() const { return m_table.data() + 2 * m_atomCount + 1; }

    uint16_t m_atomCount = 0;
    uint16_t m_rings = 0;
    // Per atom its element, then per atom (and once more) where its bonds
    // start among the bond ends that follow.
    std::vector<uint16_t> m_table;
};

// The graph of one index key, made the first time a search asks for it rather
// than when the index loads: most searches turn most keys away on screens that
// need no graph, and an index that is never searched makes none.  Several
// scanning threads may ask at once; each that finds none yet makes one, the
// first to publish it wins and the others drop theirs, so every caller gets the
// same graph.
class CKeyGraphSlot
{
public:
    CKeyGraphSlot() = default;
    ~CKeyGraphSlot();
    CKeyGraphSlot(const CKeyGraphSlot&) = delete;
    CKeyGraphSlot& operator=(const CKeyGraphSlot&) = delete;

    // Whether the graph (or the finding that the key has none) is made.
    bool IsMade() const { return m_made.load(std::memory_order_acquire); }
    // The graph of the key, made from it into the caller's scratch fragment
    // (one per thread) on the first call; null for a key without one.
    const CKeyGraph* Get(const std::string& key, CFragment& scratch) const;
    // The graph once made; null before, and for a key without one.
    const CKeyGraph* Made() const;

private:
    mutable std::atomic<const CKeyGraph*> m_pGraph{nullptr};
    mutable std::atomic<bool> m_made{false};
};

// The ring closures a key's text writes (ring-closure numbers that close a
// ring they opened), never fewer than the independent rings of the table read
// from it; a key holding names or labels, which may hold any character, counts
// as std::numeric_limits<int>::max().
int CountKeyRingClosures(const std::string& key);
