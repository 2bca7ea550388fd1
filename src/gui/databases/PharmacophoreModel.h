#pragma once

#include <array>
#include <string>
#include <vector>

class CCFDList;
class CCenter;
class CEntity;
class CMolecule;

// Filters a bound ligand's perceived features against its receptor for
// pharmacophore extraction: hydrophobes stay, donors and acceptors stay only
// beside a receptor nitrogen or oxygen, and excluded-volume spheres may line
// the site.  The kept features are added to the molecule as "cfd<n>".
//
// selection: one ligand atom (the ligand's atoms are then appended) or every
// ligand atom.  partners: receptor residues holding hydrogen-bond partners,
// one entry per partner atom and feature.  Answers 0; 1 "No atoms in
// molecule?", 2 "Nothing is selected", 3 "No Atom Selected", or 11 "No
// potential hydrogen bond pairs found" (features made so far stay).
// gridBounds (min xyz, max xyz), when given, is the box of the neighbour grid
// instead of the atoms' own: a part of a complex cut around the ligand is then
// searched cell for cell as the whole complex would be.
int BuildPharmacophoreModel(CMolecule& molecule, const CCFDList& features,
                            std::vector<CEntity*>& selection, std::vector<CEntity*>& partners,
                            std::string& message, const double* gridBounds = nullptr);

// Marks the atoms bonded to atom within its residue (stopping at hydrogen and
// the metals) with 1 and appends them to selection, in depth-first order.
int MarkConnectedAtoms(CMolecule& molecule, CCenter* pAtom, std::vector<CEntity*>& selection,
                       const CEntity* pResidue);

// Removes, one at a time, the candidate with the most others closer than the
// excluded-volume spacing (the first to reach that count when the close pairs
// are visited i before j, i tested before j), until no pair is that close or
// one candidate is left.  Answers the kept indexes in their order.
std::vector<int> ThinExcludedVolumeCandidates(const std::vector<std::array<double, 3>>& points);
