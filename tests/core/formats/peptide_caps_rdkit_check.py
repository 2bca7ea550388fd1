"""Cross-check of capped peptide ends in every export against RDKit and Open Babel.

usage: peptide_caps_rdkit_check.py <peptide_export_tool> <obabel> <work dir>

The tool builds a peptide, caps both ends with each choice (carboxylate or
acid, ammonium or amine), writes it as SD, MOL2, PDB and the SMILES of the
list export, and prints the number of atoms and the sum of the formal
charges it built.  RDKit must read every file with sanitisation, with every
atom, the net charge as built and, for a charged end, the ammonium nitrogen
at +1 with four neighbours and the carboxylate as one C=O and one C-O(-);
Open Babel must read the SD file without a kekulisation complaint.  A
missing RDKit module fails the test.
"""

import os
import subprocess
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")

# sequence, C terminus (0 carboxylate, 1 acid), N terminus (0 ammonium,
# 1 amine), format; a chain of over 1000 atoms goes to the V3000 molfile
CASES = [("ALA ASP GLY", c_end, n_end, kind)
         for c_end, n_end in ((0, 0), (0, 1), (1, 0), (1, 1))
         for kind in ("sdf", "mol2", "pdb", "smi")] + [(" ".join(["TRP"] * 45), 0, 0, "sdf")]


def read(path, kind):
    if kind == "smi":
        with open(path) as handle:
            mol = Chem.MolFromSmiles(handle.read().split()[0])
        return Chem.AddHs(mol) if mol is not None else None
    if kind == "sdf":
        return Chem.MolFromMolFile(path, removeHs=False)
    if kind == "mol2":
        return Chem.MolFromMol2File(path, removeHs=False)
    return Chem.MolFromPDBFile(path, removeHs=False)


def end_problems(mol, c_end, n_end):
    """The charged ends as RDKit reads them."""
    problems = []
    ammonium = [a for a in mol.GetAtoms()
                if a.GetSymbol() == "N" and a.GetFormalCharge() == 1 and a.GetDegree() == 4]
    if (len(ammonium) == 1) != (n_end == 0):
        problems.append(f"{len(ammonium)} ammonium nitrogens")
    carboxylates = 0
    for atom in mol.GetAtoms():
        if atom.GetSymbol() != "C":
            continue
        oxygens = [b for b in atom.GetBonds()
                   if b.GetOtherAtom(atom).GetSymbol() == "O" and b.GetOtherAtom(atom).GetDegree() == 1]
        if len(oxygens) != 2:
            continue
        orders = sorted(b.GetBondTypeAsDouble() for b in oxygens)
        charges = sorted(b.GetOtherAtom(atom).GetFormalCharge() for b in oxygens)
        if orders == [1.0, 2.0] and charges == [-1, 0]:
            carboxylates += 1
        else:
            problems.append(f"a carboxyl carbon with C-O orders {orders} and charges {charges}")
    if (carboxylates == 1) != (c_end == 0):
        problems.append(f"{carboxylates} carboxylates")
    return problems


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    tool, obabel, work = argv[1], argv[2], argv[3]
    os.makedirs(work, exist_ok=True)
    problems = []
    for index, (sequence, c_end, n_end, kind) in enumerate(CASES):
        label = f"{sequence[:11]} ({len(sequence.split())}) caps {c_end}, {n_end} as {kind}"
        path = os.path.join(work, f"peptide{index}.{kind}")
        done = subprocess.run([tool, path, sequence, str(c_end), str(n_end)],
                              capture_output=True, text=True, check=False)
        if done.returncode != 0:
            problems.append(f"{label}: export failed: {done.stderr.strip()}")
            continue
        atoms, charge = (int(x) for x in done.stdout.split())
        mol = read(path, kind)
        if mol is None:
            problems.append(f"{label}: RDKit rejects the file")
            continue
        net = Chem.GetFormalCharge(mol)
        if mol.GetNumAtoms() != atoms or net != charge:
            problems.append(f"{label}: RDKit reads {mol.GetNumAtoms()} atoms of charge {net}, "
                            f"built {atoms} of charge {charge}")
        problems += [f"{label}: {p}" for p in end_problems(mol, c_end, n_end)]
        if kind == "sdf":
            babel = subprocess.run([obabel, "-isdf", path, "-ocan"], capture_output=True,
                                   text=True, check=False)
            if babel.returncode != 0 or "kekul" in babel.stderr.lower():
                problems.append(f"{label}: Open Babel: {babel.stderr.strip()}")
        print(f"{label}: {mol.GetNumAtoms()} atoms, charge {net}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
