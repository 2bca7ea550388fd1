#pragma once

class CFragment;
class CMsgStack;
class CStream;

// Plain XYZ coordinate files: one atom per line, an element and x, y, z in
// angstrom.

// Writes the standard form: the atom count, a comment line holding the
// fragment's name, then "%-3s %13.6f %13.6f %13.6f" for every atom in list
// order (dummies and free valences included).  False when a write failed.
[[nodiscard]] bool WriteXYZ(CFragment& fragment, CStream& stream);

// Appends the atoms of an XYZ list to an empty fragment, then single bonds
// between atoms closer than their scaled bonding radii, and sets each atom's
// hybrid code to its neighbour count (50 from 7 on).  A first line holding
// only a whole number is the atom count: it and the comment line after it
// are skipped, so files with and without the two lines read.  Lines of fewer
// than four fields and lines whose first field is no element (a symbol or
// an atomic number 1..103) are skipped; fields after z are ignored.  False,
// with a message and the fragment unchanged, for a coordinate that is not
// a finite number.
[[nodiscard]] bool ReadXYZ(CFragment& fragment, CStream& stream, CMsgStack& messages);
