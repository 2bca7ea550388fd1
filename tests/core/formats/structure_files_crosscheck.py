"""Cross-check of our structure files against Open Babel and RDKit.

For a table of molecules read from SMILES, the writer program makes a MOL2
file, a SYBYL MOL file and an MDL molfile of each.  Open Babel must read the
MOL2 file and the molfile without a warning, RDKit must read both with the
formula of the molecule written, and every SYBYL MOL type code must name a
SYBYL type that Open Babel's type table knows, with the same formula.  Then a
MOL2 file with force-field atom types (GAFF) must read with the formula
RDKit gives for the molecule it depicts.

The MOL2 files of the table and of a corpus of drug-like molecules (every
fortieth line of the NCI set of Debian's rdkit-data and its first eighty
carboxylic, sulfonic and phosphonic acids, ionised)
are then read back atom by atom, by RDKit and by Open Babel: every atom must
have its formal charge and no unpaired electron, every aromatic ring of the
molecule must read aromatic and every other bond with its order; the carbons
and nitrogens of the aromatic rings must be typed C.ar and N.ar (N.pl3 for
a nitrogen of three bonds) and bonded "ar", also when the model holds them
in a Kekule form (the same molecules read from Kekule molfiles).  A MOL2
file without partial charges tells Open Babel no formal charge but a
carboxylate's (it makes a sulfonate's, a phosphate's or a nitro group's
single-bonded oxygen a radical, an ion neutral): its differences on charged
atoms and their neighbours are counted, not failed.

Usage: structure_files_crosscheck.py <writer program> <work folder> <obabel>
                                     <force-field MOL2 file>
A missing tool or module fails the check.
"""

import glob
import os
import re
import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import rdMolDescriptors

MOLECULES = [
    ("ethanol", "CCO"),
    ("dimethyl_ether", "COC"),
    ("water", "O"),
    ("hydroxide", "[OH-]"),
    ("hydrogen_peroxide", "OO"),
    ("acetic_acid", "CC(=O)O"),
    ("acetate", "CC(=O)[O-]"),
    ("methyl_acetate", "CC(=O)OC"),
    ("phenol", "Oc1ccccc1"),
    ("furan", "c1ccoc1"),
    ("thiophene", "c1ccsc1"),
    ("pyridine", "c1ccncc1"),
    ("pyrrole", "c1cc[nH]c1"),
    ("acetamide", "CC(N)=O"),
    ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
    ("nitromethane", "C[N+](=O)[O-]"),
    ("methylammonium", "C[NH3+]"),
    ("acetonitrile", "CC#N"),
    ("allene", "C=C=C"),
    ("methanethiol", "CS"),
    ("dimethyl_sulfoxide", "CS(C)=O"),
    ("dimethyl_sulfone", "CS(C)(=O)=O"),
    ("methyl_phosphate", "COP(=O)(O)O"),
    ("chlorobenzene", "Clc1ccccc1"),
    ("bromoform", "BrC(Br)Br"),
    ("fluoroiodoethane", "FCCI"),
    ("sodium_chloride", "[Na+].[Cl-]"),
    ("benzoate", "[O-]C(=O)c1ccccc1"),
    ("methanesulfonate", "CS(=O)(=O)[O-]"),
    ("methyl_phosphate_dianion", "COP(=O)([O-])[O-]"),
    ("tetrazole", "Cc1nnn[nH]1"),
    ("pteridine", "Nc1nc(N)c2nc(C)cnc2n1"),
    ("indole", "c1ccc2[nH]ccc2c1"),
]
NCI = "/usr/share/RDKit/Data/NCI/first_5K.smi"
CORPUS_STEP = 40
ACIDS = 80  # the first of the set's acids, ionised
CHARGED = [Chem.MolFromSmarts(s) for s in ("C(=O)[OH]", "S(=O)(=O)[OH]", "P(=O)[OH]")]
ANION_OF_ACID = [Chem.MolFromSmarts(s) for s in ("[SX4](=O)(=O)[O-]", "[PX4](=O)[O-]")]

