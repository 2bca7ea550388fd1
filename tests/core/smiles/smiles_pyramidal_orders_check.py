"""Sulfur, phosphorus and nitrogen centres keep their marks in every spelling.

usage: smiles_pyramidal_orders_check.py <smiles_check_tool>

For each molecule of the table (sulfoxides, sulfonium ions, sulfinamides,
phosphines, phosphonates, ammonium ions, N-oxides and bridgehead amines,
alone, beside carbon centres and in rings) RDKit spells the structure in
many atom orders, ring closures included; the spellings RDKit reads back
as the molecule are placed by the program.  RDKit and Open Babel read a lone-pair centre that carries a
ring-closure digit ("C[S@+]1CCC[C@H]1C") as opposite isomers; such spellings
name no one molecule and are left out.  Each centre RDKit reads from the
spelling is judged atom by
atom in our coordinates (the text's atoms come first, in its order): the
tetrahedron of its neighbours in RDKit's order, a hydrogen or else the lone
pair last, must turn as RDKit's tag says.  A lone pair stands opposite the
sum of the three bonds.  RDKit perceives no phosphine from 3-D coordinates,
so the volume is taken here for every centre alike.  A missing RDKit module
fails the check.
"""

import json
import re
import subprocess
import sys

import numpy as np
from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")

SPELLINGS = 30
SEED = 146

MOLECULES = [
    # two sulfoxides about a carbinol: a pseudo-asymmetric carbon whose
    # placement the sulfur turns must not squash
    "O=[S@](CC)[C@H](O)[S@](CC)=O",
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
]


# A bracket atom of three bonds and a mark followed by a ring-closure digit.
DIGIT_ON_PYRAMID = re.compile(r"\[(?:S|P|N)@@?\+?\](?:\d|%)")


def spellings(text):
    """The text and those of RDKit's random spellings that RDKit reads back
    as the molecule, but those with a ring-closure digit on a lone-pair
    centre."""
    mol = Chem.MolFromSmiles(text)
    wanted = Chem.MolToSmiles(mol)
    pyramid = any(atom.GetDegree() == 3 and atom.GetTotalNumHs() == 0 and
                  atom.GetChiralTag() != Chem.ChiralType.CHI_UNSPECIFIED
                  for atom in mol.GetAtoms())
    found = [text] + list(Chem.MolToRandomSmilesVect(mol, SPELLINGS, randomSeed=SEED))
    kept = [s for s in dict.fromkeys(found)
            if Chem.MolToSmiles(Chem.MolFromSmiles(s)) == wanted and
            not (pyramid and DIGIT_ON_PYRAMID.search(s))]
    if len(kept) < SPELLINGS // 3:
        raise SystemExit(f"{text}: only {len(kept)} spellings")
    return kept


def run_tool(tool, lines):
    result = subprocess.run(
        [tool], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True
    )
    return [json.loads(line) for line in result.stdout.splitlines()]


def placed_sense(placed, index, order):
    """-1 or +1: the sense our placement gives the centre with its neighbours
    in RDKit's order; a hydrogen of ours, or else the lone pair, last."""
    conformer = placed.GetConformer()
    centre = np.array(conformer.GetAtomPosition(index))
    points = [np.array(conformer.GetAtomPosition(i)) for i in order]
    if len(points) == 3:
        hydrogens = [n.GetIdx() for n in placed.GetAtomWithIdx(index).GetNeighbors()
                     if n.GetIdx() not in order and n.GetAtomicNum() == 1]
        if hydrogens:
            points.append(np.array(conformer.GetAtomPosition(hydrogens[0])))
        else:
            pair = -sum((p - centre) / np.linalg.norm(p - centre) for p in points)
            points.append(centre + pair)
    a, b, c, d = points
    volume = np.linalg.det(np.array([b - a, c - a, d - a]))
    return 0 if abs(volume) < 1e-3 else (-1 if volume < 0 else 1)


def check(spelling, ours):
    if ours["error"].strip():
        return [f"refused: {ours['error'].strip()!r}"]
    named = Chem.MolFromSmiles(spelling)
    placed = Chem.MolFromMolBlock(ours["molblock"], removeHs=False, sanitize=False)
    if placed is None:
        return ["RDKit does not read our molfile block"]
    faults = []
    for atom in named.GetAtoms():
        tag = atom.GetChiralTag()
        if tag not in (Chem.ChiralType.CHI_TETRAHEDRAL_CW, Chem.ChiralType.CHI_TETRAHEDRAL_CCW):
            continue
        index = atom.GetIdx()
        if placed.GetAtomWithIdx(index).GetAtomicNum() != atom.GetAtomicNum():
            return [f"atom {index} is {placed.GetAtomWithIdx(index).GetSymbol()}"]
        order = [bond.GetOtherAtomIdx(index) for bond in atom.GetBonds()]
        ours_order = {n.GetIdx() for n in placed.GetAtomWithIdx(index).GetNeighbors()}
        if not set(order) <= ours_order:
            return [f"atom {index} ({atom.GetSymbol()}) has other neighbours"]
        wanted = -1 if tag == Chem.ChiralType.CHI_TETRAHEDRAL_CCW else 1
        got = placed_sense(placed, index, order)
        if got != wanted:
            faults.append(f"atom {index} ({atom.GetSymbol()}) is "
                          f"{'flat' if got == 0 else 'the other way round'}")
    return faults


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    rows = [(text, spelling) for text in MOLECULES for spelling in spellings(text)]
    results = run_tool(argv[1], [spelling for _, spelling in rows])
    if len(results) != len(rows):
        raise SystemExit(f"{len(rows)} spellings sent, {len(results)} results")
    failures = 0
    for (text, spelling), ours in zip(rows, results):
        faults = check(spelling, ours)
        if faults:
            failures += 1
            print(f"{text}: spelled {spelling}: " + "; ".join(faults))
    print(f"{len(MOLECULES)} molecules, {len(rows)} spellings, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
