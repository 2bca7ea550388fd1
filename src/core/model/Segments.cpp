#include "core/model/Segments.h"

#include "core/model/Center.h"
#include "core/model/Fragment.h"
#include "core/model/Ligands.h"
#include "core/model/Link.h"

#include <algorithm>
#include <cstdint>

namespace {

// The flood fill from each atom not yet reached, in atom list order: the
// reference the list-order pass below must equal, and its fallback.
int FloodSegments(const std::vector<std::unique_ptr<CCenter>>& atoms)
{
    for (const auto& pAtom : atoms)
        pAtom->m_segment = 0;
    int count = 0;
    for (const auto& pAtom : atoms) {
        if (pAtom->m_segment != 0)
            continue;
        pAtom->m_segment = ++count;
        FillSegment(pAtom.get());
    }
    return count;
}

// Calls relate(pOther) for each atom FillSegment goes to from pAtom; false
// when a relation is one-way, which the flood fill alone numbers right, or
// when relate answers false.
template <class Relate> bool ForEachRelation(const CCenter* pAtom, Relate relate)
{
    // Whether `pList` holds `pEntity`: a relation the fill takes both ways
    // needs both entities to list each other.
    const auto holds = [](const CRelationList& list, const CEntity* pEntity) {
        return std::find(list.begin(), list.end(), pEntity) != list.end();
    };
    // An atom parent is reached from its child only when the child is a
    // centroid (element 0); it reaches the child always (below).
    if (pAtom->m_element == 0)
        for (const CEntity* pParent : pAtom->Parents())
            if (pParent->IsClass(QV_ATOM) && (!holds(pParent->Children(), pAtom) ||
                                              !relate(static_cast<const CCenter*>(pParent))))
                return false;
    for (const CEntity* pChild : pAtom->Children()) {
        if (pChild->IsClass(QV_BOND)) {
            const auto& ends = pChild->Parents();
            if (ends.size() < 2)
                continue; // no other atom
            // Two ends, this atom one of them, the other listing the bond
            // too: the other end comes back.
            if (ends.size() > 2 || (ends[0] != pAtom && ends[1] != pAtom))
                return false;
            const CEntity* pOther = ends[0] == pAtom ? ends[1] : ends[0];
            if (!holds(pOther->Children(), pChild) || !relate(static_cast<const CCenter*>(pOther)))
                return false;
        } else if (pChild->IsClass(QV_ATOM)) {
            const auto* pChildAtom = static_cast<const CCenter*>(pChild);
            if (pChildAtom->m_element != 0 || !holds(pChildAtom->Parents(), pAtom) ||
                !relate(pChildAtom))
                return false;
        }
    }
    return true;
}

// The list position of an atom of the list whose segment field holds its
// position + 1, else -1.
int32_t PositionOf(const std::vector<std::unique_ptr<CCenter>>& atoms, const CCenter* pAtom)
{
    const int32_t k = pAtom->m_segment - 1;
    if (k < 0 || static_cast<std::size_t>(k) >= atoms.size() || atoms[k].get() != pAtom)
        return -1;
    return k;
}

// The list position of an atom of the list whose serial holds its position,
// else -1.
int32_t SerialPositionOf(const std::vector<std::unique_ptr<CCenter>>& atoms, const CCenter* pAtom)
{
    const int32_t k = pAtom->m_serial;
    if (k < 0 || static_cast<std::size_t>(k) >= atoms.size() || atoms[k].get() != pAtom)
        return -1;
    return k;
}

// The final numbers 1..n in the order of each set's first atom.
int NumberSets(const std::vector<std::unique_ptr<CCenter>>& atoms, CAtomSets& sets)
{
    std::vector<int32_t> numbers(atoms.size(), 0);
    int count = 0;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const int32_t root = sets.Root(static_cast<int32_t>(i));
        if (numbers[root] == 0)
            numbers[root] = ++count;
        atoms[i]->m_segment = numbers[root];
    }
    return count;
}

} // namespace

