"""Bond orders and hydrogens of drug-like ligands read from PDB files without
bond orders, atom by atom against the molecules they were made from.

usage: pdb_ligand_corpus_check.py <aromatic_fill_tool> <folder> <obabel>

A few hundred drug-like molecules of Debian's rdkit-data (the NCI and ChEMBL
SMILES files: every one with a tetrazole, a pteridine, a hydrazide or
hydrazine, a carboxylic, sulfonic or phosphonic acid, a nitro group or an
N-oxide, an amidine, a ring double bond outside aromatic rings or a
nitrile, up to twenty of each, and an even spread of the rest; none with
a hydrogen on phosphorus or sulfur, which the hydrogen fill does not give),
and named ones (among them sulfur and phosphorus ylides and imines, a
sulfur's terminal sulfurs, nitrile oxides and isothiocyanates) get a 3-D
conformer from RDKit (ETKDG and MMFF, fixed seeds).  Each is written as a
PDB hetero group of heavy atoms with CONECT records and no bond orders, once
in RDKit's atom order and once shuffled.  The tool opens each file as the
program does and adds hydrogens as Add Hydrogens does; every heavy atom must
get the hydrogens and formal charge it has in the molecule, and every bond
the molecule's order (an aromatic bond of RDKit's perception an aromatic
one of the filled molecule: a Kekule structure of a ring is one of several;
the terminal oxygens of one atom, a nitro group's, share their charge and
double bond, and are judged as a group).
A heavy atom is known by its name in the file.  Open Babel's bond-order
perception reads the same files and is judged the same way; its figure is
printed beside ours.  A missing Open Babel, RDKit module or data file fails
the test.
"""

import json
import os
import random
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem, Descriptors
from rdkit.Chem.MolStandardize import rdMolStandardize

RDLogger.DisableLog("rdApp.*")

