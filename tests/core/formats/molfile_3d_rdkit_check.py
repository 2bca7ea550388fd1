"""Cross-check of turning flat drawings into 3-D against RDKit.

usage: molfile_3d_rdkit_check.py <molfile_3d_tool> <2-D molfile>...

Header line 1 of each molfile ends in "expect: ..." with the configurations
the drawing shows: "<atom>R" / "<atom>S" for a centre and "<atom>-<atom>E" /
"<atom>-<atom>Z" for a double bond (atoms numbered from 0).  RDKit must read
the drawing so (the test data mean what they say), and RDKit must find the
same configurations in the 3-D coordinates our conversion makes, which
reports no centre it could not reach.  Each atom
of the drawing must carry, as hydrogen atoms bonded to it, the hydrogens RDKit
gives it (its MDL valence model), and every hydrogen must lie 0.9 to 1.2
angstrom from its atom.  A missing RDKit module fails the test.
"""

import json
import re
import subprocess
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")

STEREO_NAMES = {Chem.BondStereo.STEREOE: "E", Chem.BondStereo.STEREOZ: "Z"}


def expected(molblock):
    header = molblock.splitlines()[0]
    _, _, wanted = header.partition("expect:")
    centres, bonds = {}, {}
    for token in wanted.split():
        match = re.fullmatch(r"(\d+)([RS])|(\d+)-(\d+)([EZ])", token)
        if not match:
            raise SystemExit(f"bad expectation {token!r} in {header!r}")
        if match.group(1):
            centres[int(match.group(1))] = match.group(2)
        else:
            bonds[(int(match.group(3)), int(match.group(4)))] = match.group(5)
    if not centres and not bonds:
        raise SystemExit(f"no expectation in {header!r}")
    return centres, bonds


def configurations(mol, centres, bonds):
    """The labels of the asked centres and double bonds ("none" when RDKit
    finds none)."""
    got_centres = {}
    for index in centres:
        atom = mol.GetAtomWithIdx(index)
        got_centres[index] = atom.GetProp("_CIPCode") if atom.HasProp("_CIPCode") else "none"
    got_bonds = {}
    for begin, end in bonds:
        bond = mol.GetBondBetweenAtoms(begin, end)
        got_bonds[(begin, end)] = STEREO_NAMES.get(bond.GetStereo(), "none") if bond else "no bond"
    return got_centres, got_bonds


def hydrogen_faults(drawn, placed):
    """The atoms of the drawing whose hydrogens differ from RDKit's reading."""
    faults = []
    conformer = placed.GetConformer()
    for atom in drawn.GetAtoms():
        if atom.GetAtomicNum() == 1:
            continue
        index = atom.GetIdx()
        if index >= placed.GetNumAtoms():
            return [f"atom {index} missing from the 3-D molecule"]
        ours = [n for n in placed.GetAtomWithIdx(index).GetNeighbors() if n.GetAtomicNum() == 1]
        wanted = atom.GetTotalNumHs(includeNeighbors=True)
        if len(ours) != wanted:
            faults.append(f"atom {index} {atom.GetSymbol()}: {len(ours)} H, RDKit {wanted}")
        for hydrogen in ours:
            length = (conformer.GetAtomPosition(index) -
                      conformer.GetAtomPosition(hydrogen.GetIdx())).Length()
            if not 0.9 <= length <= 1.2:
                faults.append(f"atom {index} H {hydrogen.GetIdx()} at {length:.2f} A")
    return faults


def judge(path, ours):
    with open(path, encoding="utf-8") as source:
        drawing = source.read()
    centres, bonds = expected(drawing)
    faults = []
    drawn = Chem.MolFromMolBlock(drawing)
    if drawn is None:
        return ["RDKit does not read the drawing"]
    Chem.AssignStereochemistry(drawn, cleanIt=True, force=True)
    if configurations(drawn, centres, bonds) != (centres, bonds):
        faults.append(f"RDKit reads the drawing as {configurations(drawn, centres, bonds)}")
    if "molblock" not in ours:
        return faults + [ours.get("error", "no result")]
    if ours.get("message"):
        faults.append(f"the conversion reports {ours['message']!r}")
    placed = Chem.MolFromMolBlock(ours["molblock"], removeHs=False)
    if placed is None:
        return faults + ["RDKit does not read our 3-D molfile"]
    faults += hydrogen_faults(drawn, placed)
    Chem.AssignStereochemistryFrom3D(placed)
    got = configurations(placed, centres, bonds)
    if got != (centres, bonds):
        faults.append(f"3-D coordinates give {got}, drawn {(centres, bonds)}")
    return faults


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    tool, paths = argv[1], argv[2:]
    done = subprocess.run([tool] + paths, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise SystemExit(f"{tool} failed ({done.returncode}):\n{done.stderr}")
    results = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
    if len(results) != len(paths):
        raise SystemExit(f"{len(paths)} files sent, {len(results)} results")
    failures = 0
    for path, ours in zip(paths, results):
        faults = judge(path, ours)
        if faults:
            failures += 1
            print(f"{path}: " + "; ".join(faults))
    print(f"{len(paths)} drawings, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
