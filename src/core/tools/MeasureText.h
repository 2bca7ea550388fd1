#pragma once

#include "core/model/HitTest.h"

#include <cstdint>
#include <string>
#include <vector>

class CEntity;
class CPickStack;

// What the measuring tools share: labels, formulas and values of their status
// texts (8-bit Latin-1), and the hit and pick-stack steps of their handlers.

// "Å" and "°" as Latin-1 bytes.
constexpr const char* kAngstromFormat = "%.3f \xC5";
constexpr const char* kDegreeFormat = "%.2f\xB0";

// The names of the first `count` picks, in pick order.
std::vector<std::string> PickedNames(const CPickStack& stack, int count);
// function + "(" + the names joined by "," + ")": each missing name of
// `total` shows as three blanks, and no names at all as one blank each.
std::string MeasureLabel(const std::string& function, const std::vector<std::string>& names,
                         int total);
// "=@" + function + "(" + each name through QuoteIfNeeded, joined by "," + ")".
std::string MeasureFormula(const std::string& function, const std::vector<std::string>& names);
// A value printed with one of the formats above.
std::string FormatMeasure(const char* format, double value);

// Pops the newest picks, clearing their marks, down to `count`.
void TrimPicks(CPickStack& stack, int count);
void ClearPicks(CPickStack& stack);

// The nearest hit of the classes in the mask, or null.
CEntity* NearestHit(const PickBuffer& buffer, int hitCount, uint64_t mask);
// A bond or a two-parent constraint with two distinct parents; a damaged one
// (a file can carry it) stands for no line.
bool HasTwoEnds(const CEntity& entity);
// The class word lies in the mask.
bool IsOf(const CEntity& entity, uint64_t mask);
