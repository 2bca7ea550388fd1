"""Cross-check of Add Hydrogens on PDB ligands without bond orders against Open Babel.

usage: pdb_ligand_fill_obabel_check.py <aromatic_fill_tool> <folder> <obabel>

The hetero groups of the PDB files of RDKit's Contrib data (Debian's
rdkit-data; none of them is in the component dictionary the program ships)
are written one to a file, with their CONECT records and without hydrogens.
The tool opens each as the program does and adds hydrogens as Add Hydrogens
does.  Each ligand must either come out as the molecule Open Babel's bond
order perception gives (the same formula), or be left without hydrogens with
a note naming it.  Where Open Babel's own answer is no closed-shell neutral
molecule (a radical, or charges it gave the phosphates) or does not fit the
geometry (a carbon given four bonds whose three heavy neighbours lie flat
around it), the formula of the PDB entry's FORMUL record of that component
is the reference, and without one the filled ligand must give every atom
its full valence and no more.  The whole of
5dt0 is filled too: every proline ring carbon CG gets two hydrogens, and no
hydrogen name repeats within a residue.  A missing Open Babel, RDKit module
or data folder fails the test.
"""

import collections
import glob
import json
import math
import os
import re
import subprocess
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")

CONTRIB = "/usr/share/RDKit/Contrib"
SYMBOLS = {1: "H", 6: "C", 7: "N", 8: "O", 9: "F", 15: "P", 16: "S", 17: "Cl", 35: "Br", 53: "I"}


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def formula_text(counts):
    """Hill order: C, H, then the others alphabetically."""
    order = [e for e in ("C", "H") if counts.get(e)]
    order += sorted(e for e in counts if e not in ("C", "H") and counts[e])
    return "".join(e + (str(counts[e]) if counts[e] > 1 else "") for e in order)


def record_formulas(paths):
    """Component name -> formula of the FORMUL records, one molecule's worth."""
    formulas = {}
    for path in paths:
        with open(path) as handle:
            for line in handle:
                if not line.startswith("FORMUL"):
                    continue
                name = line[12:15].strip()
                text = re.sub(r"^\d+\((.*)\)$", r"\1", line[19:70].strip())
                counts = collections.Counter()
                for word in text.split():
                    match = re.fullmatch(r"([A-Z][A-Z]?)(\d*)", word.upper())
                    if match:
                        symbol = match.group(1).capitalize()
                        counts[symbol] += int(match.group(2) or 1)
                formulas[name] = formula_text(counts)
    return formulas


def write_ligands(paths, folder):
    """One file per hetero group without hydrogens; (file, component) pairs."""
    ligands = []
    for path in paths:
        with open(path) as handle:
            lines = handle.read().splitlines()
        groups = collections.OrderedDict()
        for line in lines:
            if line.startswith("HETATM") and line[17:20].strip() != "HOH":
                groups.setdefault((line[17:20].strip(), line[21], line[22:27]), []).append(line)
        for (name, chain, number), atoms in groups.items():
            if any(line[76:78].strip() == "H" for line in atoms):
                continue
            serials = {line[6:11].strip() for line in atoms}
            conect = []
            for line in lines:
                if line.startswith("CONECT") and line[6:11].strip() in serials:
                    partners = [line[i:i + 5] for i in range(11, len(line), 5)
                                if line[i:i + 5].strip() in serials]
                    conect.append(line[:11] + "".join(partners))
            base = "%s_%s_%s%s.pdb" % (os.path.basename(path)[:-4], name, chain.strip(),
                                       number.strip())
            target = os.path.join(folder, base)
            with open(target, "w") as out:
                out.write("\n".join(atoms + conect + ["END"]) + "\n")
            ligands.append((target, name))
    return ligands


def run_tool(tool, files):
    result = subprocess.run([tool] + files, capture_output=True, text=True)
    if result.returncode != 0:
        fail("the tool failed: " + result.stderr[-2000:])
    return [json.loads(line) for line in result.stdout.splitlines()]


def our_formula(entry, residue=None):
    counts = collections.Counter()
    for (element, _), (place, _) in zip(entry["atoms"], entry["names"]):
        if residue is None or place == residue:
            counts[SYMBOLS.get(element, "?%d" % element)] += 1
    return formula_text(counts)


def flat(mol, atom):
    """Whether the atom's three heavy neighbours lie in a plane around it."""
    heavy = [n.GetIdx() for n in atom.GetNeighbors() if n.GetAtomicNum() > 1]
    if len(heavy) != 3:
        return False
    conformer = mol.GetConformer()
    centre = conformer.GetAtomPosition(atom.GetIdx())
    vectors = [conformer.GetAtomPosition(i) - centre for i in heavy]
    total = sum(vectors[i].AngleTo(vectors[j]) for i, j in ((0, 1), (0, 2), (1, 2)))
    return math.degrees(total) >= 350.0


