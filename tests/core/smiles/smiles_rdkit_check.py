"""Cross-check of the program's SMILES reading against RDKit.

usage: smiles_rdkit_check.py <smiles_check_tool> <table>...

Each table line is "SMILES", optionally followed by a tab and a tag
"<what>: <reason>" naming a deliberate difference from RDKit:
  aromaticity: ...   the aromaticity models differ; the formula is still checked
  rdkit-rejects: ... RDKit does not read the text; only our own read is checked
  ring-overlap: ...  a ring system our placement lays with atoms on top of each
                     other, which no turn about a single bond parts; every
                     other check still applies
  charge-form: ...   RDKit moves the charges of the written form, which the
                     program keeps: the row is left out of the spellings check
  refused: ...       no SMILES: RDKit and the program both refuse the text, and
                     nothing else is checked
  no-molecule: ...   configurations no 3-D molecule has (the bridgeheads of a
                     small bicycle each as in another enantiomer of the cage):
                     the read names in its error every centre it places the
                     other way round, RDKit confirms that inverting those
                     centres mends the text, and every other centre is
                     placed as asked; the row is left out of the spellings
                     check
Lines starting with "#" and blank lines are comments.  Every row but a
refused one must read without an error.  Rows RDKit reads as one molecule (one canonical text, its
stereo included) must read as one molecule here too: one canonical text of
the program.  A missing RDKit module fails the test.
"""

import json
import os
import re
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem
from rdkit.Chem import rdMolTransforms
from rdkit.Chem.rdMolDescriptors import CalcMolFormula

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from rdkit_no_molecule import atom_names, confirms_no_molecule  # noqa: E402  pylint: disable=wrong-import-position

RDLogger.DisableLog("rdApp.*")


class Row:
    def __init__(self, source, line_number, smiles, tag):
        self.where = f"{source}:{line_number}"
        self.smiles = smiles
        self.kind, _, self.reason = tag.partition(":")
        self.kind = self.kind.strip()
        self.reason = self.reason.strip()


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            smiles, _, tag = line.partition("\t")
            row = Row(path, number, smiles.strip(), tag.strip())
            if row.kind not in ("", "aromaticity", "rdkit-rejects", "ring-overlap",
                                "charge-form", "refused", "no-molecule") or (
                    row.kind and not row.reason):
                raise SystemExit(f"{row.where}: unknown or unexplained tag {tag!r}")
            rows.append(row)
    return rows


