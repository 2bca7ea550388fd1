#pragma once

#include "core/model/HitTest.h"

#include <cstdint>

class CGeometry;
class CPickStack;
class CStatusMessage;

// The measure-angle tool (mode 0x100) and the constrain-angle tool (mode
// 0x800).  One click handler serves both: (lo, hi) are the classes it accepts
// besides atoms and bonds (points, planes and features for measuring, none
// for constraining).  The second pick is the vertex; a bond stands for its
// two atoms and is turned so that its shared atom becomes the vertex.
uint64_t AnglePick(CGeometry& geometry, const PickBuffer& buffer, int hitCount, uint32_t lo,
                   uint32_t hi);
void AngleStatus(CStatusMessage& status, CPickStack& stack);
void AngleConstraintStatus(CGeometry& geometry, CStatusMessage& status);
