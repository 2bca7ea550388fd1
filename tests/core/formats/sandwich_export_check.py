"""Cross-check of a built sandwich complex (ferrocene) and its SD export.

usage: sandwich_export_check.py <sandwich_export_tool> <obabel> <work dir>

The tool builds ferrocene as the builder's inorganic page does and writes it
as SD; it prints the iron's distance from each ring centre and each ring
carbon, which must be ferrocene's 1.66 and 2.06 A within 0.03 A.  RDKit must
read the file with sanitisation and Open Babel without a complaint, both as
C10H10Fe of net charge 0 with every ring carbon bearing its hydrogen.  A
missing RDKit module fails the test.
"""

import os
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem.rdMolDescriptors import CalcMolFormula

RDLogger.DisableLog("rdApp.*")

IRON = 26
CENTRE = 1.66
CARBON = 2.06
TOLERANCE = 0.03


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    tool, obabel, work = argv[1], argv[2], argv[3]
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "ferrocene.sdf")
    problems = []
    done = subprocess.run([tool, path, str(IRON)], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        print(f"export failed: {done.stderr.strip()}")
        return 1
    lines = [line.split() for line in done.stdout.splitlines()]
    centres = [float(v) for k, v in lines if k == "centre"]
    carbons = [float(v) for k, v in lines if k == "carbon"]
    if len(centres) != 2 or len(carbons) != 10:
        problems.append(f"{len(centres)} ring centres and {len(carbons)} ring carbons")
    for value in centres:
        if abs(value - CENTRE) > TOLERANCE:
            problems.append(f"Fe to ring centre {value:.3f} A, ferrocene {CENTRE}")
    for value in carbons:
        if abs(value - CARBON) > TOLERANCE:
            problems.append(f"Fe-C {value:.3f} A, ferrocene {CARBON}")
    mol = Chem.MolFromMolFile(path, removeHs=False)
    if mol is None:
        problems.append("RDKit rejects the SD record")
    else:
        formula = CalcMolFormula(mol)
        if formula != "C10H10Fe" or Chem.GetFormalCharge(mol) != 0:
            problems.append(f"RDKit reads {formula}, charge {Chem.GetFormalCharge(mol)}")
        for atom in mol.GetAtoms():
            hydrogens = atom.GetTotalNumHs(includeNeighbors=True)
            if atom.GetSymbol() == "C" and hydrogens != 1:
                problems.append(f"RDKit: carbon {atom.GetIdx() + 1} has {hydrogens} H")
    babel = subprocess.run([obabel, "-isdf", path, "-ocan"], capture_output=True, text=True,
                           check=False)
    if babel.returncode != 0 or "1 molecule converted" not in babel.stderr or \
            any(word in babel.stderr.lower() for word in ("kekul", "error", "warning")):
        problems.append(f"Open Babel: {babel.stderr.strip()}")
    # Open Babel's reading, as the SMILES it writes, judged by RDKit
    read = Chem.MolFromSmiles(babel.stdout.split()[0]) if babel.stdout.split() else None
    if read is None or CalcMolFormula(read) != "C10H10Fe" or Chem.GetFormalCharge(read) != 0:
        problems.append(f"Open Babel reads {babel.stdout.strip()}")
    print(f"Fe to centres {centres}, Fe-C {min(carbons, default=0):.3f}-"
          f"{max(carbons, default=0):.3f}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
