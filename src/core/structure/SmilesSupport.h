#pragma once

#include "core/model/Center.h"
#include "core/model/Fraction.h"
#include "core/model/Link.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class CCenter;
class CCycle;
class CFragment;
class CMeta;

// Helpers shared by the SMILES completion, aromaticity and placement files.

// The bonds of an atom in its child order, read in place where
// CCenter::GetLinks copies them: for loops that change no relation of the
// atom, run many times over every read.
class CBondsOf
{
public:
    class CIterator
    {
    public:
        CIterator(CEntity* const* pAt, CEntity* const* pEnd) : m_pAt(pAt), m_pEnd(pEnd) { Skip(); }
        CLink* operator*() const { return static_cast<CLink*>(*m_pAt); }
        CIterator& operator++()
        {
            ++m_pAt;
            Skip();
            return *this;
        }
        bool operator!=(const CIterator& other) const { return m_pAt != other.m_pAt; }

    private:
        void Skip()
        {
            while (m_pAt != m_pEnd && !(*m_pAt)->IsClass(QV_BOND))
                ++m_pAt;
        }
        CEntity* const* m_pAt;
        CEntity* const* m_pEnd;
    };

    explicit CBondsOf(const CCenter& atom) : m_children(atom.Children()) {}
    CIterator begin() const { return {m_children.begin(), m_children.end()}; }
    CIterator end() const { return {m_children.end(), m_children.end()}; }

private:
    const CRelationList& m_children;
};

// Each atom's position in an atom list, found by its address.  An atom whose
// serial is its position (as a connection-table read leaves them) answers at
// once; any other is looked up in a sorted table made on the first need,
// where a hash map would allocate once per atom on every read.
class CAtomPositions
{
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    // The list must outlive the object and stay as it is.
    explicit CAtomPositions(const std::vector<std::unique_ptr<CCenter>>& atoms) : m_atoms(atoms) {}
    // kNone for null or an atom not in the list.
    size_t Find(const CCenter* pAtom) const;

private:
    size_t Search(const CCenter* pAtom) const;

    const std::vector<std::unique_ptr<CCenter>>& m_atoms;
    mutable std::vector<std::pair<const CCenter*, size_t>> m_sorted;
};

// Ring entities for the smallest ring (3 to maxSize atoms) through each bond
// that is not yet in a ring; answers how many were made.  Stands in for the
// fragment's own ring perception until the model offers it.
int PerceiveSmallRings(CFragment& fragment, int maxSize);
// The same, given FindBridges() of the fragment as it stands.
int PerceiveSmallRings(CFragment& fragment, int maxSize, const std::vector<bool>& bridges);

// The ring entities of the fragment in list order.
std::vector<CCycle*> RingsOf(const CFragment& fragment);

// The fragment's rings in list order with their atoms in ring order, and for
// each atom the rings through it.  Built once for a pass over all ring
// systems, so that growing them costs no more than their size.
class CRingIndex
{
public:
    explicit CRingIndex(const CFragment& fragment);

    // Ring positions in ascending order, as a range.
    struct CRingRange
    {
        const size_t* pBegin;
        const size_t* pEnd;
        const size_t* begin() const { return pBegin; }
        const size_t* end() const { return pEnd; }
    };

    const std::vector<CCycle*>& Rings() const { return m_rings; }
    // The atoms of the ring at a position, in ring order, and whether the
    // order is whole (CCycle::GetOrderedAtoms' answer).
    const std::vector<CCenter*>& AtomsAt(size_t position) const { return m_atoms[position]; }
    bool IsOrdered(size_t position) const { return m_ordered[position] != 0; }
    // Null when the ring is not a ring of the fragment.
    const std::vector<CCenter*>* AtomsOf(const CMeta& ring) const;
    CRingRange RingsThrough(const CCenter* pAtom) const;
    // A number below AtomSlots() for each atom of an indexed ring, the same
    // for every look-up of that atom; kNoSlot for any other.
    static constexpr size_t kNoSlot = static_cast<size_t>(-1);
    size_t AtomSlot(const CCenter* pAtom) const;
    size_t AtomSlots() const { return m_throughAtoms.size(); }
    // A mark per atom slot for a ring system grown over the index, and a new
    // number to mark with, any other number counting as unmarked: each of
    // thousands of systems starts unmarked without a pass over every slot.
    std::vector<uint32_t>& SlotMarks() const { return m_slotMarks; }
    uint32_t NewSlotMarking() const;

private:
    std::vector<CCycle*> m_rings;
    std::vector<std::vector<CCenter*>> m_atoms;
    std::vector<char> m_ordered;
    // Sorted tables rather than hash maps: the index is made three times in
    // every read of a text, and a map allocates once per ring and atom.
    std::vector<std::pair<const CMeta*, size_t>> m_position; // by ring address
    std::vector<const CCenter*> m_throughAtoms;               // by atom address
    std::vector<size_t> m_throughRings; // beside m_throughAtoms, each atom's rings ascending
    mutable std::vector<uint32_t> m_slotMarks;
    mutable uint32_t m_slotMarking = 0;
};

