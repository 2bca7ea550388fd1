"""Cross-check of the configurations a saved drawing keeps, against RDKit.

usage: molfile_wedges_rdkit_check.py <molfile_round_trip_tool> <work folder>

RDKit draws stereo-rich molecules of a public table (Debian's rdkit-data, NCI
rows that the other checks do not take) in 2-D with its wedges, as V2000 and
V3000 files, their atoms in a random order for every third.  The tool reads
each file and writes it back in both versions (V3000 padded with unbonded
atoms in the drawing's plane).  RDKit must read every written block to the
same configuration at every centre and double bond, atom by atom, as the
file it drew; a drawing keeps its configurations only in its wedges.  A
missing RDKit module or table fails the test.
"""

import json
import os
import random
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"
DRAWINGS = 120  # molecules with a centre or a double bond of known configuration
V3000_EVERY = 4  # every fourth also drawn as a V3000 file


def configurations(mol, count):
    """Atom index -> CIP label, bond's atom pair -> E/Z, of the first
    `count` atoms (the padding comes after)."""
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    labels = {}
    for atom in list(mol.GetAtoms())[:count]:
        if atom.HasProp("_CIPCode"):
            labels[atom.GetIdx()] = atom.GetProp("_CIPCode")
    for bond in mol.GetBonds():
        if bond.GetStereo() in (Chem.BondStereo.STEREOE, Chem.BondStereo.STEREOZ):
            pair = tuple(sorted((bond.GetBeginAtomIdx(), bond.GetEndAtomIdx())))
            if pair[1] < count:
                labels[pair] = str(bond.GetStereo())
    return labels


def drawings(folder):
    """The drawn files: NCI rows numbered 3 or 7 modulo 10 with a centre or
    a double bond of known configuration."""
    generator = random.Random(146)
    paths = []
    with open(NCI) as handle:
        for number, line in enumerate(handle, 1):
            if number % 10 not in (3, 7) or len(paths) >= DRAWINGS:
                continue
            mol = Chem.MolFromSmiles(line.split()[0])
            if mol is None:
                continue
            # The table gives no configurations: each centre gets one at random.
            for index, _ in Chem.FindMolChiralCenters(mol, includeUnassigned=True,
                                                      useLegacyImplementation=False):
                mol.GetAtomWithIdx(index).SetChiralTag(generator.choice(
                    (Chem.ChiralType.CHI_TETRAHEDRAL_CW, Chem.ChiralType.CHI_TETRAHEDRAL_CCW)))
            AllChem.Compute2DCoords(mol)
            drawn = Chem.MolFromMolBlock(Chem.MolToMolBlock(mol))
            if drawn is None or not configurations(drawn, drawn.GetNumAtoms()):
                continue
            # A double bond drawn crossed (configuration unknown) has no mark
            # in the model yet.
            if any(b.GetStereo() == Chem.BondStereo.STEREOANY for b in drawn.GetBonds()):
                continue
            if len(paths) % 3 == 2:
                order = list(range(mol.GetNumAtoms()))
                generator.shuffle(order)
                mol = Chem.RenumberAtoms(mol, order)
            path = os.path.join(folder, "nci%d.mol" % number)
            Chem.MolToMolFile(mol, path)
            paths.append(path)
            if len(paths) % V3000_EVERY == 0:
                path = os.path.join(folder, "nci%d_v3000.mol" % number)
                Chem.MolToV3KMolFile(mol, path)
                paths.append(path)
    return paths


def judge(result):
    path = result["file"]
    if "error" in result:
        return ["%s: %s" % (path, result["error"])]
    original = Chem.MolFromMolFile(path, removeHs=False)
    count = original.GetNumAtoms()
    wanted = configurations(original, count)
    faults = []
    for version in ("v2000", "v3000"):
        block = result[version]
        if "2D" not in block.splitlines()[1]:
            faults.append("%s: the %s block is not written as a drawing" % (path, version))
        written = Chem.MolFromMolBlock(block, removeHs=False)
        if written is None:
            faults.append("%s: RDKit cannot read the %s block" % (path, version))
            continue
        got = configurations(written, count)
        if got != wanted:
            faults.append("%s: %s gives %s, the drawing %s" % (path, version, got, wanted))
    return faults


def main():
    tool, folder = sys.argv[1:3]
    os.makedirs(folder, exist_ok=True)
    paths = drawings(folder)
    if len(paths) < DRAWINGS:
        raise SystemExit("only %d drawings from %s" % (len(paths), NCI))
    output = subprocess.run([tool, *paths], capture_output=True, text=True, check=True).stdout
    results = [json.loads(line) for line in output.splitlines()]
    if len(results) != len(paths):
        raise SystemExit("%d results for %d files" % (len(results), len(paths)))
    faults = [fault for result in results for fault in judge(result)]
    for fault in faults:
        print(fault)
    print("%d drawings, %d faults" % (len(paths), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
