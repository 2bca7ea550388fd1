/*
 * Picks the single bonds and ring atoms of a molecule that get a torsional or puckering fold
 * count. A caller sizes the molecule, fills its slots through SetAtom and SetBond, then calls
 * SelectFolds. That call derives everything afresh from the stored atoms and bonds: first the
 * bonds at each atom, then from those the atom shapes and the acyclic bonds. The const helpers
 * keep no results between calls, so a later change to an atom or bond is seen by the next
 * SelectFolds.
 */
#include "BuilderMolecule.h"

#include <algorithm>
#include <deque>

namespace {

constexpr int kSingle = 1;
constexpr int kDouble = 2;
constexpr int kTriple = 3;
constexpr int kAromatic = 5;
// The one rule value under which SelectFolds also looks at rings; any other value yields bond
// folds alone.
constexpr int kDefaultRule = 2;
// Fold counts written to the results, where 0 marks a bond or atom that was not selected.
constexpr int kFreeRotor = 3;
constexpr int kConjugatedRotor = 2;
constexpr int kRingPucker = 2;
constexpr int kSmallestPuckeredRing = 5;
constexpr int kLargestPuckeredRing = 7;

} // namespace

// Negative counts become zero here, since casting them straight to size_t would ask for an
// enormous vector.
CBuilderMolecule::CBuilderMolecule(int atoms, int bonds)
    : m_atoms(static_cast<size_t>(std::max(atoms, 0))),
      m_bonds(static_cast<size_t>(std::max(bonds, 0)))
{
}

void CBuilderMolecule::SetAtom(int atom, int element, bool frozen,
                               const std::array<double, 3>& xyz)
{
    if (atom < 0 || atom >= AtomCount())
        return;
    m_atoms[static_cast<size_t>(atom)] = {element, frozen, xyz};
}

// A rejected call leaves the slot as it was. The range check on both ends lets the other methods
// index atoms by a bond's ends without checking again.
void CBuilderMolecule::SetBond(int bond, int atomA, int atomB, int type)
{
    if (bond < 0 || bond >= BondCount() || atomA < 0 || atomA >= AtomCount() || atomB < 0 ||
        atomB >= AtomCount() || atomA == atomB)
        return;
    m_bonds[static_cast<size_t>(bond)] = {atomA, atomB, type};
}

// The inner lists hold bond indices, not atom indices, and each set bond appears under both its
// ends.
std::vector<std::vector<int>> CBuilderMolecule::BondsOfAtoms() const
{
    std::vector<std::vector<int>> bondsOfAtoms(m_atoms.size());
    for (size_t i = 0; i < m_bonds.size(); ++i)
        if (IsSet(m_bonds[i])) {
            bondsOfAtoms[static_cast<size_t>(m_bonds[i].m_atomA)].push_back(static_cast<int>(i));
            bondsOfAtoms[static_cast<size_t>(m_bonds[i].m_atomB)].push_back(static_cast<int>(i));
        }
    return bondsOfAtoms;
}

// Judges each atom by its bond types alone, not by coordinates. One double and two single bonds
// give Trigonal, while two aromatic bonds make multiples 2 and leave the atom at Other.
std::vector<CBuilderMolecule::Shape>
CBuilderMolecule::Shapes(const std::vector<std::vector<int>>& bondsOfAtoms) const
{
    std::vector<Shape> shapes(m_atoms.size(), Shape::Other);
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        int singles = 0;
        int multiples = 0;
        int triples = 0;
        for (int bond : bondsOfAtoms[i]) {
            const int type = m_bonds[static_cast<size_t>(bond)].m_type;
            singles += type == kSingle ? 1 : 0;
            multiples += type == kDouble || type == kAromatic ? 1 : 0;
            // Any type other than single, double or aromatic lands here, so an unknown bond type
            // also keeps the atom at Other.
            triples += type == kSingle || type == kDouble || type == kAromatic ? 0 : 1;
        }
        const int bonds = static_cast<int>(bondsOfAtoms[i].size());
        // Hydrogens and atoms with fewer than two bonds stay Other, so they can neither carry a
        // rotor nor belong to a puckered ring.
        if (m_atoms[i].m_element <= 1 || bonds < 2)
            continue;
        if (singles == bonds)
            shapes[i] = Shape::Tetrahedral;
        else if (multiples == 1 && triples == 0)
            shapes[i] = Shape::Trigonal;
    }
    return shapes;
}

std::vector<bool> CBuilderMolecule::Acyclic(const std::vector<std::vector<int>>& bondsOfAtoms) const
{
    // A bond is acyclic when its ends fall apart without it.
    std::vector<bool> acyclic(m_bonds.size(), false);
    // Holds the number of the last bond whose search reached the atom, which spares clearing it
    // for every bond; -1 matches no bond.
    std::vector<int> seen(m_atoms.size(), -1);
    for (size_t b = 0; b < m_bonds.size(); ++b) {
        const CBond& bond = m_bonds[b];
        if (!IsSet(bond))
            continue;
        std::deque<int> queue{bond.m_atomA};
        seen[static_cast<size_t>(bond.m_atomA)] = static_cast<int>(b);
        bool reached = false;
        while (!queue.empty() && !reached) {
            const int atom = queue.front();
            queue.pop_front();
            for (int other : bondsOfAtoms[static_cast<size_t>(atom)]) {
                // Only this bond index is barred, so a second bond between the same two atoms
                // still joins them and makes both count as cyclic.
                if (other == static_cast<int>(b))
                    continue;
                const int next = Other(m_bonds[static_cast<size_t>(other)], atom);
                if (seen[static_cast<size_t>(next)] == static_cast<int>(b))
                    continue;
                seen[static_cast<size_t>(next)] = static_cast<int>(b);
                reached = reached || next == bond.m_atomB;
                queue.push_back(next);
            }
        }
        acyclic[b] = !reached;
    }
    return acyclic;
}

