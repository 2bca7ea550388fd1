"""Cross-check of turning drawings into 3-D over a public corpus.

usage: drawing_corpus_rdkit_check.py <molfile_3d_tool> <folder>

The corpus is the example compounds of the substructure-filter table that
Debian's rdkit-data ships: the first MOLECULES of them, in the table's
order, with at least two specified stereo elements (centres and double
bonds).  Each is drawn by RDKit (2-D coordinates, wedges from its
configurations, header "2D") in several forms: its atoms in a random order,
the lines of its bond block in a random order with the two atoms of each
plain bond now and then exchanged, and its bonds Kekule or aromatic.  The
tool turns every drawing into 3-D as the import does.

Atoms are judged by their place in the drawing, not through a canonical
text: every centre and double bond RDKit reads from the drawing must be
what RDKit perceives in our 3-D coordinates, and every heavy atom must
carry as many hydrogen atoms as it has in the molecule drawn.

Some compounds of the table are drawn as no molecule can be: the two
bridgeheads of a small bicycle (a camphor, a tropane, an oxabicyclooctene,
and PubChem's text of tetrodotoxin drawn here) each as in another
enantiomer of the cage.  Their conversion must name every centre it could
not give its drawn configuration, keep its bonds sane, and RDKit must
confirm the drawing's fault: it builds no conformer as drawn, yet builds
one at once with the named centres inverted.  A named centre RDKit does not
confirm so is a fault, as is one left wrong and not named.  A missing RDKit
module fails the test.
"""

import csv
import json
import os
import random
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

from drawing_3d_rdkit_check import (configurations, describe, long_bonds, named_in,
                                    same_configuration)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from rdkit_no_molecule import confirms_no_molecule  # noqa: E402  pylint: disable=wrong-import-position

RDLogger.DisableLog("rdApp.*")

CORPUS = ("/usr/share/RDKit/Contrib/NIBRSubstructureFilters/"
          "SubstructureFilter_HitTriaging_wPubChemExamples.csv")
MOLECULES = 150
LARGEST = 60  # heavy atoms: larger drawings add run time, not cases
# (Kekule, the seed of the atom and bond orders) of each molecule's drawings
FORMS = [(True, 0), (False, 1), (True, 2)]
SEED = 146
# Molecules drawn in more forms: strychnine from another atom order than the
# other checks use (its spiro centre), tetrodotoxin (its cage centres, two
# of them drawn as a T; PubChem's text draws its cage as no molecule), a
# conjugated diene whose marks share a bond.
# (name, text, atom and bond orders, each drawn Kekule and aromatic)
NAMED = [
    ("strychnine", "C1CN2CC3=CCO[C@H]4CC(=O)N5[C@H]6[C@H]4[C@H]3C[C@H]2[C@@]61C7=CC=CC=C75", 10),
    ("tetrodotoxin", "C([C@@H]1[C@]2([C@@H]([C@@H]3[C@H](N=C(N[C@]34[C@@H]([C@@H]1OC([C@H]4O)"
                     "(O2)O)O)N)O)O)O)O", 10),
    # the same text with its guanidine-bonded cage centre inverted, which
    # mends it: the cage as it is
    ("tetrodotoxin, its cage mended", "C([C@@H]1[C@]2([C@@H]([C@@H]3[C@H](N=C(N[C@@]34[C@@H]("
                                      "[C@@H]1OC([C@H]4O)(O2)O)O)N)O)O)O)O", 10),
    ("(2E,4E)-3,4-dimethylhexa-2,4-diene", "C/C=C(C)/C(C)=C/C", 30),
]


def stereo_count(mol):
    return sum(1 for info in Chem.FindPotentialStereo(mol)
               if info.specified == Chem.StereoSpecified.Specified)


def corpus():
    """The first MOLECULES stereo-rich compounds of the table, each once."""
    if not os.path.exists(CORPUS):
        raise SystemExit(f"{CORPUS} is missing (Debian's rdkit-data)")
    picked, seen = [], set()
    with open(CORPUS, encoding="utf-8") as table:
        for row in csv.DictReader(table):
            for column in ("EX1", "EX2", "EX3", "EX4", "EX5"):
                mol = Chem.MolFromSmiles(row.get(column) or "")
                if mol is None or mol.GetNumAtoms() > LARGEST or stereo_count(mol) < 2:
                    continue
                key = Chem.MolToSmiles(mol)
                if key in seen:
                    continue
                seen.add(key)
                picked.append((f"{row['PATTERN_NAME']} {column}", mol))
                if len(picked) == MOLECULES:
                    return picked
    raise SystemExit(f"the table has only {len(picked)} stereo-rich compounds")


