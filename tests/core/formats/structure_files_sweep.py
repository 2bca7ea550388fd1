"""By-hand sweep of the structure file readers and writers over a public
corpus, judged atom by atom by RDKit and Open Babel (not in CTest: it takes
minutes).  It mirrors structure_files_crosscheck.py and drives the same tool.

Molecules: the NCI lines of Debian's rdkit-data whose number ends in 3 or 7
(the checks in CTest take every tenth, twentieth and fortieth line), every
fifth with an isotope on its first carbon; RDKit embeds each in 3-D.

  ours:    RDKit's SD file -> our reader -> each of our writers -> RDKit
           (and Open Babel for MOL2, MacroModel and PDB) reads the file
  theirs:  RDKit's files (V2000, V3000, and V2000 without hydrogen atoms)
           and Open Babel's (MOL2, MacroModel, PDB, XYZ) -> our reader ->
           our SD record
  again:   our file -> our reader -> our SD record (nothing lost on a save)

Every molecule read is compared with the reference atom by atom: element,
formal charge, isotope, hydrogens per heavy atom, radical electrons, bond
orders with aromaticity (a bond aromatic for one reading and not the other
counts), and every centre's and double bond's configuration from 3-D (for a
file without bond orders, each centre's handedness from its neighbours).
What a format has no place for is not compared: PDB and XYZ carry no bond
orders, XYZ no bonds or charges, a MOL2 or MacroModel file no formal charge
but the ones its types imply, no radical and no isotope.  The components are
set 8 A apart and a PDB file is read by its CONECT records alone, so that
the readers' proximity guesses do not count.  Misses are printed one a line and counted by format, path and kind.

Usage: structure_files_sweep.py <structure_files_writer> <work folder>
                                [first line] [count]
"""

import collections
import os
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from structure_files_crosscheck import skeleton  # noqa: E402

NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"
OBABEL = "/usr/bin/obabel"

# What each of our file kinds can carry: bond orders, charges, hydrogens.
CARRIES = {
    "sdf": {"orders", "charges", "isotopes", "radicals", "stereo"},
    "mdl": {"orders", "charges", "isotopes", "radicals", "stereo"},
    "mol2": {"orders", "stereo"},
    "mol": {"orders", "stereo"},
    "mac": {"orders", "stereo"},
    "pdb": {"charges", "stereo"},
    "xyz": {"stereo"},
}


def corpus(first, count):
    rows = []
    with open(NCI) as handle:
        for number, line in enumerate(handle, 1):
            if number < first or number % 10 not in (3, 7):
                continue
            words = line.split()
            mol = Chem.MolFromSmiles(words[0]) if words else None
            if mol is None or mol.GetNumAtoms() > 60:
                continue
            if len(rows) % 5 == 4:
                carbons = [a for a in mol.GetAtoms() if a.GetSymbol() == "C"]
                if carbons:
                    carbons[0].SetIsotope(13)
            rows.append(("nci%d" % number, mol))
            if len(rows) >= count:
                break
    return rows


def embed(mol):
    mol = Chem.AddHs(mol)
    if AllChem.EmbedMolecule(mol, randomSeed=7) != 0:
        return None
    # The components 8 A apart, or a PDB reader bonds them where they overlap.
    conformer = mol.GetConformer()
    for number, atoms in enumerate(Chem.GetMolFrags(mol)):
        for index in atoms:
            position = conformer.GetAtomPosition(index)
            position.x += 8.0 * number
            conformer.SetAtomPosition(index, position)
    Chem.AssignStereochemistryFrom3D(mol)
    return mol


def configurations(mol):
    """CIP labels of centres and double bonds, from the 3-D coordinates.
    Isotopes are left out: RDKit's labels may turn with a 13C that a format
    without isotopes drops, the configuration unchanged."""
    mol = Chem.Mol(mol)
    for atom in mol.GetAtoms():
        atom.SetIsotope(0)
    if mol.GetNumConformers():
        Chem.AssignStereochemistryFrom3D(mol)
    labels = {}
    for atom in mol.GetAtoms():
        if atom.HasProp("_CIPCode"):
            labels[("atom", atom.GetIdx())] = atom.GetProp("_CIPCode")
    for bond in mol.GetBonds():
        if bond.GetStereo() in (Chem.BondStereo.STEREOE, Chem.BondStereo.STEREOZ):
            key = ("bond", tuple(sorted((bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()))))
            labels[key] = str(bond.GetStereo())
    return labels


def mapping(reference, read):
    """Reference atom index -> read atom index: the file order when the
    elements agree, unless only hydrogens sit on other atoms (a reader that
    adds them may add them in another order): then a match of the graphs."""
    if read.GetNumAtoms() != reference.GetNumAtoms():
        return None
    same = [a.GetAtomicNum() for a in reference.GetAtoms()] == \
        [a.GetAtomicNum() for a in read.GetAtoms()]
    missing = [b for b in reference.GetBonds()
               if not read.GetBondBetweenAtoms(b.GetBeginAtomIdx(), b.GetEndAtomIdx())]
    if same and (not missing or any(b.GetBeginAtom().GetAtomicNum() > 1 and
                                    b.GetEndAtom().GetAtomicNum() > 1 for b in missing)):
        return list(range(reference.GetNumAtoms()))
    match = skeleton(read).GetSubstructMatch(skeleton(reference))
    return list(match) if len(match) == reference.GetNumAtoms() else None


