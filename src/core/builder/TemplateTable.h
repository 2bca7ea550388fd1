#pragma once

#include "core/builder/FragmentLibrary.h"

// Appends the entries of an embedded template table to the list, in table
// order; the list must be empty, since entry numbers are list positions.
// The lines (the build has checked their form):
//   entry <number> <name>            starts a new, empty fragment
//   atom <name> <element> <hybrid> <free valence> <x> <y> <z>
//                                    AddNamedAtom; name "-" means AddAtom,
//                                    which names the atom by symbol and index
//   link <i> <j> <bond type>         AddLinkByIndex
//   ligand <i> <j>                   LinkCentroidAtom: no bond, a parent
// Blank lines and lines starting with '#' are skipped.  A line that still
// does not read stops the program, so no list is ever left half built.
void ReadTemplateTable(const char* text, CFragmentLibrary::FragmentList& list);