bool CBuilderMolecule::HasFurtherHeavyNeighbour(
    int atom, int bond, const std::vector<std::vector<int>>& bondsOfAtoms) const
{
    for (int other : bondsOfAtoms[static_cast<size_t>(atom)]) {
        if (other == bond)
            continue;
        const int neighbour = Other(m_bonds[static_cast<size_t>(other)], atom);
        if (m_atoms[static_cast<size_t>(neighbour)].m_element > 1)
            return true;
    }
    return false;
}

// Returns 0 when no ring of at most kLargestPuckeredRing atoms is found. The shape of `atom`
// itself is not tested here; SelectFolds does that before calling.
int CBuilderMolecule::SmallestSaturatedRing(int atom,
                                            const std::vector<std::vector<int>>& bondsOfAtoms,
                                            const std::vector<Shape>& shapes) const
{
    // Breadth first from each neighbour, around the atom, to another of its
    // neighbours: a path of d bonds closes a ring of d + 2 atoms.
    std::vector<int> neighbours;
    for (int bond : bondsOfAtoms[static_cast<size_t>(atom)]) {
        const int next = Other(m_bonds[static_cast<size_t>(bond)], atom);
        if (shapes[static_cast<size_t>(next)] == Shape::Tetrahedral)
            neighbours.push_back(next);
    }
    int smallest = 0;
    std::vector<int> distance(m_atoms.size());
    for (size_t n = 0; n < neighbours.size(); ++n) {
        std::fill(distance.begin(), distance.end(), -1);
        distance[static_cast<size_t>(neighbours[n])] = 0;
        distance[static_cast<size_t>(atom)] = 0; // never passed through
        std::deque<int> queue{neighbours[n]};
        while (!queue.empty()) {
            const int current = queue.front();
            queue.pop_front();
            const int d = distance[static_cast<size_t>(current)];
            // Paths stop at 5 bonds, which already close a ring of 7. In a six-membered ring the
            // two neighbours lie 4 bonds apart, giving 4 + 2 = 6.
            if (d + 2 >= kLargestPuckeredRing)
                continue;
            for (int bond : bondsOfAtoms[static_cast<size_t>(current)]) {
                const int next = Other(m_bonds[static_cast<size_t>(bond)], current);
                if (distance[static_cast<size_t>(next)] >= 0 ||
                    shapes[static_cast<size_t>(next)] != Shape::Tetrahedral)
                    continue;
                distance[static_cast<size_t>(next)] = d + 1;
                queue.push_back(next);
            }
        }
        // A path has the same length both ways, so each pair of neighbours is examined once.
        for (size_t m = n + 1; m < neighbours.size(); ++m) {
            const int d = distance[static_cast<size_t>(neighbours[m])];
            // Skips -1, a neighbour not reached, and 0, the start atom listed twice.
            if (d > 0 && (smallest == 0 || d + 2 < smallest))
                smallest = d + 2;
        }
    }
    return smallest;
}

// Both results are resized to match the bonds and atoms, and their old contents are dropped.
void CBuilderMolecule::SelectFolds(int rule, std::vector<int>& bondFolds,
                                   std::vector<int>& atomFolds) const
{
    const auto bondsOfAtoms = BondsOfAtoms();
    const auto shapes = Shapes(bondsOfAtoms);
    const auto acyclic = Acyclic(bondsOfAtoms);
    bondFolds.assign(m_bonds.size(), 0);
    atomFolds.assign(m_atoms.size(), 0);
    for (size_t b = 0; b < m_bonds.size(); ++b) {
        const CBond& bond = m_bonds[b];
        if (!IsSet(bond) || bond.m_type != kSingle || !acyclic[b])
            continue;
        const int number = static_cast<int>(b);
        // Turning a bond matters only if both ends carry another heavy atom. In butane the middle
        // bond passes and gets 3, while the outer ones end in a methyl group and stay 0.
        if (!HasFurtherHeavyNeighbour(bond.m_atomA, number, bondsOfAtoms) ||
            !HasFurtherHeavyNeighbour(bond.m_atomB, number, bondsOfAtoms))
            continue;
        const Shape a = shapes[static_cast<size_t>(bond.m_atomA)];
        const Shape z = shapes[static_cast<size_t>(bond.m_atomB)];
        if (a == Shape::Tetrahedral && z == Shape::Tetrahedral)
            bondFolds[b] = kFreeRotor;
        else if (a != Shape::Other && z != Shape::Other)
            bondFolds[b] = kConjugatedRotor;
    }
    if (rule != kDefaultRule)
        return;
    for (size_t i = 0; i < m_atoms.size(); ++i) {
        if (shapes[i] != Shape::Tetrahedral)
            continue;
        const int ring = SmallestSaturatedRing(static_cast<int>(i), bondsOfAtoms, shapes);
        // Only the smallest ring counts: an atom shared by a three- and a six-membered saturated
        // ring yields 3 and gets no fold.
        if (ring >= kSmallestPuckeredRing && ring <= kLargestPuckeredRing)
            atomFolds[i] = kRingPucker;
    }
}
