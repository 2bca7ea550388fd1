"""Cross-check of turning RDKit's own drawings into 3-D against RDKit.

usage: drawing_3d_rdkit_check.py <molfile_3d_tool> <folder>

Each molecule of the tables is drawn by RDKit (2-D coordinates, wedges from
its configurations, header "2D") into a molfile in the folder; the tool turns
each drawing into 3-D as the import does.

- Stereo drawings: every centre and double bond RDKit reads from the wedges
  of the drawing must be what RDKit finds in our 3-D coordinates
  (AssignStereochemistryFrom3D), atom by atom, and the conversion reports no
  centre it could not reach.  Ring-fusion centres are the hard case: a
  placement that inverts one centre at a time cannot reach them.  Of a
  drawing no placement can follow, every centre placed otherwise must be
  named in the conversion's message.
- Aromatic drawings: written with aromatic bonds (type 4) and no hydrogens;
  every heavy atom must carry, as hydrogen atoms bonded to it, the hydrogens
  it has in the molecule the drawing was made from.  Where the hydrogen-free
  drawing cannot tell two atoms apart (imidazole's nitrogens), either place
  is right; nowhere else.

A missing RDKit module fails the test.
"""

import json
import os
import random
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")

# Each stereo drawing is also drawn with its atoms in another order: the
# placement lays atoms in the drawing's order, so its first geometry, and
# with it which centres come out the wrong way round, depends on it.
ORDERS = 2
SEED = 29

STEREO_DRAWINGS = [
    ("morphine", "CN1CC[C@]23c4c5ccc(O)c4O[C@H]2[C@@H](O)C=C[C@H]3[C@H]1C5"),
    ("cholesterol", "C[C@H](CCCC(C)C)[C@H]1CC[C@H]2[C@@H]3CC=C4C[C@@H](O)CC[C@]4(C)[C@H]3CC[C@]12C"),
    ("artemisinin", "C[C@@H]1CC[C@H]2[C@@H](C)C(=O)O[C@@H]3O[C@@]4(C)CC[C@@H]1[C@]32OO4"),
    ("testosterone", "C[C@]12CC[C@H]3[C@@H](CCC4=CC(=O)CC[C@@]43C)[C@@H]1CC[C@@H]2O"),
    ("cis-decalin", "[H][C@@]12CCCC[C@@]1([H])CCCC2"),
    ("trans-hexahydroindan-1-one", "O=C1CC[C@@H]2CCCC[C@H]12"),
    ("strychnine", "O=C1C[C@@H]2OCC=C3CN4CC[C@]56[C@@H]4C[C@@H]3[C@@H]2[C@@H]6N1c1ccccc15"),
    ("quinine", "COc1ccc2nccc([C@@H](O)[C@@H]3C[C@@H]4CCN3C[C@@H]4C=C)c2c1"),
    ("camphor", "CC1(C)[C@@H]2CC[C@@]1(C)C(=O)C2"),
    ("methylbicyclo[4.1.0]heptane", "C[C@]12CCCC[C@@H]1C2"),
    ("a spiroketal", "C[C@H]1C[C@@]2(CCCO2)OC1"),
    ("a hexachlorocyclohexane", "Cl[C@H]1[C@H](Cl)[C@@H](Cl)[C@H]([C@@H]([C@@H]1Cl)Cl)Cl"),
    ("sucrose", "OC[C@H]1O[C@H](O[C@]2(CO)O[C@H](CO)[C@@H](O)[C@@H]2O)[C@H](O)[C@@H](O)[C@@H]1O"),
    # a second ring system in the same drawing, and a substituent ring
    ("cis-decalin and benzene", "[H][C@@]12CCCC[C@@]1([H])CCCC2.c1ccccc1"),
    ("phenyl trans-decalol", "O[C@]1(c2ccccc2)CC[C@@H]2CCCC[C@H]2C1"),
    # double bonds in rings of eight atoms and more, beside ring centres and
    # conjugated, which only turning them and closing the ring again reaches
    ("an epoxy-cyclodecadiene", "C/C1=C\\CC/C(C)=C/CC[C@@H]2O[C@]2(C)CC1"),
    ("a cyclododecadienol", "C[C@@H]1C\\C=C\\CC[C@@H](CC\\C=C\\C1)O"),
    ("a dienyl macrolide", "C[C@H]1CC/C=C/C=C/C(=O)O[C@@H](C)CCC1"),
    ("a Z,E lactone", "O=C1O[C@H](C/C=C/C)C/C=C\\C[C@@H](O)C1"),
    # conjugated double bonds sharing the bond between them
    ("a branched diene", "CC(/C=C/C)=C/C"),
    ("trans-cyclooctene", "C1/C=C/CCCCC1"),
    ("a trisubstituted triene", "CC/C=C(C)/C=C/C=C(/C)CO"),
    # a centre outside rings and a double bond beside the rings
    ("menthol", "CC(C)[C@@H]1CC[C@@H](C)C[C@H]1O"),
    ("(E)-cinnamyl alanine ester", "C[C@H](N)C(=O)OC/C=C/c1ccccc1"),
    # sulfoxides and a sulfonium ion, whose lone pair takes the fourth place
    # (RDKit finds no amine's configuration in 3-D, nor a phosphine's)
    ("two sulfoxides about a carbinol", "O=[S@](CC)[C@H](O)[S@](CC)=O"),
    ("a ring sulfoxide", "O=[S@]1CC[C@H](C)C1"),
    ("a sulfonium ion", "C[C@H]1[S@+](C)CCC1"),
]

