#pragma once

#include "core/model/Geometry.h"

#include <cstdint>

// Enumerates the tautomers of a structure.  A position is a pair of bit
// patterns of equal popcount over the movable hydrogens and their sites, the
// first in the high word, the second in the low word.
// TODO: the movable hydrogens and sites come with the structure tools; until
// then a structure has none, every position is the first, Run finds no
// tautomers (false) and a step builds the starting structure again.
class CTautomerEnumerator
{
public:
    // True when the structure has tautomers.
    bool Run(CGeometry& geometry);
    // Restarts from a copy of the geometry at the first position.
    void Start(const CGeometry& geometry);
    uint64_t Position() const;
    // Steps to the next / previous position (wrapping round) and builds that
    // tautomer into the geometry; answers the new position.
    uint64_t Next(CGeometry& geometry);
    uint64_t Previous(CGeometry& geometry);

private:
    void Build(CGeometry& geometry) const;

    CGeometry m_start;
    uint32_t m_first = 0;
    uint32_t m_second = 0;
    uint32_t m_limit = 1; // 2 to the power of the movable entries
};

// The program's one enumerator, which the tautomer tool restarts from the
// focus molecule and the mode bar and the tautomer list step through.
CTautomerEnumerator& TautomerEnumerator();
