#pragma once

#include <string>

// The point group of a set of atoms, found from candidate symmetry elements:
// the principal axes of inertia, and the directions through the atoms, the
// midpoints of atom pairs and the normals of atom pairs of the smallest and small sets
// of atoms alike (same element, same distance from the centre).  An element
// counts when it maps every atom onto an atom of its element within the
// tolerance.  The answer is the Schoenflies symbol in capitals ("C2V",
// "D*H", "TD"); PrettyGroupName gives the printed form ("C2v").

struct CPointGroupInput
{
    int m_count = 0;
    const int* m_pElements = nullptr;
    const double* m_pCoordinates = nullptr; // 3 per atom, angstrom
    double m_tolerance = 0.01;              // angstrom
};

struct CPointGroupResult
{
    std::string m_name;
    double m_centre[3] = {0, 0, 0};
    // Rows: the principal axes of inertia, smallest moment first.
    double m_axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

CPointGroupResult FindPointGroup(const CPointGroupInput& input);

// Capital symbol to printed symbol: letters after the first in lower case.
std::string PrettyGroupName(const std::string& name);