SOURCES = [
    "/usr/share/RDKit/Data/NCI/first_5K.smi",
    "/usr/share/RDKit/Contrib/fraggle/data/ChEMBL_11265_actives.smi",
    "/usr/share/RDKit/Contrib/FreeWilson/data/CHEMBL2321810.smi",
]
# Named molecules the corpus must hold beside those it draws.
NAMED = {
    "losartan": "CCCCc1nc(Cl)c(CO)n1Cc1ccc(-c2ccccc2-c2nnn[nH]2)cc1",
    "methotrexate": "CN(Cc1cnc2nc(N)nc(N)c2n1)c1ccc(C(=O)NC(CCC(=O)O)C(=O)O)cc1",
    "diacetylhydrazine": "CC(=O)NNC(C)=O",
    "acetic acid": "CC(=O)O",
    "folic acid": "Nc1nc2ncc(CNc3ccc(C(=O)NC(CCC(=O)O)C(=O)O)cc3)nc2c(=O)[nH]1",
    "isoniazid": "NNC(=O)c1ccncc1",
    "valsartan": "CCCCC(=O)N(Cc1ccc(-c2ccccc2-c2nnn[nH]2)cc1)C(C(C)C)C(=O)O",
    "metformin": "CN(C)C(=N)N=C(N)N",
    "nitrofurantoin": "O=C1CN(/N=C/c2ccc([N+](=O)[O-])o2)C(=O)N1",
    "sulfamethoxazole": "Cc1cc(NS(=O)(=O)c2ccc(N)cc2)no1",
    # ring double bonds near the tetrahedral angle
    "cyclopent-3-enecarboxylic acid": "OC(=O)C1CC=CC1",
    "a dichloroquinone-cyclopentadiene adduct": "O=C1C(Cl)=C(Cl)C(=O)C2C3C=CC(C3)C12",
    # nitriles beside an amine's or an amide's nitrogen
    "a 2-acylamino-3-cyanothiophene": "N#Cc1c(NC(=O)C=Cc2cccs2)sc2c1CCCCC2",
    "2-(methylamino)thiophene-3-carbonitrile": "CNc1sccc1C#N",
    "3-(methylamino)acrylonitrile": "CNC=CC#N",
    # aromatic N-oxides
    "pyridine N-oxide": "[O-][n+]1ccccc1",
    "a quinoxaline N-oxide": "CC(=O)OCc1nc2ccccc2[n+]([O-])c1-c1ccccc1",
    "an amine oxide": "CC[N+]([O-])(CC)CCCN1c2ccccc2S(=O)c2ccccc21",
    "trimethylamine N-oxide": "C[N+](C)(C)[O-]",
    # an azine's C=N beside a ring nitrogen of the same length's choice
    "a 2-hydrazono-thiazolidin-4-one": "COc1ccc(C=C2SC(=NN=C3CC4CCC3(C)C4(C)C)NC2=O)cc1",
    # an amine's or an amide's N-H beside a ring, no quinoid tautomer
    "2-(benzylamino)benzimidazole": "c1ccc(CNc2nc3ccccc3[nH]2)cc1",
    "3,4-bis(methylamino)cyclobut-3-ene-1,2-dione": "O=c1c(NC)c(NC)c1=O",
    "5-anilinouracil": "O=c1[nH]cc(Nc2ccccc2)c(=O)[nH]1",
    "a 3-amido-1,2,4-triazole": "O=S(=O)(Nc1nc[nH]n1)c1cccc2cccnc12",
    # a ring N-H between carbons keeps its hydrogen: no azafulvene, no
    # quinonediimine
    "an N2-substituted guanine": "O=C(O)CNc1nc2[nH]cnc2c(=O)[nH]1",
    "a 2-(benzimidazol-2-yl)-3-(indol-3-yl)acrylonitrile":
        "Cc1[nH]c2ccccc2c1C=C(C#N)c1nc2ccccc2[nH]1",
    "a quinoxaline-2,3-dione": "O=c1[nH]c2ccc(S(=O)(=O)N3CCc4ccccc4C3)cc2[nH]c1=O",
    # a nitrile stays one beside a ring N-H or a cyanamide's N-H
    "a 4-cyanopyrazole": "N#Cc1cn[nH]c1NC(=O)C1CCC1",
    "an arylsulfonyl cyanamide": "Cc1cc(C)c(S(=O)(=O)NC#N)c(C)c1",
}
# Named molecules taken after the drawn ones (whose conformers' seeds follow
# their places in the list and stay as they were).
NAMED_LAST = {
    # a sulfur's terminal sulfurs, in a ring and beside a thioamide
    "a 1,2-dithiole-3-thione 1-sulfide": "S=C1C=CSS1=S",
    "a benzothiazine 1,1-disulfide": "CCOc1ccc2c(c1)S(=S)(=S)C(=S)N2",
    # phosphorus and sulfur ylides; a sulfonium's methylene stays one
    "a stabilised phosphorus ylide": "CCOC(=O)C(C1=C(C(C)=O)C(=O)N(C)C1=O)=P(c1ccccc1)(c1ccccc1)c1ccccc1",
    "a pyrazolone phosphorus ylide": "CC1=NN(C(=O)Nc2ccccc2)C(=O)C1=P(c1ccccc1)(c1ccccc1)c1ccccc1",
    "a benzylidene sulfur ylide": "CSC1=Nc2c(C(=O)NN)cccc2S1=Cc1ccccc1",
    # imines of sulfur and phosphorus
    "an N-acetyl iminophosphorane": "CC(=O)N=P(c1ccccc1)(c1ccccc1)c1ccccc1",
    "an N-sulfonyl sulfilimine": "CS(=NS(=O)(=O)c1ccc(Cl)cc1)c1ccccc1",
    "an N-carbamoyl sulfilimine": "O=C(N=S1CCC2(C1)OCCO2)Nc1ccc(OC(F)(F)F)cc1",
    "an N-sulfonyl sulfoximine": "Cc1ccc(S(=O)(=O)N=S(C)(C)=O)cc1",
    "an NH sulfoximine": "N=S(=O)(c1ccc(Cl)cc1)c1cccs1",
    # nitrile oxides: N+ and O-, whatever MMFF makes of their lengths
    "3-hydroxypropionitrile oxide": "[O-][N+]#CCCO",
    "an aminofurazan nitrile oxide": "Nc1nonc1C#[N+][O-]",
    # isothiocyanates: MMFF leaves their C=S at 1.80 A
    "phenethyl isothiocyanate": "S=C=NCCc1ccccc1",
    "2-hexyl isothiocyanate": "CCCCC(C)N=C=S",
    # a dihydropyrazolotriazole's N-H beside a nitrogen over a hydrazine's N-N
    "a dihydropyrazolo[1,5-b][1,2,4]triazole": "CN1NC(c2cccc(Cl)c2Cl)=C2NN=C(N)N21",
    # a porphyrin: its inner N and N-H differ by 0.015 A in both C-N bonds
    "protoporphyrin IX":
        "C=CC1=C(C)c2cc3[nH]c(cc4nc(cc5[nH]c(cc1n2)c(C)c5CCC(=O)O)C(CCC(=O)O)=C4C)c(C)c3C=C",
    # a phosphonate's P-CH2-CH2 opens its angle without making the carbon trigonal
    "a bis(dipropoxyphosphoryl)propane": "CCCOP(=O)(CCCP(=O)(OCCC)OCCC)OCCC",
}
# Groups every one of which in the corpus is taken.
WANTED = [Chem.MolFromSmarts(s) for s in (
    "c1nnn[nH]1", "c1nn[nH]n1",                         # tetrazoles
    "c1cnc2ncncc2n1", "C1=CN=C2N=CN=CC2=N1",             # pteridines
    "[NX3][NX3]", "[NX3][NX2]=*",                        # hydrazides, hydrazones
    "C(=O)[OH]", "S(=O)(=O)[OH]", "P(=O)[OH]",           # acids
    "[N+](=O)[O-]", "[n+][O-]", "[CX3](=[NX2])[NX3]",    # nitro, N-oxides, amidines
    "[C;R;!a]=[C;R;!a]", "C#N",                          # ring alkenes, nitriles
)]
ELEMENTS = {1, 6, 7, 8, 9, 15, 16, 17, 35, 53}
SYMBOLS = {6: "C", 7: "N", 8: "O", 9: "F", 15: "P", 16: "S", 17: "CL", 35: "BR", 53: "I"}
SPREAD = 40  # every this many lines of the rest is taken
EACH = 20  # the most taken of each wanted group


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def prepared(mol):
    """The molecule's largest piece, uncharged where a proton can do it
    (a carboxylate becomes the acid: a file without hydrogens or charges
    says no more), or None when it is not drug-like."""
    if any(a.GetAtomicNum() not in ELEMENTS for a in mol.GetAtoms()):
        return None
    if max(len(piece) for piece in Chem.GetMolFrags(mol)) > 45:
        return None
    mol = rdMolStandardize.LargestFragmentChooser().choose(mol)
    mol = rdMolStandardize.Uncharger().uncharge(mol)
    if any(a.GetIsotope() or a.GetNumRadicalElectrons() for a in mol.GetAtoms()):
        return None
    # The hydrogen fill gives phosphorus and sulfur their usual valences
    # only (an H-phosphinate's P-H is not one of them).
    if any(a.GetSymbol() in ("P", "S") and a.GetTotalNumHs() for a in mol.GetAtoms()):
        return None
    # Charges other than a nitro group's (or an N-oxide's) have no place in
    # a file that carries none.
    for atom in mol.GetAtoms():
        if atom.GetFormalCharge() and not (
                (atom.GetSymbol() == "N" and atom.GetFormalCharge() == 1 and
                 any(n.GetSymbol() == "O" and n.GetFormalCharge() == -1
                     for n in atom.GetNeighbors())) or
                (atom.GetSymbol() == "O" and atom.GetFormalCharge() == -1 and
                 atom.GetNeighbors()[0].GetFormalCharge() == 1)):
            return None
    heavy = mol.GetNumHeavyAtoms()
    if heavy < 6 or heavy > 45 or Descriptors.MolWt(mol) > 650:
        return None
    return mol


