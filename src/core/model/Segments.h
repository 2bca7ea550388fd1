#pragma once

#include <memory>
#include <vector>

class CCenter;

// Numbers the connected components of a fragment's atoms 1..n, in atom list
// order, in each atom's segment field and answers n (0 for no atoms).  The
// fragment keeps n as its number of segments and makes segment 1 current.
int RenumberSegments(const std::vector<std::unique_ptr<CCenter>>& atoms);
