#pragma once

class CFragment;

// Expands united atoms: every atom whose scratch mark (m_mark) holds a
// non-zero hydrogen code gets code % 10 free valences, in linear (code below
// 21), trigonal (21 to 30) or tetrahedral (31 and above) geometry.  The new
// atoms and bonds join the fragment under unused default names; the marks are
// cleared.  Answers the number of hydrogens added.
int AddUnitedAtomHydrogens(CFragment& fragment);
