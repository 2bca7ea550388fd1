"""The 3-D placement of every spelling of a molecule is the isomer it names.

usage: smiles_placement_orders_check.py <smiles_check_tool> <placement_check_tool> <work dir>

For each stereo-rich ring compound of the table RDKit spells the structure
in many atom and bond orders (its random spellings); the program reads each
spelling and places it in 3-D.  RDKit perceives the configurations of our
placed coordinates, and they must be those of RDKit's own reading of that
same spelling: every centre and every double bond outside rings of fewer than
eight atoms.  The spelling's own reading is the judge, not the molecule it was
made from: RDKit's random writer now and then spells another isomer (a mark
on a ring-closure double bond or in a ring of centres); its own reader and
Open Babel read those texts as the other isomer, and so must we.

The same holds for the flat drawings of a macrocycle (RDKit's 2-D
coordinates and wedges, in shuffled atom orders) converted to 3-D: each is
judged against RDKit's reading of the drawing.

Where a text asks for a configuration the placement cannot reach, the read
must say so in its error text; it may never place another isomer silently.
Rows tagged "unreachable" are such texts (or may be): each must either be
placed as named or refused.  Rows tagged "spelled" are read as written only.  Every
other row must read without an error.  A double bond the text leaves open
(one of a large ring written without marks) is not judged.  Every bond of a
placement must have its length, within 0.4 A of the sum of its atoms'
covalent radii: a ring turned to its marks is closed again.  A missing
RDKit module fails the check.
"""

import json
import os
import random
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

from smiles_writer_orders_check import same_stereo as same_stereo_by_mapping

RDLogger.DisableLog("rdApp.*")

SPELLINGS = 10
SEED = 41

# Covalent radii of Cordero et al. (Dalton Trans. 2008, 2832), and the most
# a placed bond may differ from the sum of its atoms' radii: a ring left open
# where a turn broke it is further off.
COVALENT = {1: 0.31, 6: 0.76, 7: 0.71, 8: 0.66, 9: 0.57, 14: 1.11, 15: 1.07, 16: 1.05,
            17: 1.02, 35: 1.20, 53: 1.39}
BOND_SLACK = 0.4

