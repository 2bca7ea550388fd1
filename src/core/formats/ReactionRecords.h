#pragma once

#include <cstdint>
#include <vector>

class CFragment;
class CStream;

// Records of the reaction database (".db" files): a molecule with reaction
// arrows as one little-endian record carrying its name, a search key from
// the arrows, the atoms, bonds, ligand links and arrows.

// Appends one record at the stream's position and sets every atom's serial
// index to its list position.  False when a write failed.
[[nodiscard]] bool WriteReactionRecord(CStream& out, CFragment& geometry);

// Reads the next record into an empty structure.  False for a record that is
// damaged (bad length or version, a name of 1,024 bytes or more, a short read,
// indices outside the atoms, more than 1,024 key values) or whose stored key
// does not match the structure rebuilt from it; what was built stays.
[[nodiscard]] bool ReadReactionRecord(CStream& in, CFragment& geometry);

// The reaction key: the sorted element pairs of the arrows' starts and ends,
// -1 values dropped, ending with 0.  Empty without arrows.
std::vector<int16_t> ComputeReactionKey(const CFragment& geometry);
