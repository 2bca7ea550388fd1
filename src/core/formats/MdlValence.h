#pragma once

// The MDL valence model: the implicit hydrogens a molfile atom carries.
//
// bondOrderSum is the sum of the orders of the atom's explicit bonds (bonds
// to hydrogen atoms of the file included), radicalElectrons its unpaired
// electrons ("M  RAD": 1 for a doublet, 2 for a singlet or triplet), and
// valenceField the atom block's valence (0 unset, 1 to 14 the atom's whole
// valence, 15 none).  Main-group atoms take the lowest of their element's
// valences that holds their bonds; a charge moves the atom along its period
// (N+ counts as C, O- as F).  Metals other than those of groups 1 and 2,
// charged metals and noble gases carry none.
int MdlImplicitHydrogens(int element, int charge, int bondOrderSum, int radicalElectrons,
                         int valenceField);