def corpus():
    """(label, molecule) pairs: the named ones, the first of each wanted
    group, every SPREAD-th line of the rest, and the named ones to take
    last, in a fixed order."""
    seen = set()
    chosen = [(name, Chem.MolFromSmiles(smiles)) for name, smiles in NAMED.items()]
    taken = [0] * len(WANTED)
    for path in SOURCES:
        if not os.path.exists(path):
            fail(path + " is missing (install rdkit-data)")
        with open(path) as handle:
            for number, line in enumerate(handle):
                words = line.split()
                raw = Chem.MolFromSmiles(words[0]) if words else None
                if raw is None:
                    continue
                groups = [k for k, p in enumerate(WANTED) if raw.HasSubstructMatch(p)]
                wanted = any(taken[k] < EACH for k in groups)
                if not wanted and (groups or number % SPREAD):
                    continue
                mol = prepared(raw)
                if mol is None or Chem.MolToSmiles(mol) in seen:
                    continue
                seen.add(Chem.MolToSmiles(mol))
                for k in groups:
                    taken[k] += 1
                chosen.append(("%s:%d" % (os.path.basename(path), number + 1), mol))
    return chosen + [(name, Chem.MolFromSmiles(smiles)) for name, smiles in NAMED_LAST.items()]


def embedded(mol, seed):
    """The molecule with hydrogens, embedded and MMFF-minimised, and its
    MMFF energy (0 without parameters), or (None, None)."""
    withH = Chem.AddHs(mol)
    params = AllChem.ETKDGv3()
    params.randomSeed = seed
    if AllChem.EmbedMolecule(withH, params) != 0:
        return None, None
    if not AllChem.MMFFHasAllMoleculeParams(withH):
        return withH, 0.0
    AllChem.MMFFOptimizeMolecule(withH, maxIters=2000)
    field = AllChem.MMFFGetMoleculeForceField(withH, AllChem.MMFFGetMoleculeProperties(withH))
    return withH, field.CalcEnergy()