def shuffled_bond_block(block, seed):
    """The molfile with its bond lines in another order and the atoms of
    plain bonds now and then exchanged (a wedge keeps its narrow end)."""
    lines = block.splitlines()
    atoms, bonds = int(lines[3][0:3]), int(lines[3][3:6])
    first = 4 + atoms
    bond_lines = lines[first:first + bonds]
    shuffler = random.Random(seed)
    shuffler.shuffle(bond_lines)
    for i, line in enumerate(bond_lines):
        if line[9:12].strip() == "0" and shuffler.random() < 0.5:
            bond_lines[i] = line[3:6] + line[0:3] + line[6:]
    return "\n".join(lines[:first] + bond_lines + lines[first + bonds:]) + "\n"


def drawings(name, mol, index, forms):
    """The forms of the molecule's drawing: (label, block, its Kekule block,
    molecule drawn)."""
    out = []
    for kekule, seed in forms:
        atoms = list(range(mol.GetNumAtoms()))
        random.Random(SEED * 1000 + index * 10 + seed).shuffle(atoms)
        drawn = Chem.RenumberAtoms(mol, atoms)
        AllChem.Compute2DCoords(drawn)
        drawn.SetProp("_Name", name)
        block = Chem.MolToMolBlock(drawn, kekulize=kekule)
        if block.splitlines()[1][20:22] != "2D":
            raise SystemExit(f"{name}: RDKit's drawing has no 2D header")
        block = shuffled_bond_block(block, SEED + index * 10 + seed)
        form = "Kekule" if kekule else "aromatic"
        out.append((f"{name} ({form}, order {seed})", block,
                    Chem.MolToMolBlock(drawn, kekulize=True), drawn))
    return out


def aromatic_nitrogen_systems(mol):
    """The aromatic nitrogens of the molecule, each with the number of its
    aromatic ring system."""
    system_of = {}
    count = 0
    for atom in mol.GetAtoms():
        if not atom.GetIsAromatic() or atom.GetIdx() in system_of:
            continue
        stack = [atom.GetIdx()]
        system_of[atom.GetIdx()] = count
        while stack:
            current = mol.GetAtomWithIdx(stack.pop())
            for bond in current.GetBonds():
                other = bond.GetOtherAtom(current)
                if bond.GetIsAromatic() and other.GetIdx() not in system_of:
                    system_of[other.GetIdx()] = count
                    stack.append(other.GetIdx())
        count += 1
    return {i: s for i, s in system_of.items() if mol.GetAtomWithIdx(i).GetAtomicNum() == 7}


