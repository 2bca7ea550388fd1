"""Sulfur, phosphorus and nitrogen centres keep their marks in every spelling.

usage: smiles_pyramidal_orders_check.py <smiles_check_tool>

The molecules are those of the table (sulfoxides, sulfonium ions,
sulfinamides, phosphines, phosphonates, ammonium ions, N-oxides, bridgehead
amines and phosphines, alone, beside carbon centres and in rings) and a
corpus drawn from Debian's rdkit-data: its molecules with such a centre,
and those made from its thioethers (as a sulfoxide, a sulfonium ion and a
phosphine) and from its bridgehead carbons (as an amine and a phosphine),
each lone-pair centre given a mark at random, turned where RDKit cannot
embed the marks (a cage's bridgeheads depend on one another).  RDKit
spells each molecule rooted at each lone-pair centre and at a neighbour,
so that the centre begins the text or carries ring-closure digits, then at
random, in random atom orders and now and then in Kekule form; the
spellings RDKit reads back as the molecule are placed by the program.

RDKit reads a centre of three single bonds that carries exactly one
ring-closure digit with its lone pair first ("C[P@]1CCC[C@H]1C"), where
other toolkits put it second as everywhere else; the program reads such
texts as RDKit does, and this check holds it to that.

Each centre of the spelling that RDKit reads and the program keeps is
judged atom by atom (our molfile keeps the text's atoms first, in its
order): the turn of three of its heavy neighbours about it in our
coordinates must be their turn in RDKit's embedding of the same spelling,
whose turn at every such centre is first checked against RDKit's tag (its
neighbours in bond order, a hydrogen or else the lone pair last).  The
spelling's own reading is the judge: RDKit now and then reads a spelling of
a cage as its mirror image and still writes it back as the same text.  A
nitrogen outside a cage of rings inverts freely and is not judged.  A
missing RDKit module or corpus fails the check.
"""

import itertools
import json
import random
import subprocess
import sys

import numpy as np
from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")

SEED = 146
# Spellings of each molecule of the table, and of each of the corpus (whose
# placements take longer: a tenth of a second for a drug-sized molecule
# under the sanitizers).
SPELLINGS = 6
CORPUS_SPELLINGS = 2
MOST_ATOMS = 32
EMBED_ATTEMPTS = 10

MOLECULES = [
    # two sulfoxides about a carbinol: a pseudo-asymmetric carbon whose
    # placement the sulfur turns must not squash; the second text spells
    # the first from the carbon
    "O=[S@](CC)[C@H](O)[S@](CC)=O",
    "[C@H]([S@](=O)CC)([S@@](=O)CC)O",
    "O=[S@](CC)[C@@H](O)[S@@](CC)=O",
    "C[S@](=O)c1ccccc1",
    "C[S@@](=O)C[C@H](N)C(=O)O",
    "O=[S@]1CC[C@H](C)C1",
    "CC(C)(C)[S@](=O)N",
    "CC[S@@](=O)OC",
    "C[S@+](CC)c1ccccc1",
    "C[P@](CC)c1ccccc1",
    "C[C@H]1[P@](C)CCC1",
    "C[C@H]1[S@+](C)CCC1",
    "C[P@](=O)(OC)c1ccccc1",
    "C[N@+](CC)(CCC)c1ccccc1",
    "C[N@+]([O-])(CC)c1ccccc1",
    "C[N@@+]1(CC)CC[C@H](O)C1",
    "C[N@+]1(CC)CCC[C@H]1C",
    # bridgehead amines (Troeger's base, both hands): their three ring bonds
    # hold the lone pair where the mark puts it
    "Cc1ccc2N3C[N@@](Cc4cc(C)ccc4C3)Cc2c1",
    "c12CN3C[N@](Cc2cc(cc1)C)Cc1cc(C)ccc31",
    # phosphorus and nitrogen at the bridgeheads of bicyclic cages, and a
    # diazaphospholidine bridging a macrocycle
    "C[C@@H]1C[P@]2CC[C@H]1CC2",
    "C[C@@H]1C[N@]2CC[C@H]1CC2",
    "C[C@H]1C[P@@]2C[C@@H](C)[C@@H]1C2",
    "C[C@H]1CC[P@@]2CCC[C@@H]1C2",
    "C[P@@]1[N@]2CC[N@@]1CCCCCCCCCC2",
]

