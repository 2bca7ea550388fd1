"""The 3-D placements a user is handed: no two atoms touch.

usage: placement_contacts_check.py <placement_check_tool> <work dir>

The corpus is the stereo-rich molecules of RDKit's data sets (NCI and
ChEMBL SMILES shipped with Debian's rdkit-data) and a few named natural
products.  Each molecule reaches the program both ways a user gives one:
    - as a flat drawing, RDKit's 2-D coordinates with wedges
      (Compute2DCoords, WedgeMolBonds) written as a molfile, in the atom order
      of the set and in shuffled orders, Kekule and aromatic, converted to 3-D;
    - as SMILES text in RDKit's random spellings, placed in 3-D, and texts of
      two or three molecules in either order.
Metal complexes (chelates of four-, five- and six-membered rings on
tetrahedral, square and octahedral metals, and complexes of monodentate
ligands) reach the program the same ways: their own text, RDKit's random and
Kekule spellings, and drawings.
In every placement no two atoms of one molecule that are neither bonded nor
bonded to one same atom may lie closer than 0.75 of the sum of their van der
Waals radii (Bondi's, Mantina's for the main-group elements Bondi has none
for), and no two atoms of separate molecules closer than the full sum; every
bond to a metal lies within 0.25 A of the sum of the two atoms' covalent
radii (Cordero et al., Dalton Trans. 2008, 2832).  The molecule is judged
from the placed coordinates and bonds of the tool's molfile, atom by atom.
A missing RDKit or numpy module fails the check.
"""

import csv
import json
import os
import random
import subprocess
import sys

import numpy as np
from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")

# SMILES columns of RDKit's data sets: PubChem examples of the NIBR
# substructure filters and a ChEMBL sample; and a PubChem SD file
CSV_SOURCES = [
    ("/usr/share/RDKit/Contrib/NIBRSubstructureFilters/"
     "SubstructureFilter_HitTriaging_wPubChemExamples.csv", ["EX1", "EX2", "EX3", "EX4", "EX5"]),
    ("/usr/share/RDKit/Contrib/NIBRSubstructureFilters/examples/"
     "chembl24_structs_randomtestSample_100.csv", ["smiles"]),
]
SD_SOURCES = ["/usr/share/RDKit/Projects/DbCLI/testData/pubchem.200.sdf"]
# molecules taken from the sets, and how crowded with stereo they must be
MOLECULES = 40
LEAST_STEREO = 2
# the molecules taken are drawn from the first this many that qualify
SCANNED = 160
HEAVY_ATOMS = (8, 48)
ORDERS = 1          # shuffled atom orders besides the set's own
SPELLINGS = 1       # random SMILES spellings per molecule
MIXTURES = 6        # texts of two molecules, each in both orders
SEED = 146

NAMED = [
    ("penicillin G", "CC1([C@@H](N2[C@H](S1)[C@@H](C2=O)NC(=O)Cc1ccccc1)C(=O)O)C"),
    ("forskolin", "CC(=O)O[C@H]1[C@H]([C@@H]2[C@]([C@H](CCC2(C)C)O)([C@@]3([C@@]1"
                  "(O[C@@](CC3=O)(C)C=C)C)O)C)O"),
    ("griseofulvin", "COC1=CC(=O)C[C@@H](C)[C@]12Oc1c(Cl)c(OC)cc(OC)c1C2=O"),
    ("strychnine", "O=C1C[C@H]2OCC=C3CN4CC[C@]56[C@@H]4C[C@@H]3[C@@H]2[C@@H]6N1c1ccccc15"),
]

