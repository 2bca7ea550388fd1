// For each SMILES argument builds the molecule the SMILES reader makes and
// writes <dir>/<n>.mol (its molfile), <dir>/<n>.xyz and <dir>/<n>.names (its
// coordinates to full precision and its atom labels, one atom a line in the
// molfile's order) and <dir>/<n>.cells (one line per formula: the rule, a tab
// and the cell's text), n counting from 0.
// The cross-check script recomputes the cells with RDKit.
#include "core/formula/FormulaEvaluator.h"
#include "core/model/Center.h"
#include "core/molecule/Molecule.h"
#include "core/storage/Stream.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Quoted(const CMolecule& molecule, int index)
{
    return "\"" + molecule.GetAtom(index)->m_name + "\"";
}

std::vector<std::string> Rules(const CMolecule& molecule)
{
    std::vector<std::string> rules = {"=@weight", "=@formula"};
    const int atoms = molecule.NumberOfAtoms();
    if (atoms >= 2)
        rules.push_back("=@distance(" + Quoted(molecule, 0) + "," + Quoted(molecule, atoms - 1) +
                        ")");
    if (atoms >= 3)
        rules.push_back("=@angle(" + Quoted(molecule, 0) + "," + Quoted(molecule, 1) + "," +
                        Quoted(molecule, 2) + ")");
    if (atoms >= 4)
        rules.push_back("=@dihedral(" + Quoted(molecule, 0) + "," + Quoted(molecule, 1) + "," +
                        Quoted(molecule, 2) + "," + Quoted(molecule, atoms - 1) + ")");
    return rules;
}

bool WriteFiles(CMolecule& molecule, const std::string& stem)
{
    CStream mol;
    if (!mol.OpenFile(stem + ".mol", "wb") || !molecule.WriteMolfile(mol) || !mol.CloseChecked())
        return false;
    std::ofstream xyz(stem + ".xyz");
    std::ofstream names(stem + ".names");
    char line[160];
    for (int i = 0; i < molecule.NumberOfAtoms(); ++i) {
        double p[3];
        molecule.GetAtomPosition(i, p);
        std::snprintf(line, sizeof line, "%.17g %.17g %.17g\n", p[0], p[1], p[2]);
        xyz << line;
        names << molecule.GetAtom(i)->m_name << '\n';
    }
    std::ofstream cells(stem + ".cells");
    for (const std::string& rule : Rules(molecule)) {
        CFormulaEvaluator evaluator;
        std::string text;
        evaluator.EvaluateForMolecule(molecule, 1, "c", rule, text);
        cells << rule << '\t' << text << '\n';
    }
    return static_cast<bool>(xyz) && static_cast<bool>(names) && static_cast<bool>(cells);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <dir> <smiles>...\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        CMolecule molecule("M0001", "check");
        const std::string message = molecule.ReadSmiles(argv[i], "");
        if (!message.empty()) {
            std::fprintf(stderr, "%s: %s\n", argv[i], message.c_str());
            return 1;
        }
        if (!WriteFiles(molecule, std::string(argv[1]) + "/" + std::to_string(i - 2))) {
            std::fprintf(stderr, "%s: the files could not be written\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
