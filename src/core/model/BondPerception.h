#pragma once

#include "core/model/Entity.h"

#include <cstdint>
#include <utility>
#include <vector>

class CCenter;
class CFragment;

// Bonds perceived from geometry: covalent bonds between atoms closer than
// their bonding radii, and hydrogen bonds by distance and angle.

// The bonding radius of an element in angstrom (atomic numbers 0..111; 0
// outside the table, so such atoms only bond within their partner's radius).
double BondingRadius(int element);

// The pairs of the listed atoms that lie within the sum of their effective
// radii (the bonding radius times the preferences' metal or non-metal
// bonding scale), as positions in the list, lower first, in the order of the
// all-pairs walk.  Bonds already there are not looked at.
std::vector<std::pair<uint32_t, uint32_t>>
PairsWithinBondingDistance(const std::vector<const CCenter*>& atoms);

// The most bonds an atom of the element takes by distance: its usual
// highest valence (hydrogen and the halogens 1, oxygen 2, carbon and
// nitrogen 4, sulfur and phosphorus 6), 12 for the metals and the rest.
int MostBondsByDistance(int element);

// The pairs of PairsWithinBondingDistance that bonds by distance take, in
// the same order: the nearest first (to within a ten-thousandth of the
// longest reach), each atom only while its bonds (those it has and those
// taken here) stay within MostBondsByDistance, so that a cloud of atoms too
// near each other is not bonded every atom to every one.  Pairs already
// bonded are left out.  The bound costs time in proportion to the pairs
// within reach; only the pairs answered are sorted.
std::vector<std::pair<uint32_t, uint32_t>>
BoundedBondingPairs(const std::vector<const CCenter*>& atoms);

// The pairs of the listed atoms at most `reach` apart, in the same form and
// order.
std::vector<std::pair<uint32_t, uint32_t>>
PairsWithinDistance(const std::vector<const CCenter*>& atoms, double reach);

// Creates a single bond between every two atoms that are not bonded yet and
// lie within the sum of their effective radii (the bonding radius times the
// preferences' metal or non-metal bonding scale).  New bonds come in the
// order of the all-pairs walk (first atom ascending, then second), each
// appended to `created` with its frame computed; the caller adopts them.
// Answers how many were made.  A spatial grid keeps the cost near linear.
int ConnectAtomsByDistance(CFragment& fragment, CreatedEntities& created);

// Creates hydrogen bonds from donor hydrogens (bonded to N, O or F) to
// acceptor O, F and N atoms 1.6 to 2.1 angstrom away at an angle above 120
// degrees at the hydrogen.  Answers how many.
int PerceiveHydrogenBonds(CFragment& fragment);

// Removes the hydrogen bonds that no longer meet the criteria (a hydrogen
// without bonds keeps its own), then perceives new ones; answers their count.
int RefreshHydrogenBonds(CFragment& fragment);
