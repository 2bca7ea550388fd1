#pragma once

// The orders of the spreadsheet's sort.  Both rank values by kind first, in
// the same order whichever the direction: values that are neither numbers
// nor strings (empty, binary), then strings, then numbers.  Strings follow
// the natural order of chemical names, numbers their value; a number that is
// not a number (NaN) follows every other number.
class CValue;

bool SortValueAscending(const CValue& a, const CValue& b);
bool SortValueDescending(const CValue& a, const CValue& b);
