#pragma once

#include "core/model/HitTest.h"

#include <array>
#include <cstdint>
#include <functional>

class CCenter;
class CGeometry;
class CMsgStack;
class COpenGLContext;
class CPickStack;
class CStatusMessage;

// Pick handlers and prompts of the measuring, defining and view tools.
// Results are change flags: 1024 when only the selection changed.

// The view tool's click: picks, toggles, extends or replaces the selection
// by the click's modifier keys; a plain click on a surface or slice also hands
// the hit to pickSurface (the molecule's graphics list).  0 when nothing changed.
using SurfacePickFn = std::function<void(const HitRecord& hit)>;
uint64_t ViewPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount,
                  const SurfacePickFn& pickSurface = SurfacePickFn());

// Deletes, from the highest fragment number down to 1, every fragment that
// holds fewer atoms of some element (2 to 103) than `counts` asks; answers
// how many were deleted.
int DeleteFragmentsBelowComposition(CGeometry& geometry, const std::array<int, 104>& counts);

// The databases tool's click: unpicks everything (1024 when anything was
// picked), then toggles the query mark of the atom or bond hit: a free
// valence (or a bond to one) between none and open branch, any other atom or
// bond between none and wild card; dummy atoms are never marked.  A changed
// mark adds 0x2000, also set in the geometry's modified word; a marked atom
// or bond is picked.
uint64_t SearchPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
// The databases tool's prompt, or the mark of the one picked atom or bond.
void SearchStatus(CStatusMessage& status, const CPickStack& stack);

// The defining tools (the double click calls the point and group handlers
// again).  Define Point: atoms and points picked, the repeat of one makes a
// point at their mean ("Point%d", 0x500).  Define Plane: three atoms or
// points (a bond or constraint gives its atoms while nothing is picked) make
// a plane ("Plane%d", 0x480); `lo`/`hi` add the classes it accepts.  Define
// Ligand Point: the repeat of an atom makes a dummy atom at the atoms' mean
// carrying a free valence (0x401).  Define CFD: the repeat of an atom makes a
// feature group of the picked atoms (0x401); a feature or group clicked is
// selected alone or, selected alone, deselected.
uint64_t DefinePointPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
uint64_t DefinePlanePick(CGeometry& geometry, const PickBuffer& buffer, int hitCount, uint32_t lo,
                         uint32_t hi);
uint64_t DefineLigandPointPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
uint64_t DefineCFDGroupPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
// A free valence 1.096 A from the ligand point along the normal of its first
// two atom parents not in line (or perpendicular to the first), bonded to it;
// nothing with fewer than two parents or no direction.
void AddLigandPointValence(CGeometry& geometry, CCenter& ligandPoint);
