#pragma once

#include "core/model/Entity.h"

#include <vector>

class CCenter;
class CEntityArena;
class CFragment;

// The hydrogens an aromatic system takes beyond what its bond orders leave
// open.  Counted 1.5 a bond, a nitrogen with two aromatic bonds is full: right
// for pyridine, but pyrrole, imidazole, indole or uracil lose their N-H and
// the ring is left open-shell.  So an aromatic system (atoms joined by
// aromatic bonds) is filled as one whole, such that it can be written with
// alternating single and double bonds: each atom with a valence left after
// its aromatic bonds counted single gets one of them double, except that a
// neutral nitrogen, phosphorus or arsenic with two aromatic bonds and nothing
// else may instead take a hydrogen and lend its lone pair to the ring, as in
// an odd ring it must.  Of the ways to choose those atoms, the one with the
// most rings (each the smallest through one of the aromatic bonds, and the
// whole system) of 4n + 2 pi electrons wins, then the one with fewer
// hydrogens, then the one with more N-H beside a ring carbonyl or another
// ring nitrogen (the tautomers found), then the first in atom order.  A
// system that cannot be written so keeps the plain count, as does one
// holding a metal or a dummy atom, or too large to weigh (over 500 atoms or
// 12 such candidates).
class CAromaticHydrogens
{
public:
    explicit CAromaticHydrogens(const CFragment& fragment);

    // The hydrogens the atom takes beyond its own count (0 or 1).
    int ExtraFor(const CCenter* pAtom) const;
    // CCenter::FillFreeValences, and then the atom's extra hydrogen as far
    // as its placement kind has room; with hybrid 0 the hybrid code counts
    // it.  Answers the number of free valences created.
    int Fill(CCenter& atom, CreatedEntities& created, int hybrid, CEntityArena* pArena) const;
    // The atoms that take one, in atom order.
    const std::vector<const CCenter*>& LonePairAtoms() const { return m_lonePairAtoms; }

private:
    std::vector<const CCenter*> m_lonePairAtoms;
};
