"""A sweep of the 3-D placement of macrocycles in many spellings and drawings.

The molecules are those of the SMILES sets of Debian's rdkit-data with a
ring of twelve atoms or more, a stereocentre and a marked double bond, and
any given on the command line.  Each is taken as given and, where RDKit
finds configurations left open, as one fully set isomer; each reaches the
program as RDKit's random spellings, random Kekule spellings and drawings
(Compute2DCoords, WedgeMolBonds) in shuffled atom orders, Kekule and
aromatic.  Every placement is judged atom by atom: each centre and each
double bond (outside rings of fewer than eight atoms) the input gives must
have RDKit's label in our coordinates, and no two atoms may touch as
placement_contacts_check.py judges them.  A refusal is counted apart from a
wrong placement; the lines of the misses are printed, then a tally per
molecule.  Too long to run under the sanitizers with the test suite: it is
run by hand, with any build of the placement tool, to weigh a change of the
placement.

usage: placement_macrocycle_sweep.py <placement_check_tool> <folder> [spellings] [drawings]
                                     [smiles ...]
"""

import glob
import json
import os
import random
import re
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem.EnumerateStereoisomers import EnumerateStereoisomers, StereoEnumerationOptions

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import placement_contacts_check as contacts  # noqa: E402
import smiles_placement_orders_check as orders_check  # noqa: E402

RDLogger.DisableLog("rdApp.*")

SOURCES = "/usr/share/RDKit"
LEAST_RING = 12
SEED = 146


def has_stereo(mol):
    centres = Chem.FindMolChiralCenters(mol, includeUnassigned=True, useLegacyImplementation=False)
    bonds = [b for b in mol.GetBonds()
             if b.GetStereo() not in (Chem.BondStereo.STEREONONE, Chem.BondStereo.STEREOANY)]
    return bool(centres) and bool(bonds)


def macrocycles():
    """The texts of the sets' macrocycles with stereo, one per molecule."""
    found = {}
    paths = [p for p in glob.glob(os.path.join(SOURCES, "**", "*"), recursive=True)
             if os.path.isfile(p) and re.search(r"\.(smi|csv|txt|tsv)$", p)]
    for path in sorted(paths):
        with open(path, errors="replace") as handle:
            for line in handle:
                for token in re.split(r'[\s,;"]+', line):
                    if len(token) < 20 or ("/" not in token and "\\" not in token):
                        continue
                    mol = Chem.MolFromSmiles(token)
                    if mol is None or not has_stereo(mol):
                        continue
                    if any(len(r) >= LEAST_RING for r in mol.GetRingInfo().AtomRings()):
                        found.setdefault(Chem.MolToSmiles(mol), token)
    return list(found.values())


def fully_set(mol):
    """One isomer of the molecule with every open configuration set."""
    options = StereoEnumerationOptions(onlyUnassigned=True, maxIsomers=1)
    return next(iter(EnumerateStereoisomers(mol, options=options)))


def labels(mol):
    """CIP labels of the centres and E/Z of the double bonds, by atom number."""
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    atoms = {a.GetIdx(): a.GetProp("_CIPCode") for a in mol.GetAtoms() if a.HasProp("_CIPCode")}
    bonds = {tuple(sorted((b.GetBeginAtomIdx(), b.GetEndAtomIdx()))): b.GetStereo()
             for b in mol.GetBonds()
             if b.GetStereo() in (Chem.BondStereo.STEREOE, Chem.BondStereo.STEREOZ)}
    return atoms, bonds


