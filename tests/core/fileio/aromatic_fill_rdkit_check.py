"""Cross-check of Add Hydrogens on aromatic files against RDKit.

usage: aromatic_fill_rdkit_check.py <aromatic_fill_tool> <folder>

Each heterocycle of the table is written twice without hydrogens, as an MDL
molfile with aromatic bonds (type 4) and as a MOL2 file with "ar" bonds, from
3-D coordinates RDKit embeds.  The tool opens each file as the program does
and adds hydrogens as Add Hydrogens does.  RDKit must be able to write the
result with alternating single and double bonds (no open shell), and it must
be the molecule of the table atom by atom: every atom carries the hydrogens
it has there, so an N-H on another nitrogen (another tautomer) is a fault.
Only where the file without hydrogens cannot tell two atoms apart
(imidazole's two nitrogens) is either place right.  A missing RDKit module
fails the test.
"""

import json
import os
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem, rdMolDescriptors

RDLogger.DisableLog("rdApp.*")

# name, SMILES with every ring hydrogen written; ions only as molfiles, whose
# charges are formal ones (a MOL2 file has only partial charges)
HETEROCYCLES = [
    ("pyrrole", "c1cc[nH]c1"),
    ("imidazole", "c1c[nH]cn1"),
    ("indole", "c1ccc2[nH]ccc2c1"),
    ("2-pyridinone", "O=c1cccc[nH]1"),
    ("4-pyridinone", "O=c1cc[nH]cc1"),
    ("guanine", "Nc1nc2[nH]cnc2c(=O)[nH]1"),
    ("uracil", "O=c1cc[nH]c(=O)[nH]1"),
    ("thymine", "Cc1c[nH]c(=O)[nH]c1=O"),
    ("cytosine", "Nc1cc[nH]c(=O)n1"),
    ("adenine", "Nc1ncnc2[nH]cnc12"),
    ("xanthine", "O=c1[nH]c(=O)c2[nH]cnc2[nH]1"),
    ("caffeine", "Cn1c(=O)c2c(ncn2C)n(C)c1=O"),
    ("theobromine", "Cn1cnc2c1c(=O)[nH]c(=O)n2C"),
    ("purine", "c1ncc2[nH]cnc2n1"),
    ("benzimidazole", "c1ccc2[nH]cnc2c1"),
    ("carbazole", "c1ccc2c(c1)[nH]c1ccccc12"),
    ("7-azaindole", "c1cnc2[nH]ccc2c1"),
    ("pyrazole", "c1cn[nH]c1"),
    ("1,2,3-triazole", "c1c[nH]nn1"),
    ("1,2,4-triazole", "c1nc[nH]n1"),
    ("tetrazole", "c1nnn[nH]1"),
    ("4-methylimidazole", "Cc1c[nH]cn1"),
    ("tryptophan", "N[C@@H](Cc1c[nH]c2ccccc12)C(=O)O"),
    ("porphine", "c1cc2cc3ccc(cc4ccc(cc5ccc(cc1n2)[nH]5)n4)[nH]3"),
    ("N-methylpyrrole", "Cn1cccc1"),
    ("a diaza-azulene", "c1ccc2nccc2nc1"),
    ("pyridine", "c1ccncc1"),
    ("pyrimidine", "c1cncnc1"),
    ("pyrazine", "c1cnccn1"),
    ("quinoline", "c1ccc2ncccc2c1"),
    ("1,10-phenanthroline", "c1cnc2c(c1)ccc1cccnc12"),
    ("pyridinium", "c1cc[nH+]cc1", "ion"),
    ("pyridine N-oxide", "[O-][n+]1ccccc1", "ion"),
    ("1-methylimidazolium", "C[n+]1cc[nH]c1", "ion"),
    ("1,3-dimethylimidazolium", "C[n+]1ccn(C)c1", "ion"),
    ("1-methylpyrazolium", "C[n+]1ccc[nH]1", "ion"),
    ("benzene", "c1ccccc1"),
    ("naphthalene", "c1ccc2ccccc2c1"),
    ("furan", "c1ccoc1"),
    ("thiophene", "c1ccsc1"),
    ("oxazole", "c1cocn1"),
    ("thiazole", "c1cscn1"),
    ("isoxazole", "c1cnoc1"),
    ("benzofuran", "c1ccc2occc2c1"),
    ("benzofurazan", "c1ccc2nonc2c1"),
    ("2,1,3-benzothiadiazole", "c1ccc2nsnc2c1"),
]

