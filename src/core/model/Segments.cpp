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

// Disjoint sets of atom list positions.
class CAtomSets
{
public:
    explicit CAtomSets(std::size_t n) : m_parent(n)
    {
        for (std::size_t i = 0; i < n; ++i)
            m_parent[i] = static_cast<int32_t>(i);
    }
    int32_t Root(int32_t i)
    {
        while (m_parent[i] != i) {
            m_parent[i] = m_parent[m_parent[i]]; // path halving
            i = m_parent[i];
        }
        return i;
    }
    void Join(int32_t a, int32_t b)
    {
        a = Root(a);
        b = Root(b);
        if (a < b)
            m_parent[b] = a;
        else if (b < a)
            m_parent[a] = b;
    }

private:
    std::vector<int32_t> m_parent;
};

// Joins the atoms related to atoms[i] as FillSegment goes from one to the
// other; false when a relation is one-way or leaves the list, which the flood
// fill alone numbers right.  While the pass runs m_segment holds position + 1.
class CSegmentJoiner
{
public:
    explicit CSegmentJoiner(const std::vector<std::unique_ptr<CCenter>>& atoms)
        : m_atoms(atoms), m_sets(atoms.size())
    {}

    bool JoinAll()
    {
        for (std::size_t i = 0; i < m_atoms.size(); ++i)
            m_atoms[i]->m_segment = static_cast<int32_t>(i + 1);
        for (std::size_t i = 0; i < m_atoms.size(); ++i) {
            if (!JoinRelations(static_cast<int32_t>(i)))
                return false;
        }
        return true;
    }

    // The final numbers 1..n in the order of each set's first atom.
    int Number()
    {
        std::vector<int32_t> numbers(m_atoms.size(), 0);
        int count = 0;
        for (std::size_t i = 0; i < m_atoms.size(); ++i) {
            const int32_t root = m_sets.Root(static_cast<int32_t>(i));
            if (numbers[root] == 0)
                numbers[root] = ++count;
            m_atoms[i]->m_segment = numbers[root];
        }
        return count;
    }

private:
    // The list position of an atom of the list, else -1.
    int32_t PositionOf(const CCenter* pAtom) const
    {
        const int32_t k = pAtom->m_segment - 1;
        if (k < 0 || static_cast<std::size_t>(k) >= m_atoms.size() || m_atoms[k].get() != pAtom)
            return -1;
        return k;
    }

    bool Join(int32_t i, const CCenter* pOther)
    {
        const int32_t k = PositionOf(pOther);
        if (k < 0)
            return false;
        m_sets.Join(i, k);
        return true;
    }

    // Whether `pList` holds `pEntity`: a relation the fill takes both ways
    // needs both entities to list each other.
    static bool Holds(const CRelationList& list, const CEntity* pEntity)
    {
        return std::find(list.begin(), list.end(), pEntity) != list.end();
    }

    bool JoinRelations(int32_t i)
    {
        const CCenter* pAtom = m_atoms[i].get();
        // An atom parent is reached from its child only when the child is a
        // centroid (element 0); it reaches the child always (below).
        if (pAtom->m_element == 0)
            for (const CEntity* pParent : pAtom->Parents())
                if (pParent->IsClass(QV_ATOM) && (!Holds(pParent->Children(), pAtom) ||
                                                  !Join(i, static_cast<const CCenter*>(pParent))))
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
                if (!Holds(pOther->Children(), pChild) ||
                    !Join(i, static_cast<const CCenter*>(pOther)))
                    return false;
            } else if (pChild->IsClass(QV_ATOM)) {
                const auto* pChildAtom = static_cast<const CCenter*>(pChild);
                if (pChildAtom->m_element != 0 || !Holds(pChildAtom->Parents(), pAtom) ||
                    !Join(i, pChildAtom))
                    return false;
            }
        }
        return true;
    }

    const std::vector<std::unique_ptr<CCenter>>& m_atoms;
    CAtomSets m_sets;
};

} // namespace

// The same numbers as the flood fill from each atom in list order, found in
// list order: on a large molecule the fill's walk through the bonds jumps
// about in memory, the list does not.
int RenumberSegments(const std::vector<std::unique_ptr<CCenter>>& atoms)
{
    CSegmentJoiner joiner(atoms);
    if (!joiner.JoinAll())
        return FloodSegments(atoms);
    return joiner.Number();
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
