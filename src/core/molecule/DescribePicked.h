#pragma once

class CPickStack;
class CStatusMessage;

// The view tool's prompt: "Select an object." and a line describing the most
// recently picked entity by its class (an element, a length, a value, a
// residue name ...).  Texts are ISO 8859-1 bytes (0xC5 for the angstrom
// sign, 0xB0 for degrees, 0xB2 for squared).
void DescribePicked(CStatusMessage& status, const CPickStack& stack);
