"""Cross-check of the program's written SMILES against RDKit.

usage: smiles_writer_rdkit_check.py <smiles_check_tool> <table>...

The tables are those of smiles_rdkit_check.py.  For every row RDKit reads,
the standard text the program writes for other programs must be read by
RDKit unaided, as the same structure (isotopes and charges included), with
the configuration of every centre and double bond the row specifies.  Rows
tagged "aromaticity" need the same atoms only; a row the program read as
another structure passes when the text is what was read (the reading check
reports the row).  The program's own dialect is checked by reading it back
in the C++ tests.

The same holds over a corpus: every 10th molecule of the NCI set of Debian's
rdkit-data, whose centres the text leaves open and the reader places with
some configuration.  There the standard text must read back as the molecule
given, and mark no atom where RDKit finds no possible centre: a ring carbon
whose two sides only a centre elsewhere tells apart, or the middle carbon
between two alike centres.  A missing RDKit module or corpus fails the test.
"""

import os
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem.rdMolDescriptors import CalcMolFormula

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smiles_rdkit_check as reading  # noqa: E402  (the tables and the tool run)

RDLogger.DisableLog("rdApp.*")

MOST_MATCHES = 2000
CORPUS = "/usr/share/RDKit/Data/NCI/first_5K.smi"
CORPUS_STEP = 10


def without_stereo(mol):
    copy = Chem.Mol(mol)
    Chem.RemoveStereochemistry(copy)
    return Chem.MolToSmiles(copy)


def specified_stereo(mol):
    """CIP labels of the specified centres and E/Z of the specified double bonds."""
    Chem.AssignStereochemistry(mol, cleanIt=True, force=True)
    centres = {
        atom.GetIdx(): atom.GetProp("_CIPCode")
        for atom in mol.GetAtoms()
        if atom.HasProp("_CIPCode")
    }
    bonds = {
        (bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()): bond.GetStereo()
        for bond in mol.GetBonds()
        if bond.GetStereo() != Chem.BondStereo.STEREONONE
    }
    return centres, bonds


def stereo_agrees(theirs, ours):
    """Whether some mapping of the row onto our text keeps every label."""
    their_centres, their_bonds = specified_stereo(theirs)
    our_centres, our_bonds = specified_stereo(ours)
    if not their_centres and not their_bonds:
        return True
    matches = ours.GetSubstructMatches(theirs, uniquify=False, maxMatches=MOST_MATCHES)
    for match in matches:
        centres = all(our_centres.get(match[a]) == label for a, label in their_centres.items())
        bonds = all(
            our_bonds.get((match[a], match[b]), our_bonds.get((match[b], match[a]))) == stereo
            for (a, b), stereo in their_bonds.items()
        )
        if centres and bonds:
            return True
    return False


def stray_marks(text):
    """Atoms the text marks where RDKit finds no possible centre: a mark on
    a CF2 or a gem-dimethyl carbon, which RDKit's reading quietly drops."""
    raw = Chem.MolFromSmiles(text, sanitize=False)
    mol = Chem.MolFromSmiles(text)
    possible = {
        info.centeredOn
        for info in Chem.FindPotentialStereo(mol)
        if info.type == Chem.StereoType.Atom_Tetrahedral
    }
    return [
        atom.GetIdx()
        for atom in raw.GetAtoms()
        if atom.GetChiralTag() != Chem.ChiralType.CHI_UNSPECIFIED
        and atom.GetIdx() not in possible
    ]


def placed_molecule(ours):
    """What the program read, from its placement: RDKit's view of the molblock."""
    try:
        mol = Chem.MolFromMolBlock(ours["molblock"], removeHs=False)
        if mol is None:
            return None
        Chem.AssignStereochemistryFrom3D(mol)
        return Chem.RemoveHs(mol)
    except Exception:  # RDKit refuses the structure (valence, kekulization)
        return None


def agrees(reference, written):
    return without_stereo(written) == without_stereo(reference) and stereo_agrees(
        reference, written
    )


# Rows whose written text differs from the row only because the program read
# the row otherwise: the text agrees with what was read and placed.  The
# reading itself is checked by smiles_rdkit_check.py.
read_otherwise = []


def check_written(row, ours, rdkit_mol):
    if rdkit_mol is None or row.kind == "rdkit-rejects":
        return []
    standard = ours["standard"]
    written = Chem.MolFromSmiles(standard)
    if written is None:
        return [f"RDKit does not read the written text {standard!r}"]
    stray = stray_marks(standard)
    if stray:
        return [f"written {standard!r} marks atoms {stray}, which can be no centre"]
    if agrees(rdkit_mol, written):
        return []
    # Where the aromaticity models differ by design, bonds and hydrogens of
    # the ring may differ too; the atoms may not.
    if row.kind == "aromaticity":
        if reading.element_counts(CalcMolFormula(written)) == reading.element_counts(
            CalcMolFormula(rdkit_mol)
        ):
            return []
        return [f"written {standard!r} is {CalcMolFormula(written)}"]
    placed = placed_molecule(ours)
    read_formula = reading.element_counts(ours["formula"])
    formula_read_otherwise = read_formula != reading.element_counts(
        CalcMolFormula(rdkit_mol)
    ) and read_formula == reading.element_counts(CalcMolFormula(written))
    if formula_read_otherwise or (placed is not None and agrees(placed, written)):
        read_otherwise.append(row)
        return []
    if without_stereo(written) != without_stereo(rdkit_mol):
        return [f"written {standard!r} is {without_stereo(written)}, not {without_stereo(rdkit_mol)}"]
    return [f"written {standard!r} reads as {Chem.MolToSmiles(written)}"]


def corpus():
    with open(CORPUS, encoding="utf-8") as table:
        texts = [line.split()[0] for line in table if line.strip()]
    return texts[::CORPUS_STEP]


def check_corpus_written(text, ours):
    """The written text is the molecule read, its centres marked where
    RDKit finds some possible."""
    standard = ours["standard"]
    written = Chem.MolFromSmiles(standard)
    if written is None:
        return [f"RDKit does not read the written text {standard!r}"]
    faults = []
    if without_stereo(written) != without_stereo(Chem.MolFromSmiles(text)):
        faults.append(f"written {standard!r} is {without_stereo(written)}")
    stray = stray_marks(standard)
    if stray:
        faults.append(f"written {standard!r} marks atoms {stray}, which can be no centre")
    return faults


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    tool = argv[1]
    rows = [row for path in argv[2:] for row in reading.read_table(path)]
    results = reading.run_tool(tool, rows)
    failures = 0
    for row, ours in zip(rows, results):
        faults = check_written(row, ours, Chem.MolFromSmiles(row.smiles))
        if faults:
            failures += 1
            print(f"{row.where}: {row.smiles}: " + "; ".join(faults))
    texts = [text for text in corpus() if Chem.MolFromSmiles(text) is not None]
    assert len(texts) >= 450, len(texts)
    corpus_rows = [reading.Row(CORPUS, 0, text, "") for text in texts]
    for text, ours in zip(texts, reading.run_tool(tool, corpus_rows)):
        faults = check_corpus_written(text, ours)
        if faults:
            failures += 1
            print(f"{CORPUS}: {text}: " + "; ".join(faults))
    print(f"{len(rows)} rows and {len(texts)} corpus molecules, {failures} failing; "
          "written as read, but read otherwise:")
    for row in read_otherwise:
        print(f"  {row.where}: {row.smiles}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
