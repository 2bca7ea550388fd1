#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCenter;
class CLink;

// Graph walks over atoms and bonds: the flood fills behind "which atoms move
// with this side of a bond", segment numbering, and the ligand search that
// turns multi-hapto metal-ligand bonds into one bond to a centroid atom.

// The mark-and-count fills CCenter::FloodFill, CLink::FloodFill and their
// bonds-only forms are defined with these walks in Ligands.cpp.

// Gives every atom connected to pAtom whose segment is still 0 the segment of
// pAtom: through bonds, atom children, and the atom parents of a dummy atom.
void FillSegment(CCenter* pAtom);

// Appends to v = [A, B, ...] the atoms, in list order and other than B, that
// are reached from B without the A-B bond; with includeA set A is a barrier
// that counts as reached.  Answers whether A was reached (a ring), always true
// with includeA.  Uses the m_mark of every atom and link given.
bool CollectMovingSide(const std::vector<CCenter*>& atoms, const std::vector<CLink*>& links,
                       std::vector<CCenter*>& v, bool includeA);
// The same through bonds only, cutting every bond between A and B.
bool CollectBondSide(const std::vector<CCenter*>& atoms, const std::vector<CLink*>& links,
                     std::vector<CCenter*>& v);

// Proposes the name of a new entity of a class word (QV_ATOM with an element
// number, or QV_BOND) from the owning geometry's counters.
using NewEntityNameFn = std::function<std::string(uint64_t classWord, int element)>;

// For every metal atom, replaces each ligand that is bonded to it through two
// or more adjacent atoms (a ring, a chain, or a bonded pair such as
// eta-2 ethylene) by one centroid atom whose parents are the ligand atoms,
// single-bonded to the metal.  The old metal-ligand bonds are deleted without
// leaving free valences and removed from `links`; anything their deletion
// flagged besides them (a ring or constraint on such a bond) stays in its
// owner's list for the caller's purge.  New atoms and bonds are appended.
// Then renumbers the segments, writing their count to numberOfSegments.
// Answers the number of ligands replaced.
int FindLigands(std::vector<std::unique_ptr<CCenter>>& atoms,
                std::vector<std::unique_ptr<CLink>>& links, const NewEntityNameFn& newName,
                int& numberOfSegments);
