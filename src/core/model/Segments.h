#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CCenter;
class CFragment;

// Numbers the connected components of a fragment's atoms 1..n, in atom list
// order, in each atom's segment field and answers n (0 for no atoms).  The
// fragment keeps n as its number of segments and makes segment 1 current.
int RenumberSegments(const std::vector<std::unique_ptr<CCenter>>& atoms);

// Disjoint sets of atom list positions; a set's root is its first position.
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

// The segment numbering of a fragment's atoms in one walk of the list (that
// of RenumberSegments), which a caller walking the list once in order for
// work of its own can share, so that a large molecule is not walked again
// for it.  Visit every atom in list order, then Number, or Finish, which
// stores and makes current as CFragment's RenumberSegments does; either
// numbers by the flood fill where a relation is one-way or leaves the list.
// While every atom visited has its list position as serial (as NumberAtoms
// leaves it, or a caller sets it before the visit), the walk finds related
// atoms by serial and writes each atom's number as it goes, so that no
// second pass is needed unless two sets join; else it keeps each visited
// atom's position + 1 in its segment field until the end.
class CSegmentWalk
{
public:
    explicit CSegmentWalk(const std::vector<std::unique_ptr<CCenter>>& atoms);
    void Visit(std::size_t i);
    // Numbers the atoms' segment fields and answers the number of segments.
    int Number();
    // As Number, and stores it in the fragment with segment 1 current.
    int Finish(CFragment& fragment);

private:
    // Numbers the atoms visited so far by position + 1 and finds related
    // atoms by it from here on.
    void LeaveSerials(std::size_t visited);

    const std::vector<std::unique_ptr<CCenter>>& m_atoms;
    CAtomSets m_sets;
    std::vector<int32_t> m_numbers; // by position: the number of a set begun there
    int32_t m_count = 0;
    bool m_bySerial = true;
    bool m_joinedTwo = false;
    // Relations seen from their first atom in the list (or to an atom off
    // it), and from their second: equal when every relation came back.
    std::size_t m_lookedAhead = 0;
    std::size_t m_lookedBack = 0;
    bool m_broken = false;
};
