#!/usr/bin/python3
"""Checks pharmacophore perception against RDKit's base feature definitions.

Runs the tool on a few molecules and reads, per molecule, the atoms' element
numbers and the feature groups perceived (label, kind, member atoms).  RDKit's
feature factory, built from BaseFeatures.fdef as the rdkit-data package
installs it, finds its features on the same SMILES.  For each row of the
table the RDKit family must be found, and a group with the expected label
and kind bits must hold every atom of that RDKit feature.  A missing module
or definition file is a failure.
"""
import subprocess
import sys

from rdkit import Chem
from rdkit.Chem import ChemicalFeatures

FDEF = '/usr/share/RDKit/Data/BaseFeatures.fdef'

HBA = 0x80000001
HBD = 0x80000010
POS = 0x80040000
NEG = 0x80080000
RING = 0x80010000

# SMILES, RDKit family, our label (a prefix), kind bits our group must carry
TABLE = [
    ('CC(=O)O', 'NegIonizable', 'Formic acid', NEG),
    ('CCN', 'PosIonizable', 'Primary Aliphatic Amine', POS),
    ('c1ccccc1', 'Aromatic', 'Aromatic Ring', RING),
    ('CCO', 'Donor', 'Hydroxyl', HBD),
    ('CCO', 'Acceptor', 'Hydroxyl', HBA),
    ('c1ccncc1', 'Acceptor', 'Aromatic Nitrogen', HBA),
    ('c1ccncc1', 'Aromatic', 'Aromatic Ring', RING),
]


def read_tool(tool, smiles):
    out = subprocess.run([tool] + smiles, check=True, capture_output=True, text=True).stdout
    molecules = {}
    current = None
    for line in out.splitlines():
        if line.startswith('molecule '):
            current = {'atoms': [], 'groups': []}
            molecules[line[len('molecule '):]] = current
        elif line.startswith('atoms'):
            current['atoms'] = [int(x) for x in line.split()[1:]]
        elif line.startswith('group\t'):
            _, label, kind, members = line.split('\t')
            current['groups'].append((label, int(kind), {int(x) for x in members.split()}))
    return molecules


def main():
    tool = sys.argv[1]
    factory = ChemicalFeatures.BuildFeatureFactory(FDEF)
    smiles = sorted({row[0] for row in TABLE})
    ours = read_tool(tool, smiles)
    faults = []
    for text, family, label, bits in TABLE:
        mol = Chem.MolFromSmiles(text)
        molecule = ours.get(text)
        if molecule is None:
            faults.append(f'{text}: the tool printed nothing')
            continue
        heavy = [a.GetAtomicNum() for a in mol.GetAtoms()]
        if molecule['atoms'][:len(heavy)] != heavy:
            faults.append(f'{text}: atom order differs: ours {molecule["atoms"]}, RDKit {heavy}')
            continue
        features = [f for f in factory.GetFeaturesForMol(mol) if f.GetFamily() == family]
        if not features:
            faults.append(f'{text}: RDKit finds no {family}')
        for feature in features:
            atoms = set(feature.GetAtomIds())
            if not any(g_label.startswith(label) and (kind & bits) == bits and atoms <= members
                       for g_label, kind, members in molecule['groups']):
                faults.append(f'{text}: RDKit {family} on atoms {sorted(atoms)} has no '
                              f'"{label}" group; ours: {molecule["groups"]}')
    for fault in faults:
        print(fault)
    print(f'{len(TABLE)} cases checked, {len(faults)} faults')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
