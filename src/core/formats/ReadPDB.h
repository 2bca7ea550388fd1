#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CFragment;
class CMsgStack;
class CPDBDictionary;
class CPDBLines;
class CStream;

// Residue kinds of the PDB reader.
constexpr int kResidueNone = 0;
constexpr int kResidueAminoAcid = 1;
constexpr int kResidueNucleotide = 2;
constexpr int kResidueHet = 3;

// What a read makes of the atoms besides their residues.
enum class PDBBonds
{
    Perceive, // bonds, hybrid codes, secondary structure, rings and segments
    Skip,     // no bond, not even a CONECT record's: the reading alone, as benchmarks time it
};

// Reads the atoms of one model of a Protein Data Bank file into an empty
// geometry: atoms named with their PDB names, peptide, nucleotide and hetero
// residues made children of their atoms, bonds from CONECT records and the
// residue bond lists (the HET groups' from the component dictionary),
// secondary structure by chain, hybrid codes, rings (below 30,000 atoms),
// segments.  The dictionary, made fresh for the read, collects the
// file's lists.  The models are counted in file order, whatever the serials
// of their MODEL records: model 1 is the first (with any atoms before the
// first MODEL record), model n the n-th MODEL block.  Answers the number of
// models of the file (1 without MODEL records).  Warnings go to the message
// list, among them one for a wanted model with no atoms.
// PDBBonds::Skip reads the atoms and residues only.
int ReadPDB(CPDBDictionary& dictionary, CStream& stream, int model, CFragment& fragment,
            CMsgStack& messages, PDBBonds bonds = PDBBonds::Perceive);

// As above, from lines read once (CPDBLines): a file of many models is then
// passed once, not once per model; the fragment and messages are the same.
int ReadPDB(CPDBDictionary& dictionary, const CPDBLines& lines, int model, CFragment& fragment,
            CMsgStack& messages);

// The most models one file gives: its first this many are read.  A
// model costs some kilobytes beside its atoms, and a file of a few tens of
// megabytes may hold a million models of one atom each.
constexpr int kPDBModelLimit = 10000;

// The number of models to read of a file that holds `highest` models: at
// most `limit`, with a warning on the list that says how many of how many
// when the file holds more.
int PDBModelsToRead(int highest, CMsgStack& messages, int limit = kPDBModelLimit);

// A model's atoms, bonds and residues come from an arena once it has given
// this many atom records: below it the heap's own blocks cost as little, and
// a small read would hold a whole arena block.
constexpr int kPDBArenaAtoms = 3000;

// The reader's line buffer: longer lines arrive in pieces, each counted as a line.
constexpr std::size_t kPDBLineBytes = 2048;

// An ATOM or HETATM record, in any case.
bool IsPDBAtomRecord(std::string_view line);

// What a read of one model does with a line of the file.
enum class PDBLineRole
{
    Atom,       // ATOM or HETATM: read when it belongs to the model
    Model,      // MODEL: the lines after it belong to the model it names
    ChainBreak, // TER: the model's next atom starts a residue
    FileWide,   // CONECT, MODRES, HELIX, SHEET, TURN, HET, HETNAM: every model's read takes it
    Ignored,    // any other line
};
PDBLineRole PDBLineRoleOf(std::string_view line);

// The model that the lines of a file belong to, as the reader numbers them:
// model 1 up to the end of the first MODEL block, then model n from the n-th
// MODEL record on, whatever its serial.
class CPDBModelCounter
{
public:
    // Counts a MODEL record; other lines change nothing.
    void See(std::string_view line);
    int Current() const { return m_current; }
    int Highest() const { return m_highest; }
    int Records() const { return m_records; }

private:
    int m_current = 1;
    int m_highest = 1;
    int m_records = 0;
};

// The kind of a residue by name, then by the HET name map, then by the
// modified-residue records of the chain and sequence number.
int ClassifyResidue(const CPDBDictionary& dictionary, char chain, const std::string& residueName,
                    int sequenceNumber);

// Sets every atom's hybrid code from its element and its bonds.
void AssignPDBHybrids(CFragment& fragment);

// The element of a PDB atom from the element columns 77-78 when they name
// one, else from the atom-name field (columns 13-16, untrimmed) by its
// alignment: a name starting in column 13 is a two-letter symbol ("CA  "
// calcium, "HG  " mercury) unless it fills all four columns as hydrogens do;
// one starting in column 14, or after a digit, is one letter (" CA " carbon,
// "1HB " hydrogen).  0 when neither gives an element.
int PDBAtomElement(const std::string& nameField, const std::string& elementField);
