#pragma once

#include <array>
#include <vector>

// A builder molecule: atoms and bonds numbered from 0 as the builder calls
// number them, and the default-fold rule of VUZar.h.  Calls with numbers
// outside the counts given at creation are ignored.
class CBuilderMolecule
{
public:
    CBuilderMolecule(int atoms, int bonds);

    void SetAtom(int atom, int element, bool frozen, const std::array<double, 3>& xyz);
    void SetBond(int bond, int atomA, int atomB, int type);

    // One fold per bond and per atom, in their numbering.
    void SelectFolds(int rule, std::vector<int>& bondFolds, std::vector<int>& atomFolds) const;

    int AtomCount() const { return static_cast<int>(m_atoms.size()); }
    int BondCount() const { return static_cast<int>(m_bonds.size()); }

private:
    struct CAtom
    {
        int m_element = 0;
        bool m_frozen = false;
        std::array<double, 3> m_xyz = {0.0, 0.0, 0.0};
    };
    struct CBond
    {
        int m_atomA = -1; // -1: unset
        int m_atomB = -1;
        int m_type = 0;
    };
    enum class Shape
    {
        Tetrahedral,
        Trigonal,
        Other,
    };

    bool IsSet(const CBond& bond) const { return bond.m_atomA >= 0 && bond.m_type > 0; }
    // Per atom, the set bonds' numbers.
    std::vector<std::vector<int>> BondsOfAtoms() const;
    std::vector<Shape> Shapes(const std::vector<std::vector<int>>& bondsOfAtoms) const;
    // Per bond: whether it lies on no ring.
    std::vector<bool> Acyclic(const std::vector<std::vector<int>>& bondsOfAtoms) const;
    bool HasFurtherHeavyNeighbour(int atom, int bond,
                                  const std::vector<std::vector<int>>& bondsOfAtoms) const;
    // The smallest ring through the atom that keeps to tetrahedral atoms; 0
    // when there is none of at most 7 atoms.
    int SmallestSaturatedRing(int atom, const std::vector<std::vector<int>>& bondsOfAtoms,
                              const std::vector<Shape>& shapes) const;
    int Other(const CBond& bond, int atom) const
    {
        return bond.m_atomA == atom ? bond.m_atomB : bond.m_atomA;
    }

    std::vector<CAtom> m_atoms;
    std::vector<CBond> m_bonds;
};