# Metal complexes, their bonds to the metal written out (the charges those
# bonds ask for of the ligand atoms written with them, as RDKit reads them)
METALS = [
    ("Ni salen", "[Ni-2]123Oc4ccccc4C=[N+]1CC[N+]2=Cc5ccccc5O3"),
    ("Cr(en)3", "[Cr+3]123(NCCN1)(NCCN2)NCCN3"),
    ("Cr(en)3 charged", "[Cr-3]123([NH2+]CC[NH2+]1)([NH2+]CC[NH2+]2)[NH2+]CC[NH2+]3"),
    ("Hg dithiocarbamate", "CCN(CC)C1=[S+][Hg-2]2(S1)SC(=[S+]2)N(CC)CC"),
    ("Mn(NCS)2(py)4", "S=C=N[Mn-4](N=C=S)([n+]1ccccc1)([n+]1ccccc1)([n+]1ccccc1)[n+]1ccccc1"),
    ("Cu(acac)2", "CC1=CC(C)=[O+][Cu-2]2(O1)OC(C)=CC(C)=[O+]2"),
    ("Co(acac)3", "CC1=CC(C)=[O+][Co-3]23(O1)(OC(C)=CC(C)=[O+]2)OC(C)=CC(C)=[O+]3"),
    ("Fe(bipy)3",
     "[Fe-4]123([n+]4ccccc4-c5cccc[n+]15)([n+]4ccccc4-c5cccc[n+]25)[n+]4ccccc4-c5cccc[n+]35"),
    ("Co(NH3)6", "[NH3+][Co-3]([NH3+])([NH3+])([NH3+])([NH3+])[NH3+]"),
    ("Pt(en)Cl2", "Cl[Pt-2]1(Cl)[NH2+]CC[NH2+]1"),
    ("Zn glycinate", "O=C1O[Zn-2]2(OC(=O)C[NH2+]2)[NH2+]C1"),
]
METAL_SPELLINGS = 2

CONTACT_SHARE = 0.75
# The most a bond to a metal may differ from the sum of the covalent radii.
METAL_BOND_SLACK = 0.25

RADII = {1: 1.20, 2: 1.40, 3: 1.82, 4: 1.53, 5: 1.92, 6: 1.70, 7: 1.55, 8: 1.52, 9: 1.47,
         10: 1.54, 11: 2.27, 12: 1.73, 13: 1.84, 14: 2.10, 15: 1.80, 16: 1.80, 17: 1.75,
         18: 1.88, 19: 2.75, 20: 2.31, 31: 1.87, 32: 2.11, 33: 1.85, 34: 1.90, 35: 1.85,
         28: 1.63, 29: 1.40, 30: 1.39, 36: 2.02, 46: 1.63, 47: 1.72, 48: 1.58, 50: 2.17,
         51: 2.06, 52: 2.06, 53: 1.98, 54: 2.16, 78: 1.72, 79: 1.66, 80: 1.55}
ORGANIC = {1, 5, 6, 7, 8, 9, 14, 15, 16, 17, 34, 35, 53}
# Covalent radii of Cordero et al. (low-spin for Mn, Fe and Co)
COVALENT = {1: 0.31, 6: 0.76, 7: 0.71, 8: 0.66, 9: 0.57, 15: 1.07, 16: 1.05, 17: 1.02,
            24: 1.39, 25: 1.39, 26: 1.32, 27: 1.26, 28: 1.24, 29: 1.32, 30: 1.22, 35: 1.20,
            46: 1.39, 47: 1.45, 48: 1.44, 53: 1.39, 78: 1.36, 79: 1.36, 80: 1.32}


def stereo_count(mol):
    centres = Chem.FindMolChiralCenters(mol, includeUnassigned=False, useLegacyImplementation=False)
    bonds = [b for b in mol.GetBonds() if b.GetStereo() in
             (Chem.BondStereo.STEREOE, Chem.BondStereo.STEREOZ)]
    return len(centres) + len(bonds)


def source_molecules():
    for path, columns in CSV_SOURCES:
        with open(path, newline="") as handle:
            for row in csv.DictReader(handle):
                for column in columns:
                    if row.get(column):
                        yield f"{os.path.basename(path)}:{row[column]}", Chem.MolFromSmiles(row[column])
    for path in SD_SOURCES:
        for k, mol in enumerate(Chem.SDMolSupplier(path)):
            yield f"{os.path.basename(path)}:{k + 1}", mol


def corpus():
    """Single-component, organic, stereo-rich molecules, shuffled by a fixed seed."""
    found = []
    seen = set()
    for name, mol in source_molecules():
        if mol is None:
            continue
        pieces = Chem.GetMolFrags(mol, asMols=True)
        mol = max(pieces, key=lambda m: m.GetNumHeavyAtoms())
        if not HEAVY_ATOMS[0] <= mol.GetNumHeavyAtoms() <= HEAVY_ATOMS[1]:
            continue
        if any(a.GetAtomicNum() not in ORGANIC for a in mol.GetAtoms()):
            continue
        if stereo_count(mol) < LEAST_STEREO:
            continue
        key = Chem.MolToSmiles(mol)
        if key in seen:
            continue
        seen.add(key)
        found.append((name, mol))
        if len(found) == SCANNED:
            break
    rng = random.Random(SEED)
    rng.shuffle(found)
    named = [(name, Chem.MolFromSmiles(text)) for name, text in NAMED]
    return named + found[:MOLECULES]


