"""The 3-D placement of every spelling of a molecule is the isomer it names.

usage: smiles_placement_orders_check.py <smiles_check_tool>

For each stereo-rich ring compound of the table RDKit spells the structure
in many atom and bond orders (its random spellings); the program reads each
spelling and places it in 3-D.  RDKit perceives the configurations of our
placed coordinates, and they must be those of RDKit's own reading of that
same spelling: every centre and every double bond outside rings of fewer than
eight atoms.  The spelling's own reading is the judge, not the molecule it was
made from: RDKit's random writer now and then spells another isomer (a mark
on a ring-closure double bond or in a ring of centres); its own reader and
Open Babel read those texts as the other isomer, and so must we.

Where a text asks for a configuration the placement cannot reach, the read
must say so in its error text; it may never place another isomer silently.
Rows tagged "unreachable" are such texts: each must either be placed as
named or refused.  Rows tagged "spelled" are read as written only.  Every other row must read without an error.  A missing
RDKit module fails the check.
"""

import json
import subprocess
import sys

from rdkit import Chem, RDLogger

from smiles_writer_orders_check import same_stereo as same_stereo_by_mapping

RDLogger.DisableLog("rdApp.*")

SPELLINGS = 10
SEED = 41

# (text, tag): the tag is "", "unreachable" or "spelled".
MOLECULES = [
    # a bridged cyclic depsipeptide spelled so that its ring double bond is
    # turned to its marks beside the centre on three ring bonds that follows
    # it: the centre is turned to its mark once the ring is closed again
    ("C1(NCc2ccc(Br)cc2CC(O[C@H]2CC(=O)N[C@@H](C(=O)N[C@@H]1CSSCC/C=C/2)C(C)C)=O)=O", "spelled"),
    ("C1\\CCSSC[C@@H]2C(=O)NCc3c(cc(Br)cc3)CC(=O)O[C@H](/C=1)CC(N[C@@H](C(=O)N2)C(C)C)=O",
     "spelled"),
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


def run_tool(tool, lines):
    result = subprocess.run(
        [tool], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True
    )
    return [json.loads(line) for line in result.stdout.splitlines()]


def check(spelling, tag, ours):
    """The faults of one spelling's read."""
    error = ours["error"].strip()
    if error:
        return [] if tag == "unreachable" else [f"refused: {error!r}"]
    named = Chem.MolFromSmiles(spelling)
    placed = placed_isomer(ours)
    if placed is None:
        return ["RDKit does not read our molfile block"]
    if not same_stereo(named, placed):
        return [f"placed as {Chem.MolToSmiles(placed)} (the text names "
                f"{Chem.MolToSmiles(named)})"]
    return []


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    rows = []
    for text, tag in MOLECULES:
        mol = Chem.MolFromSmiles(text)
        spellings = [text]
        if tag != "spelled":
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
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