def run_tool(tool, rows):
    text = "".join(row.smiles + "\n" for row in rows)
    done = subprocess.run([tool], input=text, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise SystemExit(f"{tool} failed ({done.returncode}):\n{done.stderr}")
    results = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
    if len(results) != len(rows):
        raise SystemExit(f"{len(rows)} rows sent, {len(results)} results")
    return results


def element_counts(formula):
    """The element counts of a formula, whatever order it lists them in."""
    counts = {}
    for symbol, count in re.findall(r"([A-Z][a-z]?)(\d*)", formula):
        counts[symbol] = counts.get(symbol, 0) + int(count or 1)
    return counts


def check_refused(row, ours, rdkit_mol):
    """A text that is no SMILES is refused by both, with a message here."""
    faults = []
    if ours["code"] == 0 or not ours["error"]:
        faults.append(f"read with code {ours['code']} and error {ours['error'].strip()!r}")
    if rdkit_mol is not None:
        faults.append("RDKit reads it")
    return faults


def check_read(row, ours, rdkit_mol):
    if ours["code"] != 0 or ours["error"]:
        return [f"read failed: {ours['error'].strip()!r}"]
    return []


NAMED_CENTRE = re.compile(r"cannot give (\S+) the configuration")


def check_no_molecule(row, ours, rdkit_mol):
    """A text of no molecule: the read names centres, RDKit confirms that
    inverting them mends the text, and those are the only centres placed
    otherwise than asked."""
    if rdkit_mol is None:
        return ["RDKit does not read it"]
    names = atom_names(rdkit_mol)
    named = sorted(names.index(name) for name in NAMED_CENTRE.findall(ours["error"])
                   if name in names)
    if ours["code"] != 0 or not named:
        return [f"read with code {ours['code']} and error {ours['error'].strip()!r}"]
    faults = []
    if not confirms_no_molecule(rdkit_mol, named):
        faults.append(f"RDKit does not confirm that inverting atoms {named} mends it")
    # the centres named must be the ones placed the other way round
    wrong = sorted(int(fault.split()[1]) for fault in check_stereo_of_placement(row, ours, rdkit_mol)
                   if fault.startswith("centre "))
    if wrong != named:
        faults.append(f"atoms {wrong} placed the other way round, atoms {named} named")
    return faults


def check_formula_and_aromaticity(row, ours, rdkit_mol):
    """Formula and aromatic atom count equal RDKit's where the models agree."""
    if rdkit_mol is None:
        return [] if row.kind == "rdkit-rejects" else ["RDKit does not read it"]
    if row.kind == "rdkit-rejects":
        return ["tagged as rejected by RDKit, which reads it"]
    faults = []
    theirs = CalcMolFormula(rdkit_mol)
    if element_counts(ours["formula"]) != element_counts(theirs):
        faults.append(f"formula {ours['formula']} (RDKit {theirs})")
    aromatic = sum(1 for atom in rdkit_mol.GetAtoms() if atom.GetIsAromatic())
    if row.kind != "aromaticity" and ours["aromatic_atoms"] != aromatic:
        faults.append(f"{ours['aromatic_atoms']} aromatic atoms (RDKit {aromatic})")
    return faults


def reference_with_hydrogens(smiles):
    """RDKit's molecule with the written hydrogens kept as atoms, so that its
    atom numbers are those of our placement (written atoms in text order,
    implied hydrogens after them)."""
    params = Chem.SmilesParserParams()
    params.removeHs = False
    return Chem.MolFromSmiles(smiles, params)


def placed_molecule(ours):
    placed = Chem.MolFromMolBlock(ours["molblock"], removeHs=False)
    if placed is not None:
        Chem.AssignStereochemistryFrom3D(placed)
    return placed


def in_small_ring(bond):
    """Whether the bond lies in a ring of fewer than eight atoms, where a
    double bond is cis whatever its marks say."""
    rings = bond.GetOwningMol().GetRingInfo().BondRings()
    return any(len(ring) < 8 for ring in rings if bond.GetIdx() in ring)


def check_stereo_of_placement(row, ours, rdkit_mol):
    """Every tetrahedral centre and every marked double bond outside rings
    of fewer than eight atoms has, in our 3-D placement, the configuration RDKit reads from the text
    (RDKit judging from our coordinates)."""
    reference = reference_with_hydrogens(row.smiles) if rdkit_mol is not None else None
    if reference is None:
        return []
    centres = {atom.GetIdx(): atom.GetProp("_CIPCode") for atom in reference.GetAtoms()
               if atom.HasProp("_CIPCode")}
    bonds = {(bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()): bond.GetStereo()
             for bond in reference.GetBonds()
             if bond.GetStereo() != Chem.BondStereo.STEREONONE and not in_small_ring(bond)}
    if not centres and not bonds:
        return []
    placed = placed_molecule(ours)
    if placed is None:
        return ["RDKit does not read our molfile block"]
    faults = []
    for index, label in centres.items():
        atom = placed.GetAtomWithIdx(index)
        got = atom.GetProp("_CIPCode") if atom.HasProp("_CIPCode") else "none"
        if got != label:
            faults.append(f"centre {index} placed {got} (RDKit {label})")
    for (begin, end), stereo in bonds.items():
        bond = placed.GetBondBetweenAtoms(begin, end)
        got = bond.GetStereo() if bond is not None else "no bond"
        if got != stereo:
            faults.append(f"double bond {begin}-{end} placed {got} (RDKit {stereo})")
    return faults


# Atoms of our placement closer than this (angstrom) that are neither bonded
# nor share a bonded neighbour lie on top of each other.
LEAST_SEPARATION = 1.0


def check_crowding_of_placement(row, ours, rdkit_mol):
    """No two atoms of our placement that are neither bonded nor bonded to
    one same atom are closer than LEAST_SEPARATION."""
    if row.kind == "ring-overlap":
        return []
    placed = Chem.MolFromMolBlock(ours["molblock"], removeHs=False, sanitize=False)
    if placed is None or placed.GetNumAtoms() == 0:
        return [] if ours["molblock"] else ["no molfile block"]
    near = Chem.GetDistanceMatrix(placed)
    positions = placed.GetConformer().GetPositions()
    faults = []
    for i in range(placed.GetNumAtoms()):
        for k in range(i + 1, placed.GetNumAtoms()):
            if 0 < near[i][k] <= 2:
                continue
            distance = float(((positions[i] - positions[k]) ** 2).sum() ** 0.5)
            if distance < LEAST_SEPARATION:
                faults.append(f"atoms {i} and {k} placed {distance:.2f} A apart")
    return faults[:3]


# An acyclic secondary amide or ester: carbonyl carbon and oxygen, the N
# (one hydrogen) or O singly bonded to it outside rings, and that atom's
# other heavy neighbour.
AMIDE_OR_ESTER = Chem.MolFromSmarts(
    "[CX3](=[OX1])!@[$([NX3;H1;+0]),$([OX2;H0;+0])]-[!#1]")
# How far (degrees) the dihedral O=C-X-R of our placement may stand from the
# flat Z form.
Z_TOLERANCE = 30.0
# RDKit's conformers of the same text that judge which form such a group
# takes: it must be Z in most of them.
REFERENCE_CONFORMERS = 5


def check_amide_sense(row, ours, rdkit_mol):
    """Every acyclic secondary amide and ester of our placement is Z, the
    carbonyl oxygen and the substituent of N or O on one side, the form
    RDKit's ETKDG conformers of the same text give it."""
    placed = Chem.MolFromMolBlock(ours["molblock"], removeHs=False) if ours["molblock"] else None
    if placed is None or rdkit_mol is None:
        return []
    groups = placed.GetSubstructMatches(AMIDE_OR_ESTER)
    if not groups:
        return []
    faults = []
    conformer = placed.GetConformer()
    for carbon, oxygen, hetero, beyond in groups:
        angle = rdMolTransforms.GetDihedralDeg(conformer, oxygen, carbon, hetero, beyond)
        if abs(angle) > Z_TOLERANCE:
            faults.append(f"O{oxygen}=C{carbon}-{hetero}-{beyond} placed at {angle:.0f} degrees")
    reference = Chem.AddHs(reference_with_hydrogens(row.smiles))
    params = AllChem.ETKDGv3()
    params.randomSeed = 0xC0FFEE
    conformers = list(AllChem.EmbedMultipleConfs(reference, REFERENCE_CONFORMERS, params))
    for carbon, oxygen, hetero, beyond in groups:
        z = sum(1 for c in conformers if abs(rdMolTransforms.GetDihedralDeg(
            reference.GetConformer(c), oxygen, carbon, hetero, beyond)) < 90.0)
        if 2 * z <= len(conformers):
            faults.append(f"RDKit's conformers put O{oxygen}=C{carbon}-{hetero}-{beyond} E "
                          f"({z} of {len(conformers)} Z)")
    return faults


# Each check takes (row, our JSON object, RDKit molecule or None) and answers
# a list of faults.
CHECKS = [check_read, check_formula_and_aromaticity, check_stereo_of_placement,
          check_crowding_of_placement, check_amide_sense]
NO_MOLECULE_CHECKS = [check_no_molecule, check_formula_and_aromaticity,
                      check_crowding_of_placement, check_amide_sense]


def check_spellings_of_one_molecule(rows, results):
    """Rows RDKit reads as one molecule give one canonical text here: another
    spelling of a molecule (a bond order or a mark on the other closure digit,
    a branch instead of a chain) may not read as another molecule."""
    spellings = {}
    for row, ours in zip(rows, results):
        if row.kind in ("rdkit-rejects", "charge-form", "refused", "no-molecule") or \
                ours["code"] != 0:
            continue
        rdkit_mol = Chem.MolFromSmiles(row.smiles)
        if rdkit_mol is not None:
            spellings.setdefault(Chem.MolToSmiles(rdkit_mol), []).append((row, ours))
    faults = []
    for molecule, group in spellings.items():
        if len({ours["canonical"] for _, ours in group}) > 1:
            faults.append(f"{molecule} (RDKit) reads as " + "; ".join(
                f"{ours['canonical']} from {row.where}: {row.smiles}" for row, ours in group))
    return faults


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    tool = argv[1]
    rows = [row for path in argv[2:] for row in read_table(path)]
    results = run_tool(tool, rows)
    failures = 0
    for row, ours in zip(rows, results):
        rdkit_mol = Chem.MolFromSmiles(row.smiles)
        checks = [check_refused] if row.kind == "refused" else \
            NO_MOLECULE_CHECKS if row.kind == "no-molecule" else CHECKS
        faults = [fault for check in checks for fault in check(row, ours, rdkit_mol)]
        if faults:
            failures += 1
            print(f"{row.where}: {row.smiles}: " + "; ".join(faults))
    for fault in check_spellings_of_one_molecule(rows, results):
        failures += 1
        print(fault)
    differing = [row for row in rows if row.kind]
    print(f"{len(rows)} rows, {failures} failing; {len(differing)} deliberate differences:")
    for row in differing:
        print(f"  {row.smiles}  [{row.kind}] {row.reason}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
