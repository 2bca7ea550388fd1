#pragma once

#include <string>
#include <vector>

class CFragment;
class CMsgStack;
class CStream;

// The fixed-column MacroModel text format: a header line with the atom count
// and the name, then one line per atom with its MacroModel atom type, up to
// six (neighbour, bond order) pairs and the coordinates.  Holds no data.
class CMacroModelFile
{
public:
    // The type written for atoms that map to nothing ("Any Atom").
    static constexpr int kAnyAtom = 64;

    // Writes the fragment; atoms without a MacroModel type give a warning and
    // are written as type 64.  Answers 1 when written, 0 when a line could not
    // be written.
    int Write(CStream& out, const std::string& name, CFragment& fragment, CMsgStack& messages);
    // One MacroModel type per atom (atom-list order) and one bond order
    // (1, 2 or 3) per bond (bond-list order); sets the counts of unmapped atoms
    // and bonds (always 0) and answers their sum.  Sets every atom's serial
    // index to its list position.
    int AssignTypes(std::vector<int>& atomTypes, std::vector<int>& bondTypes, int& unmappedAtoms,
                    int& unmappedBonds, CFragment& fragment);
    // Reads the stream into the empty fragment: atoms with the elements of
    // their types, bonds from the lower-numbered atom, the implicit hydrogens
    // of united-atom types as free valences.  Lines that are not atom lines
    // (fewer than 16 numbers, coordinates that are not finite) are passed
    // over; a type outside 1..64 gives an atom of element 0.
    void Read(CStream& in, CFragment& fragment);
};
