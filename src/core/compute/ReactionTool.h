#pragma once

#include "core/model/HitTest.h"

#include <cstdint>
#include <functional>
#include <string>

class CConformerLibrary;
class CGeometry;
class CMsgStack;
class CStatusMessage;

// The reaction tool: drawing reaction arrows with the mouse, its prompts,
// and the transition-state guess from the arrows.

// The click: a plain click picks the tail, the next plain click the head and
// makes the arrow; Shift-clicks pick two head atoms (the bond between them,
// or the pair to be bonded).  1025 when an arrow was made, 1024 when only
// the picks changed, 0 for a miss with nothing picked.
uint64_t TransitPick(CGeometry& geometry, const PickBuffer& buffer, int hitCount);

// The prompt of the reaction tool, or the last guess's reaction name; the
// minimiser's state while it runs.  Trims the pick stack to what the tool
// can use.
void ReactionStatus(CGeometry& geometry, CStatusMessage& status);

// Minimises the geometry with the keyword line; false, with messages, when
// the minimisation fails.
using MinimizeFn = std::function<bool(CGeometry& geometry, const std::string& keywordLine,
                                      CMsgStack& messages)>;

// The transition-state file of the support directory.
std::string TransitionStateDatabasePath();

// Hands the molecule and its arrows to the conformer library, which matches
// them against the transition-state file and places the atoms; the arrows
// become transition-state bonds, and on a match the structure is relaxed
// under the library's distance constraints and the reaction's name ("No
// Match" without one) is kept in the geometry.  Without the library its
// message goes on the list and nothing changes.
void TransitionStateGuess(CGeometry& geometry, CMsgStack& messages);
// The same with a given bridge, minimiser and file.
void TransitionStateGuess(CGeometry& geometry, CMsgStack& messages, CConformerLibrary& library,
                          const MinimizeFn& minimize, const std::string& databasePath);
