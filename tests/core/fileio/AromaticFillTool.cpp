// Opens each structure file named as an argument as the program opens it,
// adds hydrogens as the Add Hydrogens command does, and prints one JSON
// object per file, in the order given: the atoms (element, formal charge),
// the bonds (atom indices from 0, model bond type), the number of hydrogens
// reported added, each atom's residue (name, number, chain letter; empty
// without one) and name, and the fill's note on residues left without
// hydrogens, or an error.  aromatic_fill_rdkit_check.py judges the molecules
// with RDKit, pdb_ligand_fill_obabel_check.py the ligands of PDB files with
// Open Babel, pdb_ligand_corpus_check.py drug-like molecules written as PDB
// ligands without bond orders against the molecules themselves.
#include "core/fileio/ImportFile.h"
#include "core/model/Center.h"
#include "core/model/Geometry.h"
#include "core/model/Link.h"
#include "core/model/Residue.h"
#include "core/molecule/Molecule.h"
#include "core/storage/MsgStack.h"

#include <cmath>
#include <iostream>
#include <string>
#include <unordered_map>

namespace {

// A JSON string of plain text (names, sentences): quotes, backslashes and
// line ends escaped.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

std::string Names(const CGeometry& geometry)
{
    std::string names;
    for (const auto& pAtom : geometry.m_atoms) {
        std::string residue;
        if (const auto* pResidue = dynamic_cast<const CResidue*>(pAtom->Residue()))
            residue = pResidue->m_residueName + " " + std::to_string(pResidue->m_residueNumber) +
                      " " +
                      std::string(1, pResidue->m_chain >= 1 && pResidue->m_chain <= 26
                                         ? static_cast<char>('A' + pResidue->m_chain - 1)
                                         : ' ');
        names +=
            (names.empty() ? "[" : ", [") + Quoted(residue) + ", " + Quoted(pAtom->m_name) + "]";
    }
    return "[" + names + "]";
}

std::string Describe(const CGeometry& geometry, int added)
{
    std::unordered_map<const CCenter*, std::size_t> index;
    std::string atoms;
    for (std::size_t i = 0; i < geometry.m_atoms.size(); ++i) {
        const CCenter& atom = *geometry.m_atoms[i];
        index.emplace(&atom, i);
        atoms += (i ? ", [" : "[") + std::to_string(atom.m_element) + ", " +
                 std::to_string(std::lround(atom.FormalChargeValue())) + "]";
    }
    std::string bonds;
    for (const auto& pLink : geometry.m_links) {
        const auto a = index.find(pLink->AtomA());
        const auto b = index.find(pLink->AtomB());
        if (a == index.end() || b == index.end())
            continue;
        bonds += (bonds.empty() ? "[" : ", [") + std::to_string(a->second) + ", " +
                 std::to_string(b->second) + ", " + std::to_string(pLink->m_bondType) + "]";
    }
    return "\"added\": " + std::to_string(added) + ", \"atoms\": [" + atoms + "], \"bonds\": [" +
           bonds + "]";
}

std::string Fill(const std::string& path)
{
    CMolecule molecule("M", "M");
    std::string name;
    CMsgStack messages;
    if (ImportMoleculeFile(molecule, path, name, messages) != 1)
        return "{\"error\": \"cannot read\"}";
    std::string note;
    const int added = molecule.GrowHydrogens(false, &note);
    return "{" + Describe(molecule.m_geometry, added) +
           ", \"names\": " + Names(molecule.m_geometry) + ", \"note\": " + Quoted(note) + "}";
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        std::cout << Fill(argv[i]) << '\n';
    return argc > 1 ? 0 : 2;
}
