#pragma once

// Bringing a compound of the molecular database into a molecule: a group of
// index records of one structure and method loaded with their properties
// merged, and the keyword line cleaned of what the calculation parser does
// not know.  GUI thread; the caller shows the messages.
#include "gui/common/IndexEntry.h"

class CMolecule;
class CMsgStack;
class CNameDatabase;

// Loads the group's structure into the (empty) molecule: the last record with
// calculated NMR, else the first record, gives the structure and its dipole;
// the others add their properties.  False with a message, the molecule as it
// was, when the structure's entry file cannot be opened or holds no molecule
// at the record's offset; a further record that cannot be read adds nothing.
[[nodiscard]] bool LoadRecordGroup(CMolecule& molecule, const CNameDatabase& index,
                                   CIndexRecordList group, CMsgStack& messages);
// Reads the record's structure alone into the (empty) molecule, then resets
// its view and perceives its rings.  False with a message when the entry file
// cannot be opened or holds no molecule at the record's offset.
[[nodiscard]] bool LoadRecordStructure(CMolecule& molecule, const CNameDatabase& index,
                                       const CIndexRecord& record, CMsgStack& messages);
// Rebuilds the molecule's keyword line without the keywords the calculation
// parser does not recognise.
void CleanKeywordLine(CMolecule& molecule);
