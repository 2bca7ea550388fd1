#!/usr/bin/python3
"""Checks the formula functions that measure and identify a molecule against RDKit.

Runs the tool with the SMILES given, which writes for each molecule a molfile,
its coordinates to full precision, its atom labels and the texts of its cells
(the measuring rules name atoms by label), then recomputes the cells with
RDKit from the molfile (bonds and elements) and the exact coordinates:
@weight within 0.01 of the average molecular weight, @formula as the same
element counts, @distance, @angle and @dihedral within 1e-5 (the cells show
nine digits).  @inchi and @smiles are not checked here: Debian's RDKit is
built without InChI, and the program writes SMILES in its own dialect
(trigonal carbons in lower case); the unit tests hold them to published
identifiers and the writer's texts.
A missing module is a failure.
"""
import os
import re
import subprocess
import sys

from rdkit import Chem
from rdkit.Chem import Descriptors, rdMolTransforms
from rdkit.Geometry import Point3D


def counts_of(formula):
    """Element counts of a formula text, a missing count meaning 1."""
    counts = {}
    for symbol, number in re.findall(r'([A-Z][a-z]?)(\d*)', formula):
        counts[symbol] = counts.get(symbol, 0) + (int(number) if number else 1)
    return counts


def check(stem):
    mol = Chem.MolFromMolFile(stem + '.mol', removeHs=False)
    if mol is None:
        return [f'{stem}.mol: unreadable']
    with open(stem + '.xyz') as f:
        points = [tuple(map(float, line.split())) for line in f if line.strip()]
    if len(points) != mol.GetNumAtoms():
        return [f'{stem}: {len(points)} positions for {mol.GetNumAtoms()} atoms']
    conf = mol.GetConformer()
    for i, p in enumerate(points):
        conf.SetAtomPosition(i, Point3D(*p))
    with open(stem + '.names') as f:
        names = [line.rstrip('\n') for line in f]
    index = {name.upper(): i for i, name in enumerate(names)}
    faults = []
    with open(stem + '.cells') as f:
        cells = [line.rstrip('\n').split('\t', 1) for line in f if line.strip()]
    for rule, text in cells:
        def fault(expected):
            faults.append(f'{stem} {rule}: ours {text!r}, RDKit {expected!r}')
        if rule == '=@weight':
            expected = Descriptors.MolWt(mol)
            if abs(float(text) - expected) > 0.01:
                fault(expected)
        elif rule == '=@formula':
            expected = Chem.rdMolDescriptors.CalcMolFormula(mol)
            if counts_of(text) != counts_of(expected):
                fault(expected)
        else:
            atoms = [index[name.upper()] for name in re.findall(r'"([^"]*)"', rule)]
            if rule.startswith('=@distance'):
                expected = rdMolTransforms.GetBondLength(conf, *atoms)
            elif rule.startswith('=@angle'):
                expected = rdMolTransforms.GetAngleDeg(conf, *atoms)
            else:
                expected = rdMolTransforms.GetDihedralDeg(conf, *atoms)
                # the same angle either way round the circle
                delta = (float(text) - expected + 180.0) % 360.0 - 180.0
                if abs(delta) > 1e-5:
                    fault(expected)
                continue
            if abs(float(text) - expected) > 1e-5:
                fault(expected)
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
