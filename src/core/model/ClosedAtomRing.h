#pragma once

#include <vector>

class CCenter;

// Whether the atoms, walked from the first through bonds to unvisited atoms
// of the list (the first bonded one in list order each step), visit all of
// them and end bonded to the first.  False for fewer than three atoms.  Uses
// the atoms' m_ringMark as the visited flag.
bool IsRing(const std::vector<CCenter*>& atoms);
