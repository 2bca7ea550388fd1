"""Cross-check of our structure files against Open Babel and RDKit.

For a table of molecules read from SMILES, the writer program makes a MOL2
file, a SYBYL MOL file and an MDL molfile of each.  Open Babel must read the
MOL2 file and the molfile without a warning, RDKit must read both with the
formula of the molecule written, and every SYBYL MOL type code must name a
SYBYL type that Open Babel's type table knows, with the same formula.  Then a
MOL2 file with force-field atom types (GAFF) must read with the formula
RDKit gives for the molecule it depicts.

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
]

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
    check_force_field_types(writer, fixture)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
