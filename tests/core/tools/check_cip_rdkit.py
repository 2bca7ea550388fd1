#!/usr/bin/python3
"""Checks the conformer library's R/S labels against RDKit's CIP labeller.

Runs the tool with the SMILES given (as arguments, or one a line in a file
named after --file: SMILES, a tab, a name and optionally a tab and "open"),
which writes a molfile (3-D, no stereo flags) and the labels of each
molecule, then lets RDKit take the configurations from the coordinates and
label them (rdCIPLabeler).  Every atom must carry the same label (0 none,
1 R, 2 S), and every molecule must have at least one centre.  On an "open"
line a centre may also carry no label: it needs rules the labeller does not
apply, and no label is the answer then, never a guess.  A missing module is
a failure.
"""
import os
import subprocess
import sys

from rdkit import Chem
from rdkit.Chem import rdCIPLabeler

CODES = {'R': 1, 'S': 2}


def check(stem, open_centres):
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
    if len(ours) != len(theirs):
        return faults + [f'{stem}: {len(ours)} labels for {len(theirs)} atoms']
    wrong = [i for i, (a, b) in enumerate(zip(ours, theirs))
             if a != b and not (open_centres and a == 0)]
    if wrong:
        faults.append(f'{stem}: ours {ours}, RDKit {theirs}, differing at atoms {wrong}')
    return faults


def read_fixture(path):
    cases = []
    with open(path) as f:
        for line in f:
            if not line.strip() or line.startswith('#'):
                continue
            fields = line.rstrip('\n').split('\t')
            cases.append((fields[0], len(fields) > 2 and fields[2] == 'open'))
    return cases


def main():
    tool, directory, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
    cases = []
    while rest:
        if rest[0] == '--file':
            cases += read_fixture(rest[1])
            rest = rest[2:]
        else:
            cases.append((rest[0], False))
            rest = rest[1:]
    os.makedirs(directory, exist_ok=True)
    subprocess.run([tool, directory] + [text for text, _ in cases], check=True)
    faults = []
    for n, (text, open_centres) in enumerate(cases):
        stem = os.path.join(directory, str(n))
        faults += [f'{text}: {fault}' for fault in check(stem, open_centres)]
    for fault in faults:
        print(fault)
    print(f'{len(cases)} molecules checked, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