# The molecule the force-field MOL2 fixture depicts.
FORCE_FIELD_SMILES = "OCc1nc(Cl)c(Br)c(NC)c1C(N)=O"

# The numeric SYBYL MOL atom type codes and their type names.
SYBYL_CODES = {
    1: "C.3", 2: "C.2", 3: "C.ar", 4: "C.1", 5: "N.3", 6: "N.2", 7: "N.1",
    8: "O.3", 9: "O.2", 10: "S.3", 11: "N.ar", 12: "P.3", 13: "H", 14: "Br",
    15: "Cl", 16: "F", 17: "I", 18: "S.2", 19: "N.pl3", 20: "LP", 21: "Na",
    22: "K", 23: "Ca", 24: "Li", 25: "Al", 26: "Du", 27: "Si", 28: "N.am",
    29: "S.O", 30: "S.O2", 31: "N.4", 32: "O.co2",
}

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def hill_formula(counts):
    """A Hill formula without charge from {symbol: count}."""
    def part(symbol):
        count = counts[symbol]
        return symbol + (str(count) if count > 1 else "")
    symbols = sorted(counts)
    if "C" in counts:
        order = ["C"] + (["H"] if "H" in counts else [])
        symbols = order + [s for s in symbols if s not in order]
    return "".join(part(s) for s in symbols)


def parse_counts(text):
    counts = {}
    for field in text.split():
        symbol, count = field.split(":")
        counts[symbol] = int(count)
    return counts


def rdkit_formula(mol):
    """RDKit's formula of a molecule read from a file, the charge left off."""
    return re.sub(r"[+-]\d*$", "", rdMolDescriptors.CalcMolFormula(mol))


def obabel_warnings(obabel, file_format, path):
    result = subprocess.run([obabel, "-i" + file_format, path, "-osmi"],
                            capture_output=True, text=True)
    if result.returncode != 0:
        return ["exit code %d: %s" % (result.returncode, result.stderr.strip())]
    return [block.strip() for block in result.stderr.split("=" * 30)
            if "Warning" in block or "Error" in block]


def sybyl_type_names():
    """The SYBYL type names of Open Babel's type table."""
    tables = glob.glob("/usr/share/openbabel/*/types.txt")
    if not tables:
        fail("Open Babel's types.txt is missing")
        return set()
    names = set()
    columns = None
    with open(tables[0]) as table:
        for line in table:
            fields = line.split()
            if not fields or line.startswith("#"):
                continue
            if columns is None and "SYB" in fields:
                columns = fields
                continue
            if columns is not None and len(fields) == len(columns):
                names.add(fields[columns.index("SYB")])
    return names


def check_sybyl_mol(name, path, expected, known_names):
    with open(path) as mol:
        lines = mol.read().splitlines()
    atom_count = int(lines[0].split()[0])
    counts = {}
    for line in lines[1:1 + atom_count]:
        code = int(line.split()[1])
        type_name = SYBYL_CODES.get(code)
        if type_name is None or code == 26 or type_name not in known_names:
            fail("%s: SYBYL MOL type code %d (%s) is no valid type" % (name, code, type_name))
            continue
        symbol = type_name.split(".")[0]
        counts[symbol] = counts.get(symbol, 0) + 1
    if hill_formula(counts) != expected:
        fail("%s: SYBYL MOL types give %s, not %s" % (name, hill_formula(counts), expected))


def check_mol2_types(name, path, known_names):
    with open(path) as mol2:
        text = mol2.read()
    atoms = text.split("@<TRIPOS>ATOM")[1].split("@<TRIPOS>BOND")[0]
    for line in atoms.strip().splitlines():
        type_name = line.split()[5]
        if type_name not in known_names or type_name == "Du":
            fail("%s: MOL2 type %s is no valid SYBYL type" % (name, type_name))


