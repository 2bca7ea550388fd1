#pragma once

class CConformerLibrary;
class CFragment;

// Beyond this many atoms no R/S labels are assigned (all 0).
constexpr int kMaxStereoLabelAtoms = 200;

// Sets every atom's R/S label (CCenter::m_stereoCenter: 1 R, 2 S, 0 for an
// atom that is no stereocentre) through the conformer library, which ranks
// by the Cahn-Ingold-Prelog priorities (atomic number, then mass number).
// Sets each atom's serial index to its list position.  A fragment of more
// than kMaxStereoLabelAtoms atoms gets all labels 0 without a library call.
// False, labels unchanged, only when the library is not available.
bool AssignRSLabels(CFragment& fragment);
bool AssignRSLabels(CFragment& fragment, CConformerLibrary& library);