def conformer(mol, seed):
    """The molecule with hydrogens, embedded and MMFF-minimised, or None.
    A molecule whose text leaves centres open is embedded from three seeds
    and the conformer of least energy kept: the embedding's own choice of
    centres can make a cage no molecule has (a brucine's bridgeheads), which
    MMFF leaves strained, a saturated carbon pressed flat."""
    seeds = [seed]
    if any(info.specified != Chem.StereoSpecified.Specified
           for info in Chem.FindPotentialStereo(mol)):
        seeds += [seed + 100000, seed + 200000]
    best, least = None, None
    for each in seeds:
        withH, energy = embedded(mol, each)
        if withH is not None and (least is None or energy < least):
            best, least = withH, energy
    return best


def write_pdb(path, mol, order):
    """The heavy atoms in the given order as one hetero group, named by
    their index in the molecule, with CONECT records."""
    conf = mol.GetConformer()
    serial = {}
    lines = []
    for k, i in enumerate(order):
        atom = mol.GetAtomWithIdx(i)
        symbol = SYMBOLS[atom.GetAtomicNum()]
        name = "%s%d" % (symbol[0] if len(symbol) == 1 else symbol, i)
        if len(name) > 4:
            return False
        p = conf.GetAtomPosition(i)
        serial[i] = k + 1
        field = (" " + name).ljust(4) if len(symbol) == 1 and len(name) < 4 else name.ljust(4)
        lines.append("HETATM%5d %s LIG A   1    %8.3f%8.3f%8.3f  1.00  0.00          %2s" %
                     (k + 1, field, p.x, p.y, p.z, symbol))
    for i in order:
        atom = mol.GetAtomWithIdx(i)
        partners = sorted(serial[n.GetIdx()] for n in atom.GetNeighbors() if n.GetIdx() in serial)
        for start in range(0, len(partners), 4):
            lines.append("CONECT%5d" % serial[i] +
                         "".join("%5d" % s for s in partners[start:start + 4]))
    with open(path, "w") as out:
        out.write("\n".join(lines + ["END"]) + "\n")
    return True


def index_of(name):
    digits = "".join(c for c in name if c.isdigit())
    return int(digits) if digits else -1


