#pragma once

#include <string>
#include <vector>

class CCenter;
class CEntity;
class CGeometry;
class CMsgStack;

// Adding amino-acid residues.  Both take the add click's target: a free
// valence to attach at (any other atom is refused), else a point whose
// place the alpha carbon takes, else a place in space, else nothing (the
// residue keeps its template coordinates).  The builder state supplies
// psi, phi, omega and the strand number.

// Adds one residue of the peptide template (1..20; the L form when lForm is
// non-zero, else its mirror image) and answers the free valence at its
// growing end: the carbonyl carbon's when it was joined at a carbonyl
// carbon or placed freely, the nitrogen's when joined at a nitrogen.  Null,
// nothing added, for a refused target or an index outside the templates
// (with a warning).
CCenter* AddPeptide(CGeometry& geometry, CCenter* pAttach, CEntity* pPoint, const double* pPlace,
                    int templateIndex, int lForm, CMsgStack& messages);

// Adds the residues of a sequence text ("gly-ala-ser", "GLY ALA.d Ser.L";
// tokens split at blanks, hyphens, commas and line ends, an optional ".D"
// or ".L" choosing the form), each on the growing end of the one before.
// Every token is checked before anything is built: an unknown one is
// reported as a warning and nothing is added.  Answers 1 when a residue
// was added, else 0.
int AddPeptideSequence(CGeometry& geometry, CCenter* pAttach, CEntity* pPoint,
                       const double* pPlace, const std::string& sequence, CMsgStack& messages);

// The peptide template index of a three-letter amino-acid code in any
// letter case; 0 for anything else.
int PeptideTemplateIndex(const std::string& code);

// The tokens of a residue sequence text, split at blanks, hyphens, tabs,
// commas and line ends; empty tokens are dropped.
std::vector<std::string> SplitSequenceText(const std::string& text);