# (text, tags): none, or "unreachable", "spelled" or both.
MOLECULES = [
    # a bridged cyclic depsipeptide spelled so that its ring double bond is
    # turned to its marks beside the centre on three ring bonds that follows
    # it: the centre is turned to its mark once the ring is closed again
    ("C1(NCc2ccc(Br)cc2CC(O[C@H]2CC(=O)N[C@@H](C(=O)N[C@@H]1CSSCC/C=C/2)C(C)C)=O)=O", "spelled"),
    ("C1\\CCSSC[C@@H]2C(=O)NCc3c(cc(Br)cc3)CC(=O)O[C@H](/C=1)CC(N[C@@H](C(=O)N2)C(C)C)=O",
     "spelled"),
    # a bridged depsipeptide whose bridgehead centre lies on no small ring: it
    # turns to its mark as any ring centre does, its long rings bent after
    ("C1\\CCSSC[C@H]2NC(=O)[C@@H](C(C)C)NC(=O)C[C@@H](/C=1)OC(Cc1c(CNC2=O)ccc(c1)Br)=O",
     "spelled"),
    ("N1C(=O)C[C@@H]2OC(CC3=CC(=CC=C3CNC(=O)[C@@H](CSSCC/C=C/2)NC(=O)[C@H]1C(C)C)Br)=O",
     "spelled"),
    # macrocycles whose ring double bonds are turned to their marks beside
    # others turned before them (a polyene macrolide, an ansa ring, a
    # spirotetronate): the bonds left against their marks while the rings
    # were open are turned again once they are closed
    ("CCCCC[C@@H](O[Si](C)(C)C(C)(C)C)[C@H]1C(=O)O[C@H](C)[C@@H](O[Si](C)(C)C(C)(C)C)"
     "/C=C/C=C\\C=C\\C=C/C=C(/C)C(=O)C[C@H]2C[C@@H](C[C@H]3C[C@@H](C[C@H]4C[C@@H]1"
     "OC(C)(C)O4)OC(C)(C)O3)OC(C)(C)O2", "spelled"),
    ("CC(O[C@H]1[C@H](C)[C@H](O)[C@H](C)[C@H]([C@H](/C=C/C=C(/C)C(=O)Nc2c3c(nc4cc(ccn34)C)"
     "c3c4c(O[C@@](C)(C4=O)O/C=C/[C@@H]([C@H]1C)OC)c(C)c(c3c2O)O)C)O)=O", "spelled"),
    # (the last needs the turn of the other atom's side: the side first
    # turned cannot keep its turn as its ring closes)
    ("C1(\\C)[C@@H](O[C@@H]2O[C@H](C)[C@@H]([C@](C2)(N)C)NC(OC)=O)C/C=C(/C)[C@H]2[C@](C(="
     "C3C(=O)[C@@]4(C[C@@H](C)C(CO)=C[C@H]4/C=1)OC3=O)O)(C)[C@@H]1[C@@H](C)C[C@@H]("
     "[C@@H]([C@H]1C=C2)O[C@H]1C[C@@H](O[C@H]2C[C@@H](O)[C@H]([C@@H](O2)C)O[C@H]2O[C@@H]"
     "(C)[C@@H]([C@H](O)C2)OC)[C@@H](O)[C@H](C)O1)C", "spelled"),
    # a spelling of the macrolide whose ring double bond, written at a ring
    # closure, is still refused; its ring must never be left open instead
    ("C1=C\\C=C\\C=C/C=C/[C@@H]([C@@H](C)OC([C@H]([C@@H](CCCCC)O[Si](C)(C(C)(C)C)C)"
     "[C@@H]2C[C@@H](OC(C)(O2)C)C[C@@H]2C[C@@H](OC(O2)(C)C)C[C@H]2OC(O[C@@H](CC(\\C(C)"
     "=C/1)=O)C2)(C)C)=O)O[Si](C)(C(C)(C)C)C", "spelled unreachable"),
    # spellings RDKit's random writer gets wrong: the text names another isomer
    ("C1/C=C/CCCCC1", ""),
    ("C1\\CCCCCC/C=1", ""),
    ("Cl[C@H]1[C@@H]([C@H]([C@@H]([C@@H]([C@H]1Cl)Cl)Cl)Cl)Cl", ""),
    ("Cl[C@H]1[C@H](Cl)[C@@H](Cl)[C@H]([C@@H]([C@@H]1Cl)Cl)Cl", ""),
    ("C[C@@H]1C\\C=C\\CC[C@@H](CC\\C=C\\C1)O", ""),
    ("C1\\C[C@H](C/C=C/CC[C@H](CC/C=1)O)C", ""),
    # centres held by three and four ring bonds, which turn with their systems
    ("CN1CC[C@]23[C@@H]4[C@H]1CC5=C2C(=C(C=C5)O)O[C@H]3[C@H](C=C4)O", ""),
    ("C[C@@H]1CC[C@H]2[C@@H](C)C(=O)O[C@@H]3O[C@@]4(C)CC[C@@H]1[C@]32OO4", ""),
    ("O=C1C[C@@H]2OCC=C3CN4CC[C@]56[C@@H]4C[C@@H]3[C@@H]2[C@@H]6N1c1ccccc15", ""),
    ("C/C1=C\\CC/C(C)=C/CC[C@@H]2O[C@]2(C)CC1", ""),
    ("COc1ccc2nccc([C@@H](O)[C@@H]3C[C@@H]4CCN3C[C@@H]4C=C)c2c1", ""),
    ("C[C@H](CCCC(C)C)[C@H]1CC[C@@H]2[C@@]1(CC[C@H]3[C@H]2CC=C4[C@@]3(CC[C@@H](C4)O)C)C", ""),
    ("C1CC[C@H]2CCCC[C@@H]2C1", ""),
    ("C[C@]12CCCC[C@@H]1C2", ""),
    ("C[C@H]1C[C@@]2(CCCO2)OC1", ""),
    ("CC1(C)[C@@H]2CC[C@@]1(C)C(=O)C2", ""),
    # the same held centres with a second ring system in the text, or a ring
    # as a substituent: the systems without centres are laid as they are
    ("CN1CC[C@]23[C@@H]4[C@H]1CC5=C2C(=C(C=C5)O)O[C@H]3[C@H](C=C4)O.c1ccccc1", ""),
    ("CN1CC[C@]23[C@@H]4[C@H]1CC5=C2C(=C(C=C5)OCc6ccccc6)O[C@H]3[C@H](C=C4)O", ""),
    ("C[C@@H]1CC[C@H]2[C@@H](C)C(=O)O[C@@H]3O[C@@]4(C)CC[C@@H]1[C@]32OO4.C1CCCCC1", ""),
    ("O=C1C[C@@H]2OCC=C3CN4CC[C@]56[C@@H]4C[C@@H]3[C@@H]2[C@@H]6N1c1ccccc15.c1ccncc1", ""),
    # rings of centres and sugars
    ("O[C@H]1[C@H](O)[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O", ""),
    ("OC[C@H]1O[C@H](O[C@]2(CO)O[C@H](CO)[C@@H](O)[C@@H]2O)[C@H](O)[C@@H](O)[C@@H]1O", ""),
    # ring double bonds of eight atoms and more beside ring centres
    ("O=C1O[C@H](C/C=C/C)C/C=C\\C[C@@H](O)C1", ""),
    ("C[C@H]1CC/C=C/C=C/C(=O)O[C@@H](C)CCC1", ""),
    # fused lower-case rings with a ring carbon beside the fusion that
    # takes its double bond from a nitrogen (quinazoline-2-thiones and
    # -2-ones), beside a thione or a carbonyl
    ("S=c1nc(NCCc2c[nH]cn2)c2ccccc2[nH]1", ""),
    ("Cc1nc(=O)[nH]c2ccccc12", ""),
    ("Nc1nc(=S)[nH]c2ccccc12", ""),
    # a cyanine dye whose ring double bond sits between two marked
    # exocyclic ones: the marks beside it are theirs, however they fall
    # across it, in its random spellings and in Kekule ones with a ring
    # closed by a double bond
    ("CCCN1/C(=C\\C=C2\\CCCC(/C=C/[C@@H]3[N@@H+](CCC)c4ccccc4C3(C)C)=C2Cl)C(C)(C)c2ccccc21",
     ""),
    ("c1cccc2C(C)(/C(N(c21)CCC)=C/C=C1\\C(Cl)=C(/C=C/[C@H]2[N@H+](CCC)c3ccccc3C2(C)C)CCC1)C",
     "spelled"),
    ("ClC1/C(CCCC=1/C=C/[C@H]1[N@H+](CCC)C2=CC=CC=C2C1(C)C)=C\\C=C1/N(CCC)C2=CC=CC=C2C1(C)C",
     "spelled"),
    ("C(CN1C2=CC=CC=C2C(/C1=C/C=C1\\C(Cl)=C(/C=C/[C@@H]2C(C)(C)C3C(=CC=CC=3)[N@H+]2CCC)CCC1)"
     "(C)C)C", "spelled"),
    # a trans-fused bicyclobutane, which no placement reaches
    ("C1[C@H]2C[C@H]12", "unreachable"),
]


