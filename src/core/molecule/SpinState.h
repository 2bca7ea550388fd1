#pragma once

// Whether a calculation's spin state is one the molecule's electrons can
// have, and the spin state a molecule read from a file starts from.
#include <string>

class CCalculations;
class CFragment;
class CGeometry;
class CMolecule;

// The electrons of the fragment's atoms (dummy atoms have none) at the total
// charge.
int ElectronCount(const CFragment& fragment, int charge);

// Whether the electrons can be in the spin state: an even count needs an odd
// multiplicity and the other way round, and there are no more unpaired
// electrons than electrons.
bool SpinStateFits(int electrons, int multiplicity);

// The multiplicity the atoms' radical codes give: one more than their
// unpaired electrons, one for a doublet centre, two for a triplet one and
// none for a singlet one (its two electrons paired).  1 without radicals.
int RadicalMultiplicity(const CFragment& fragment);

// The total charge the atoms' formal charges give: their sum, to the
// nearest whole charge (a charge spread over a group in fractions adds up).
int FormalChargeSum(const CFragment& fragment);

// A molecule read from a file starts its calculation at the charge its
// formal charges give and in the spin state its radicals give.
void StartSpinStateFromAtoms(CGeometry& geometry);

// Empty when the engine that would run the description on the molecule has
// no spin to check (the force field, a similarity search, a description no
// engine takes, which fails with its own reason) or the spin state fits the
// molecule's electrons at the description's charge; otherwise why not,
// naming the molecule, and the sum of its atoms' formal charges when they
// carry any and it is not the charge asked for.
std::string SpinMismatch(const CCalculations& calculations, const CMolecule& molecule);