BOND_TYPES = {1: Chem.BondType.SINGLE, 2: Chem.BondType.DOUBLE,
              3: Chem.BondType.TRIPLE, 5: Chem.BondType.AROMATIC}


def embedded(smiles):
    """The molecule with 3-D coordinates and its hydrogens removed."""
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    if AllChem.EmbedMolecule(mol, randomSeed=7) != 0:
        raise SystemExit(f"RDKit cannot embed {smiles}")
    return Chem.RemoveHs(mol)


def sybyl_type(atom):
    symbol = atom.GetSymbol()
    if atom.GetIsAromatic() and symbol in ("C", "N"):
        return symbol + ".ar"
    suffix = {Chem.HybridizationType.SP: ".1", Chem.HybridizationType.SP2: ".2",
              Chem.HybridizationType.SP3: ".3"}.get(atom.GetHybridization(), "")
    if symbol in ("C", "N", "O", "S"):
        return symbol + (suffix or ".3")
    return symbol


def mol2_text(name, mol):
    """A MOL2 file of the molecule as written: aromatic bonds "ar"."""
    conformer = mol.GetConformer()
    lines = ["@<TRIPOS>MOLECULE", name,
             f"{mol.GetNumAtoms()} {mol.GetNumBonds()} 1 0 0", "SMALL", "USER_CHARGES", "",
             "@<TRIPOS>ATOM"]
    for atom in mol.GetAtoms():
        p = conformer.GetAtomPosition(atom.GetIdx())
        lines.append(f"{atom.GetIdx() + 1:7d} {atom.GetSymbol()}{atom.GetIdx() + 1:<4d}"
                     f"{p.x:10.4f}{p.y:10.4f}{p.z:10.4f} {sybyl_type(atom):<6s}"
                     f" 1 MOL {float(atom.GetFormalCharge()):8.4f}")
    lines.append("@<TRIPOS>BOND")
    for bond in mol.GetBonds():
        order = {Chem.BondType.SINGLE: "1", Chem.BondType.DOUBLE: "2",
                 Chem.BondType.TRIPLE: "3", Chem.BondType.AROMATIC: "ar"}[bond.GetBondType()]
        lines.append(f"{bond.GetIdx() + 1:6d} {bond.GetBeginAtomIdx() + 1:5d}"
                     f" {bond.GetEndAtomIdx() + 1:5d} {order}")
    return "\n".join(lines) + "\n"


def write_files(folder):
    """(name, reference molecule, path) for both files of every heterocycle."""
    os.makedirs(folder, exist_ok=True)
    cases = []
    for index, (name, smiles, *ion) in enumerate(HETEROCYCLES):
        mol = embedded(smiles)
        if not any(bond.GetIsAromatic() for bond in mol.GetBonds()):
            raise SystemExit(f"{name}: RDKit finds no aromatic bond")
        stem = os.path.join(folder, f"ring{index:02d}")
        with open(stem + ".mol", "w") as out:
            out.write(Chem.MolToMolBlock(mol, kekulize=False))
        with open(stem + ".mol2", "w") as out:
            out.write(mol2_text(name, mol))
        cases.append((name + " (MDL)", mol, stem + ".mol"))
        if not ion:
            cases.append((name + " (MOL2)", mol, stem + ".mol2"))
    return cases


