#pragma once

#include "core/biopolymers/ResidueBondTable.h"
#include "core/biopolymers/ResidueRanges.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CCenter;
class CFragment;
class CMsgStack;
class CStream;

// The context of one PDB read: the lists the reader fills while it reads
// (secondary-structure ranges, modified residues, the HET name map), the
// residue bond table with which the residues are bonded, and the services
// the reader needs for CONECT records and chain identifiers.  Built fresh
// for each read and dropped afterwards.
class CPDBDictionary
{
public:
    struct CModifiedResidue
    {
        std::string residueName;
        char chain = ' ';
        int32_t sequenceNumber = 0;
        std::string standardName;
    };

    CPDBDictionary() = default;
    CPDBDictionary(const CPDBDictionary&) = delete;
    CPDBDictionary& operator=(const CPDBDictionary&) = delete;

    // Reads the bond lists of the HET codes of m_hetNames from the component
    // dictionary shipped with the program (after dropping those of any
    // earlier call).  True when no code is wanted (the file is not opened) or
    // the file was read; false, with a warning naming the path, when it
    // cannot be opened.
    bool LoadComponentBonds(CMsgStack& messages);
    // The same from a component file at a given path.
    bool LoadComponentBondsFrom(const std::string& path, CMsgStack& messages);
    // Reads the lists of the wanted codes from an open component stream, up
    // to the block that makes their number (the lists of earlier calls stay).
    void ReadComponentBonds(CStream& stream);
    // The path of the shipped component dictionary.
    static std::string ComponentFilePath();

    // Links the atoms of every residue of the fragment's groups from its bond
    // list: bonds inside the residue by atom name, and bonds to the previous
    // group of the same chain within 3.0 angstrom.  A hydrogen of a peptide or
    // nucleotide the list left unbonded then bonds to the nearest heavy atom
    // of its residue within 1.3 angstrom, for hydrogen names the lists do not
    // spell.  New links, here and below, get no frame: the caller runs
    // UpdateLinks once the bonds are complete.
    void BondResidues(CFragment& fragment) const;
    // Joins A and B by a new unnamed link of the bond type, or gives the link
    // that joins them that type; type 7 leaves an existing link alone.
    static void BondAtoms(CCenter* pA, CCenter* pB, int bondType, CFragment& fragment);
    // Joins atoms i and j of the atom list by a new link of type 7 unless
    // either is missing or they are linked already.
    static void BondAtomsByIndex(int i, int j, CFragment& fragment);
    // BondAtoms on atoms i and j; nothing for a negative index.
    static void BondAtomsByIndexWithType(int i, int j, int bondType, CFragment& fragment);
    // 1..26 for a..z or A..Z, 0 for any other character.
    static int ChainNumber(char chain);
    // The index of the atom with that PDB serial number, or -1 (serial 0 or
    // none).  By bisection while the serials ascend in list order, else
    // through a serial map built once for the atom list.
    int FindAtomBySerial(int serial, const CFragment& fragment);
    // Atom names compare in one spelling: "'" as "*", OP1, OP2 and OP3 as O1P, O2P
    // and O3P.
    static std::string NormalAtomName(const std::string& name);
    // The same into `normal`, whose buffer is reused.
    static void NormalizeAtomName(std::string_view name, std::string& normal);

    std::vector<CResidueRange> m_structureRanges;
    std::vector<CModifiedResidue> m_modifiedResidues;
    CResidueBondTable m_bondTable;
    std::map<std::string, std::string> m_hetNames; // upper-case group code -> name text

private:
    // Whether the serials ascend, for the atom list as it was when last
    // looked at, and the serial map used when they do not.
    void IndexSerials(const CFragment& fragment);

    const CFragment* m_pIndexedFragment = nullptr;
    std::size_t m_indexedAtoms = 0;
    bool m_serialsAscend = true;
    std::map<int, int> m_serialIndex; // PDB serial -> first atom index with it
};
