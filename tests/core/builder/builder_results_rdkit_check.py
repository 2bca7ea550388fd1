"""Cross-check of structures built by the builder's attach and replace operations against RDKit.

usage: builder_results_rdkit_check.py <builder_results_tool>

The tool builds small molecules click by click and prints each result (atoms
with element, free-valence flag and position, links with type) with the SMILES
it should be.  RDKit rebuilds each one with the free valences as hydrogens and
judges:
  - every free valence hangs on one single bond (a double or triple free
    valence would be an open position the structure should not have left);
  - the valences: RDKit's sanitisation accepts every atom, without charges;
  - the formula and the constitution against the expected SMILES;
  - the hydrogens of every heavy atom against RDKit's count on the expected
    molecule (the same constitution, so the same hydrogens per atom);
  - every bond length within 0.25 Angstrom of RDKit's ETKDG conformer for
    the same bond, so placements are chemically sensible.
A missing RDKit module fails the test.
"""

import json
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem
from rdkit.Chem.rdMolDescriptors import CalcMolFormula
from rdkit.Geometry import Point3D

RDLogger.DisableLog("rdApp.*")

BOND_TYPES = {1: Chem.BondType.SINGLE, 2: Chem.BondType.DOUBLE, 3: Chem.BondType.TRIPLE,
              5: Chem.BondType.AROMATIC}


def rebuild(structure, problems):
    mol = Chem.RWMol()
    conformer = Chem.Conformer(len(structure["atoms"]))
    for i, (element, free, x, y, z) in enumerate(structure["atoms"]):
        atom = Chem.Atom(1 if free else element)
        atom.SetNoImplicit(True)
        mol.AddAtom(atom)
        conformer.SetAtomPosition(i, Point3D(x, y, z))
    for a, b, kind in structure["links"]:
        if kind not in BOND_TYPES:
            problems.append(f"bond {a}-{b} of type {kind}")
            continue
        if (structure["atoms"][a][1] or structure["atoms"][b][1]) and kind != 1:
            problems.append(f"free valence {a}-{b} bonded by type {kind}")
        mol.AddBond(a, b, BOND_TYPES[kind])
    mol = mol.GetMol()
    mol.AddConformer(conformer, assignId=True)
    return mol


def hydrogen_profile(mol):
    """Sorted (element, degree to heavy atoms, hydrogens) of the heavy atoms."""
    profile = []
    for atom in mol.GetAtoms():
        if atom.GetAtomicNum() == 1:
            continue
        heavy = sum(1 for n in atom.GetNeighbors() if n.GetAtomicNum() != 1)
        profile.append((atom.GetAtomicNum(), heavy, atom.GetTotalNumHs()))
    return sorted(profile)


def bond_lengths(mol):
    """Sorted (element pair, bond order, length) of every bond."""
    positions = mol.GetConformer().GetPositions()
    lengths = []
    for bond in mol.GetBonds():
        a, b = bond.GetBeginAtom(), bond.GetEndAtom()
        pair = tuple(sorted((a.GetAtomicNum(), b.GetAtomicNum())))
        d = positions[a.GetIdx()] - positions[b.GetIdx()]
        lengths.append((pair, bond.GetBondTypeAsDouble(), float((d @ d) ** 0.5)))
    return sorted(lengths)


def check(structure):
    problems = []
    mol = rebuild(structure, problems)
    if problems:
        return problems
    try:
        Chem.SanitizeMol(mol)
    except Exception as error:  # RDKit raises its own exception classes
        return [f"valences refused by RDKit: {error}"]
    if any(atom.GetFormalCharge() for atom in mol.GetAtoms()):
        problems.append("charged atoms")
    expected = Chem.AddHs(Chem.MolFromSmiles(structure["smiles"]))
    if CalcMolFormula(mol) != CalcMolFormula(expected):
        problems.append(f"formula {CalcMolFormula(mol)}, expected {CalcMolFormula(expected)}")
    ours = Chem.MolToSmiles(Chem.RemoveHs(mol))
    theirs = Chem.MolToSmiles(Chem.RemoveHs(expected))
    if ours != theirs:
        problems.append(f"constitution {ours}, expected {theirs}")
    if hydrogen_profile(Chem.RemoveHs(mol)) != hydrogen_profile(Chem.RemoveHs(expected)):
        problems.append(f"hydrogens per atom {hydrogen_profile(Chem.RemoveHs(mol))}, "
                        f"expected {hydrogen_profile(Chem.RemoveHs(expected))}")
    if AllChem.EmbedMolecule(expected, randomSeed=7) != 0:
        problems.append("RDKit could not embed the expected molecule")
        return problems
    for (pair, order, length), (_, _, reference) in zip(bond_lengths(mol),
                                                        bond_lengths(expected)):
        if abs(length - reference) > 0.25:
            problems.append(f"bond {pair} order {order}: {length:.3f}, RDKit {reference:.3f}")
    return problems


def main():
    tool = sys.argv[1]
    output = subprocess.run([tool], check=True, capture_output=True, text=True).stdout
    structures = [json.loads(line) for line in output.splitlines() if line.strip()]
    if not structures:
        print("the tool printed no structure")
        return 1
    failures = 0
    for structure in structures:
        for problem in check(structure):
            failures += 1
            print(f"{structure['name']}: {problem}")
    print(f"{len(structures)} structures checked, {failures} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
