#pragma once

#include <string>

class CCenter;
class CGeometry;

// The SYBYL vocabulary: 35 numbered atom types (codes 0..34) with their names,
// elements, hybrid codes and MOL labels, and the bond codes (1 single,
// 2 double, 3 triple, 4 amide, 5 aromatic, 8 dummy, 9 unknown, 10 not
// connected).

constexpr int kSybylTypeCount = 35;
constexpr int kSybylDummy = 26;
constexpr int kSybylAmideNitrogen = 28;
constexpr int kSybylCarbon2 = 2;
constexpr int kSybylBondAmide = 4;
constexpr int kSybylBondUnknown = 9;
constexpr int kSybylBondNotConnected = 10;

// The code (0..32) whose name equals the text without regard to case; 0 when
// none does (the same as the empty name).
int SybylTypeIndex(const std::string& name);
// The element of a code; 0 outside 0..34.
int SybylTypeElement(int code);
// The hybrid of a code; a negative code gives its absolute value (0 for the
// one without), 0 above 34.
int SybylTypeHybrid(int code);
// The type name ("C.3"); "" for codes without one.
const char* SybylTypeName(int code);
// The label the MOL writer prints before the atom number; "" for codes without one.
const char* SybylMolLabel(int code);
// The MOL2 name of a bond code ("1", "am", "un" ...); "" for codes without one.
const char* SybylBondName(int code);

// Gives every atom (CCenter::m_sybylType) and bond (CLink::m_sybylBondType)
// its SYBYL type from its element, hybrid code and bonds; an atom whose
// element row has no matching condition is typed by its bond counts alone
// where its element has a type.  Counts the atoms left below 1 and the bonds
// given the unknown code; answers their sum.
int AssignSybylTypes(CGeometry& geometry, int& unmappedAtoms, int& unmappedBonds);

// The hybrid code the SYBYL readers give an atom from its bonded neighbours:
// their number, or 50 when there are 7 or more.
int HybridFromNeighbourCount(const CCenter& atom);
