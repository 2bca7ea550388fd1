#!/usr/bin/python3
"""Checks the CPK library's per-atom exposed areas against FreeSASA's.

Runs the tool with the SMILES given, which writes a molfile and the radii and
areas of each molecule, then recomputes each atom's exposed area with FreeSASA
(Lee-Richards, probe radius 0, the same radii).  An atom agrees when the two
areas differ by at most 1 % of the atom's whole sphere; the totals must agree
within 1 %.  A missing module is a failure.
"""
import math
import os
import subprocess
import sys

import freesasa
from rdkit import Chem


def check(stem):
    mol = Chem.MolFromMolFile(stem + '.mol', removeHs=False, sanitize=False)
    if mol is None:
        return [f'{stem}.mol: unreadable']
    with open(stem + '.areas') as f:
        rows = [tuple(map(float, line.split())) for line in f if line.strip()]
    if len(rows) != mol.GetNumAtoms():
        return [f'{stem}: {len(rows)} areas for {mol.GetNumAtoms()} atoms']
    coords = []
    conf = mol.GetConformer()
    for i in range(mol.GetNumAtoms()):
        p = conf.GetAtomPosition(i)
        coords += [p.x, p.y, p.z]
    radii = [r for r, _ in rows]
    params = freesasa.Parameters({'algorithm': freesasa.LeeRichards, 'probe-radius': 0.0,
                                  'n-slices': 200})
    result = freesasa.calcCoord(coords, radii, params)
    faults = []
    for i, (radius, ours) in enumerate(rows):
        theirs = result.atomArea(i)
        if abs(ours - theirs) > 0.01 * 4 * math.pi * radius * radius:
            faults.append(f'{stem} atom {i + 1}: ours {ours:.3f}, FreeSASA {theirs:.3f}')
    total = sum(a for _, a in rows)
    if abs(total - result.totalArea()) > 0.01 * result.totalArea():
        faults.append(f'{stem} total: ours {total:.3f}, FreeSASA {result.totalArea():.3f}')
    return faults


def main():
    tool, directory, smiles = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(directory, exist_ok=True)
    subprocess.run([tool, directory] + smiles, check=True)
    faults = []
    for n in range(len(smiles)):
        faults += check(os.path.join(directory, str(n)))
    for fault in faults:
        print(fault)
    print(f'{len(smiles)} molecules checked, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