def rebuilt(elements, charges, bonds, heavy_index, reference):
    """An RDKit molecule of the filled atoms; each heavy atom's index in the
    reference molecule from heavy_index (None for hydrogens)."""
    editable = Chem.RWMol()
    for element, charge in zip(elements, charges):
        atom = Chem.Atom(element)
        atom.SetFormalCharge(charge)
        atom.SetNoImplicit(True)
        editable.AddAtom(atom)
    kinds = {1: Chem.BondType.SINGLE, 2: Chem.BondType.DOUBLE, 3: Chem.BondType.TRIPLE,
             5: Chem.BondType.AROMATIC}
    for a, b, kind in bonds:
        if kind not in kinds:
            return None, "bond type %d" % kind
        editable.AddBond(a, b, kinds[kind])
    mol = editable.GetMol()
    try:
        Chem.SanitizeMol(mol)
    except Exception as error:  # RDKit names the atom whose valence is wrong
        return None, str(error).splitlines()[0]
    return mol, None


def differences(mol, heavy_index, reference):
    """What differs, atom by atom and bond by bond, between the filled
    molecule and the reference (both with RDKit's aromaticity)."""
    problems = []
    where = {}
    # The terminal oxygens of one centre (a nitro group's, a carboxylate's)
    # share their charge and double bond by resonance: those are compared
    # for the group as a whole; their hydrogens atom by atom.
    shared = {}
    for atom in reference.GetAtoms():
        terminal = [n.GetIdx() for n in atom.GetNeighbors()
                    if n.GetSymbol() == "O" and n.GetDegree() == 1]
        if len(terminal) >= 2:
            for i in terminal:
                shared[i] = atom.GetIdx()
    for atom in mol.GetAtoms():
        i = heavy_index[atom.GetIdx()]
        if i is None:
            continue
        where[i] = atom.GetIdx()
        want = reference.GetAtomWithIdx(i)
        hydrogens = sum(1 for n in atom.GetNeighbors() if n.GetAtomicNum() == 1)
        charge = want.GetFormalCharge() if i in shared else atom.GetFormalCharge()
        if hydrogens != want.GetTotalNumHs() or charge != want.GetFormalCharge():
            problems.append("%s%d has %d H, charge %d (not %d, %d)" % (
                want.GetSymbol(), i, hydrogens, atom.GetFormalCharge(), want.GetTotalNumHs(),
                want.GetFormalCharge()))
    if len(where) != reference.GetNumAtoms():
        return ["%d heavy atoms of %d" % (len(where), reference.GetNumAtoms())]
    for centre in set(shared.values()):
        def group(molecule, at):
            return sorted((molecule.GetAtomWithIdx(at[o]).GetFormalCharge(),
                           str(molecule.GetBondBetweenAtoms(at[o], at[c]).GetBondType()))
                          for o, c in shared.items() if c == centre)
        identity = {i: i for i in range(reference.GetNumAtoms())}
        if group(mol, where) != group(reference, identity):
            problems.append("the oxygens of %s%d as %s (not %s)" % (
                reference.GetAtomWithIdx(centre).GetSymbol(), centre, group(mol, where),
                group(reference, identity)))
    for bond in reference.GetBonds():
        a, b = bond.GetBeginAtomIdx(), bond.GetEndAtomIdx()
        if a in shared or b in shared:
            continue
        ours = mol.GetBondBetweenAtoms(where[a], where[b])
        if ours is None:
            problems.append("no bond %d-%d" % (a, b))
        elif ours.GetBondType() != bond.GetBondType():
            problems.append("bond %s%d-%s%d %s (not %s)" % (
                bond.GetBeginAtom().GetSymbol(), a, bond.GetEndAtom().GetSymbol(), b,
                ours.GetBondType(), bond.GetBondType()))
    return problems


def judge_ours(entry, reference):
    if "error" in entry:
        return [entry["error"]]
    if entry["note"]:
        return ["left alone: " + entry["note"].strip()]
    elements = [e for e, _ in entry["atoms"]]
    charges = [c for _, c in entry["atoms"]]
    heavy_index = [index_of(name) if element != 1 else None
                   for element, (_, name) in zip(elements, entry["names"])]
    mol, error = rebuilt(elements, charges, entry["bonds"], heavy_index, reference)
    if mol is None:
        return [error]
    return differences(mol, heavy_index, reference)


