"""A molecule's written SMILES is its own, whatever shares the text.

usage: smiles_writer_mixtures_check.py <smiles_check_tool>

Texts of two molecules, joined by a dot, drawn from the corpora of the
orders check (fully given NCI molecules of Debian's rdkit-data and its
stereo table) and from the ChEMBL sets of rdkit-data, the NCI set's metal
complexes and C60: each metal complex and each table molecule has a drawn
partner, ferrocene and a cobalt ethylenediamine complex stand beside C60,
two hexachlorocyclohexanes beside each other, a centre beside branches
that only their double bonds tell apart, and the rest are random pairs.
Each mixture is read in both orders of its two molecules, as given and in
another spelling of each.

A mixture must give one text in each dialect, and that text must consist of
the texts of its molecules written alone: the same pieces, and the pieces of
each molecule in the order its own text puts them in.  The pieces of a text
are ordered by their own first atoms (eccentricity, rank, neighbourhood),
ties by their texts, so where a molecule goes in a mixture is its own too.
RDKit must read the standard text as the mixture given, molecule by
molecule and atom by atom: element, charge, isotope, aromaticity and
hydrogen count of every atom, the order of every bond, and every centre and
double bond.  A missing RDKit module or corpus fails the check.
"""

import random
import sys

from rdkit import Chem, RDLogger

from smiles_writer_orders_check import (
    CORPUS, MOLECULES, corpus, fully_specified, hexachlorocyclohexanes, run_tool,
    same_stereo, spellings)

RDLogger.DisableLog("rdApp.*")

SEED = 147
CHEMBL_SETS = [
    # path, column separator, SMILES column, header lines
    ("/usr/share/RDKit/Contrib/fraggle/data/ChEMBL_11265_actives.smi", " ", 0, 0),
    ("/usr/share/RDKit/Contrib/NIBRSubstructureFilters/examples/"
     "chembl24_structs_randomtestSample_100.csv", ",", 1, 1),
]
# Partners drawn from the corpora have at most this many heavy atoms: the
# 3-D placement of a text of two molecules costs most of the check.
MOST_PARTNER_ATOMS = 26
RANDOM_PAIRS = 20
# Metal complexes of the NCI set: every few of those whose configuration
# RDKit finds given, but for that around the metal, which no text states
METAL_STEP = 15
METALS = set(range(21, 31)) | set(range(39, 49)) | set(range(72, 81)) | {12, 13, 50}
FERROCENE = "C12C3=C4C5=C1[Fe]23456789C%10C6=C7C8=C9%10"
COBALT_EN = "C1CN[Co]23(N1)(NCCN2)NCCN3"
C60 = ("c12c3c4c5c1c1c6c7c2c2c8c3c3c9c4c4c%10c5c5c1c1c6c6c%11c7c2c2c7c8c3c3c8c9c4"
       "c4c9c%10c5c5c1c1c6c6c%11c2c2c7c3c3c8c4c4c9c5c1c1c6c2c3c41")


def chembl():
    texts = []
    for path, separator, column, header in CHEMBL_SETS:
        with open(path) as table:
            rows = [line.strip() for line in table if line.strip()][header:]
        texts += [row.split(separator)[column] for row in rows]
    return [text for text in texts if fully_specified(text)]


def metal_complexes():
    """NCI molecules with a metal bonded to two atoms or more."""
    with open(CORPUS) as table:
        texts = [line.split()[0] for line in table if line.strip()]
    found = []
    for text in texts:
        mol = Chem.MolFromSmiles(text)
        if mol is None:
            continue
        metals = {atom.GetIdx() for atom in mol.GetAtoms()
                  if atom.GetAtomicNum() in METALS and atom.GetDegree() >= 2}
        open_stereo = {info.centeredOn for info in Chem.FindPotentialStereo(mol)
                       if info.specified != Chem.StereoSpecified.Specified}
        if metals and open_stereo <= metals:
            found.append(text)
    chosen = found[::METAL_STEP]
    return chosen + [text for text in (FERROCENE, COBALT_EN) if text not in chosen]


