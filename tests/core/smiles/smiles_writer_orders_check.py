"""One written SMILES per molecule, whatever the order of the text read.

usage: smiles_writer_orders_check.py <smiles_check_tool>

For each molecule of the table RDKit spells the same structure in many atom
and bond orders; the program reads each spelling, and the texts it writes, in
its own dialect and in standard SMILES, must be one text per molecule.  RDKit
must read the standard text as the molecule given, with the configuration of
every centre and double bond it specifies and no configuration it leaves open.
Stereo is compared over every mapping of one molecule onto the other, as
RDKit's own canonical text of some of these (hexachlorocyclohexanes) depends
on the order it reads.

The same holds over a corpus: every 20th molecule of the NCI set of Debian's
rdkit-data whose configuration RDKit finds fully given (the reader places
the others in 3-D with some configuration, which the text then states), in
two more spellings each.  There the standard text must also read back as
the same molecule atom by atom: element, charge, isotope, aromaticity and
hydrogens of every atom and the order of every bond under one mapping that
keeps every centre and double bond.  So it does, atom by atom, over every
other fully given molecule of the corpus of sulfoxides, sulfonium ions and phosphines the pyramidal check
places (the centres marked at random, spelled rooted at them and at their
neighbours, so that they begin the text or carry ring-closure digits).  A
missing RDKit module or corpus fails the check.
"""

import itertools
import json
import subprocess
import sys

from rdkit import Chem, RDLogger

import smiles_pyramidal_orders_check as pyramidal

RDLogger.DisableLog("rdApp.*")

SPELLINGS = 8
SEED = 119
MOST_MATCHES = 20000
CORPUS = "/usr/share/RDKit/Data/NCI/first_5K.smi"
CORPUS_STEP = 20
CORPUS_SPELLINGS = 2

MOLECULES = [
    # ring double bonds of eight atoms
    "C1/C=C/CCCCC1",
    "C1/C=C\\CCCCC1",
    # two ring atoms' double bonds joined by their ring bond
    "C/C=C1\\CCCCCC/C1=C/C",
    "C/C=C1/CCCCCC/C1=C/C",
    # imines and amidines whose N-H configuration the text leaves open
    "N1C(=N)SC=C1",
    "CC(N)=N",
    "CC(=N)c1ccccc1",
    "N=Cc1ccccc1",
    "CCSC(=N)N",
    # and where the text gives it
    "CCS/C(=N/[H])N",
    "C/C=N/[H]",
    "C/C=N\\[H]",
    # ring centres whose neighbours tie
    "C[C@H]1CC[C@@H](C)CC1",
    "C[C@H]1CC[C@H](C)CC1",
    "O[C@H]1[C@H](O)[C@@H](O)[C@H](O)[C@H](O)[C@@H]1O",
    "N[C@@H](C)C(=O)O",
    # ring carbons beside a centre, or between two alike ones, that are no
    # centre, and one that is
    "C[C@H](O)COC1CCCCC1",
    "Cl[C@H]1[C@H](CC[C@@H]1Cl)Cl",
    "Cl[C@H]1[C@@H](CC[C@@H]1Cl)Cl",
    "OC[C@@H]1[C@H]([C@H](OCO1)CO)O",
]


def hexachlorocyclohexanes():
    """One text of each configuration of the ring: seven achiral, and a pair of
    mirror images."""
    template = "Cl[C{}H]1[C{}H](Cl)[C{}H](Cl)[C{}H](Cl)[C{}H](Cl)[C{}H]1Cl"
    found = []
    for marks in itertools.product(["@", "@@"], repeat=6):
        text = template.format(*marks)
        mol = Chem.MolFromSmiles(text)
        if not any(same_stereo(mol, Chem.MolFromSmiles(other)) for other in found):
            found.append(text)
    assert len(found) == 9, found
    return found


def permutation_parity(first, second):
    """0 when second is an even permutation of first, 1 when odd."""
    order = [first.index(x) for x in second]
    parity = 0
    for i in range(len(order)):
        for j in range(i + 1, len(order)):
            parity ^= order[i] > order[j]
    return parity


def centres_agree(a, b, match):
    tetrahedral = (Chem.ChiralType.CHI_TETRAHEDRAL_CW, Chem.ChiralType.CHI_TETRAHEDRAL_CCW)
    for atom in a.GetAtoms():
        other = b.GetAtomWithIdx(match[atom.GetIdx()])
        tag_a = atom.GetChiralTag()
        tag_b = other.GetChiralTag()
        if (tag_a in tetrahedral) != (tag_b in tetrahedral):
            return False
        if tag_a not in tetrahedral:
            continue
        mapped = [match[n.GetIdx()] for n in atom.GetNeighbors()]
        theirs = [n.GetIdx() for n in other.GetNeighbors()]
        if (tag_a == tag_b) != (permutation_parity(mapped, theirs) == 0):
            return False
    return True


def bonds_agree(a, b, match):
    for bond in a.GetBonds():
        other = b.GetBondBetweenAtoms(match[bond.GetBeginAtomIdx()], match[bond.GetEndAtomIdx()])
        if bond.GetStereo() != other.GetStereo():
            return False
    return True