def filled_molecule(result):
    """Our filled molecule as RDKit sees it: only the hydrogens we added."""
    mol = Chem.RWMol()
    for element, charge in result["atoms"]:
        atom = Chem.Atom(element)
        atom.SetFormalCharge(charge)
        atom.SetNoImplicit(True)
        mol.AddAtom(atom)
    for a, b, bond_type in result["bonds"]:
        if bond_type not in BOND_TYPES:
            raise ValueError(f"bond type {bond_type}")
        mol.AddBond(a, b, BOND_TYPES[bond_type])
        if bond_type == 5:
            bond = mol.GetBondBetweenAtoms(a, b)
            bond.SetIsAromatic(True)
            mol.GetAtomWithIdx(a).SetIsAromatic(True)
            mol.GetAtomWithIdx(b).SetIsAromatic(True)
    Chem.SanitizeMol(mol)
    return Chem.RemoveHs(mol.GetMol())


def carbon_hydrogens(mol):
    return [atom.GetTotalNumHs() for atom in mol.GetAtoms() if atom.GetAtomicNum() == 6]


def skeleton_matches(reference):
    """Every way of laying the hydrogen-free file's molecule onto itself:
    element, charge and bonds, whatever their orders."""
    skeleton = Chem.RWMol(reference)
    for bond in skeleton.GetBonds():
        bond.SetBondType(Chem.BondType.SINGLE)
        bond.SetIsAromatic(False)
    for atom in skeleton.GetAtoms():
        atom.SetIsAromatic(False)
        atom.SetNumExplicitHs(0)
        atom.SetNoImplicit(True)
    skeleton.UpdatePropertyCache(strict=False)
    return skeleton.GetSubstructMatches(skeleton, uniquify=False, useChirality=False,
                                        maxMatches=10000)


def hydrogens_by_atom(result, count):
    """The hydrogens we bonded to each of the first count atoms."""
    hydrogens = [0] * count
    elements = [element for element, _ in result["atoms"]]
    for a, b, _ in result["bonds"]:
        for atom, other in ((a, b), (b, a)):
            if atom < count and elements[other] == 1:
                hydrogens[atom] += 1
    return hydrogens


def judge(name, reference, result):
    if "error" in result:
        return [f"{name}: {result['error']}"]
    if len(result["atoms"]) < reference.GetNumAtoms():
        return [f"{name}: {len(result['atoms'])} atoms read"]
    try:
        ours = filled_molecule(result)
    except Exception as error:  # RDKit's reason: an open shell cannot be kekulized
        return [f"{name}: RDKit cannot take the filled molecule: {error}"]
    faults = []
    formula = rdMolDescriptors.CalcMolFormula(ours)
    wanted = rdMolDescriptors.CalcMolFormula(reference)
    if formula != wanted:
        faults.append(f"{name}: {formula}, RDKit {wanted}")
    if carbon_hydrogens(ours) != carbon_hydrogens(reference):
        faults.append(f"{name}: carbon hydrogens {carbon_hydrogens(ours)}, "
                      f"RDKit {carbon_hydrogens(reference)}")
    if any(atom.GetNumRadicalElectrons() for atom in ours.GetAtoms()):
        faults.append(f"{name}: radical atoms after the fill")
    heavy = reference.GetNumAtoms()
    got = hydrogens_by_atom(result, heavy)
    wanted = [atom.GetTotalNumHs() for atom in reference.GetAtoms()]
    if not any(all(got[i] == wanted[match[i]] for i in range(heavy))
               for match in skeleton_matches(reference)):
        faults.append(f"{name}: hydrogens by atom {got}, RDKit {wanted}")
    hydrogens = sum(1 for element, _ in result["atoms"] if element == 1)
    if result["added"] != hydrogens:
        faults.append(f"{name}: {hydrogens} hydrogens added, {result['added']} reported")
    return faults


def main():
    tool, folder = sys.argv[1], sys.argv[2]
    cases = write_files(folder)
    output = subprocess.run([tool, *[path for _, _, path in cases]], capture_output=True,
                            text=True, check=True).stdout
    results = [json.loads(line) for line in output.splitlines()]
    if len(results) != len(cases):
        raise SystemExit(f"{len(results)} results for {len(cases)} files")
    faults = [fault for (name, reference, _), result in zip(cases, results)
              for fault in judge(name, reference, result)]
    for fault in faults:
        print(fault)
    print(f"{len(cases)} files, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