def hydrogens(atom, orders):
    """The atom's hydrogens; without bond orders in the file only its
    hydrogen atoms (a reader fills the rest of the valences by guess)."""
    if orders:
        return atom.GetTotalNumHs(includeNeighbors=True)
    return sum(1 for n in atom.GetNeighbors() if n.GetAtomicNum() == 1)


def compare(reference, read, carries):
    """The differences of the read molecule from the reference, as
    (kind, text) pairs."""
    if read is None:
        return [("unread", "not read")]
    at = mapping(reference, read)
    if at is None:
        return [("atoms", "%d atoms, %s; not the reference's %d" % (
            read.GetNumAtoms(), Chem.MolToSmiles(read), reference.GetNumAtoms()))]
    problems = []
    for atom in reference.GetAtoms():
        other = read.GetAtomWithIdx(at[atom.GetIdx()])
        name = "%s%d" % (atom.GetSymbol(), atom.GetIdx() + 1)
        if "charges" in carries and other.GetFormalCharge() != atom.GetFormalCharge():
            problems.append(("charge", "%s charge %d, not %d" % (
                name, other.GetFormalCharge(), atom.GetFormalCharge())))
        if "isotopes" in carries and other.GetIsotope() != atom.GetIsotope():
            problems.append(("isotope", "%s isotope %d, not %d" % (
                name, other.GetIsotope(), atom.GetIsotope())))
        if "radicals" in carries and \
                other.GetNumRadicalElectrons() != atom.GetNumRadicalElectrons():
            problems.append(("radical", "%s %d radical electrons, not %d" % (
                name, other.GetNumRadicalElectrons(), atom.GetNumRadicalElectrons())))
        orders = "orders" in carries
        if atom.GetAtomicNum() != 1 and hydrogens(other, orders) != hydrogens(atom, orders):
            problems.append(("hydrogens", "%s %d H, not %d" % (
                name, hydrogens(other, orders), hydrogens(atom, orders))))
    for bond in reference.GetBonds():
        a, b = at[bond.GetBeginAtomIdx()], at[bond.GetEndAtomIdx()]
        other = read.GetBondBetweenAtoms(a, b)
        text = "bond %d-%d" % (bond.GetBeginAtomIdx() + 1, bond.GetEndAtomIdx() + 1)
        if other is None:
            problems.append(("bonds", text + " missing"))
        elif "orders" in carries and (other.GetIsAromatic() != bond.GetIsAromatic() or (
                not bond.GetIsAromatic() and other.GetBondType() != bond.GetBondType())):
            problems.append(("order", "%s %s, not %s" % (text, other.GetBondType(),
                                                         bond.GetBondType())))
    if read.GetNumBonds() != reference.GetNumBonds():
        problems.append(("bonds", "%d bonds, not %d" % (read.GetNumBonds(),
                                                        reference.GetNumBonds())))
    if "stereo" in carries and not problems and "orders" not in carries:
        # Without bond orders RDKit's labels change with the orders it
        # guesses: each centre's handedness from its neighbours' positions.
        for atom in reference.GetAtoms():
            if atom.HasProp("_CIPCode") and signed_volume(reference, atom.GetIdx(), at, False) != \
                    signed_volume(read, atom.GetIdx(), at, True):
                problems.append(("stereo", "atom %d turned" % atom.GetIdx()))
    elif "stereo" in carries and not problems:
        want = configurations(reference)
        got = configurations(read)
        for key, label in want.items():
            if key[0] == "atom":
                other = got.get(("atom", at[key[1]]))
            else:
                other = got.get(("bond", tuple(sorted(at[i] for i in key[1]))))
            if other != label:
                problems.append(("stereo", "%s %s %s, not %s" % (key[0], key[1], other, label)))
    return problems


def signed_volume(mol, index, at, mapped):
    """The sign of the volume the first three neighbours (in the reference's
    order) span about the centre."""
    reference_neighbours = sorted(n.GetIdx() for n in mol.GetAtomWithIdx(
        at[index] if mapped else index).GetNeighbors())
    if mapped:
        inverse = {v: k for k, v in enumerate(at)}
        reference_neighbours = sorted(inverse[n] for n in reference_neighbours)
    if len(reference_neighbours) < 3:
        return 0
    conformer = mol.GetConformer()
    point = lambda i: conformer.GetAtomPosition(at[i] if mapped else i)
    centre = point(index)
    a, b, c = (point(i) - centre for i in reference_neighbours[:3])
    return 1 if a.DotProduct(b.CrossProduct(c)) > 0 else -1


def rdkit_read(path, kind):
    if kind in ("sdf", "mdl"):
        return Chem.MolFromMolFile(path, removeHs=False)
    if kind == "mol2":
        return Chem.MolFromMol2File(path, removeHs=False)
    if kind == "pdb":
        # The CONECT records alone: RDKit's proximity bonds are its own guess.
        return Chem.MolFromPDBFile(path, removeHs=False, proximityBonding=False)
    return None


