#pragma once

#include <cstdint>

// Element data shared by the builder, the readers and the drawing: period
// rows, the isotope table and the default bond-length estimate.  Symbols,
// names and atomic weights live in the colour table's element entries
// (g_colorTable), never here.

// The 0-based period row of an element: 0 for Z <= 2 (and Z <= 0), 1 up to
// neon, 2 up to argon, 3 up to krypton, 4 up to xenon, 5 up to radon, 6 above.
int ElementPeriodRow(int atomicNumber);

constexpr int kIsotopeElements = 104; // rows 0..103; row 0 is empty
constexpr int kIsotopesPerElement = 9;

// Known isotope mass numbers per atomic number, the default first; a row ends
// at its first 0 (a full row of nine has none).
extern const int32_t IsotopeTable[kIsotopeElements][kIsotopesPerElement];

// The default mass number of an element (the first entry of its isotope row);
// 0 for element 0 and for elements beyond the table.
int32_t DefaultMassNumber(int atomicNumber);

// Estimated bond length in angstrom for two atoms given by element and hybrid
// code, and a bond type (1 single, 2 double, 3 triple, 4 quadruple,
// 5 aromatic; others count as single).  Element 0 stands for carbon when its
// hybrid code is 7 (a centroid atom), else for hydrogen.  Pairs without a
// tabulated value fall back to a length by the period rows of both elements.
double EstimateBondLength(int elementA, int hybridA, int elementB, int hybridB, int bondType);