# Flat drawings of a bridged macrocycle converted to 3-D along the same
# settling as texts, (text, tag, atom orders): its wedges and ring double
# bond must hold in every atom order.
DRAWN = [
    ("CC(C)[C@H]1NC(=O)C[C@H]2/C=C/CCSSC[C@@H](NC1=O)C(=O)NCc1ccc(Br)cc1CC(=O)O2", "", 4),
]


def same_stereo(a, b):
    """Whether a and b are one stereoisomer: one canonical text, or else some
    mapping of a onto b that keeps every centre and double bond (RDKit's
    canonical text of a ring of like centres depends on the order read)."""
    return Chem.MolToSmiles(a) == Chem.MolToSmiles(b) or same_stereo_by_mapping(a, b)


def placed_isomer(ours):
    """RDKit's reading of our placed coordinates, hydrogens removed."""
    placed = Chem.MolFromMolBlock(ours["molblock"], removeHs=False)
    if placed is None:
        return None
    Chem.AssignStereochemistryFrom3D(placed)
    return Chem.RemoveHs(placed)


def open_bonds_left_open(named, placed):
    """The placed isomer with the double bonds the text leaves open (a ring
    bond of a large ring written without marks) left open as well: any side
    is right for them.  Our atoms come in the order of the text, as RDKit's."""
    elements = [a.GetAtomicNum() for a in named.GetAtoms()]
    if elements != [a.GetAtomicNum() for a in placed.GetAtoms()]:
        return placed
    placed = Chem.RWMol(placed)
    for bond in named.GetBonds():
        if (bond.GetBondType() == Chem.BondType.DOUBLE
                and bond.GetStereo() == Chem.BondStereo.STEREONONE):
            ours = placed.GetBondBetweenAtoms(bond.GetBeginAtomIdx(), bond.GetEndAtomIdx())
            if ours is not None:
                ours.SetStereo(Chem.BondStereo.STEREONONE)
    return placed.GetMol()


