#!/usr/bin/python3
"""Checks the conformer library's R/S labels against RDKit's CIP labeller.

Runs the tool with the SMILES given, which writes a molfile (3-D, no stereo
flags) and the labels of each molecule, then lets RDKit take the
configurations from the coordinates and label them (rdCIPLabeler).  Every
atom must carry the same label (0 none, 1 R, 2 S), and every molecule must
have at least one centre.  A missing module is a failure.
"""
import os
import subprocess
import sys

from rdkit import Chem
from rdkit.Chem import rdCIPLabeler

CODES = {'R': 1, 'S': 2}


def check(stem):
    mol = Chem.MolFromMolFile(stem + '.mol', removeHs=False)
    if mol is None:
        return [f'{stem}.mol: unreadable']
    Chem.AssignStereochemistryFrom3D(mol)
    rdCIPLabeler.AssignCIPLabels(mol)
    with open(stem + '.labels') as f:
        ours = [int(line) for line in f if line.strip()]
    theirs = [CODES.get(a.GetProp('_CIPCode'), 0) if a.HasProp('_CIPCode') else 0
              for a in mol.GetAtoms()]
    faults = []
    if not any(theirs):
        faults.append(f'{stem}: RDKit finds no centre')
    if ours != theirs:
        faults.append(f'{stem}: ours {ours}, RDKit {theirs}')
    return faults


def main():
    tool, directory, smiles = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(directory, exist_ok=True)
    subprocess.run([tool, directory] + smiles, check=True)
    faults = []
    for n, text in enumerate(smiles):
        faults += [f'{text}: {fault}' for fault in check(os.path.join(directory, str(n)))]
    for fault in faults:
        print(fault)
    print(f'{len(smiles)} molecules checked, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