SOURCES = [
    "/usr/share/RDKit/Data/NCI/first_5K.smi",
    "/usr/share/RDKit/Data/Pains/test_data/wehi_mols.csv",
    "/usr/share/RDKit/Contrib/NIBRSubstructureFilters/SubstructureFilter_HitTriaging_wPubChemExamples.csv",
    "/usr/share/RDKit/Projects/DbCLI/testData/pubchem.200.sdf",
    "/usr/share/RDKit/Projects/DbCLI/testData/bzr.sdf",
    "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf",
]

# Centres of three bonds and a lone pair the program keeps: sulfoxides and
# their imines, sulfonium ions, phosphines and amines of three ring bonds.
LONE_PAIR = Chem.MolFromSmarts(
    "[$([SX3;+0]=[O,N]),$([SX3;+1;!$(S=*)]),$([PX3;+0;!$(P=*)]),"
    "$([NX3;+0;R3;!a;!$(N=*);!$(N#*)])]")
THIOETHER = Chem.MolFromSmarts("[SX2;+0;!a]([#6])[#6]")
BRIDGEHEAD = Chem.MolFromSmarts("[CX4;H1;R3;!a]")
# How many corpus molecules of each kind: (element, in a ring) of the first
# lone-pair centre.
QUOTAS = {("N", True): 16, ("P", True): 20, ("S", True): 20, ("P", False): 6,
          ("S", False): 8}
ORGANIC = {1, 6, 7, 8, 9, 15, 16, 17, 35, 53}


def source_texts(path):
    if path.endswith(".sdf"):
        for mol in Chem.SDMolSupplier(path):
            if mol is not None:
                yield Chem.MolToSmiles(mol)
        return
    with open(path, errors="replace") as table:
        for line in table:
            fields = line.replace('"', " ").replace(",", " ").split()
            if fields and not fields[0].startswith("#"):
                yield fields[0]


def variants(mol):
    """The molecule, and those made from its first thioether (oxide, sulfonium
    ion, phosphine) and its first bridgehead carbon (amine, phosphine)."""
    yield mol
    for sulfur, _, _ in mol.GetSubstructMatches(THIOETHER)[:1]:
        for kind in ("oxide", "onium", "phosphine"):
            made = Chem.RWMol(mol)
            other = made.AddAtom(Chem.Atom(8 if kind == "oxide" else 6))
            made.AddBond(sulfur, other,
                         Chem.BondType.DOUBLE if kind == "oxide" else Chem.BondType.SINGLE)
            if kind == "onium":
                made.GetAtomWithIdx(sulfur).SetFormalCharge(1)
            elif kind == "phosphine":
                made.GetAtomWithIdx(sulfur).SetAtomicNum(15)
            yield made.GetMol()
    for (carbon,) in mol.GetSubstructMatches(BRIDGEHEAD)[:1]:
        for element in (7, 15):
            made = Chem.RWMol(mol)
            atom = made.GetAtomWithIdx(carbon)
            atom.SetAtomicNum(element)
            atom.SetChiralTag(Chem.ChiralType.CHI_UNSPECIFIED)
            atom.SetNumExplicitHs(0)
            atom.SetNoImplicit(True)
            yield made.GetMol()


def random_marks(mol, rng):
    """The kind of the molecule's first lone-pair centre RDKit keeps a mark
    on (element, in a ring) and its texts with each lone-pair centre marked
    at random, then with the marks turned in every other way: the marks of a
    cage's bridgeheads depend on one another, and not every set of them
    names a molecule.  None where RDKit keeps no such mark."""
    try:
        Chem.SanitizeMol(mol)
    except (ValueError, RuntimeError):
        return None
    centres = [i for (i,) in mol.GetSubstructMatches(LONE_PAIR)][:3]
    if not centres:
        return None
    tags = (Chem.ChiralType.CHI_TETRAHEDRAL_CW, Chem.ChiralType.CHI_TETRAHEDRAL_CCW)
    first = [rng.randrange(2) for _ in centres]
    texts = []
    for turned in itertools.product((0, 1), repeat=len(centres)):
        for i, tag, other in zip(centres, first, turned):
            mol.GetAtomWithIdx(i).SetChiralTag(tags[tag ^ other])
        texts.append(Chem.MolToSmiles(mol))
    back = Chem.MolFromSmiles(texts[0])
    kept = [back.GetAtomWithIdx(i) for (i,) in back.GetSubstructMatches(LONE_PAIR)
            if back.GetAtomWithIdx(i).GetChiralTag() != Chem.ChiralType.CHI_UNSPECIFIED]
    if not kept:
        return None
    return (kept[0].GetSymbol(), kept[0].IsInRing()), texts


