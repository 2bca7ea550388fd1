#pragma once

#include "core/model/HitTest.h"

#include <cstdint>

class CGeometry;
class CPickStack;
class CStatusMessage;

// The measure-dihedral tool (mode 0x200) and the constrain-dihedral tool
// (mode 0x1000).  The four picks form the chain 1-2-3-4 about the axis 2-3;
// bonds extend the chain at its ends.  (lo, hi) are the classes accepted
// besides atoms and bonds: points for measuring, none for constraining.
uint64_t DihedralPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount, uint32_t lo,
                      uint32_t hi);
void DihedralStatus(CStatusMessage& status, CPickStack& stack);
void DihedralConstraintStatus(CGeometry& geometry, CStatusMessage& status);
