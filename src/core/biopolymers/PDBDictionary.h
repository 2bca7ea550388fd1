#pragma once

#include "core/biopolymers/ResidueRanges.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CFragment;
class CMsgStack;

// What one PDB read needs beyond the file: the lists the reader fills while
// it reads (secondary-structure ranges, modified residues, the HET name map)
// and the residue templates that turn residues into bonded structures.
// Built fresh for each read and dropped afterwards.
class CPDBDictionary
{
public:
    // A bond of a residue template between two atom names; a bond to the
    // previous residue of the chain takes atom A from that residue.
    struct CTemplateBond
    {
        std::string atomA;
        std::string atomB;
        int32_t order = 1;
        bool toPrevious = false;
    };
    struct CModifiedResidue
    {
        std::string residueName;
        char chain = ' ';
        int32_t sequenceNumber = 0;
        std::string standardName;
    };

    // Built-in templates for C G T A U UNK and the amino acids with ASX and GLX.
    CPDBDictionary();

    // 1..26 for a..z or A..Z, 0 for any other character.
    static int ChainNumber(char chain);
    // Atom names compare in one spelling: "'" as "*", OP1 and OP2 as O1P and O2P.
    static std::string NormalAtomName(const std::string& name);
    // Adds an unnamed bond of the provisional type 7 between atoms i and j
    // when both exist, differ and are not bonded yet; answers whether it did.
    static bool AddConectBond(int i, int j, CFragment& fragment);
    // The index of the atom whose work mark (m_mark) holds the serial, by
    // binary search (serials must ascend in list order); -1 for serial 0 or
    // when there is none.
    static int FindAtomBySerial(int serial, const CFragment& fragment);
    // Bonds every residue of the fragment's groups from its template: a
    // template bond between two atoms of the residue adds a bond of the
    // template's order or gives an existing bond that order; a bond to the
    // previous residue of the same chain is made only within 3.0 angstrom.
    // An unbonded hydrogen of a peptide or nucleotide then bonds to the
    // nearest heavy atom of its residue within 1.3 angstrom.
    void BondResidues(CFragment& fragment) const;
    // When the HET name map is not empty, reads the templates of its groups
    // from the component dictionary shipped with the program.  1 on success;
    // 0 and a warning naming the path when the file cannot be read.
    int LoadHetTemplates(CMsgStack& messages);
    // The same from a given component file ("data_" blocks with a
    // "_chem_comp_bond" loop).
    int LoadHetTemplatesFrom(const std::string& path, CMsgStack& messages);
    // The template of a residue name; null when there is none.
    const std::vector<CTemplateBond>* FindTemplate(const std::string& residueName) const;

    std::vector<CResidueRange> m_secondaryStructure;
    std::vector<CModifiedResidue> m_modifiedResidues;
    std::map<std::string, std::string> m_hetNames; // upper-case group id -> name text

private:
    void AddTemplate(const std::string& residueName, const std::string& bonds);

    std::map<std::string, std::vector<CTemplateBond>> m_templates;
};
