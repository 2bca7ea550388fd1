#pragma once

#include <string>

class CGeometry;
class CMsgStack;
class CStream;

// The numeric SYBYL "MOL" layout and the Tripos MOL2 writer.  The writers
// type the geometry first (AssignSybylTypes) and number its atoms by list
// position (m_serial).

// Reads a MOL file into an empty geometry.  False when the atom header or an
// atom line cannot be read (the atoms read so far stay); bonds naming atoms
// outside the atom block are skipped.
bool ReadSybylMol(CStream& stream, CGeometry& geometry);
// Atoms that cannot be typed are written as dummies (26) and a warning lists
// them with the untyped bonds.  False when the stream refused the text.
bool WriteSybylMol(CStream& stream, const std::string& name, CGeometry& geometry,
                   CMsgStack& messages);
// The charge column follows the preferences' MOL2 charge choice (1
// electrostatic, 2 Mulliken, 3 natural; anything else: none).  False when the
// stream refused the text.
bool WriteSybylMol2(CStream& stream, const std::string& name, CGeometry& geometry);
