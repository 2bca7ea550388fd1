#pragma once

class CPickStack;
class CStatusMessage;

// The prompts of the tools that define an entity from picked atoms.  Each
// first drops the picks its tool does not accept (clearing their pick
// marks), then sets the prompt (while nothing is picked) and a second line
// that lists the picked labels.

// Define Point: atoms and points.
void PointPrompt(CStatusMessage& status, CPickStack& stack);
// Define Plane: atoms and points, at most three.
void PlanePrompt(CStatusMessage& status, CPickStack& stack);
// Define Ligand Point: atoms only.
void LigandPointPrompt(CStatusMessage& status, CPickStack& stack);
// Define CFD: atoms, feature groups and features; only the atoms are listed.
void CFDPrompt(CStatusMessage& status, CPickStack& stack);
