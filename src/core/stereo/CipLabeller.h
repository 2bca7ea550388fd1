#pragma once

#include <vector>

// One atom as the labeller sees it: atomic number, mass number (0 for the
// natural isotope mixture) and position.
struct CCipAtom
{
    int m_element = 0;
    int m_massNumber = 0;
    double m_position[3] = {0.0, 0.0, 0.0};
};

// One bond between two atoms (0-based indexes) with the model's bond type
// (1 single, 2 double, 3 triple, 4 quadruple, 5 aromatic, others single).
struct CCipBond
{
    int m_atomA = 0;
    int m_atomB = 0;
    int m_type = 1;
};

// Stereo label values, as the atoms keep them and the SMILES writer reads them.
constexpr int kCipNone = 0;
constexpr int kCipR = 1;
constexpr int kCipS = 2;

// The R/S label of every atom from the positions by the Cahn-Ingold-Prelog
// priorities: atomic number, then mass number, sphere by sphere, multiple
// bonds counted through duplicate atoms.  A centre is an atom with four
// bonded neighbours of four different priorities.  Bonds naming an atom
// outside the list are ignored.
std::vector<int> ComputeCipLabels(const std::vector<CCipAtom>& atoms,
                                  const std::vector<CCipBond>& bonds);