def corpus():
    """The corpus texts."""
    rng = random.Random(SEED)
    left = dict(QUOTAS)
    found = []
    for path in SOURCES:
        for source in source_texts(path):
            if not any(c in source for c in "SPN"):
                continue
            mol = Chem.MolFromSmiles(source)
            if mol is None or mol.GetNumAtoms() > MOST_ATOMS or len(Chem.GetMolFrags(mol)) > 1 \
                    or any(atom.GetAtomicNum() not in ORGANIC for atom in mol.GetAtoms()):
                continue
            for variant in variants(mol):
                if not any(left.values()):
                    return found
                made = random_marks(Chem.Mol(variant), rng)
                if not made or left.get(made[0], 0) == 0 or made[1][0] in found:
                    continue
                for text in made[1]:
                    if embedded_turns(text) is not None:
                        left[made[0]] -= 1
                        found.append(text)
                        break
    raise SystemExit(f"the corpus is short of {left}")


def spelled(mol, order, rooted=-1, kekule=False):
    """RDKit's text of the molecule with its atoms renumbered in `order`."""
    renumbered = Chem.RenumberAtoms(mol, order)
    if kekule:
        Chem.Kekulize(renumbered, clearAromaticFlags=True)
    root = order.index(rooted) if rooted >= 0 else -1
    return Chem.MolToSmiles(renumbered, canonical=False, rootedAtAtom=root,
                            kekuleSmiles=kekule)


def spellings(text, count, with_text=True):
    """The text (where asked), and spellings rooted at each lone-pair centre
    and at one of its neighbours, then at random, in random atom orders and
    now and then in Kekule form, that RDKit reads back as the molecule:
    `count` in all."""
    mol = Chem.MolFromSmiles(text)
    wanted = Chem.MolToSmiles(mol)
    rng = random.Random(text)
    atoms = list(range(mol.GetNumAtoms()))
    roots = []
    for (centre,) in mol.GetSubstructMatches(LONE_PAIR):
        neighbours = [n.GetIdx() for n in mol.GetAtomWithIdx(centre).GetNeighbors()]
        roots += [centre, rng.choice(neighbours)]
    found = [text] if with_text else []
    for k, root in enumerate(roots + [-1] * count):
        if len(found) >= count:
            break
        order = atoms[:]
        rng.shuffle(order)
        spelling = spelled(mol, order, root, kekule=k % 3 == 2)
        back = Chem.MolFromSmiles(spelling)
        if back is not None and Chem.MolToSmiles(back) == wanted and spelling not in found:
            found.append(spelling)
    return found


def tag_sense(mol, conformer, index, order):
    """-1, 0 or +1: the turn of the centre's neighbours in `order` and, for a
    centre of three, its hydrogen or else its lone pair last, which stands
    opposite the sum of the three bonds."""
    centre = np.array(conformer.GetAtomPosition(index))
    points = [np.array(conformer.GetAtomPosition(i)) for i in order]
    if len(points) == 3:
        hydrogens = [n.GetIdx() for n in mol.GetAtomWithIdx(index).GetNeighbors()
                     if n.GetIdx() not in order and n.GetAtomicNum() == 1]
        if hydrogens:
            points.append(np.array(conformer.GetAtomPosition(hydrogens[0])))
        else:
            pair = -sum((p - centre) / np.linalg.norm(p - centre) for p in points)
            points.append(centre + pair)
    a, b, c, d = points[:4]
    volume = np.linalg.det(np.array([b - a, c - a, d - a]))
    return 0 if abs(volume) < 1e-3 else (-1 if volume < 0 else 1)


def turn(conformer, centre, neighbours):
    """-1, 0 or +1: the turn of three neighbours about the centre."""
    c = np.array(conformer.GetAtomPosition(centre))
    a, b, d = (np.array(conformer.GetAtomPosition(i)) - c for i in neighbours)
    volume = np.linalg.det(np.array([a, b, d]))
    return 0 if abs(volume) < 1e-3 else (-1 if volume < 0 else 1)


