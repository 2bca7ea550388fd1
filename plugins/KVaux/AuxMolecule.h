#pragma once

#include <string>
#include <vector>

// A molecule as the program hands it to the library.
struct CAuxAtom
{
    int m_element = 0; // plain atomic number
    int m_massNumber = 0;
    int m_frozen = 0;
    double m_position[3] = {0.0, 0.0, 0.0};
};

struct CAuxBond
{
    int m_atomA = -1;
    int m_atomB = -1;
    int m_type = 1;
};

struct CAuxConstraint
{
    int m_atoms[4] = {-1, -1, -1, -1};
    double m_value = 0.0;
    double m_second = 0.0;
};

// An arrow by its atoms: the tail (one atom or a bond's two), the head (one
// atom, or two: a bond or a pair to be bonded).
struct CAuxArrow
{
    int m_tail[2] = {-1, -1};
    int m_head[2] = {-1, -1};
};

struct CAuxMolecule
{
    std::vector<CAuxAtom> m_atoms;
    std::vector<CAuxBond> m_bonds;
    std::vector<CAuxConstraint> m_constraints;
    std::vector<CAuxArrow> m_arrows;
    // Set by a reaction match.
    std::string m_reactionName;
    bool m_refine = false;
    std::vector<CAuxConstraint> m_reactionConstraints;

    bool HasAtom(int atom) const { return atom >= 0 && atom < static_cast<int>(m_atoms.size()); }
    bool Bonded(int a, int b) const;
};