def babel_read(path, kind):
    result = subprocess.run([OBABEL, "-i" + {"mac": "mmod"}.get(kind, kind), path, "-osdf"],
                            capture_output=True, text=True)
    block = result.stdout.split("$$$$")[0]
    if not block.strip():
        return None
    mol = Chem.MolFromMolBlock(block, removeHs=False, sanitize=False)
    if mol is None:
        return None
    try:
        mol.UpdatePropertyCache(strict=False)
        Chem.SetAromaticity(mol)
    except Exception:
        return None
    return mol


def run_tool(tool, pairs):
    text = "".join("%s %s\n" % pair for pair in pairs)
    result = subprocess.run([tool, "convert"], input=text, capture_output=True, text=True)
    status = {}
    current = None
    for line in result.stdout.splitlines():
        if line.startswith("message: "):
            status.setdefault(current, []).append(line[len("message: "):])
        else:
            current, outcome = line.rsplit(" ", 1)
            status.setdefault(current, []).insert(0, outcome)
    return status


def main():
    tool, folder = sys.argv[1:3]
    first = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 1000
    RDLogger.DisableLog("rdApp.*")
    os.makedirs(folder, exist_ok=True)
    references = {}
    for name, mol in corpus(first, count):
        mol = embed(mol)
        if mol is None:
            continue
        references[name] = mol
        Chem.MolToMolFile(mol, os.path.join(folder, name + ".rdkit.sdf"))
        Chem.MolToV3KMolFile(mol, os.path.join(folder, name + ".rdkit3.sdf"))
        Chem.MolToMolFile(Chem.RemoveHs(mol), os.path.join(folder, name + ".rdkit_noh.sdf"))
    print("%d molecules embedded" % len(references))
    base = lambda name: os.path.join(folder, name)
    # ours: our reading of RDKit's file, written by each of our writers
    pairs = [(base(n) + ".rdkit.sdf", base(n) + ".ours." + kind)
             for n in references for kind in CARRIES]
    # theirs: RDKit's V3000 and Open Babel's files read by us, written as SD
    for n in references:
        pairs.append((base(n) + ".rdkit3.sdf", base(n) + ".theirs_v3000.sdf"))
        pairs.append((base(n) + ".rdkit_noh.sdf", base(n) + ".theirs_noh.sdf"))
        for kind, babel in (("mol2", "mol2"), ("mac", "mmod"), ("pdb", "pdb"), ("xyz", "xyz")):
            subprocess.run([OBABEL, "-isdf", base(n) + ".rdkit.sdf", "-o" + babel,
                            "-O", base(n) + ".babel." + kind], capture_output=True)
            pairs.append((base(n) + ".babel." + kind, base(n) + ".theirs_" + kind + ".sdf"))
    status = run_tool(tool, pairs)
    # again: our files read back by us
    again = [(base(n) + ".ours." + kind, base(n) + ".again_" + kind + ".sdf")
             for n in references for kind in CARRIES]
    status.update(run_tool(tool, again))
    tally = collections.Counter()

    def judge(label, name, path, read, carries):
        outcome = status.get(path, ["missing"])
        if outcome[0] != "ok":
            tally[(label, "not written")] += 1
            print("%s %s: not written: %s" % (label, name, " | ".join(outcome[1:])))
            return
        for kind, text in compare(references[name], read, carries):
            tally[(label, kind)] += 1
            print("%s %s: %s" % (label, name, text))

    for n, reference in references.items():
        for kind, carries in CARRIES.items():
            path = base(n) + ".ours." + kind
            if kind in ("sdf", "mdl", "mol2", "pdb"):
                judge("ours %s rdkit" % kind, n, path, rdkit_read(path, kind), carries)
            if kind in ("mol2", "mac", "pdb", "sdf"):
                judge("ours %s babel" % kind, n, path, babel_read(path, kind),
                      carries - {"charges"} if kind == "mol2" else carries)
            path2 = base(n) + ".again_" + kind + ".sdf"
            judge("again %s" % kind, n, path2, rdkit_read(path2, "sdf"),
                  carries | ({"charges", "isotopes", "radicals"} if kind in ("sdf", "mdl") else
                             set()))
        for kind in ("v3000", "mol2", "mac", "pdb", "xyz"):
            path = base(n) + ".theirs_" + kind + ".sdf"
            carries = CARRIES["sdf"] if kind == "v3000" else CARRIES[kind]
            judge("theirs %s" % kind, n, path, rdkit_read(path, "sdf"), carries)
        # A file without hydrogen atoms: the same hydrogens per atom.
        path = base(n) + ".theirs_noh.sdf"
        read = rdkit_read(path, "sdf")
        judge("theirs noh", n, path, read and Chem.AddHs(read, addCoords=False),
              CARRIES["sdf"] - {"stereo"})
    print("\nmisses by path and kind:")
    for (label, kind), number in sorted(tally.items()):
        print("  %-22s %-12s %d" % (label, kind, number))
    return 0


if __name__ == "__main__":
    sys.exit(main())
