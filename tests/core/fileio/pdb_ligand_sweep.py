"""A wider sweep of the bond-order and hydrogen fill of PDB ligands without
bond orders, over molecules of Debian's rdkit-data that
pdb_ligand_corpus_check.py does not use: the WEHI screening set of the PAINS
tests, the PubChem examples of the NIBR substructure filters, the EGFR,
PubChem, benzodiazepine-receptor and CDK2 SD files, and the lines of the NCI
set the check leaves out.  Up to EACH molecules with each of the
tautomer-prone groups (amidines, guanidines, 2-aminoazines and -azoles,
pyrimidinones, azoles, squaramides) are taken, and an even spread of the
rest up to the number asked for.  Each molecule is judged as the check
judges it, in two atom orders; the misses are printed with Open Babel's
verdict beside.  Too long to run under the sanitizers with the test suite:
it is run by hand, with any build of the fill tool, to weigh a change of the
fill; the embedded files are kept in the folder for the next run.

usage: pdb_ligand_sweep.py <aromatic_fill_tool> <folder> <obabel> [molecules] [jobs] [seed]

A seed other than 0 takes other lines of the rest (the tautomer-prone ones
are the same) and embeds every molecule from other seeds.
"""

import csv
import json
import os
import pickle
import random
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from multiprocessing import Pool

from rdkit import Chem, RDLogger

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pdb_ligand_corpus_check as check  # noqa: E402

RDLogger.DisableLog("rdApp.*")

DATA = "/usr/share/RDKit"
SMILES_CSV = [
    DATA + "/Data/Pains/test_data/wehi_mols.csv",
]
EXAMPLES_CSV = (DATA + "/Contrib/NIBRSubstructureFilters/"
                "SubstructureFilter_HitTriaging_wPubChemExamples.csv")
SDF = [
    DATA + "/Contrib/PBF/testData/egfr.sdf",
    DATA + "/Projects/DbCLI/testData/pubchem.200.sdf",
    DATA + "/Projects/DbCLI/testData/bzr.sdf",
    DATA + "/Contrib/Fastcluster/testdata/cdk2.sdf",
]
NCI = DATA + "/Data/NCI/first_5K.smi"
# The groups whose every molecule is taken.
TAUTOMERIC = [Chem.MolFromSmarts(s) for s in (
    "[CX3](=[NX2])[NX3]", "[NX3]C(=N)[NX3]",           # amidines, guanidines
    "[NX3;H1,H2][c]n", "[NX3;H1,H2]c1ncc[s,o]1",       # 2-amino azines, azoles
    "c1ncc[nH]1", "c1cc[nH]n1", "c1ncn[nH]1", "c1nn[nH]n1", "c1nnn[nH]1",  # azoles
    "O=c1nc[nH]cc1", "Nc1nc(=O)[nH]cc1", "Nc1nc2[nH]cnc2c(=O)[nH]1",      # pyrimidinones
    "O=C1C(=O)C=C1", "O=c1ccc1=O",                      # squaric acid amides
)]
EACH = 80  # the most taken of each tautomer-prone group


def read_sources():
    """(label, molecule) pairs of the sources in a fixed order."""
    pairs = []
    for path in SMILES_CSV:
        with open(path) as handle:
            for number, row in enumerate(csv.reader(handle)):
                if row:
                    pairs.append(("%s:%d" % (os.path.basename(path), number + 1), row[0]))
    with open(EXAMPLES_CSV) as handle:
        reader = csv.DictReader(handle)
        for number, row in enumerate(reader):
            for k in range(1, 6):
                if row.get("EX%d" % k):
                    pairs.append(("nibr:%d.%d" % (number + 1, k), row["EX%d" % k]))
    for path in SDF:
        for number, mol in enumerate(Chem.SDMolSupplier(path)):
            if mol is not None:
                pairs.append(("%s:%d" % (os.path.basename(path), number + 1),
                              Chem.MolToSmiles(mol)))
    with open(NCI) as handle:
        for number, line in enumerate(handle):
            words = line.split()
            if words:
                pairs.append(("first_5K.smi:%d" % (number + 1), words[0]))
    return pairs


def chosen(count, seed):
    used = {Chem.MolToSmiles(mol) for _, mol in check.corpus()}
    seen = set(used)
    tautomeric, rest = [], []
    taken = [0] * len(TAUTOMERIC)
    for label, smiles in read_sources():
        raw = Chem.MolFromSmiles(smiles)
        if raw is None:
            continue
        mol = check.prepared(raw)
        if mol is None:
            continue
        key = Chem.MolToSmiles(mol)
        if key in seen:
            continue
        seen.add(key)
        groups = [k for k, p in enumerate(TAUTOMERIC) if mol.HasSubstructMatch(p)]
        if any(taken[k] < EACH for k in groups):
            for k in groups:
                taken[k] += 1
            tautomeric.append((label, mol))
        else:
            rest.append((label, mol))
    room = max(0, count - len(tautomeric))
    step = max(1, len(rest) // room) if room else len(rest) + 1
    return tautomeric + rest[seed % step::step][:room]


def prepare(item):
    """The files of one molecule: (label, path, order, reference) twice."""
    folder, number, label, mol, seed = item
    embedded = check.conformer(mol, 5000 + 1000000 * seed + number)
    if embedded is None:
        return []
    reference = Chem.RemoveHs(embedded)
    Chem.SetAromaticity(reference)
    heavy = [a.GetIdx() for a in embedded.GetAtoms() if a.GetAtomicNum() > 1]
    mixed = heavy[:]
    random.Random(number + 1000000 * seed).shuffle(mixed)
    out = []
    for suffix, order in (("", heavy), ("_shuffled", mixed)):
        path = os.path.join(folder, "s%04d%s.pdb" % (number, suffix))
        if check.write_pdb(path, embedded, order):
            out.append((label + suffix, path, order, reference))
    return out


def main():
    tool, folder, obabel = sys.argv[1:4]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 1200
    jobs = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    seed = int(sys.argv[6]) if len(sys.argv) > 6 else 0
    os.makedirs(folder, exist_ok=True)
    # The files and their molecules are kept in the folder for the next run
    # of another build of the tool (the embedding takes most of the time).
    store = os.path.join(folder, "cases-%d%s.pickle" % (count, "-%d" % seed if seed else ""))
    if os.path.exists(store):
        with open(store, "rb") as handle:
            cases = pickle.load(handle)
    else:
        cases = []
        with Pool(jobs) as pool:
            for out in pool.map(prepare, [(folder, number, label, mol, seed)
                                          for number, (label, mol) in
                                          enumerate(chosen(count, seed))]):
                cases.extend(out)
        with open(store, "wb") as handle:
            pickle.dump(cases, handle)
    paths = [path for _, path, _, _ in cases]
    chunks = [paths[k::jobs] for k in range(jobs)]

    def run(chunk):
        result = subprocess.run([tool] + chunk, capture_output=True, text=True)
        if result.returncode != 0:
            check.fail("the tool failed: " + result.stderr[-2000:])
        return dict(zip(chunk, (json.loads(line) for line in result.stdout.splitlines())))

    entries = {}
    with ThreadPoolExecutor(jobs) as pool:
        for part in pool.map(run, chunks):
            entries.update(part)
    blocks = check.babel_blocks(obabel, paths)
    misses, babel_right = check.judge_files(cases, [entries[case[1]] for case in cases], blocks)
    for line in misses:
        print(line)
    total = len(cases)
    print("files: %d; ours right: %d; Open Babel right: %d" % (
        total, total - len(misses), babel_right))


if __name__ == "__main__":
    main()
