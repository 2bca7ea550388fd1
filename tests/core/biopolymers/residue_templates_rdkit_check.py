"""Cross-check of the builder's loaded residue templates against RDKit.

usage: residue_templates_rdkit_check.py <residue_templates_tool>

The tool prints each template as the program loads it (atoms with element and
position, links with type, the program's formula).  RDKit rebuilds each one
from those atoms and links, with the free valences as hydrogens, and judges:
  - the program's formula against RDKit's formula of a reference SMILES of the
    same residue (amino acids as their aldehydes, nucleotides as nucleosides);
  - the constitution against that SMILES (canonical, stereo left out);
  - the stereocentres perceived from the 3-D coordinates: L amino acids (CA S,
    but R in cysteine; THR CB R, ILE CB S) and D sugars (C1', C3', C4' and
    ribose C2' as in the natural nucleosides).
A missing RDKit module fails the test.
"""

import json
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem.rdMolDescriptors import CalcMolFormula
from rdkit.Geometry import Point3D

RDLogger.DisableLog("rdApp.*")

# Side chains from CB; every amino acid as N-CA(R)-CH=O with the L hand.
SIDE_CHAINS = {
    "GLY": None, "ALA": "C", "VAL": "C(C)C", "LEU": "CC(C)C", "ILE": "C(C)CC", "SER": "CO",
    "THR": "C(C)O", "CYS": "CS", "MET": "CCSC", "PHE": "Cc1ccccc1", "TYR": "Cc1ccc(O)cc1",
    "TRP": "Cc1c[nH]c2ccccc12", "ASP": "CC(=O)O", "ASN": "CC(N)=O", "GLU": "CCC(=O)O",
    "GLN": "CCC(N)=O", "ARG": "CCCNC(=N)N", "HIS": "CC1=CNC=N1", "LYS": "CCCCN",
}
PROLINE = "O=C[C@@H]1CCCN1"
# The charged forms (entries 21-23) are written with more bonds than RDKit's
# valence rules allow; only their formulas and hands are judged.
CHARGED_FORMULAS = {21: "C4H6NO3", 22: "C5H8NO3", 23: "C6H15N4O"}
SIDE_CENTRES = {"CYS": {"CA": "R"}, "THR": {"CB": "R"}, "ILE": {"CB": "S"}}

NUCLEOSIDES = {
    ("A", False): "Nc1ncnc2c1ncn2[C@H]1C[C@H](O)[C@@H](CO)O1",
    ("G", False): "Nc1nc2c(ncn2[C@H]2C[C@H](O)[C@@H](CO)O2)c(=O)[nH]1",
    ("T", False): "Cc1cn([C@H]2C[C@H](O)[C@@H](CO)O2)c(=O)[nH]c1=O",
    ("C", False): "Nc1ccn([C@H]2C[C@H](O)[C@@H](CO)O2)c(=O)n1",
    ("U", False): "O=c1ccn([C@H]2C[C@H](O)[C@@H](CO)O2)c(=O)[nH]1",
    ("A", True): "Nc1ncnc2c1ncn2[C@@H]1O[C@H](CO)[C@@H](O)[C@H]1O",
    ("G", True): "Nc1nc2c(ncn2[C@@H]2O[C@H](CO)[C@@H](O)[C@H]2O)c(=O)[nH]1",
    ("T", True): "Cc1cn([C@@H]2O[C@H](CO)[C@@H](O)[C@H]2O)c(=O)[nH]c1=O",
    ("C", True): "Nc1ccn([C@@H]2O[C@H](CO)[C@@H](O)[C@H]2O)c(=O)n1",
    ("U", True): "O=c1ccn([C@@H]2O[C@H](CO)[C@@H](O)[C@H]2O)c(=O)[nH]1",
}
SUGAR_CENTRES = {"C1*": "R", "C3*": "S", "C4*": "R"}
RIBOSE_CENTRES = {"C1*": "R", "C2*": "R", "C3*": "S", "C4*": "R"}

BOND_TYPES = {1: Chem.BondType.SINGLE, 2: Chem.BondType.DOUBLE, 3: Chem.BondType.TRIPLE,
              5: Chem.BondType.AROMATIC}


