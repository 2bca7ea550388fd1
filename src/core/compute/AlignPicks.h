#pragma once

#include "core/model/HitTest.h"

#include <cstdint>

class CGeometry;
class CPickStack;
class CStatusMessage;

// Pick handlers and prompts of the alignment and similarity tools.  The
// preferences "Align" and "Similarity" choose what they pick: bit 0x8
// pharmacophore features (feature groups and features), else atoms.

// Marks the atom or feature hit for alignment: an atom's alignment
// selection toggles, a feature's align state turns between 4 and 5.
// 0x400000 (the geometry is marked so), or 0 on a miss.
uint64_t AlignPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
// The same for the similarity set (hydrogens are refused; a feature's state
// turns between 1 and 5).  CHANGE_MATCHES, or 0.
uint64_t SimilarityCenterPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);
void AlignPrompt(CStatusMessage& status, const CPickStack& stack);
void SimilarityPrompt(CStatusMessage& status, const CPickStack& stack);
// "Minimizer is active." while the program's minimiser runs, else
// "Minimizer completed.", followed by the library's note when it is a stand-in
// and the set-up's warning when it gave one;
// "Minimizer failed: " and the reason, without an energy, after a set-up or
// run that failed.
void MinimizerStatus(CGeometry& geometry, CStatusMessage& status);
