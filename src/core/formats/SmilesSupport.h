#pragma once

#include "core/model/Fraction.h"

#include <vector>

class CCenter;
class CCycle;
class CFragment;

// Helpers shared by the SMILES completion, aromaticity and placement files.

// Ring entities for the smallest ring (3 to maxSize atoms) through each bond
// that is not yet in a ring; answers how many were made.  Stands in for the
// fragment's own ring perception until the model offers it.
int PerceiveSmallRings(CFragment& fragment, int maxSize);

// The ring entities of the fragment in list order.
std::vector<CCycle*> RingsOf(const CFragment& fragment);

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

// Turns p by angleRadians about the unit axis through origin (right-handed).
void RotatePoint(double p[3], const double origin[3], const double axis[3], double angleRadians);
