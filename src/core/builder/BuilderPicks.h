#pragma once

#include "core/model/HitTest.h"

#include <cstdint>

class CGeometry;
class CMsgStack;

// The builder's pick handlers.  Bit 0x1 (CHANGE_STRUCTURE) of a result means
// the structure changed; 1024 that only the selection did.

// Makes the fragment of the atom, bond or peptide residue hit the geometry's
// current fragment and answers its number; 0 when nothing was hit.
int PickFragment(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
// The delete tool's click: deletes the picks when one of them is clicked
// (another click only unpicks: 1024), else the entity hit, leaving free
// valences on its remaining heavy neighbours and re-flooding its segment.
// With Shift it picks the hit entity's whole fragment instead (1024).
// Bonds are not deleted by a click.
uint64_t DeletePick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
// Deletes every picked entity with its dependants; the change bits.
uint64_t DeletePickedEntities(CGeometry& geometry);
// The break-bond tool's click: deletes the bond hit, leaving a free valence
// on each atom where the other was, and splits its segment; 1 when a bond was
// broken.  A bond to a free valence is refused with the warning "Free
// valences cannot be broken." and 0.
uint64_t BreakBond(CGeometry& geometry, const PickBuffer& buffer, int hitCount,
                   CMsgStack& messages);
// Control double click in the add tool: inverts the configuration of the
// atom hit; 1 when it changed.
uint64_t AddControlDoubleClickPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);

// TODO: adding atoms and templates comes with the builder's template
// library; until then the add tool's click and double click do nothing
// (answer 0) beyond noting the call.
uint64_t AddPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount, CMsgStack& messages);
uint64_t AddDoubleClickPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount,
                            CMsgStack& messages);
// TODO: peptide termination comes with the peptide builder; 0 until then.
int TerminatePeptideChains(CGeometry& geometry, uint32_t lo, uint32_t hi);
