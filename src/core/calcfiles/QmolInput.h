#pragma once

#include <string>

class CQmolFile;
class CStream;

// The INPUT section of the molecule container: keyword lines, title, charge
// and multiplicity, atom lines up to ENDCART, then line-based keyword blocks.
// Atom numbers are 1..N for ordinary atoms in atom-line order and -1, -2 ...
// for ligand centres in LIGAND order; a record naming an atom that does not
// exist is ignored on its own.

// Reads the loaded INPUT section (with its END line) into the file's target
// geometry, which must be empty.  kQmolOk, kQmolBadRecord for a malformed
// charge or atom line, kQmolEnd when a block is cut off by the section's end.
[[nodiscard]] int ReadQmolSections(CQmolFile& file);

// Block readers, called after the block's keyword line; each reads through
// its end line and answers kQmolOk, or kQmolEnd when the section ends first.
[[nodiscard]] int ReadQmolCart(CQmolFile& file, double unitFactor);
[[nodiscard]] int ReadQmolFreeValences(CQmolFile& file);
[[nodiscard]] int ReadQmolSearchCenters(CQmolFile& file);
[[nodiscard]] int ReadQmolSearchLinks(CQmolFile& file);
[[nodiscard]] int ReadQmolFormalCharges(CQmolFile& file);
[[nodiscard]] int ReadQmolIsotopes(CQmolFile& file);
[[nodiscard]] int ReadQmolFrozen(CQmolFile& file);
[[nodiscard]] int ReadQmolAtomAlign(CQmolFile& file);
[[nodiscard]] int ReadQmolAtomLabels(CQmolFile& file);
[[nodiscard]] int ReadQmolConformer(CQmolFile& file);
[[nodiscard]] int ReadQmolConnections(CQmolFile& file);
[[nodiscard]] int ReadQmolStructModel(CQmolFile& file);
[[nodiscard]] int ReadQmolAtomModel(CQmolFile& file);
[[nodiscard]] int ReadQmolLabelType(CQmolFile& file);
[[nodiscard]] int ReadQmolPoints(CQmolFile& file);
[[nodiscard]] int ReadQmolPlanes(CQmolFile& file);
[[nodiscard]] int ReadQmolTransitions(CQmolFile& file);
[[nodiscard]] int ReadQmolConstraints(CQmolFile& file);
[[nodiscard]] int ReadQmolClassicConstraints(CQmolFile& file);
[[nodiscard]] int ReadQmolDynamicConstraints(CQmolFile& file);
[[nodiscard]] int ReadQmolLigands(CQmolFile& file);
[[nodiscard]] int ResidueSection(CQmolFile& file);
[[nodiscard]] int ReadQmolPropertyInput(CQmolFile& file, std::string& keywords);
// Reads lines through the first one starting (any case) with the end keyword.
[[nodiscard]] int SkipQmolBlock(CQmolFile& file, const char* endKeyword);

// Block writers, in the order WriteQmolInputBlocks calls them.  The atoms'
// serial indices must hold their atom numbers.  Each answers whether the
// stream took the text.
[[nodiscard]] bool WriteQmolCart(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolFreeValences(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolPlanes(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolPoints(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolIsotopes(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolFrozen(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolTransitions(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolAtomAlign(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolAtomLabels(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolSearchCenters(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolFormalCharges(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolResidues(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolConnections(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolConformer(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolLigands(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolConstraints(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolDynamicConstraints(CQmolFile& file, CStream& out);
[[nodiscard]] bool WriteQmolStructModel(CQmolFile& file, CStream& out);
// Every block writer in order, each under its condition.
[[nodiscard]] bool WriteQmolInputBlocks(CQmolFile& file, CStream& out);
