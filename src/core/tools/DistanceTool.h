#pragma once

#include "core/model/HitTest.h"

#include <cstdint>

class CGeometry;
class CPickStack;
class CStatusMessage;

// The measure-distance tool (mode 0x80) and the constrain-distance tool
// (mode 0x400): their click handlers keep the picks on the geometry's pick
// stack and answer 0 (nothing changed) or 1024 (the picks changed); their
// status functions fill the record from the picks alone.

// Atoms, points, features, planes, bonds and distance constraints; a bond
// clicked after one of its atoms replaces it and shows its length.
uint64_t DistancePick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
// Two atoms, or a bond or distance constraint alone; a bond clicked after one
// of its atoms adds its other atom.
uint64_t DistanceConstraintPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
void DistanceStatus(CStatusMessage& status, CPickStack& stack);
void DistanceConstraintStatus(CGeometry& geometry, CStatusMessage& status);