def our_formula(text):
    """'H=5 C=2 N=1 O=1 ' as a Hill formula string."""
    counts = {}
    for item in text.split():
        symbol, count = item.split("=")
        counts[symbol] = int(count)
    order = ["C", "H"] + sorted(s for s in counts if s not in ("C", "H"))
    return "".join(s + (str(counts[s]) if counts[s] > 1 else "") for s in order if s in counts)


def rebuild(template, sanitize):
    mol = Chem.RWMol()
    conformer = Chem.Conformer(len(template["atoms"]))
    for i, (name, element, x, y, z) in enumerate(template["atoms"]):
        atom = Chem.Atom(element)
        atom.SetNoImplicit(True)
        atom.SetProp("name", name)
        mol.AddAtom(atom)
        conformer.SetAtomPosition(i, Point3D(x, y, z))
    for a, b, kind in template["links"]:
        mol.AddBond(a, b, BOND_TYPES[kind])
        if kind == 5:
            mol.GetAtomWithIdx(a).SetIsAromatic(True)
            mol.GetAtomWithIdx(b).SetIsAromatic(True)
    mol = mol.GetMol()
    mol.AddConformer(conformer, assignId=True)
    if sanitize:
        Chem.SanitizeMol(mol)
    else:
        mol.UpdatePropertyCache(strict=False)
        Chem.SanitizeMol(mol, Chem.SanitizeFlags.SANITIZE_NONE)
    Chem.AssignStereochemistryFrom3D(mol)
    return mol


def centres(mol):
    labels = {}
    for index, label in Chem.FindMolChiralCenters(mol, includeUnassigned=True,
                                                  useLegacyImplementation=False):
        labels[mol.GetAtomWithIdx(index).GetProp("name")] = label
    return labels


def flat_smiles(mol):
    copy = Chem.Mol(mol)
    Chem.RemoveStereochemistry(copy)
    return Chem.MolToSmiles(Chem.RemoveHs(copy))


def reference(template):
    if template["list"] == "peptide":
        name = template["residue"]
        if name == "PRO":
            return PROLINE
        side = SIDE_CHAINS[name]
        return "NCC=O" if side is None else f"N[C@@H]({side})C=O"
    rna = any(atom[0] == "O2*" for atom in template["atoms"])
    return NUCLEOSIDES[(template["residue"], rna)]


def expected_centres(template):
    if template["list"] == "peptide":
        name = template["residue"]
        wanted = {} if name == "GLY" else {"CA": "S"}
        wanted.update(SIDE_CENTRES.get(name, {}))
        return wanted
    rna = any(atom[0] == "O2*" for atom in template["atoms"])
    return RIBOSE_CENTRES if rna else SUGAR_CENTRES


def check(template):
    where = f"{template['list']} template {template['entry']} ({template['residue']})"
    problems = []
    charged = template["list"] == "peptide" and template["entry"] in CHARGED_FORMULAS
    mol = rebuild(template, sanitize=not charged)
    formula = our_formula(template["formula"])
    if charged:
        wanted_formula = CHARGED_FORMULAS[template["entry"]]
    else:
        ref = Chem.MolFromSmiles(reference(template))
        wanted_formula = CalcMolFormula(ref)
        if flat_smiles(mol) != flat_smiles(ref):
            problems.append(f"constitution {flat_smiles(mol)} is not {flat_smiles(ref)}")
    if formula != wanted_formula:
        problems.append(f"formula {formula} is not {wanted_formula}")
    labels = centres(mol)
    for atom, label in expected_centres(template).items():
        if labels.get(atom) != label:
            problems.append(f"{atom} is {labels.get(atom)}, not {label}")
    return [f"{where}: {p}" for p in problems]


def main():
    tool = sys.argv[1]
    output = subprocess.run([tool], check=True, capture_output=True, text=True).stdout
    templates = [json.loads(line) for line in output.splitlines() if line.strip()]
    counts = {"peptide": 0, "nucleotide": 0}
    problems = []
    for template in templates:
        counts[template["list"]] += 1
        if template["residue"] == "-":
            continue  # a phosphate linker
        problems += check(template)
    if counts != {"peptide": 23, "nucleotide": 24}:
        problems.append(f"templates loaded: {counts}")
    for problem in problems:
        print(problem)
    print(f"{len(templates)} templates checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