def stretched_bonds(block):
    """The bonds of our molfile block further from their length than
    BOND_SLACK, as problem texts."""
    mol = Chem.MolFromMolBlock(block, sanitize=False, removeHs=False)
    if mol is None:
        return []
    positions = mol.GetConformer().GetPositions()
    out = []
    for bond in mol.GetBonds():
        i, k = bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()
        numbers = (mol.GetAtomWithIdx(i).GetAtomicNum(), mol.GetAtomWithIdx(k).GetAtomicNum())
        if not all(z in COVALENT for z in numbers):
            continue
        length = sum((positions[i][c] - positions[k][c]) ** 2 for c in range(3)) ** 0.5
        if abs(length - COVALENT[numbers[0]] - COVALENT[numbers[1]]) > BOND_SLACK:
            out.append(f"bond {i + 1}-{k + 1} placed {length:.2f} A long")
    return out


def run_tool(tool, lines):
    result = subprocess.run(
        [tool], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True
    )
    return [json.loads(line) for line in result.stdout.splitlines()]


def check(spelling, tag, ours):
    """The faults of one spelling's read."""
    return judge(Chem.MolFromSmiles(spelling), tag, ours)


def judge(named, tag, ours):
    """The faults of one placement of the molecule named (RDKit's reading of
    the text or drawing, in its atom order)."""
    error = ours["error"].strip()
    if error:
        return [] if "unreachable" in tag.split() else [f"refused: {error!r}"]
    placed = placed_isomer(ours)
    if placed is None:
        return ["RDKit does not read our molfile block"]
    stretched = stretched_bonds(ours["molblock"])
    if stretched:
        return stretched[:3]
    placed = open_bonds_left_open(named, placed)
    if not same_stereo(named, placed):
        return [f"placed as {Chem.MolToSmiles(placed)} (the text names "
                f"{Chem.MolToSmiles(named)})"]
    return []


def write_drawing(mol, order, path, kekulize):
    """The molecule drawn by RDKit with its atoms in the given order and its
    wedges set, as a mol file."""
    drawn = Chem.RenumberAtoms(mol, order)
    AllChem.Compute2DCoords(drawn)
    Chem.WedgeMolBonds(drawn, drawn.GetConformer())
    with open(path, "w") as handle:
        handle.write(Chem.MolToMolBlock(drawn, kekulize=kekulize))


def drawn_rows(folder):
    """(text, tag, path, molecule) of the flat drawings of DRAWN: RDKit's
    2-D coordinates with wedges, in shuffled atom orders, Kekule and
    aromatic."""
    rng = random.Random(SEED)
    rows = []
    for k, (text, tag, orders) in enumerate(DRAWN):
        mol = Chem.MolFromSmiles(text)
        for o in range(orders):
            order = list(range(mol.GetNumAtoms()))
            rng.shuffle(order)
            path = os.path.join(folder, f"drawn{k}_{o}.mol")
            write_drawing(mol, order, path, kekulize=o % 2 == 0)
            rows.append((text, tag, path, Chem.MolFromMolFile(path)))
    return rows


def check_drawings(tool, folder):
    """The drawings placed against their wedges and double bonds, printed;
    answers how many."""
    rows = drawn_rows(folder)
    listing = os.path.join(folder, "drawings.txt")
    with open(listing, "w") as handle:
        handle.write("".join(path + "\n" for _, _, path, _ in rows))
    done = subprocess.run([tool, "drawings", listing], capture_output=True, text=True, check=True)
    results = [json.loads(line) for line in done.stdout.splitlines()]
    if len(results) != len(rows):
        raise SystemExit(f"{len(rows)} drawings sent, {len(results)} results")
    failures = 0
    for (text, tag, path, drawn), ours in zip(rows, results):
        faults = judge(drawn, tag, ours)
        if faults:
            failures += 1
            print(f"{text}: drawn as {os.path.basename(path)}: " + "; ".join(faults))
    print(f"{len(DRAWN)} molecules, {len(rows)} drawings, {failures} failing")
    return failures


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    os.makedirs(argv[3], exist_ok=True)
    rows = []
    for text, tag in MOLECULES:
        mol = Chem.MolFromSmiles(text)
        spellings = [text]
        if "spelled" not in tag.split():
            spellings += list(Chem.MolToRandomSmilesVect(mol, SPELLINGS, randomSeed=SEED))
        rows.extend((text, spelling, tag) for spelling in dict.fromkeys(spellings))
    results = run_tool(argv[1], [spelling for _, spelling, _ in rows])
    if len(results) != len(rows):
        raise SystemExit(f"{len(rows)} spellings sent, {len(results)} results")
    failures = 0
    for (text, spelling, tag), ours in zip(rows, results):
        faults = check(spelling, tag, ours)
        if faults:
            failures += 1
            print(f"{text}: spelled {spelling}: " + "; ".join(faults))
    print(f"{len(MOLECULES)} molecules, {len(rows)} spellings, {failures} failing")
    failures += check_drawings(argv[2], argv[3])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