def judge(label, block, kekule_block, drawn, result):
    if "molblock" not in result:
        return [f"{label}: {result.get('error', 'no result')}"]
    faults = []
    # The drawing as RDKit reads it must be the molecule drawn, else the
    # drawing itself is wrong and judges nothing.  RDKit reads no aromatic
    # drawing of a pyrrole-type nitrogen without its hydrogen; the same
    # drawing with Kekule bonds is read instead.
    read = Chem.MolFromMolBlock(block) or Chem.MolFromMolBlock(kekule_block)
    if read is None:
        return [f"{label}: RDKit does not read its own drawing"]
    Chem.AssignStereochemistry(read, cleanIt=True, force=True)
    wanted = configurations(read)
    reference = Chem.Mol(drawn)
    Chem.AssignStereochemistry(reference, cleanIt=True, force=True)
    drawn_stereo = configurations(reference)
    if set(drawn_stereo) != set(wanted) or \
            not all(same_configuration(drawn_stereo[key], wanted[key]) for key in wanted):
        return [f"{label}: RDKit reads another isomer from its own drawing"]
    placed = Chem.MolFromMolBlock(result["molblock"], removeHs=False, sanitize=False)
    if placed is None:
        return [f"{label}: RDKit does not read our 3-D molfile"]
    if result.get("message"):
        faults.append(f"{label}: message {result['message']!r}")
    faults += long_bonds(label, placed)
    heavy = drawn.GetNumAtoms()
    ours = []
    for index in range(heavy):
        atom = placed.GetAtomWithIdx(index)
        if atom.GetAtomicNum() != drawn.GetAtomWithIdx(index).GetAtomicNum():
            return faults + [f"{label}: atom {index} is {atom.GetSymbol()}"]
        # hydrogens drawn as atoms (a tritium) are not the atom's own
        ours.append(sum(1 for n in atom.GetNeighbors()
                        if n.GetAtomicNum() == 1 and n.GetIdx() >= heavy))
    # An aromatic drawing does not say which nitrogen of a ring system
    # carries its hydrogen (1H- or 2H-tetrazole): there the system's count
    # is judged.
    tautomeric = aromatic_nitrogen_systems(drawn) if "aromatic" in label else {}
    for index, atom in enumerate(drawn.GetAtoms()):
        if index in tautomeric:
            continue
        if ours[index] != atom.GetTotalNumHs():
            faults.append(f"{label}: atom {index} ({atom.GetSymbol()}) has {ours[index]} "
                          f"hydrogens, drawn {atom.GetTotalNumHs()}")
    for system in set(tautomeric.values()):
        members = [i for i, s in tautomeric.items() if s == system]
        got = sum(ours[i] for i in members)
        want = sum(drawn.GetAtomWithIdx(i).GetTotalNumHs() for i in members)
        if got != want:
            faults.append(f"{label}: the aromatic nitrogens {members} have {got} "
                          f"hydrogens, drawn {want}")
    try:
        Chem.SanitizeMol(placed)
    except Exception as error:  # pylint: disable=broad-except
        return faults + [f"{label}: RDKit cannot sanitize our molecule: {error}"]
    Chem.AssignStereochemistryFrom3D(placed)
    got = configurations(Chem.RemoveHs(placed))
    for key in sorted(wanted):
        if not same_configuration(wanted[key], got.get(key)):
            faults.append(f"{label}: {key} drawn {describe(wanted[key])}, "
                          f"3-D {describe(got.get(key))}")
    return faults


def excused(label, drawn, result, faults):
    """The faults of a drawing of no molecule that are no more than what its
    conversion names: (excused, the rest)."""
    message = result.get("message", "")
    names = result.get("names", [])
    named = [i for i in range(drawn.GetNumAtoms()) if named_in(message, names, f"atom {i}")]
    if not message or not confirms_no_molecule(drawn, named):
        return [], faults
    seen, rest = [], []
    for fault in faults:
        text = fault[len(label) + 2:]
        if text.startswith("message ") or \
                (text.startswith("atom ") and named_in(message, names, text.split(" drawn")[0])):
            seen.append(fault)
        else:
            rest.append(fault)
    return seen, rest


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    tool, folder = argv[1], argv[2]
    os.makedirs(folder, exist_ok=True)
    cases = []
    molecules = [(name, mol, FORMS) for name, mol in corpus()]
    molecules += [(name, Chem.MolFromSmiles(smiles),
                   [(kekule, seed) for seed in range(orders) for kekule in (True, False)])
                  for name, smiles, orders in NAMED]
    for index, (name, mol, forms) in enumerate(molecules):
        for form, (label, block, kekule_block, drawn) in enumerate(
                drawings(name, mol, index, forms)):
            path = os.path.join(folder, f"corpus{index:03d}_{form}.mol")
            with open(path, "w", encoding="utf-8") as out:
                out.write(block)
            cases.append((label, block, kekule_block, drawn, path, Chem.MolToSmiles(mol)))
    done = subprocess.run([tool] + [case[4] for case in cases], capture_output=True, text=True,
                          check=False)
    if done.returncode != 0:
        raise SystemExit(f"{tool} failed ({done.returncode}):\n{done.stderr}")
    results = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
    if len(results) != len(cases):
        raise SystemExit(f"{len(cases)} drawings sent, {len(results)} results")
    failing = 0
    for (label, block, kekule_block, drawn, path, smiles), result in zip(cases, results):
        seen, faults = excused(label, drawn, result,
                               judge(label, block, kekule_block, drawn, result))
        for fault in seen:
            print(f"drawn as no molecule: {fault}")
        if faults:
            failing += 1
            print(f"{smiles} in {os.path.basename(path)}:")
            for fault in faults:
                print(f"  {fault}")
    print(f"{len(cases)} drawings, {failing} failing")
    return 1 if failing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