def is_metal(number):
    """The elements the program takes for metals."""
    return (number in (3, 4, 11, 12, 13) or 19 <= number <= 31 or 37 <= number <= 50
            or 55 <= number <= 83 or 87 <= number <= 109)


def metal_complexes():
    return [(name, Chem.MolFromSmiles(text)) for name, text in METALS]


def drawings(molecules, folder):
    """Molfiles of the flat drawings: (label, path)."""
    rng = random.Random(SEED)
    out = []
    for k, (name, mol) in enumerate(metal_complexes()):
        drawn = Chem.Mol(mol)
        AllChem.Compute2DCoords(drawn)
        path = os.path.join(folder, f"metal{k}.mol")
        with open(path, "w") as handle:
            handle.write(Chem.MolToMolBlock(drawn, kekulize=True))
        out.append((f"{name} drawing", path, True))
    for k, (name, mol) in enumerate(molecules):
        orders = [list(range(mol.GetNumAtoms()))]
        for _ in range(ORDERS):
            order = list(orders[0])
            rng.shuffle(order)
            orders.append(order)
        for o, order in enumerate(orders):
            drawn = Chem.RenumberAtoms(mol, order)
            AllChem.Compute2DCoords(drawn)
            Chem.WedgeMolBonds(drawn, drawn.GetConformer())
            for kekule in ((True, False) if o == 0 else (o % 2 == 1,)):
                block = Chem.MolToMolBlock(drawn, kekulize=kekule)
                path = os.path.join(folder, f"m{k}_{o}_{'k' if kekule else 'a'}.mol")
                with open(path, "w") as handle:
                    handle.write(block)
                out.append((f"{name} order {o} {'Kekule' if kekule else 'aromatic'}", path, False))
    return out


def texts(molecules):
    """SMILES texts: random spellings, Kekule ones, and mixtures."""
    out = []
    for name, mol in molecules:
        for k, text in enumerate(Chem.MolToRandomSmilesVect(mol, SPELLINGS, randomSeed=SEED)):
            out.append((f"{name} spelling {k}", text, False))
        kekule = Chem.Mol(mol)
        Chem.Kekulize(kekule, clearAromaticFlags=True)
        out.append((f"{name} Kekule", Chem.MolToSmiles(kekule, kekuleSmiles=True), False))
    for (name, mol), (_, text) in zip(metal_complexes(), METALS):
        out.append((name, text, True))
        for k, spelling in enumerate(Chem.MolToRandomSmilesVect(mol, METAL_SPELLINGS,
                                                                randomSeed=SEED)):
            out.append((f"{name} spelling {k}", spelling, True))
        kekule = Chem.Mol(mol)
        Chem.Kekulize(kekule, clearAromaticFlags=True)
        out.append((f"{name} Kekule", Chem.MolToSmiles(kekule, kekuleSmiles=True), True))
    smiles = [(name, Chem.MolToSmiles(mol)) for name, mol in molecules]
    mixtures = [(smiles[3], ("benzene", "c1ccccc1"))]
    rng = random.Random(SEED)
    for _ in range(MIXTURES):
        mixtures.append(tuple(rng.sample(smiles, 2)))
    for a, b in mixtures:
        out.append((f"{a[0]} with {b[0]}", f"{a[1]}.{b[1]}", False))
        out.append((f"{b[0]} with {a[0]}", f"{b[1]}.{a[1]}", False))
    a, b, c = smiles[0], smiles[1], smiles[2]
    out.append(("three molecules", f"{a[1]}.O.{b[1]}.{c[1]}", False))
    return out


def placed(block):
    """Atomic numbers, coordinates, bond distances, molecule of each atom and
    bonds (atom pairs)."""
    mol = Chem.MolFromMolBlock(block, sanitize=False, removeHs=False)
    if mol is None or mol.GetNumAtoms() == 0:
        return None
    numbers = [a.GetAtomicNum() for a in mol.GetAtoms()]
    xyz = np.array(mol.GetConformer().GetPositions())
    steps = Chem.GetDistanceMatrix(mol)
    pieces = np.zeros(len(numbers), dtype=int)
    for k, atoms in enumerate(Chem.GetMolFrags(mol, sanitizeFrags=False)):
        pieces[list(atoms)] = k
    bonds = [(b.GetBeginAtomIdx(), b.GetEndAtomIdx()) for b in mol.GetBonds()]
    return numbers, xyz, steps, pieces, bonds


