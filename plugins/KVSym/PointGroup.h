#pragma once

#include <string>

// The point group of a set of atoms.  Directions are proposed from the
// principal axes of inertia and from the atoms, pair midpoints, pair normals,
// pair differences and face centroids and normals of the sets of atoms alike
// (same element, same distance from the centre); each rotation or
// rotation-reflection about a proposed direction that brings every atom near
// an atom of its element is refined to the exact operation of the atoms it
// maps, and counts when that operation holds within the tolerance.  The
// operations found are closed under composition (a product joins when it
// holds within twice the tolerance) and the group is named from what it
// holds, so that neither the orientation nor the atom order changes the
// answer.  Before naming, operations are dropped until the atoms averaged
// over the group lie within the tolerance of the atoms: no group is named
// that no structure within the tolerance has.  The answer is the Schoenflies symbol in capitals ("C2V",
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