def atoms_agree(a, b, match):
    for atom in a.GetAtoms():
        other = b.GetAtomWithIdx(match[atom.GetIdx()])
        if (atom.GetAtomicNum(), atom.GetFormalCharge(), atom.GetIsotope(),
                atom.GetIsAromatic(), atom.GetTotalNumHs()) != (
                other.GetAtomicNum(), other.GetFormalCharge(), other.GetIsotope(),
                other.GetIsAromatic(), other.GetTotalNumHs()):
            return False
    for bond in a.GetBonds():
        other = b.GetBondBetweenAtoms(match[bond.GetBeginAtomIdx()], match[bond.GetEndAtomIdx()])
        if other is None or other.GetBondType() != bond.GetBondType():
            return False
    return True


def same_stereo(a, b, atom_by_atom=False, hydrogen_atoms=True):
    """Whether some mapping of a onto b keeps every centre and double bond
    (and every atom's and bond's values, atom by atom when asked).  Without
    hydrogen atoms the hydrogens are counts on their atoms, and a centre
    with one keeps it in the same place of its neighbours in both: the
    mappings are then few where the hydrogens of methyl and methylene
    groups would make them too many to try."""
    if hydrogen_atoms:
        a = Chem.AddHs(a)
        b = Chem.AddHs(b)
    if a.GetNumAtoms() != b.GetNumAtoms() or a.GetNumBonds() != b.GetNumBonds():
        return False
    matches = b.GetSubstructMatches(a, uniquify=False, maxMatches=MOST_MATCHES)
    return any(
        (not atom_by_atom or atoms_agree(a, b, m)) and centres_agree(a, b, m)
        and bonds_agree(a, b, m)
        for m in matches
    )


def fully_specified(text):
    """Whether RDKit finds every centre and double bond of the text given."""
    mol = Chem.MolFromSmiles(text)
    if mol is None:
        return False
    return all(
        info.specified == Chem.StereoSpecified.Specified for info in Chem.FindPotentialStereo(mol)
    )


def corpus():
    with open(CORPUS) as table:
        texts = [line.split()[0] for line in table if line.strip()]
    return [text for text in texts[::CORPUS_STEP] if fully_specified(text)]


def spellings(text, count=SPELLINGS):
    """The text and RDKit's random spellings of it.  RDKit's random writer
    sometimes marks a ring-closure double bond or a ring of centres as the
    other isomer (its own reader and Open Babel's identifier say so); such
    spellings are left out."""
    mol = Chem.MolFromSmiles(text)
    random = Chem.MolToRandomSmilesVect(mol, count, randomSeed=SEED)
    kept = [s for s in random if same_stereo(mol, Chem.MolFromSmiles(s))]
    assert len(kept) >= count // 3, (text, random)
    return [text] + kept


def run_tool(tool, lines):
    result = subprocess.run(
        [tool], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True
    )
    return [json.loads(line) for line in result.stdout.splitlines()]


def check(text, results, atom_by_atom):
    faults = []
    refused = [r["input"] for r in results if r["code"] != 0 or r["error"]]
    if refused:
        return [f"not read: {refused}"]
    for key in ("canonical", "standard"):
        written = sorted({r[key] for r in results})
        if len(written) != 1:
            faults.append(f"{len(written)} {key} texts: {written}")
    standard = results[0]["standard"]
    mol = Chem.MolFromSmiles(standard)
    if mol is None:
        faults.append(f"RDKit does not read {standard!r}")
    elif not same_stereo(Chem.MolFromSmiles(text), mol, atom_by_atom):
        what = "another molecule" if atom_by_atom else "another stereoisomer"
        faults.append(f"{standard!r} is {what}")
    return faults


def lone_pair_corpus():
    """Every other molecule of the pyramidal check's corpus whose
    configuration RDKit finds fully given and whose marked centres of three
    bonds are sulfur or phosphorus (the writer marks no amine)."""
    texts = []
    for text in pyramidal.corpus()[::2]:
        if not fully_specified(text):
            continue
        mol = Chem.MolFromSmiles(text)
        if all(atom.GetSymbol() in ("S", "P") for atom in mol.GetAtoms()
               if atom.GetDegree() == 3 and atom.GetTotalNumHs() == 0 and
               atom.GetChiralTag() != Chem.ChiralType.CHI_UNSPECIFIED):
            texts.append(text)
    return texts


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    table = MOLECULES + hexachlorocyclohexanes()
    from_corpus = corpus()
    assert len(from_corpus) >= 150, len(from_corpus)
    lone_pairs = lone_pair_corpus()
    molecules = table + from_corpus + lone_pairs
    lines = [spellings(text) for text in table]
    lines += [spellings(text, CORPUS_SPELLINGS) for text in from_corpus]
    lines += [pyramidal.spellings(text, CORPUS_SPELLINGS) for text in lone_pairs]
    results = run_tool(argv[1], [line for group in lines for line in group])
    failures = 0
    at = 0
    for text, group in zip(molecules, lines):
        faults = check(text, results[at : at + len(group)],
                       text in from_corpus or text in lone_pairs)
        at += len(group)
        if faults:
            failures += 1
            print(f"{text}: " + "; ".join(faults))
    print(f"{len(molecules)} molecules, {failures} failing")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