// The same numbers as the flood fill from each atom in list order, found in
// list order: on a large molecule the fill's walk through the bonds jumps
// about in memory, the list does not.  One walk over the list, and where the
// serials are not list positions or two sets join, one more over the
// numbers: each pass over a large molecule's atoms finds little of them
// still in the caches.
int RenumberSegments(const std::vector<std::unique_ptr<CCenter>>& atoms)
{
    CSegmentWalk walk(atoms);
    for (std::size_t i = 0; i < atoms.size(); ++i)
        walk.Visit(i);
    return walk.Number();
}

CSegmentWalk::CSegmentWalk(const std::vector<std::unique_ptr<CCenter>>& atoms)
    : m_atoms(atoms), m_sets(atoms.size()), m_numbers(atoms.size(), 0)
{}

void CSegmentWalk::Visit(std::size_t i)
{
    if (m_broken)
        return;
    const auto index = static_cast<int32_t>(i);
    CCenter& atom = *m_atoms[i];
    if (m_bySerial && atom.m_serial != index)
        LeaveSerials(i);
    if (!m_bySerial)
        atom.m_segment = index + 1;
    // A related atom further on (or off the list) is joined when the walk
    // reaches it and it looks back; the counts tell at the end whether every
    // relation came back.
    bool joinedTwo = false;
    const bool whole = ForEachRelation(&atom, [&](const CCenter* pOther) {
        const int32_t k =
            m_bySerial ? SerialPositionOf(m_atoms, pOther) : PositionOf(m_atoms, pOther);
        if (k == index)
            return true;
        if (k >= 0 && k < index) {
            // Two sets begun before this atom become one: the numbers given
            // so far no longer hold.
            const int32_t root = m_sets.Root(index);
            joinedTwo = joinedTwo || (root != index && root != m_sets.Root(k));
            m_sets.Join(index, k);
            ++m_lookedBack;
        } else {
            ++m_lookedAhead;
        }
        return true;
    });
    m_broken = !whole;
    m_joinedTwo = m_joinedTwo || joinedTwo;
    if (!m_bySerial)
        return;
    // The number of the atom's set so far, final unless two sets join later.
    const int32_t root = m_sets.Root(index);
    if (root == index)
        m_numbers[i] = ++m_count;
    atom.m_segment = m_numbers[static_cast<std::size_t>(root)];
}

void CSegmentWalk::LeaveSerials(std::size_t visited)
{
    m_bySerial = false;
    for (std::size_t k = 0; k < visited; ++k)
        m_atoms[k]->m_segment = static_cast<int32_t>(k + 1);
}

int CSegmentWalk::Number()
{
    // A relation that is one-way or leaves the list leaves the numbering to
    // the flood fill, which alone numbers it right.
    const bool joined = !m_broken && m_lookedAhead == m_lookedBack;
    if (!joined)
        return FloodSegments(m_atoms);
    // Read by serial with no two sets joined, every atom already holds its
    // number: a second pass over a large molecule finds it out of the caches.
    if (m_bySerial && !m_joinedTwo)
        return m_count;
    return NumberSets(m_atoms, m_sets);
}

int CSegmentWalk::Finish(CFragment& fragment)
{
    fragment.m_numberOfSegments = Number();
    fragment.m_currentSegment = fragment.m_numberOfSegments > 0 ? 1 : 0;
    return fragment.m_numberOfSegments;
}

int CFragment::RenumberSegments()
{
    m_numberOfSegments = ::RenumberSegments(m_atoms);
    m_currentSegment = m_numberOfSegments > 0 ? 1 : 0;
    return m_numberOfSegments;
}

void CFragment::SplitSegment(int n)
{
    for (auto& pAtom : m_atoms) {
        if (pAtom->m_segment == n)
            pAtom->m_segment = 0;
    }
    // The group of the first atom keeps n; each further group gets a new number.
    bool numbered = false;
    for (auto& pAtom : m_atoms) {
        if (pAtom->m_segment != 0)
            continue;
        pAtom->m_segment = numbered ? ++m_numberOfSegments : n;
        numbered = true;
        FillSegment(pAtom.get());
    }
    if (numbered) {
        m_currentSegment = n;
        return;
    }
    // Segment n lost its last atom: the numbers above it close the gap.
    for (auto& pAtom : m_atoms) {
        if (pAtom->m_segment > n)
            --pAtom->m_segment;
    }
    m_numberOfSegments = std::max(m_numberOfSegments - 1, 0);
    m_currentSegment = m_numberOfSegments;
}
