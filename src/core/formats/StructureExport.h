#pragma once

#include <string>
#include <vector>

class CCenter;
class CFragment;
class CPDBDictionary;
class CStream;

// Two small exports of a geometry as foreign text.

// A PDB-style listing: "HEADER", a REMARK naming the product and the
// molecule, a HET record for each hetero group, one record per atom (ATOM for
// members of peptides and nucleotides, HETATM for the rest) with its own name,
// its residue's name, number and chain, and its element in columns 77-78,
// CONECT records of four neighbours a line, then "END".  Each residue's atoms
// are written together; an atom in no residue that hangs on one residue alone
// (a cap on a chain end) is written in it.  A chain whose residues do not have
// numbers of their own (all 0 as the builder leaves them, or repeated) is
// numbered 1..n.  Atoms a PDB file put in a residue without a residue entity
// (waters, groups without HET records) are written in that residue (name,
// chain, number, insertion code); the other atoms in no residue are "UNK".
// A neutral aspartate or glutamate with its hydrogen on OD1 (OE1) is written
// under the usual names, the hydrogen HD2 (HE2) on OD2 (OE2).  Serial indices
// become the written positions.  The dictionary is not used; the caller
// closes the stream.  False when a write failed.
[[nodiscard]] bool WritePDBExport(CPDBDictionary& dictionary, CStream& stream,
                                  const std::string& name, CFragment& fragment);

// The "T1 *CONN" connection-table query of the structural-database search:
// atoms (terminal hydrogens left out, ligand centres as multi-centre
// attachments), bonds with their codes (99 for wild cards, 9 for
// attachments).  With countAllHydrogens every hydrogen counts as a searched
// one.  Sets serial indices.  False when a write failed.
[[nodiscard]] bool WriteConnectionQuery(CFragment& fragment, CStream& stream,
                                        bool countAllHydrogens);

// IsRing, the closed-ring test of an atom list, is in ClosedAtomRing.h.