def judge(named, result):
    """(verdict, detail) of one placement against the molecule read by RDKit
    in the same atom order."""
    error = result["error"].strip()
    placed = Chem.MolFromMolBlock(result["molblock"], removeHs=False)
    if placed is None:
        return "unreadable", error
    Chem.AssignStereochemistryFrom3D(placed)
    heavy = Chem.RemoveHs(placed)
    if [a.GetAtomicNum() for a in heavy.GetAtoms()] != [a.GetAtomicNum() for a in named.GetAtoms()]:
        return "order", error
    want_atoms, want_bonds = labels(Chem.Mol(named))
    got_atoms, got_bonds = labels(heavy)
    wrong = [f"atom {i + 1} {v}->{got_atoms.get(i)}"
             for i, v in want_atoms.items() if got_atoms.get(i) != v]
    rings = named.GetRingInfo()
    for (i, k), v in want_bonds.items():
        index = named.GetBondBetweenAtoms(i, k).GetIdx()
        if any(rings.IsBondInRingOfSize(index, n) for n in range(3, 8)):
            continue
        if got_bonds.get((i, k)) != v:
            wrong.append(f"bond {i + 1}-{k + 1} {str(v)[-1]}->{str(got_bonds.get((i, k)))[-1]}")
    if error:
        return "refused", error + (" / wrong " + ", ".join(wrong) if wrong else "")
    if wrong:
        return "wrong", ", ".join(wrong)
    touching = contacts.judge("", result["molblock"])
    return ("contact", "; ".join(touching)) if touching else ("ok", "")


def run(tool, mode, inputs, folder):
    listing = os.path.join(folder, f"{mode}.txt")
    with open(listing, "w") as handle:
        handle.write("\n".join(inputs) + "\n")
    done = subprocess.run([tool, mode, listing], capture_output=True, text=True, check=True)
    return [json.loads(line) for line in done.stdout.splitlines()]


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    tool, folder = argv[1], argv[2]
    spellings = int(argv[3]) if len(argv) > 3 else 40
    drawings = int(argv[4]) if len(argv) > 4 else 4
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(SEED)
    texts = macrocycles() + argv[5:]
    rows = []   # (label, text)
    drawn = []  # (label, path)
    for k, text in enumerate(texts):
        given = Chem.MolFromSmiles(text)
        variants = [("given", given)]
        isomer = fully_set(given)
        if Chem.MolToSmiles(isomer) != Chem.MolToSmiles(given):
            variants.append(("set", isomer))
        for name, mol in variants:
            label = f"{k} {name}"
            rows.append((label, Chem.MolToSmiles(mol)))
            rows += [(label, s) for s in Chem.MolToRandomSmilesVect(mol, spellings,
                                                                    randomSeed=SEED + k)]
            kekule = Chem.Mol(mol)
            Chem.Kekulize(kekule, clearAromaticFlags=True)
            rows += [(f"{label} Kekule", Chem.MolToSmiles(kekule, kekuleSmiles=True,
                                                           doRandom=True))
                     for _ in range(max(1, spellings // 4))]
            for d in range(drawings):
                order = list(range(mol.GetNumAtoms()))
                if d:
                    rng.shuffle(order)
                path = os.path.join(folder, f"m{k}_{name}_{d}.mol")
                orders_check.write_drawing(mol, order, path, kekulize=d % 2 == 1)
                drawn.append((f"{label} drawing", path))
    tally = {}

    def count(label, verdict, detail, shown):
        key = label.split(" Kekule")[0]
        tally.setdefault(key, {}).setdefault(verdict, 0)
        tally[key][verdict] += 1
        if verdict != "ok":
            print(f"[{label}] {verdict}: {shown}\n    {detail[:400]}")

    for (label, text), result in zip(rows, run(tool, "smiles", [t for _, t in rows], folder)):
        verdict, detail = judge(Chem.MolFromSmiles(text), result)
        count(label, verdict, detail, text)
    for (label, path), result in zip(drawn, run(tool, "drawings", [p for _, p in drawn], folder)):
        verdict, detail = judge(Chem.MolFromMolFile(path), result)
        count(label, verdict, detail, path)
    for k, text in enumerate(texts):
        print(k, text)
    for label in sorted(tally, key=lambda x: [int(t) if t.isdigit() else t for t in x.split()]):
        print(label, tally[label])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
