"""Cross-check of the links ReadPDB makes against RDKit's reading of the same files.

usage: pdb_bonds_rdkit_check.py <pdb_bonds_tool> <file.pdb>...

For each file RDKit reads the atoms, bonds them by distance and CONECT records
and gives the standard residues its template bond orders.  The check judges:
  - the connectivity: the same pairs of atoms (by PDB serial) are linked;
  - the double bonds of the standard residues (not of HETATM groups, whose
    orders RDKit does not know): every bond RDKit makes double is of type 2
    in the program, and the reverse, except the phosphate P-O bonds, which
    the program's nucleotide lists give the aromatic type 5.
A missing RDKit module fails the test.
"""

import subprocess
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")


def program_links(tool, path):
    out = subprocess.run([tool, path], capture_output=True, text=True, check=True).stdout
    links = {}
    for line in out.split("\n"):
        if line.strip():
            a, b, t = (int(x) for x in line.split())
            links[frozenset((a, b))] = t
    return links


def rdkit_links(path):
    mol = Chem.MolFromPDBFile(path, removeHs=False, sanitize=False)
    if mol is None:
        raise SystemExit(f"RDKit could not read {path}")
    serial = [a.GetPDBResidueInfo().GetSerialNumber() for a in mol.GetAtoms()]
    links = {}
    for bond in mol.GetBonds():
        pair = frozenset((serial[bond.GetBeginAtomIdx()], serial[bond.GetEndAtomIdx()]))
        atoms = [mol.GetAtomWithIdx(i) for i in (bond.GetBeginAtomIdx(), bond.GetEndAtomIdx())]
        phosphate = any(a.GetSymbol() == "P" for a in atoms)
        # RDKit knows the orders of standard residues only, not of HET groups.
        standard = not any(a.GetPDBResidueInfo().GetIsHeteroAtom() for a in atoms)
        links[pair] = (bond.GetBondType() == Chem.BondType.DOUBLE, phosphate, standard)
    return links


def check(tool, path):
    ours = program_links(tool, path)
    theirs = rdkit_links(path)
    problems = []
    for pair in sorted(set(ours) ^ set(theirs), key=sorted):
        side = "program only" if pair in ours else "RDKit only"
        problems.append(f"{path}: link {sorted(pair)} {side}")
    for pair in set(ours) & set(theirs):
        double, phosphate, standard = theirs[pair]
        if not standard:
            continue
        if phosphate and double:
            expected = 5
        elif double:
            expected = 2
        else:
            expected = None
        if expected is not None and ours[pair] != expected:
            problems.append(f"{path}: link {sorted(pair)} type {ours[pair]}, expected {expected}")
        if expected is None and ours[pair] == 2:
            problems.append(f"{path}: link {sorted(pair)} double in the program only")
    print(f"{path}: {len(ours)} links, {len(theirs)} by RDKit")
    return problems


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    problems = []
    for path in sys.argv[2:]:
        problems += check(sys.argv[1], path)
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
