#pragma once

#include <cstdint>
#include <string>

class CCenter;
class CEntity;
class CGeometry;
class CMsgStack;

// Builds a nucleic-acid helix into an empty molecule: one base (the base
// code 1..5 = A, G, T, C, U) or, in the builder's sequence mode, the bases
// of the sequence text ("A-T-G-", "a t g"; one symbol per token).  Residue
// i is turned by -i times the twist (degrees) about the z axis and lowered
// by i times the rise (Angstrom); consecutive residues are joined through a
// phosphate.  The builder's strand type decides DNA or RNA templates and
// whether an antiparallel complementary strand (strand 2) is built, after
// strand 1 and from its own 5' end (the partner of the last base), so that
// each strand's residues stand in the geometry 5' to 3'; the
// helix form 2 takes the B-form templates, any other the A form.  A point
// target moves the helix to it; a place in space is not used.  Answers 0
// for a molecule that has atoms or a refused target; otherwise
// CHANGE_SELECTED_BOND when the selected bond was cleared, with
// CHANGE_STRUCTURE when the strands were built.  An unknown sequence token
// is reported as a failure and nothing is built.
uint64_t AddNucleotide(CGeometry& geometry, CCenter* pAttach, CEntity* pPoint,
                       const double* pPlace, int base, const std::string& sequence, int helix,
                       double rise, double twist, CMsgStack& messages);