def babel_blocks(obabel, paths):
    """Open Babel's molecules with hydrogens, one molfile block a file."""
    result = subprocess.run([obabel, "-ipdb"] + paths + ["-h", "-osdf"], capture_output=True,
                            text=True)
    blocks = [block for block in result.stdout.split("$$$$\n") if block.strip()]
    if len(blocks) != len(paths):
        fail("Open Babel read %d of %d files" % (len(blocks), len(paths)))
    return blocks


def judge_babel(block, order, reference):
    """Open Babel keeps the file's heavy atoms in order and puts the
    hydrogens it adds after them."""
    mol = Chem.MolFromMolBlock(block, removeHs=False, sanitize=False)
    if mol is None:
        return ["unreadable"]
    try:
        Chem.SanitizeMol(mol)
    except Exception as error:
        return [str(error).splitlines()[0]]
    heavy_index = [order[atom.GetIdx()] if atom.GetIdx() < len(order) else None
                   for atom in mol.GetAtoms()]
    return differences(mol, heavy_index, reference)


def judge_files(cases, entries, blocks):
    """Judges each file's molecule, ours and Open Babel's, against its
    reference: the lines of our misses and the number Open Babel got right."""
    misses = []
    babel_right = 0
    for (label, path, order, reference), entry, block in zip(cases, entries, blocks):
        ours = judge_ours(entry, reference)
        babel = judge_babel(block, order, reference)
        babel_right += 0 if babel else 1
        if ours:
            misses.append("%s %s (%s): %s%s" % (
                os.path.basename(path), label, Chem.MolToSmiles(reference), "; ".join(ours[:4]),
                "" if babel else " [Open Babel right]"))
    return misses, babel_right


def main():
    tool, folder, obabel = sys.argv[1:4]
    if not os.access(obabel, os.X_OK):
        fail("Open Babel is missing: " + obabel)
    os.makedirs(folder, exist_ok=True)
    cases = []  # (label, path, order, reference)
    shuffle = random.Random(146)
    for number, (label, mol) in enumerate(corpus()):
        embedded = conformer(mol, 1000 + number)
        if embedded is None:
            continue
        reference = Chem.RemoveHs(embedded)
        Chem.SetAromaticity(reference)
        heavy = [a.GetIdx() for a in embedded.GetAtoms() if a.GetAtomicNum() > 1]
        mixed = heavy[:]
        shuffle.shuffle(mixed)
        for suffix, order in (("", heavy), ("_shuffled", mixed)):
            path = os.path.join(folder, "m%03d%s.pdb" % (number, suffix))
            if write_pdb(path, embedded, order):
                # RemoveHs keeps the heavy atoms at their indices.
                cases.append((label + suffix, path, order, reference))
    if len(cases) < 400:
        fail("only %d files were written" % len(cases))
    result = subprocess.run([tool] + [path for _, path, _, _ in cases], capture_output=True,
                            text=True)
    if result.returncode != 0:
        fail("the tool failed: " + result.stderr[-2000:])
    entries = [json.loads(line) for line in result.stdout.splitlines()]
    if len(entries) != len(cases):
        fail("the tool answered %d of %d files" % (len(entries), len(cases)))
    blocks = babel_blocks(obabel, [path for _, path, _, _ in cases])
    misses, babel_right = judge_files(cases, entries, blocks)
    for line in misses:
        print(line)
    total = len(cases)
    print("files: %d (%d molecules, two atom orders each)" % (total, total // 2))
    print("ours right: %d (%.1f%%); Open Babel right: %d (%.1f%%)" % (
        total - len(misses), 100.0 * (total - len(misses)) / total, babel_right,
        100.0 * babel_right / total))
    if misses:
        fail("%d files filled unlike their molecules" % len(misses))
    print("PASS")


if __name__ == "__main__":
    main()