# Drawings no placement can give their configurations: every centre that
# comes out otherwise must be named in the conversion's message.
UNREACHABLE_DRAWINGS = [
    ("trans-bicyclobutane", "C1[C@H]2C[C@H]12"),
]

AROMATIC_DRAWINGS = [
    ("pyrrole", "c1cc[nH]c1"),
    ("imidazole", "c1c[nH]cn1"),
    ("indole", "c1ccc2[nH]ccc2c1"),
    ("purine", "c1ncc2[nH]cnc2n1"),
    ("adenine", "Nc1ncnc2[nH]cnc12"),
    ("guanine", "Nc1nc2[nH]cnc2c(=O)[nH]1"),
    ("1,2,3-triazole", "c1c[nH]nn1"),
    ("1,2,4-triazole", "c1nc[nH]n1"),
    ("tetrazole", "c1nnn[nH]1"),
    ("pyrazole", "c1cn[nH]c1"),
    ("carbazole", "c1ccc2c(c1)[nH]c1ccccc12"),
    ("indazole", "c1ccc2[nH]ncc2c1"),
    ("uracil", "O=c1cc[nH]c(=O)[nH]1"),
    ("2-pyridone", "O=c1cccc[nH]1"),
    ("porphine", "c1cc2cc3ccc(cc4ccc(cc5ccc(cc1n2)[nH]5)n4)[nH]3"),
    ("7-azaindole", "c1cnc2[nH]ccc2c1"),
    # charged rings: the charged nitrogen takes no hydrogen of the system's
    ("1-methylimidazolium", "C[n+]1cc[nH]c1"),
    ("pyridinium", "c1cc[nH+]cc1"),
    ("pyridine", "c1ccncc1"),
    # a second aromatic system in the same drawing
    ("pyrrole and benzene", "c1cc[nH]c1.c1ccccc1"),
]


def drawing(name, mol, kekulize=True):
    """RDKit's molfile of the molecule: fresh 2-D coordinates, wedges."""
    AllChem.Compute2DCoords(mol)
    mol.SetProp("_Name", name)
    block = Chem.MolToMolBlock(mol, kekulize=kekulize)
    if block.splitlines()[1][20:22] != "2D":
        raise SystemExit(f"{name}: RDKit's drawing has no 2D header")
    return block


def configurations(mol):
    """Every centre RDKit finds, as its chiral tag and its neighbours in the
    order the tag is read in, and the E/Z label of every double bond."""
    found = {}
    for atom in mol.GetAtoms():
        if atom.GetChiralTag() in (Chem.ChiralType.CHI_TETRAHEDRAL_CW,
                                   Chem.ChiralType.CHI_TETRAHEDRAL_CCW):
            neighbours = [bond.GetOtherAtomIdx(atom.GetIdx()) for bond in atom.GetBonds()]
            found[f"atom {atom.GetIdx()}"] = (atom.GetChiralTag(), neighbours)
    names = {Chem.BondStereo.STEREOE: "E", Chem.BondStereo.STEREOZ: "Z"}
    for bond in mol.GetBonds():
        if bond.GetStereo() in names:
            key = f"bond {min(bond.GetBeginAtomIdx(), bond.GetEndAtomIdx())}-" \
                  f"{max(bond.GetBeginAtomIdx(), bond.GetEndAtomIdx())}"
            found[key] = names[bond.GetStereo()]
    return found


