#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCenter;
class CFragment;
class CGeometry;

// The state of one pharmacophore-feature perception run: the number the
// next feature group takes (groups are numbered 1, 2, 3 ... in creation order).
struct CCFDPerception
{
    int32_t m_word = 1;
};

// The hydrophobe threshold: a group's summed weighted area must exceed it.
constexpr double kHydrophobeArea = 19.0;

// Replaces the geometry's perceived features (user groups of kind 0 stay)
// by feature groups of its functional groups, aromatic rings, acceptors and
// hydrophobes; *pOut receives the number of groups made.  0, or the CPK
// library's error code (23 above 500 atoms, 11 no library) with no feature
// perceived.
int PerceiveCFDs(CCFDPerception& perception, CGeometry& geometry, int* pOut);

// The steps of the run; each answers the number of groups it made.
int PerceivePatternGroups(CCFDPerception& perception, CGeometry& geometry,
                          const std::string& pattern, const std::string& label, uint32_t kind);
int PerceiveAromaticRings(CCFDPerception& perception, CGeometry& geometry);
int PerceiveAcceptors(CCFDPerception& perception, CGeometry& geometry);
int PerceiveHydrophobes(CCFDPerception& perception, CGeometry& geometry);
// Each atom's hydrophobic weight (CCenterExtras::m_featureWeight) from its
// element, its neighbourhood and the groups already made.
void AssignHydrophobicWeights(CFragment& fragment);
// The atoms one, two and three bonds out from the atom.
void NeighborShells(const CCenter& atom, std::vector<CCenter*>& shell1,
                    std::vector<CCenter*>& shell2, std::vector<CCenter*>& shell3);
