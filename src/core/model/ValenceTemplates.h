#pragma once

#include "core/model/Entity.h"

class CCenter;

// Free valences in linear, trigonal or tetrahedral geometry.  Each adds
// `count` new hydrogens flagged as free valences to the atom, each bonded to
// it by a single bond at the standard length, with directions taken from the
// atom's existing neighbours.  The new atom, then its bond, are appended to
// `created` for each free valence; the caller adopts them into a fragment.
// Counts (and neighbour counts) the geometry has no template for add nothing.
// Inside a residue the new atoms are ordinary hydrogens named by
// CCenter::HydrogenName and members of the residue.
void AddLinearFreeValences(CCenter& atom, int count, CreatedEntities& created);
void AddTrigonalFreeValences(CCenter& atom, int count, CreatedEntities& created);
void AddTetrahedralFreeValences(CCenter& atom, int count, CreatedEntities& created);