def metal_bond_lines(label, numbers, xyz, bonds):
    """The bonds to a metal too long or too short, as problem lines."""
    out = []
    symbol = Chem.GetPeriodicTable().GetElementSymbol
    for i, k in bonds:
        if not (is_metal(numbers[i]) or is_metal(numbers[k])):
            continue
        if numbers[i] not in COVALENT or numbers[k] not in COVALENT:
            out.append(f"{label}: no covalent radius for the bond {symbol(numbers[i])}"
                       f"-{symbol(numbers[k])}")
            continue
        length = float(np.linalg.norm(xyz[i] - xyz[k]))
        wanted = COVALENT[numbers[i]] + COVALENT[numbers[k]]
        if abs(length - wanted) > METAL_BOND_SLACK:
            out.append(f"{label}: bond {i + 1} ({symbol(numbers[i])}) - {k + 1} "
                       f"({symbol(numbers[k])}) {length:.2f} A, covalent radii {wanted:.2f}")
    return out


def judge(label, block):
    """The pairs that touch and the bonds to metals off their length, as
    problem lines."""
    got = placed(block)
    if got is None:
        return [f"{label}: no placement"]
    numbers, xyz, steps, pieces, bonds = got
    radius = np.array([RADII.get(z, 2.0) for z in numbers])
    limit = radius[:, None] + radius[None, :]
    same = pieces[:, None] == pieces[None, :]
    limit = np.where(same, CONTACT_SHARE * limit, limit)
    apart = np.linalg.norm(xyz[:, None, :] - xyz[None, :, :], axis=2)
    counted = np.triu(~same | (steps >= 3), 1)
    touching = counted & (apart < limit)
    return (lines(label, np.argwhere(touching), numbers, apart, limit, same)
            + metal_bond_lines(label, numbers, xyz, bonds))


def lines(label, bad, numbers, apart, limit, same):
    out = []
    for i, k in bad[:3]:
        kind = "molecule" if same[i, k] else "separate molecules"
        out.append(f"{label}: atoms {i + 1} ({Chem.GetPeriodicTable().GetElementSymbol(numbers[i])})"
                   f" and {k + 1} ({Chem.GetPeriodicTable().GetElementSymbol(numbers[k])}) "
                   f"{apart[i, k]:.2f} A apart, least {limit[i, k]:.2f} ({kind})")
    if len(bad) > 3:
        out.append(f"{label}: {len(bad) - 3} more pairs")
    return out


def run(tool, mode, rows, folder):
    """The problems of the placements of rows (label, text or path, and
    whether the read must succeed: the metal complexes hold no centre a
    placement could fail to reach)."""
    listing = os.path.join(folder, f"{mode}.txt")
    with open(listing, "w") as handle:
        for _, row, _ in rows:
            handle.write(row + "\n")
    done = subprocess.run([tool, mode, listing], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        return [f"{mode}: the tool failed: {done.stderr.strip()[-2000:]}"]
    outputs = done.stdout.splitlines()
    if len(outputs) != len(rows):
        return [f"{mode}: {len(outputs)} placements for {len(rows)} inputs"]
    problems = []
    for (label, _, strict), line in zip(rows, outputs):
        result = json.loads(line)
        if strict and result["error"].strip():
            problems.append(f"{mode} {label}: refused: {result['error'].strip()!r}")
        problems += judge(f"{mode} {label}", result["molblock"])
    return problems


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    tool, folder = argv[1], argv[2]
    os.makedirs(folder, exist_ok=True)
    molecules = corpus()
    if len(molecules) < MOLECULES + len(NAMED):
        print(f"only {len(molecules)} molecules in the corpus")
        return 1
    drawn = drawings(molecules, folder)
    written = texts(molecules)
    problems = []
    for mode, rows in (("drawings", drawn), ("smiles", written)):
        problems += run(tool, mode, rows, folder)
    for problem in problems:
        print(problem)
    print(f"{len(molecules)} molecules, {len(drawn)} drawings and {len(written)} texts placed; "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
