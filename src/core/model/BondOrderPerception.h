#pragma once

// Bond orders of residues read without them: a hetero group of a PDB file
// that the component dictionary does not list comes with single bonds only
// (from CONECT records or by distance), so a hydrogen fill would give each
// trigonal carbon a fifth bond and each carbonyl oxygen a hydrogen.  The
// orders are perceived from the geometry: the atoms' hybrids from their bond
// angles, the planarity of their neighbours and of their small rings and
// the lengths of their bonds; then each trigonal or linear atom gets its
// multiple bonds (the terminal oxygens and sulfurs of sulfur and phosphorus
// centres and the charges of nitro groups, N-oxides and nitrile oxides
// first, then a choice of double bonds over the conjugated atoms that
// leaves no trigonal carbon without one, gives every nitrogen or terminal
// atom that can share one
// over a bond short enough one too where the others allow it (a
// tetrazole's N=N, a pteridine's ring C=N), and is otherwise closest to the
// lengths of double bonds; a sulfur or phosphorus centre with a double
// bond left over shares it there with an imine's nitrogen or an ylide's
// carbon).
#include <string>
#include <vector>

class CCenter;
class CFragment;

// The orders of one group of atoms whose bonds among themselves are single:
// the number of bonds given a higher order (0 for a group without trigonal
// or linear atoms), or -1, the bonds unchanged, when its geometry gives no
// consistent assignment (a trigonal carbon no double bond can reach).
int PerceiveBondOrders(const std::vector<CCenter*>& group);

// Every group of a PDB file (a residue, or the atoms the file put in one
// residue without a residue entity being made) whose bonds are all single
// although some of its atoms are trigonal or linear gets its orders.  The
// atoms of the hetero groups that could not be given any are appended to
// `leftAlone` (a chain residue is filled as it is), and each such group is
// named in `note` (a sentence a line).  Answers the number of bonds given a
// higher order.
int PerceiveMissingBondOrders(CFragment& fragment, std::vector<const CCenter*>& leftAlone,
                              std::string& note);