def odd_permutation(first, second):
    """Whether second lists the items of first in an odd permutation."""
    place = [first.index(item) for item in second]
    swaps = sum(1 for i in range(len(place)) for k in range(i + 1, len(place))
                if place[i] > place[k])
    return swaps % 2 == 1


def same_configuration(drawn, placed):
    if drawn is None or placed is None:
        return False
    if isinstance(drawn, str) or isinstance(placed, str):
        return drawn == placed
    (tag_a, order_a), (tag_b, order_b) = drawn, placed
    if sorted(order_a) != sorted(order_b):
        return False
    return (tag_a == tag_b) != odd_permutation(order_a, order_b)


def describe(configuration):
    if configuration is None:
        return "none"
    if isinstance(configuration, str):
        return configuration
    tag, order = configuration
    return f"{'@' if tag == Chem.ChiralType.CHI_TETRAHEDRAL_CCW else '@@'} over {order}"


def our_molecule(result):
    if "molblock" not in result:
        return None, result.get("error", "no result")
    placed = Chem.MolFromMolBlock(result["molblock"], removeHs=False, sanitize=False)
    if placed is None:
        return None, "RDKit does not read our 3-D molfile"
    return placed, ""


def named_in(message, names, key):
    """Whether the message names the atom of the key."""
    if not key.startswith("atom"):
        return False
    index = int(key.split()[1])
    return index < len(names) and f" {names[index]} " in message


def long_bonds(name, placed):
    """Bonds between heavy atoms shorter than 1.1 angstrom or longer than
    2.0 (or than their covalent radii and 0.35 where that is more, as for a
    disulfide): a ring left open."""
    conformer = placed.GetConformer()
    table = Chem.GetPeriodicTable()
    faults = []
    for bond in placed.GetBonds():
        atom_a, atom_b = bond.GetBeginAtom(), bond.GetEndAtom()
        if atom_a.GetAtomicNum() == 1 or atom_b.GetAtomicNum() == 1:
            continue
        a, b = atom_a.GetIdx(), atom_b.GetIdx()
        longest = max(2.0, table.GetRcovalent(atom_a.GetAtomicNum()) +
                      table.GetRcovalent(atom_b.GetAtomicNum()) + 0.35)
        length = (conformer.GetAtomPosition(a) - conformer.GetAtomPosition(b)).Length()
        if not 1.1 <= length <= longest:
            faults.append(f"{name}: bond {a}-{b} is {length:.2f} A")
    return faults


def judge_stereo(name, block, result, unreachable=False):
    drawn = Chem.MolFromMolBlock(block)
    Chem.AssignStereochemistry(drawn, cleanIt=True, force=True)
    wanted = configurations(drawn)
    if not wanted:
        return [f"{name}: RDKit reads no configuration from the drawing"]
    placed, fault = our_molecule(result)
    if placed is None:
        return [f"{name}: {fault}"]
    message = result.get("message", "")
    faults = long_bonds(name, placed)
    if message and not unreachable:
        faults.append(f"{name}: message {message!r}")
    Chem.SanitizeMol(placed)
    Chem.AssignStereochemistryFrom3D(placed)
    heavy = Chem.RemoveHs(placed)
    if heavy.GetNumAtoms() != drawn.GetNumAtoms():
        return faults + [f"{name}: {heavy.GetNumAtoms()} heavy atoms, "
                         f"drawn {drawn.GetNumAtoms()}"]
    got = configurations(heavy)
    for key in sorted(set(wanted) | set(got)):
        if same_configuration(wanted.get(key), got.get(key)):
            continue
        if unreachable and named_in(message, result.get("names", []), key):
            continue
        faults.append(f"{name}: {key} drawn {describe(wanted.get(key))}, "
                      f"3-D {describe(got.get(key))}, message {message!r}")
    return faults


