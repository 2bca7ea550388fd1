#!/usr/bin/python3
"""Checks the symmetry library's superposition RMSD against RDKit's AlignMol.

For each SMILES RDKit embeds two conformers (ETKDG, fixed seeds) of the
molecule with hydrogens; both go to the tool as XYZ files, which prints the
RMSD of the second onto the first, atom i onto atom i, by the library (all
records alike, and the atom records alone).  rdMolAlign.AlignMol with the
identity atom map must give the same RMSD within 1e-6.  A missing module is
a failure.
"""
import os
import subprocess
import sys

from rdkit import Chem
from rdkit.Chem import AllChem, rdMolAlign


def write_xyz(mol, conf_id, path):
    conf = mol.GetConformer(conf_id)
    with open(path, 'w') as out:
        out.write('%d\nconformer %d\n' % (mol.GetNumAtoms(), conf_id))
        for atom in mol.GetAtoms():
            p = conf.GetAtomPosition(atom.GetIdx())
            out.write('%s %.12f %.12f %.12f\n' % (atom.GetSymbol(), p.x, p.y, p.z))


def main():
    tool, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failures = 0
    for n, smiles in enumerate(sys.argv[3:]):
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        ids = list(AllChem.EmbedMultipleConfs(mol, numConfs=2, randomSeed=17 + n))
        if len(ids) != 2:
            print('%s: RDKit made %d conformers' % (smiles, len(ids)))
            failures += 1
            continue
        first = os.path.join(work, 'ref%d.xyz' % n)
        second = os.path.join(work, 'probe%d.xyz' % n)
        write_xyz(mol, ids[0], first)
        write_xyz(mol, ids[1], second)
        out = subprocess.run([tool, first, second], check=True, capture_output=True,
                             text=True).stdout.split()
        ours = [float(value) for value in out]
        probe = Chem.Mol(mol, confId=ids[1])
        reference = Chem.Mol(mol, confId=ids[0])
        atom_map = [(i, i) for i in range(mol.GetNumAtoms())]
        theirs = rdMolAlign.AlignMol(probe, reference, prbCid=ids[1], refCid=ids[0],
                                     atomMap=atom_map)
        for value in ours:
            if abs(value - theirs) > 1e-6:
                print('%s: ours %.9f, RDKit %.9f' % (smiles, value, theirs))
                failures += 1
        print('%s: %d atoms, RMSD %.6f (RDKit %.6f)' % (smiles, mol.GetNumAtoms(), ours[0], theirs))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
