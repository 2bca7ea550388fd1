#pragma once

#include <string>

class CFragment;

// A text that two fragments share exactly when they hold the same compound:
// the graph of the heavy atoms (element, mass number, formal charge, the
// number of hydrogens bonded to each) with its bond types, under a
// numbering that depends on the graph alone, not on the order of atoms and
// bonds or on the coordinates.  Hydrogens bonded to no heavy atom are
// atoms of the graph.
std::string CompoundKey(const CFragment& fragment);