def babel_formula(obabel, path):
    """Open Babel's molecule with hydrogens: its formula, and whether it is a
    closed-shell neutral molecule that fits the geometry."""
    result = subprocess.run([obabel, "-ipdb", path, "-h", "-osdf"], capture_output=True, text=True)
    mol = Chem.MolFromMolBlock(result.stdout, removeHs=False, sanitize=False)
    if mol is None:
        return None, False
    mol.UpdatePropertyCache(strict=False)
    counts = collections.Counter()
    sound = True
    for atom in mol.GetAtoms():
        counts[atom.GetSymbol()] += 1
        counts["H"] += atom.GetTotalNumHs()
        if atom.GetNumRadicalElectrons() or atom.GetFormalCharge():
            sound = False
        if atom.GetAtomicNum() == 6 and atom.GetTotalDegree() == 4 and flat(mol, atom):
            sound = False
    return formula_text(counts), sound


VALENCES = {1: (1,), 6: (4,), 7: (3,), 8: (2,), 9: (1,), 15: (3, 5), 16: (2, 4, 6), 17: (1,),
            35: (1,), 53: (1,)}


def full_valences(entry):
    """The atoms whose bond orders do not add up to a valence of their element."""
    orders = collections.Counter()
    for a, b, kind in entry["bonds"]:
        order = {1: 1, 2: 2, 3: 3}.get(kind, 0)
        orders[a] += order
        orders[b] += order
    return [i for i, (element, charge) in enumerate(entry["atoms"])
            if charge == 0 and orders[i] not in VALENCES.get(element, (orders[i],))]


def check_ligands(tool, folder, obabel, paths):
    formulas = record_formulas(paths)
    ligands = write_ligands(paths, folder)
    if len(ligands) < 10:
        fail("too few ligands found under " + CONTRIB)
    results = run_tool(tool, [path for path, _ in ligands])
    problems = []
    perceived = 0
    for (path, name), entry in zip(ligands, results):
        label = os.path.basename(path)
        if "error" in entry:
            problems.append(label + ": " + entry["error"])
            continue
        ours = our_formula(entry)
        if entry["note"]:
            if entry["added"] != 0 or name not in entry["note"]:
                problems.append("%s: left alone but %d H added, note %r" %
                                (label, entry["added"], entry["note"]))
            print("%s: left alone: %s" % (label, entry["note"].strip()))
            continue
        reference, sound = babel_formula(obabel, path)
        source = "Open Babel"
        if ours != reference and not sound:
            reference, source = formulas.get(name), "the FORMUL record"
        if reference is None:
            wrong = full_valences(entry)
            if wrong:
                problems.append("%s: %s, atoms %s without their valence" % (label, ours, wrong))
            else:
                perceived += 1
                print("%s: %s, every valence full (Open Babel's answer is not sound)" %
                      (label, ours))
        elif ours != reference:
            problems.append("%s: %s, %s gives %s" % (label, ours, source, reference))
        else:
            perceived += 1
            print("%s: %s as %s gives" % (label, ours, source))
    if problems:
        fail("\n".join(problems))
    if perceived == 0:
        fail("no ligand was given its bond orders")


def check_whole_entry(tool, path):
    entry = run_tool(tool, [path])[0]
    if "error" in entry:
        fail(path + ": " + entry["error"])
    neighbours = collections.defaultdict(list)
    for a, b, _ in entry["bonds"]:
        neighbours[a].append(b)
        neighbours[b].append(a)
    elements = [element for element, _ in entry["atoms"]]
    problems = []
    prolines = 0
    for i, (place, name) in enumerate(entry["names"]):
        if place.startswith("PRO ") and name == "CG":
            prolines += 1
            hydrogens = sum(1 for j in neighbours[i] if elements[j] == 1)
            if hydrogens != 2:
                problems.append("%s CG has %d hydrogens" % (place, hydrogens))
    if prolines == 0:
        problems.append("no proline found")
    names = collections.defaultdict(collections.Counter)
    for (place, name), element in zip(entry["names"], elements):
        if place and element == 1:
            names[place][name] += 1
    for place, counts in names.items():
        repeated = [name for name, count in counts.items() if count > 1]
        if repeated:
            problems.append("%s repeats hydrogen names %s" % (place, repeated))
    ske = our_formula(entry, "SKE 401 A")
    if ske != "C15H12F2N6O3S" and "SKE" not in entry["note"]:
        problems.append("SKE 401 A is %s" % ske)
    if problems:
        fail(path + ":\n" + "\n".join(problems))


def main():
    tool, folder, obabel = sys.argv[1:4]
    if not os.access(obabel, os.X_OK):
        fail("Open Babel is missing: " + obabel)
    paths = sorted(glob.glob(os.path.join(CONTRIB, "**", "*.pdb"), recursive=True))
    if not paths:
        fail("no PDB files under " + CONTRIB + " (install rdkit-data)")
    os.makedirs(folder, exist_ok=True)
    check_ligands(tool, folder, obabel, paths)
    entry = [path for path in paths if os.path.basename(path) == "5dt0.pdb"]
    if not entry:
        fail("5dt0.pdb is missing under " + CONTRIB)
    check_whole_entry(tool, entry[0])
    print("PASS")


if __name__ == "__main__":
    main()
