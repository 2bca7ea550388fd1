#pragma once

#include "core/model/Entity.h"

#include <cstdint>
#include <vector>

class CGeometry;

// Adding and removing entities of a geometry the way the builder does it:
// new entities get default names, deletions leave replacement free valences,
// and the pick stack never keeps an entity that is gone.

// Adds the atoms and bonds of the list (free valences and their bonds),
// naming bonds and unnamed atoms by the geometry's default names; other
// entities are dropped.  Empties the list; answers whether any was added.
bool AddReplacementEntities(CGeometry& geometry, CreatedEntities& entities);
// The same for long lists, without a name search: bonds are named "Bond%d"
// and unnamed atoms "H%d", numbered on from the highest numbers of such names
// in the geometry (prefix compared without case, digits only after it).
void AddReplacementEntitiesNumbered(CGeometry& geometry, CreatedEntities& entities);
// Clears the picks, the selected bond and its rotating side, deletes each entity with its dependants, adds the
// replacement free valences, purges and renumbers the segments.  Answers the
// change bits.
uint64_t DeleteEntities(CGeometry& geometry, const std::vector<CEntity*>& entities);
// Deletes one entity as DeleteEntities does (without renumbering) and marks
// the geometry modified with the resulting bits, which it answers.
uint64_t RemoveAtom(CGeometry& geometry, CEntity* pEntity);
// The same for several entities in one deletion, deleted in list order and
// purged once (one pass over the lists, not one per entity).
uint64_t RemoveEntities(CGeometry& geometry, const std::vector<CEntity*>& entities);

// Gives every entity of the source a unique name in the target (its own when
// free, else the next default name of its class), group entities first, then
// atoms, bonds, constraints, points, planes and arrows, and moves it to the
// end of the target's lists; the source is left empty.
void AppendFragment(CGeometry& target, CGeometry& source);
// Deletes every atom and bond of segment n (no free valences are left
// behind), clears the picks, purges and renumbers the segments; answers n.
int DeleteFragment(CGeometry& geometry, int segment);
// Deletes every atom and bond outside segment n in the same way; answers n.
int DeleteOtherFragments(CGeometry& geometry, int segment);
