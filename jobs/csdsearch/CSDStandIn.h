#pragma once

// The parts of the stand-in search program: the query of the command file and
// the entries of its database file.
#include "core/molecule/Molecule.h"

#include <istream>
#include <memory>
#include <string>
#include <vector>

// What the command file asks: the screen (0 all, 57 organics, -57
// inorganics) and the connection-table query.
struct CStandInCommands
{
    int m_screen = 0;
    std::vector<std::string> m_atomLines;
    std::vector<std::string> m_bondLines;
    bool m_asked = false; // "QUES T1" seen
};

// False with a reason when the commands cannot be read.
bool ReadCommands(std::istream& in, CStandInCommands& commands, std::string& reason);

// The query as a molecule: each atom its element with its open valences as
// free valences; false with a reason for a line it cannot read.
bool BuildQuery(const CStandInCommands& commands, CMolecule& query, std::string& reason);

// Prepares a target molecule for the match: aromatic bonds perceived and its
// hydrogens made into atoms an open valence may take.
void PrepareTarget(CMolecule& target);

struct CStandInEntry
{
    std::string m_refcode;
    std::string m_name;
    bool m_organic = true;
    std::string m_smiles;
    std::string m_mol2;
};

// Every entry of the database file; false with a reason for a malformed one.
bool ReadDatabase(std::istream& in, std::vector<CStandInEntry>& entries, std::string& reason);

// The entry's MOL2 block with its molecule named by its REFCODE.
std::string NamedMol2(const CStandInEntry& entry);