def skeleton_matches(reference):
    """Every way of laying the hydrogen-free drawing onto itself: element,
    charge and bonds, whatever their orders."""
    skeleton = Chem.RWMol(reference)
    for bond in skeleton.GetBonds():
        bond.SetBondType(Chem.BondType.SINGLE)
        bond.SetIsAromatic(False)
    for atom in skeleton.GetAtoms():
        atom.SetIsAromatic(False)
        atom.SetNumExplicitHs(0)
        atom.SetNoImplicit(True)
    skeleton.UpdatePropertyCache(strict=False)
    return skeleton.GetSubstructMatches(skeleton, uniquify=False, useChirality=False,
                                        maxMatches=10000)


def judge_hydrogens(name, reference, result):
    placed, fault = our_molecule(result)
    if placed is None:
        return [f"{name}: {fault}"]
    heavy = reference.GetNumAtoms()
    ours = []
    for index in range(heavy):
        atom = placed.GetAtomWithIdx(index)
        if atom.GetAtomicNum() != reference.GetAtomWithIdx(index).GetAtomicNum():
            return [f"{name}: atom {index} is {atom.GetSymbol()}"]
        ours.append(sum(1 for n in atom.GetNeighbors() if n.GetAtomicNum() == 1))
    wanted = [atom.GetTotalNumHs() for atom in reference.GetAtoms()]
    if any(all(ours[i] == wanted[match[i]] for i in range(heavy))
           for match in skeleton_matches(reference)):
        return []
    return [f"{name}: hydrogens by atom {ours}, RDKit {wanted}"]


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    tool, folder = argv[1], argv[2]
    os.makedirs(folder, exist_ok=True)
    cases = []
    stereo = [(name, smiles, "stereo") for name, smiles in STEREO_DRAWINGS]
    stereo += [(name, smiles, "unreachable") for name, smiles in UNREACHABLE_DRAWINGS]
    shuffler = random.Random(SEED)
    for index, (name, smiles, kind) in enumerate(stereo):
        mol = Chem.RemoveHs(Chem.MolFromSmiles(smiles))
        for order in range(ORDERS):
            atoms = list(range(mol.GetNumAtoms()))
            if order > 0:
                shuffler.shuffle(atoms)
            label = name if order == 0 else f"{name} (atom order {order})"
            block = drawing(label, Chem.RenumberAtoms(mol, atoms))
            path = os.path.join(folder, f"stereo{index:02d}_{order}.mol")
            cases.append((kind, label, block, None, path))
    for index, (name, smiles) in enumerate(AROMATIC_DRAWINGS):
        mol = Chem.MolFromSmiles(smiles)
        bare = Chem.RWMol(mol)
        for atom in bare.GetAtoms():
            atom.SetNumExplicitHs(0)
            atom.SetNoImplicit(False)
        block = drawing(name, bare.GetMol(), kekulize=False)
        if any(line[31:34].strip() == "H" for line in block.splitlines()[4:]):
            raise SystemExit(f"{name}: the drawing has hydrogen atoms")
        if "  4  0" not in block:
            raise SystemExit(f"{name}: the drawing has no aromatic bond")
        cases.append(("hydrogens", name, block, mol,
                      os.path.join(folder, f"aromatic{index:02d}.mol")))
    for _, _, block, _, path in cases:
        with open(path, "w", encoding="utf-8") as out:
            out.write(block)
    done = subprocess.run([tool] + [case[4] for case in cases], capture_output=True, text=True,
                          check=False)
    if done.returncode != 0:
        raise SystemExit(f"{tool} failed ({done.returncode}):\n{done.stderr}")
    results = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
    if len(results) != len(cases):
        raise SystemExit(f"{len(cases)} drawings sent, {len(results)} results")
    faults = []
    for (kind, name, block, reference, _), result in zip(cases, results):
        if kind != "hydrogens":
            faults += judge_stereo(name, block, result, kind == "unreachable")
        else:
            faults += judge_hydrogens(name, reference, result)
    for fault in faults:
        print(fault)
    print(f"{len(cases)} drawings, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
