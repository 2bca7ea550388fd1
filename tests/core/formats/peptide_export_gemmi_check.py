"""Cross-check of the PDB export of built peptides against gemmi and RDKit.

usage: peptide_export_gemmi_check.py <peptide_export_tool> <work dir>

The tool builds each sequence with the builder, caps its ends and exports it;
it prints the number of atoms built.  gemmi must read every atom, all in the
chain's residues (no stray group between or after them), the residues
numbered 1..n in order and the same sequence as was built; a capped end's
atoms stay in their end residue.  RDKit must read a neutral peptide's export
with its valences checked, the acid hydrogens of aspartate and glutamate
(HD2, HE2) bonded to OD2 and OE2 and the other oxygen double-bonded.  A
missing gemmi or RDKit module fails the test.
"""

import os
import subprocess
import sys

import gemmi
from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")

# sequence, C terminus (0 carboxylate, 1 acid, 2 open), N terminus (0 ammonium,
# 1 amine, 2 open), one-letter sequence, atoms of the first and last residue
CASES = [
    ("ALA CYS ASP GLU PHE GLY", 1, 1, "ACDEFG", 11, 9),
    ("ALA CYS ASP GLU PHE GLY", 0, 0, "ACDEFG", 12, 8),
    ("GLY SER", 2, 2, "GS", None, None),
    ("TRP", 1, 1, "W", 27, 27),
    ("ASP GLU ASP", 1, 1, "DED", 14, 15),
]

# residue, carboxyl carbon, carbonyl oxygen, hydroxyl oxygen, acid hydrogen
ACIDS = [("ASP", "CG", "OD1", "OD2", "HD2"), ("GLU", "CD", "OE1", "OE2", "HE2")]


def rdkit_problems(label, path):
    """RDKit's reading of a neutral peptide: valences and acid side chains."""
    mol = Chem.MolFromPDBFile(path, removeHs=False)
    if mol is None:
        return [f"{label}: RDKit rejects the export"]
    atoms = {}
    for atom in mol.GetAtoms():
        info = atom.GetPDBResidueInfo()
        atoms[(info.GetResidueNumber(), info.GetResidueName(), info.GetName().strip())] = atom
    problems = []
    for (number, residue, name), atom in atoms.items():
        for acid, carbon, carbonyl, hydroxyl, hydrogen in ACIDS:
            if residue != acid or name != carbon:
                continue
            parts = [atoms.get((number, residue, n)) for n in (carbonyl, hydroxyl, hydrogen)]
            if None in parts:
                problems.append(f"{label}: {acid} {number} lacks one of {carbonyl} {hydroxyl} "
                                f"{hydrogen}")
                continue
            double = mol.GetBondBetweenAtoms(atom.GetIdx(), parts[0].GetIdx())
            acid_h = mol.GetBondBetweenAtoms(parts[1].GetIdx(), parts[2].GetIdx())
            if double is None or double.GetBondType() != Chem.BondType.DOUBLE or acid_h is None:
                problems.append(f"{label}: {acid} {number}: {carbon}={carbonyl} "
                                f"{double and double.GetBondType()}, {hydroxyl}-{hydrogen} "
                                f"{'bonded' if acid_h else 'not bonded'}")
    return problems


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    tool, work = argv[1], argv[2]
    os.makedirs(work, exist_ok=True)
    problems = []
    for index, (sequence, c_end, n_end, letters, first_atoms, last_atoms) in enumerate(CASES):
        label = f"{sequence} (caps {c_end}, {n_end})"
        path = os.path.join(work, f"peptide{index}.pdb")
        done = subprocess.run([tool, path, sequence, str(c_end), str(n_end)],
                              capture_output=True, text=True, check=False)
        if done.returncode != 0:
            problems.append(f"{label}: export failed: {done.stderr.strip()}")
            continue
        built = int(done.stdout.split()[0])
        structure = gemmi.read_structure(path)
        structure.setup_entities()
        residues = [residue for chain in structure[0] for residue in chain]
        names = [residue.name for residue in residues]
        read = gemmi.one_letter_code(names)
        if read != letters:
            problems.append(f"{label}: gemmi reads {read} ({names}), built {letters}")
        numbers = [residue.seqid.num for residue in residues]
        if numbers != list(range(1, len(letters) + 1)):
            problems.append(f"{label}: residue numbers {numbers}")
        atoms = sum(len(residue) for residue in residues)
        if atoms != built:
            problems.append(f"{label}: gemmi reads {atoms} atoms of {built}")
        if any(residue.het_flag != "A" for residue in residues):
            problems.append(f"{label}: residues not all ATOM records: "
                            f"{[(r.name, r.het_flag) for r in residues]}")
        if first_atoms is not None and len(residues) == len(letters):
            if len(residues[0]) != first_atoms or len(residues[-1]) != last_atoms:
                problems.append(f"{label}: end residues hold {len(residues[0])} and "
                                f"{len(residues[-1])} atoms, expected {first_atoms} and "
                                f"{last_atoms}")
        if c_end == 1 and n_end == 1:
            problems += rdkit_problems(label, path)
        print(f"{label}: {read}, {atoms} atoms in {len(residues)} residues")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
