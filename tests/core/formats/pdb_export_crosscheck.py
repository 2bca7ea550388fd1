"""Cross-check of the PDB export against gemmi and RDKit.

usage: pdb_export_crosscheck.py <pdb_export_tool> <work dir> <file.pdb>...

Each file is read by the program and written back by its PDB export.  gemmi
and RDKit then read the original and the export; both must find, atom for
atom, the same residue (name, number, insertion code), chain, atom name,
element and ATOM/HETATM kind, and gemmi the same list of residues per chain.
A missing gemmi or RDKit module fails the test.
"""

import os
import subprocess
import sys

import gemmi
from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")


def gemmi_atoms(path):
    structure = gemmi.read_structure(path)
    atoms, residues = [], []
    for chain in structure[0]:
        for residue in chain:
            residues.append((chain.name, residue.name, residue.seqid.num, residue.seqid.icode))
            for atom in residue:
                atoms.append((chain.name, residue.name, residue.seqid.num,
                              residue.seqid.icode, residue.het_flag, atom.name,
                              atom.element.name.upper()))
    return atoms, residues


def rdkit_atoms(path):
    mol = Chem.MolFromPDBFile(path, removeHs=False, sanitize=False)
    if mol is None:
        raise SystemExit(f"RDKit could not read {path}")
    atoms = []
    for atom in mol.GetAtoms():
        info = atom.GetPDBResidueInfo()
        atoms.append((info.GetChainId(), info.GetResidueName().strip(), info.GetResidueNumber(),
                      info.GetInsertionCode().strip(), info.GetIsHeteroAtom(),
                      info.GetName().strip(), atom.GetSymbol().upper()))
    return atoms


def compare(label, original, exported):
    problems = []
    if len(original) != len(exported):
        problems.append(f"{label}: {len(original)} items in the original, {len(exported)} exported")
    for index, (a, b) in enumerate(zip(original, exported)):
        if a != b:
            problems.append(f"{label} item {index}: original {a}, exported {b}")
    return problems[:10]


def main(argv):
    if len(argv) < 4:
        raise SystemExit(__doc__)
    tool, work, paths = argv[1], argv[2], argv[3:]
    os.makedirs(work, exist_ok=True)
    problems = []
    for path in paths:
        exported = os.path.join(work, os.path.basename(path))
        done = subprocess.run([tool, path, exported], capture_output=True, text=True, check=False)
        if done.returncode != 0:
            problems.append(f"{path}: export failed: {done.stderr.strip()}")
            continue
        g_original, r_original = gemmi_atoms(path)
        g_exported, r_exported = gemmi_atoms(exported)
        problems += compare(f"{path} gemmi atoms", g_original, g_exported)
        problems += compare(f"{path} gemmi residues", r_original, r_exported)
        problems += compare(f"{path} RDKit atoms", rdkit_atoms(path), rdkit_atoms(exported))
        print(f"{path}: {len(g_original)} atoms in {len(r_original)} residues")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