def check_written(writer, folder, obabel):
    os.makedirs(folder, exist_ok=True)
    table = "".join("%s %s\n" % row for row in MOLECULES)
    result = subprocess.run([writer, "write", folder], input=table,
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail("the writer failed: " + result.stderr.strip())
    written = {}
    for line in result.stdout.splitlines():
        if line.startswith("message: "):
            fail("a writer gave a message: " + line[len("message: "):])
        else:
            name, counts = line.split(" ", 1)
            written[name] = hill_formula(parse_counts(counts))
    known_names = sybyl_type_names()
    for name, _ in MOLECULES:
        if name not in written:
            fail("%s: not written" % name)
            continue
        expected = written[name]
        base = os.path.join(folder, name)
        for file_format, suffix in (("mol2", ".mol2"), ("mol", ".mol")):
            for warning in obabel_warnings(obabel, file_format, base + suffix):
                fail("%s%s: Open Babel: %s" % (name, suffix, " ".join(warning.split())))
        check_mol2_types(name, base + ".mol2", known_names)
        readers = ((".mol2", lambda p: Chem.MolFromMol2File(p, removeHs=False)),
                   (".mol", lambda p: Chem.MolFromMolFile(p, removeHs=False)))
        for suffix, read in readers:
            mol = read(base + suffix)
            if mol is None:
                fail("%s%s: RDKit cannot read it" % (name, suffix))
            elif rdkit_formula(mol) != expected:
                fail("%s%s: RDKit reads %s, the molecule written is %s"
                     % (name, suffix, rdkit_formula(mol), expected))
        check_sybyl_mol(name, base + ".sybylmol", expected, known_names)


def corpus():
    """(name, SMILES) rows: every CORPUS_STEP-th NCI molecule of the elements
    the writers type, and the first ACIDS carboxylic, sulfonic or phosphoric
    acids of the set with their acid groups ionised."""
    if not os.path.exists(NCI):
        fail(NCI + " is missing (install rdkit-data)")
        return []
    rows = []
    acids = 0
    with open(NCI) as handle:
        for number, line in enumerate(handle):
            words = line.split()
            mol = Chem.MolFromSmiles(words[0]) if words else None
            if mol is None or len(Chem.GetMolFrags(mol)) != 1 or mol.GetNumAtoms() > 40:
                continue
            if any(a.GetSymbol() not in ("C", "N", "O", "S", "P", "F", "Cl", "Br", "I")
                   for a in mol.GetAtoms()):
                continue
            acid = acids < ACIDS and any(mol.HasSubstructMatch(p) for p in CHARGED)
            if number % CORPUS_STEP and not acid:
                continue
            acids += 1 if acid else 0
            if acid:
                editable = Chem.RWMol(mol)
                for pattern in CHARGED:
                    for match in mol.GetSubstructMatches(pattern):
                        oxygen = editable.GetAtomWithIdx(match[-1])
                        oxygen.SetFormalCharge(-1)
                        oxygen.SetNoImplicit(True)
                        oxygen.SetNumExplicitHs(0)
                mol = editable.GetMol()
                try:
                    Chem.SanitizeMol(mol)
                except Exception:
                    continue
            rows.append(("nci%d" % (number + 1), Chem.MolToSmiles(mol)))
    return rows


def skeleton(mol):
    """The molecule's graph alone: every bond single, no charges, no isotopes."""
    editable = Chem.RWMol(mol)
    for atom in editable.GetAtoms():
        atom.SetFormalCharge(0)
        atom.SetIsAromatic(False)
        atom.SetIsotope(0)
        atom.SetNoImplicit(True)
        atom.SetNumRadicalElectrons(0)
    for bond in editable.GetBonds():
        bond.SetBondType(Chem.BondType.SINGLE)
        bond.SetIsAromatic(False)
    return editable.GetMol()


def atom_by_atom(reference, read):
    """The atoms and bonds of the read molecule that differ from the
    reference's (both with RDKit's aromaticity), by a match of their graphs."""
    match = skeleton(read).GetSubstructMatch(skeleton(reference))
    if len(match) != reference.GetNumAtoms() or read.GetNumAtoms() != reference.GetNumAtoms():
        return ["not the molecule's graph"]
    problems = []
    # The terminal oxygens of one centre (a carboxylate's, a sulfonate's)
    # are one group: which of them carries the charge and the single bond
    # is a matter of resonance, so the group's charges and orders are
    # compared as a whole.
    shared = {}
    for atom in reference.GetAtoms():
        terminal = [n for n in atom.GetNeighbors() if n.GetSymbol() == "O" and n.GetDegree() == 1]
        if len(terminal) >= 2:
            for oxygen in terminal:
                shared[oxygen.GetIdx()] = atom.GetIdx()
    for centre in set(shared.values()):
        def group(mol, at):
            return sorted((mol.GetAtomWithIdx(at(o)).GetFormalCharge(),
                           str(mol.GetBondBetweenAtoms(at(o), at(centre)).GetBondType()))
                          for o, c in shared.items() if c == centre)
        want = group(reference, lambda i: i)
        got = group(read, lambda i: match[i])
        if want != got:
            problems.append("the oxygens of %s%d as %s, not %s" % (
                reference.GetAtomWithIdx(centre).GetSymbol(), centre + 1, got, want))
    for atom in reference.GetAtoms():
        other = read.GetAtomWithIdx(match[atom.GetIdx()])
        if other.GetNumRadicalElectrons():
            problems.append("%s%d a radical" % (atom.GetSymbol(), atom.GetIdx() + 1))
        elif atom.GetIdx() in shared:
            continue
        elif other.GetFormalCharge() != atom.GetFormalCharge():
            problems.append("%s%d charge %d, not %d" % (atom.GetSymbol(), atom.GetIdx() + 1,
                                                      other.GetFormalCharge(),
                                                      atom.GetFormalCharge()))
    for bond in reference.GetBonds():
        if bond.GetBeginAtomIdx() in shared or bond.GetEndAtomIdx() in shared:
            continue
        other = read.GetBondBetweenAtoms(match[bond.GetBeginAtomIdx()],
                                         match[bond.GetEndAtomIdx()])
        if other.GetBondType() != bond.GetBondType():
            problems.append("bond %d-%d %s, not %s" % (bond.GetBeginAtomIdx() + 1,
                                                      bond.GetEndAtomIdx() + 1,
                                                      other.GetBondType(), bond.GetBondType()))
    return problems


def babel_limited(reference):
    """The atoms whose charge a MOL2 file without a charge column cannot
    carry to Open Babel: every charged atom but a carboxylate's oxygen (a
    nitro group's, a sulfonate's and a phosphate's oxygens, ions), which it
    reads as a radical or a neutral atom.  RDKit's reading of the same
    files is judged on them in full."""
    carboxylate = Chem.MolFromSmarts("[CX3](=O)[O-]")
    oxygens = {m[2] for m in reference.GetSubstructMatches(carboxylate)}
    oxygens |= {m[1] for m in reference.GetSubstructMatches(carboxylate)}
    limited = {a.GetIdx() for a in reference.GetAtoms()
               if a.GetFormalCharge() and a.GetIdx() not in oxygens}
    # A ring with such an atom (a pyrylium) is aromatic only with its charge.
    for ring in reference.GetRingInfo().AtomRings():
        if limited & set(ring):
            limited |= set(ring)
    return limited


def babel_limit(reference, limited, problem):
    """Whether the problem touches only atoms in `limited`."""
    numbers = [int(n) - 1 for n in re.findall(r"(?:[A-Z][a-z]?|bond |-)(\d+)", problem)]
    if problem.startswith("the oxygens of"):
        centre = int(re.match(r"the oxygens of [A-Z][a-z]?(\d+)", problem).group(1)) - 1
        return any(n.GetIdx() in limited for n in reference.GetAtomWithIdx(centre).GetNeighbors())
    if problem.startswith("bond"):
        return any(n in limited for n in numbers[:2])
    return bool(numbers) and (numbers[0] in limited or any(
        n.GetIdx() in limited for n in reference.GetAtomWithIdx(numbers[0]).GetNeighbors()))


def aromatic_types(reference, read, path):
    """The atoms of the molecule's aromatic rings that the file does not type
    C.ar or N.ar (a nitrogen of three bonds may be N.pl3), and its aromatic
    bonds not written "ar": a ring held as alternating single and double
    bonds must still go out aromatic."""
    with open(path) as handle:
        text = handle.read()
    atoms = text.split("@<TRIPOS>ATOM")[1].split("@<TRIPOS>BOND")[0].split("\n")
    types = [line.split()[5] for line in atoms if line.strip()]
    bonds = {}
    for line in text.split("@<TRIPOS>BOND")[1].split("\n"):
        fields = line.split()
        if len(fields) >= 4:
            a, b = int(fields[1]) - 1, int(fields[2]) - 1
            bonds[(min(a, b), max(a, b))] = fields[3]
    match = skeleton(read).GetSubstructMatch(skeleton(reference))
    if len(match) != reference.GetNumAtoms():
        return []
    # RDKit counts a ring with an exocyclic C=O (caffeine's, a pyridone's)
    # aromatic too; SYBYL types such a ring's atoms C.2 and N.am, so only
    # rings without one are held to C.ar and N.ar.
    kekule = Chem.Mol(reference)
    Chem.Kekulize(kekule, clearAromaticFlags=True)
    held = set()
    for ring in reference.GetRingInfo().AtomRings():
        if not all(reference.GetAtomWithIdx(i).GetIsAromatic() for i in ring):
            continue
        if any(b.GetBondType() == Chem.BondType.DOUBLE and b.GetOtherAtomIdx(i) not in ring
               for i in ring for b in kekule.GetAtomWithIdx(i).GetBonds()):
            continue
        held |= set(ring)
    problems = []
    for atom in reference.GetAtoms():
        if atom.GetIdx() not in held or atom.GetSymbol() not in ("C", "N"):
            continue
        wanted = {atom.GetSymbol() + ".ar"}
        if atom.GetSymbol() == "N" and atom.GetDegree() == 3:
            wanted.add("N.pl3")
        if types[match[atom.GetIdx()]] not in wanted:
            problems.append("aromatic %s%d typed %s" % (atom.GetSymbol(), atom.GetIdx() + 1,
                                                        types[match[atom.GetIdx()]]))
    for bond in reference.GetBonds():
        if not bond.GetIsAromatic() or not all(
                a.GetSymbol() in ("C", "N") and a.GetIdx() in held
                for a in (bond.GetBeginAtom(), bond.GetEndAtom())):
            continue
        a, b = match[bond.GetBeginAtomIdx()], match[bond.GetEndAtomIdx()]
        if bonds.get((min(a, b), max(a, b))) != "ar":
            problems.append("aromatic bond %d-%d written %s" % (
                bond.GetBeginAtomIdx() + 1, bond.GetEndAtomIdx() + 1,
                bonds.get((min(a, b), max(a, b)))))
    return problems


def check_mol2_atoms(writer, folder, obabel):
    rows = MOLECULES + corpus()
    if len(rows) < 150:
        fail("only %d molecules for the MOL2 check" % len(rows))
    os.makedirs(folder, exist_ok=True)
    table = "".join("%s %s\n" % row for row in rows)
    result = subprocess.run([writer, "write", folder], input=table, capture_output=True,
                            text=True)
    if result.returncode != 0:
        fail("the writer failed: " + result.stderr.strip())
    paths = [os.path.join(folder, name + ".mol2") for name, _ in rows]
    babel = subprocess.run([obabel, "-imol2"] + paths + ["-osdf"], capture_output=True,
                           text=True).stdout
    blocks = [b for b in babel.split("$$$$\n") if b.strip()]
    if len(blocks) != len(paths):
        fail("Open Babel read %d of %d MOL2 files" % (len(blocks), len(paths)))
        return
    limits = 0
    for (name, smiles), path, block in zip(rows, paths, blocks):
        reference = Chem.AddHs(Chem.MolFromSmiles(smiles))
        ours = Chem.MolFromMol2File(path, removeHs=False)
        if ours is None:
            fail("%s.mol2 (%s): RDKit cannot read it" % (name, smiles))
        else:
            for problem in atom_by_atom(reference, ours) + aromatic_types(reference, ours, path):
                fail("%s.mol2 (%s): RDKit reads %s" % (name, smiles, problem))
        babel_mol = Chem.MolFromMolBlock(block, removeHs=False, sanitize=False)
        babel_mol.UpdatePropertyCache(strict=False)
        Chem.SetAromaticity(babel_mol)
        limited = babel_limited(reference)
        for problem in atom_by_atom(reference, babel_mol):
            if babel_limit(reference, limited, problem):
                limits += 1
            else:
                fail("%s.mol2 (%s): Open Babel reads %s" % (name, smiles, problem))
    print("MOL2 read back atom by atom: %d molecules; %d differences of Open Babel's on "
          "charged atoms a MOL2 file cannot tell it" % (len(rows), limits))
    check_kekule_rings(writer, folder, rows)


def check_kekule_rings(writer, folder, rows):
    """The same molecules from molfiles in RDKit's Kekule form (the bonds a
    drawing or another program gives, which the model keeps as read): their
    MOL2 files must type and bond the aromatic rings as aromatic."""
    lines = []
    for name, smiles in rows:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        Chem.Kekulize(mol, clearAromaticFlags=True)
        path = os.path.join(folder, name + "_kekule.mol")
        with open(path, "w") as out:
            out.write(Chem.MolToMolBlock(mol, kekulize=True))
        lines.append("%s_kekule %s\n" % (name, path))
    result = subprocess.run([writer, "molfiles", folder], input="".join(lines),
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail("the writer failed on the molfiles: " + result.stderr.strip())
        return
    for name, smiles in rows:
        reference = Chem.AddHs(Chem.MolFromSmiles(smiles))
        path = os.path.join(folder, name + "_kekule.mol2")
        ours = Chem.MolFromMol2File(path, removeHs=False)
        if ours is None:
            fail("%s (%s): RDKit cannot read it" % (os.path.basename(path), smiles))
            continue
        for problem in aromatic_types(reference, ours, path):
            fail("%s (%s): %s" % (os.path.basename(path), smiles, problem))


def check_force_field_types(writer, fixture):
    result = subprocess.run([writer, "read-mol2", fixture], capture_output=True, text=True)
    if result.returncode != 0:
        fail("the force-field MOL2 file could not be read")
        return
    lines = result.stdout.splitlines()
    for line in lines[1:]:
        fail("force-field MOL2: " + line)
    expected = rdkit_formula(Chem.AddHs(Chem.MolFromSmiles(FORCE_FIELD_SMILES)))
    if hill_formula(parse_counts(lines[0])) != expected:
        fail("force-field MOL2 reads as %s, RDKit gives %s"
             % (hill_formula(parse_counts(lines[0])), expected))


def main():
    writer, folder, obabel, fixture = sys.argv[1:5]
    if not os.access(obabel, os.X_OK):
        fail("Open Babel is missing: " + obabel)
    RDLogger.DisableLog("rdApp.*")
    check_written(writer, folder, obabel)
    check_mol2_atoms(writer, os.path.join(folder, "atoms"), obabel)
    check_force_field_types(writer, fixture)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
