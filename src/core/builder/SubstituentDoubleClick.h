#pragma once

#include "core/model/Fragment.h"

#include <cstdint>

class CCenter;
class CFragmentLibrary;
class CGeometry;

// The change bit of the geometry's group entities (its group list).
constexpr uint64_t kChangeGroupEntities = kPurgedMetas;

// The substituent page's double click on an atom: for the atom-type families
// (10, 11 and 12) the atom becomes a variable position, carrying a copy of
// the family's attachment point named after the family's label.  Answers
// kChangeGroupEntities (the geometry is marked so) when a point was added;
// 0 for another family, a family without point, or an atom that already
// carries one.
uint64_t AddSubstituentPoint(CGeometry& geometry, CCenter* pAtom, const CFragmentLibrary& library);
