#pragma once

class CCenter;

// The distance from an atom to a ligand centre (a centroid atom standing on
// the atoms of a pi ligand) bound to it: the atom stands at its bond length
// from each of the ligand's atoms, as the iron of ferrocene stands 2.06 A
// from the ring carbons and 1.68 A from the ring's centre.  Zero when the
// centre stands on no atoms or they lie too far from it for that.
double LengthToLigandCentre(const CCenter& atom, const CCenter& centre);