def judged_centres(mol):
    """The centres RDKit reads that the program keeps: every centre of four,
    and of the centres of three those with a lone pair the program holds."""
    ring_info = mol.GetRingInfo()
    centres = []
    for atom in mol.GetAtoms():
        if atom.GetChiralTag() not in (Chem.ChiralType.CHI_TETRAHEDRAL_CW,
                                       Chem.ChiralType.CHI_TETRAHEDRAL_CCW):
            continue
        if atom.GetDegree() + atom.GetTotalNumHs() == 3 and atom.GetSymbol() == "N" and \
                sum(ring_info.NumBondRings(b.GetIdx()) > 0 for b in atom.GetBonds()) < 3:
            continue
        centres.append(atom.GetIdx())
    return centres


def embedded_turns(text):
    """For each judged centre of the molecule, three heavy neighbours and
    their turn about it in RDKit's embedding, which must agree with RDKit's
    own tags; None where no embedding does."""
    mol = Chem.AddHs(Chem.MolFromSmiles(text))
    centres = judged_centres(mol)
    for seed in (SEED, SEED + 1, SEED + 2):
        # A few attempts each: a set of marks no molecule has fails slowly.
        params = AllChem.ETKDGv3()
        params.randomSeed = seed
        params.maxIterations = EMBED_ATTEMPTS
        if AllChem.EmbedMolecule(mol, params) != 0:
            continue
        conformer = mol.GetConformer()
        turns = {}
        for index in centres:
            atom = mol.GetAtomWithIdx(index)
            bonded = [b.GetOtherAtomIdx(index) for b in atom.GetBonds()]
            heavy = [i for i in bonded if mol.GetAtomWithIdx(i).GetAtomicNum() != 1]
            wanted = -1 if atom.GetChiralTag() == Chem.ChiralType.CHI_TETRAHEDRAL_CCW else 1
            if len(heavy) < 3 or tag_sense(mol, conformer, index, bonded) != wanted:
                break
            turns[index] = (heavy[:3], turn(conformer, index, heavy[:3]))
        else:
            return turns
    return None


def run_tool(tool, lines):
    result = subprocess.run(
        [tool], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True
    )
    return [json.loads(line) for line in result.stdout.splitlines()]


def check(turns, ours):
    """The turn of each judged centre's three heavy neighbours in our
    coordinates against RDKit's embedding of the same spelling."""
    if ours["error"].strip():
        return [f"refused: {ours['error'].strip()!r}"]
    placed = Chem.MolFromMolBlock(ours["molblock"], removeHs=False, sanitize=False)
    if placed is None:
        return ["RDKit does not read our molfile block"]
    faults = []
    for index, (neighbours, wanted) in turns.items():
        ours_neighbours = {n.GetIdx() for n in placed.GetAtomWithIdx(index).GetNeighbors()}
        if not set(neighbours) <= ours_neighbours:
            return [f"atom {index} has other neighbours"]
        got = turn(placed.GetConformer(), index, neighbours)
        if got != wanted:
            symbol = placed.GetAtomWithIdx(index).GetSymbol()
            faults.append(f"atom {index} ({symbol}) is "
                          f"{'flat' if got == 0 else 'the other way round'}")
    return faults


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    texts = [(text, SPELLINGS, True) for text in MOLECULES]
    texts += [(text, CORPUS_SPELLINGS, False) for text in corpus()]
    rows = []
    unembedded = 0
    for text, count, with_text in texts:
        turns = embedded_turns(text)
        if turns is None:
            raise SystemExit(f"{text}: RDKit embeds no conformer that keeps its own tags")
        for spelling in spellings(text, count, with_text):
            # Now and then RDKit reads a spelling of a cage as marks no
            # molecule has, though it writes the same text back: such a
            # spelling names nothing to judge.
            turns = embedded_turns(spelling)
            if turns is None:
                unembedded += 1
            else:
                rows.append((text, spelling, turns))
    results = run_tool(argv[1], [spelling for _, spelling, _ in rows])
    if len(results) != len(rows):
        raise SystemExit(f"{len(rows)} spellings sent, {len(results)} results")
    failures = 0
    for (text, spelling, turns), ours in zip(rows, results):
        faults = check(turns, ours)
        if faults:
            failures += 1
            print(f"{text}: spelled {spelling}: " + "; ".join(faults))
    print(f"{len(texts)} molecules, {len(rows)} spellings ({unembedded} RDKit cannot embed "
          f"left out), {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