def pairs_to_check():
    draw = random.Random(SEED)
    partners = [text for text in corpus() + chembl()
                if Chem.MolFromSmiles(text).GetNumAtoms() <= MOST_PARTNER_ATOMS]
    metals = metal_complexes()
    rings = hexachlorocyclohexanes()
    table = MOLECULES + rings
    # two diastereomers of one ring of centres share their ranks until the
    # stereo splits them; stereo that splits ties in one molecule only
    pairs = [(FERROCENE, C60), (COBALT_EN, C60), (rings[0], rings[1]),
             ("C/C=C\\C[C@@H](C/C=C/C)O", "C[C@H](N)c1ccccc1")]
    pairs += [(metal, draw.choice(partners)) for metal in metals]
    pairs += [(text, draw.choice(partners)) for text in table]
    pairs += [tuple(draw.sample(partners, 2)) for _ in range(RANDOM_PAIRS)]
    return pairs, len(metals)


def mixture_spellings(pair):
    """Both orders of the two molecules, as given and in another spelling."""
    first, second = (spellings(text, 1)[:2] for text in pair)
    lines = []
    for x, y in zip(first, second):
        lines += [f"{x}.{y}", f"{y}.{x}"]
    return lines


def same_molecules(a, b):
    """Whether the molecules of a and b pair off, each the same molecule atom
    by atom with the configuration of every centre and double bond."""
    left = list(Chem.GetMolFrags(a, asMols=True))
    right = list(Chem.GetMolFrags(b, asMols=True))
    if len(left) != len(right):
        return False
    for mol in left:
        found = next((k for k, other in enumerate(right)
                      if same_stereo(mol, other, True, hydrogen_atoms=False)), None)
        if found is None:
            return False
        right.pop(found)
    return True


def in_order(pieces, within):
    """Whether the pieces `within` come in `pieces` in their own order."""
    rest = list(pieces)
    for piece in within:
        if piece not in rest:
            return False
        rest = rest[rest.index(piece) + 1:]
    return True


def check(pair, results, alone):
    refused = [r["input"] for r in results if r["code"] != 0 or r["error"]]
    if refused:
        return [f"not read: {refused}"]
    faults = []
    for key in ("canonical", "standard"):
        written = sorted({r[key] for r in results})
        if len(written) != 1:
            faults.append(f"{len(written)} {key} texts: {written}")
            continue
        pieces = written[0].split(".")
        own = [alone[text][key].split(".") for text in pair]
        if sorted(pieces) != sorted(own[0] + own[1]):
            faults.append(f"{key} {written[0]!r} is not the texts alone {own}")
        elif not all(in_order(pieces, each) for each in own):
            faults.append(f"{key} {written[0]!r} reorders the pieces of {own}")
    standard = results[0]["standard"]
    mol = Chem.MolFromSmiles(standard)
    if mol is None:
        faults.append(f"RDKit does not read {standard!r}")
    elif not same_molecules(Chem.MolFromSmiles(".".join(pair)), mol):
        faults.append(f"{standard!r} is another mixture")
    return faults


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    pairs, metal_count = pairs_to_check()
    assert metal_count >= 10, metal_count
    alone_texts = sorted({text for pair in pairs for text in pair})
    groups = [mixture_spellings(pair) for pair in pairs]
    results = run_tool(argv[1], alone_texts + [line for group in groups for line in group])
    alone = dict(zip(alone_texts, results))
    failures = 0
    at = len(alone_texts)
    for pair, group in zip(pairs, groups):
        faults = check(pair, results[at : at + len(group)], alone)
        at += len(group)
        if faults:
            failures += 1
            print(f"{pair[0]} . {pair[1]}: " + "; ".join(faults))
    print(f"{len(pairs)} mixtures ({metal_count} metal complexes), {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