// CSmiles::GrowRingSystem over an index of the fragment's rings.
bool GrowIndexedRingSystem(const CRingIndex& index, CMeta& ring, std::vector<CCenter*>& atomSet,
                           int systemNumber);

// The indexed rings GrowIndexedRingSystem marked with systemNumber, in the
// index's order, found through the atoms it gathered rather than by a pass
// over every ring of the fragment for each of its systems.
std::vector<CCycle*> IndexedSystemRings(const CRingIndex& index,
                                        const std::vector<CCenter*>& atomSet, int systemNumber);

// Which variant of the pi-electron count: the completion of a parsed text,
// the fused-system or the single-ring perception of a finished molecule.
enum class ElectronRule
{
    Completion,
    Fused,
    Single
};

struct CElectronCount
{
    bool complete = true; // false: an atom ended the test
    bool boron = false;
    bool oxygen = false;
    CFraction electrons{0};

    // No boron and e = 4n + 2 with n >= 0.
    bool IsAromatic() const;
};

CElectronCount CountElectrons(const std::vector<CCenter*>& atoms, ElectronRule rule);

// The bonds no ring runs through, of a graph given as neighbour lists (a
// pair listed twice is two bonds, so a ring): each as (lower, higher) index,
// sorted.  pComponent, when given, receives for each atom the number of the
// connected piece it belongs to.
std::vector<std::pair<size_t, size_t>>
SmilesBridgeBonds(const std::vector<std::vector<size_t>>& neighbours,
                  std::vector<int>* pComponent = nullptr);

// Turns p by angleRadians about the unit axis through origin (right-handed).
void RotatePoint(double p[3], const double origin[3], const double axis[3], double angleRadians);

// Whether the atom holds more than four bonds (a metal with chelate rings, a
// hexafluoride): its neighbours sit at the corners of an octahedron, cis or
// trans, not in tetrahedral directions.  Ligand centres are not counted.
bool IsOctahedralCentre(const CCenter& atom);

// A ring system laid again as a whole, with a position for each of its atoms.
struct CLaidRingSystem
{
    std::vector<CCenter*> atoms;
    std::vector<std::array<double, 3>> positions;
};

// The ring systems (rings joined by shared atoms) that the ring templates
// laid with bonds far from their lengths or atoms on top of each other, laid
// again from their distances: cages, spiro centres, rings too large for a
// template.  Systems no start lays well are left out.
std::vector<CLaidRingSystem> LayMisplacedRingSystems(const CFragment& fragment);

// A centre of a ring system and the sign the volume of three of its ring
// neighbours about it must have: the configuration a text asks for, where
// only the system as a whole can give it.
struct CRingCentreSense
{
    CCenter* pCentre = nullptr;
    std::array<CCenter*, 3> neighbours{};
    double sign = 1.0;
};

// Every ring system through a centre of the list laid again from its
// distances, each centre with its sense; empty when one cannot be laid so.
std::vector<CLaidRingSystem> LayRingSystemsWithSenses(const CFragment& fragment,
                                                      const std::vector<CRingCentreSense>& senses);

// Whether a ring system through one of the atoms is laid badly, as
// LayMisplacedRingSystems judges it: bonds far from their lengths, atoms on
// top of each other, angles too narrow or nearly straight.  A bridgehead
// turned on its own through the plane of its ring neighbours leaves its
// cage so.
bool IsRingSystemMisplacedAt(const CFragment& fragment, const std::vector<const CCenter*>& atoms);

// The fragment placed again around the systems LayRingSystemsWithSenses
// lays (hydrogens and all); false, with nothing moved, when it lays none.
bool PlaceWithRingCentreSenses(CFragment& fragment, const std::vector<CRingCentreSense>& senses);

// Lowers energyOf(x) from x by conjugate gradients (Polak-Ribiere) with a
// backtracking line search, at most mostIterations steps.  energyOf answers
// the energy and, given a zeroed gradient vector, adds its gradient to it.
void MinimiseByConjugateGradients(
    std::vector<double>& x,
    const std::function<double(const std::vector<double>&, std::vector<double>*)>& energyOf,
    int mostIterations);
