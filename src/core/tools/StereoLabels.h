#pragma once

class CFragment;

// Beyond this many atoms no R/S labels are assigned (all 0).
constexpr int kMaxStereoLabelAtoms = 200;

// Sets every atom's R/S label (CCenter::m_stereoCenter: 1 R, 2 S, 0 for an
// atom that is no stereocentre) from the positions by the Cahn-Ingold-Prelog
// priorities: atomic number, then mass number, sphere by sphere, multiple
// bonds counted through duplicate atoms.  A centre is an atom with four
// bonded neighbours of four different priorities.  Sets each atom's serial
// index to its list position.
void AssignRSLabels(CFragment& fragment);
