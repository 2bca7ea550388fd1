"""Cross-check of the force-field library against RDKit's own MMFF94.

Runs the tool, which writes a molfile and its values per molecule, then
recomputes with RDKit: the energy on the same coordinates (1e-4 kcal/mol),
the energy after minimising from there (0.01 kcal/mol), the Wildman-Crippen
logP (1e-6) and, for the stretched ethane, the minimised C-C distance
(0.01 angstrom).  A missing RDKit fails the check.
"""
import os
import subprocess
import sys

from rdkit import Chem
from rdkit.Chem import AllChem, Crippen


def rdkit_values(path):
    mol = Chem.MolFromMolFile(path, removeHs=False)
    if mol is None:
        raise RuntimeError(f"RDKit cannot read {path}")
    props = AllChem.MMFFGetMoleculeProperties(mol, mmffVariant="MMFF94")
    if props is None:
        raise RuntimeError(f"RDKit cannot type {path}")
    field = AllChem.MMFFGetMoleculeForceField(mol, props)
    energy = field.CalcEnergy()
    while field.Minimize(maxIts=1000) != 0:
        pass
    minimised = field.CalcEnergy()
    positions = field.Positions()
    distance = sum((positions[k] - positions[3 + k]) ** 2 for k in range(3)) ** 0.5
    return energy, Crippen.MolLogP(mol), minimised, distance


def main():
    tool, directory = sys.argv[1], sys.argv[2]
    os.makedirs(directory, exist_ok=True)
    subprocess.run([tool, directory], check=True)
    failures = []
    seen = 0
    with open(os.path.join(directory, "values.txt")) as values:
        for line in values:
            name, energy, logp, minimised, distance = line.split()
            seen += 1
            expected = rdkit_values(os.path.join(directory, name + ".mol"))
            checks = [("energy", float(energy), expected[0], 1e-4),
                      ("logP", float(logp), expected[1], 1e-6),
                      ("minimised energy", float(minimised), expected[2], 0.01)]
            if name == "ethane_stretched":
                checks.append(("C-C distance", float(distance), expected[3], 0.01))
            for what, ours, theirs, tolerance in checks:
                status = "ok" if abs(ours - theirs) <= tolerance else "FAILED"
                print(f"{name:18} {what:17} ours {ours:14.6f} RDKit {theirs:14.6f} {status}")
                if status != "ok":
                    failures.append(f"{name} {what}")
    if seen != 9:
        failures.append(f"{seen} molecules written, 9 expected")
    if failures:
        print("failed: " + ", ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
