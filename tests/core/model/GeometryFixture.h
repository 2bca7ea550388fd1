#pragma once

#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"

#include <string>
#include <vector>

// Small molecules built into a geometry for the geometry tests.
inline CCenter* AddTestAtom(CGeometry& geometry, const std::string& name, int element, double x,
                            double y = 0.0, double z = 0.0)
{
    return geometry.AddNamedAtom(name, element, element == 1 ? 1 : 4, 0, x, y, z);
}

inline CLink* AddTestBond(CGeometry& geometry, CCenter* pA, CCenter* pB, int type = 1)
{
    return geometry.AddNamedLink("", pA, pB, type);
}

// Toluene: ring carbons C1..C6 (indices 0..5), methyl carbon C7 (6), one
// hydrogen on each of C2..C6 and three on C7.  Answers the C1-C7 bond.
inline CLink* BuildToluene(CGeometry& geometry)
{
    std::vector<CCenter*> ring;
    for (int i = 0; i < 6; ++i)
        ring.push_back(AddTestAtom(geometry, "C" + std::to_string(i + 1), 6, i, 1.0));
    for (int i = 0; i < 6; ++i)
        AddTestBond(geometry, ring[i], ring[(i + 1) % 6], CLink::kAromatic);
    CCenter* pMethyl = AddTestAtom(geometry, "C7", 6, 0.0, 3.0);
    CLink* pBond = AddTestBond(geometry, ring[0], pMethyl);
    for (int i = 1; i < 6; ++i)
        AddTestBond(geometry, ring[i], AddTestAtom(geometry, "H" + std::to_string(i), 1, i, -1.0));
    for (int i = 0; i < 3; ++i)
        AddTestBond(geometry, pMethyl,
                    AddTestAtom(geometry, "H" + std::to_string(6 + i), 1, i, 4.0));
    geometry.RenumberSegments();
    return pBond;
}
