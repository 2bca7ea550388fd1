"""By-hand sweep of the 3-D placements and written texts over the molecules
of Debian's rdkit-data that the CTest cross-checks leave out.

usage: stereo_corpus_sweep.py <build dir> <work dir> [jobs] [molecules]

Not registered in CTest: it runs for many minutes under the sanitizers.  It
judges each molecule along every path a user takes, with the checks' own
judges:
    - drawings (RDKit's 2-D coordinates and wedges, atoms and bond block in
      random orders, Kekule and aromatic) converted to 3-D: every centre and
      double bond, the hydrogens of every heavy atom
      (drawing_corpus_rdkit_check), and no two atoms touching
      (placement_contacts_check);
    - SMILES texts in RDKit's random and Kekule spellings placed in 3-D:
      every centre and double bond (smiles_placement_orders_check), no two
      atoms touching, separate molecules apart; and the standard text
      written from each, read back by RDKit as the molecule of the spelling
      (smiles_writer_rdkit_check).
The molecules: the stereo-bearing records of the EGFR, BZR, CDK2 and NCI
property SD files and of the PubChem SD file, the stereo-rich examples of
the substructure-filter table past those the drawing check takes, and the
NCI and WEHI SMILES sets (none of whose centres is specified); each with
every centre and double bond its record leaves open given a configuration
at random.  A drawing of an isomer no molecule can be must name the centres
it could not give, as the drawing check asks; a refused text is counted
apart, as buildable by RDKit or not.  Every fault is printed with its
molecule and spelling; the tally at the end counts molecules by class.
"""

import csv
import json
import os
import random
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from rdkit import Chem, RDLogger
from rdkit.Chem.EnumerateStereoisomers import EnumerateStereoisomers, StereoEnumerationOptions

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "formats"))
# pylint: disable=wrong-import-position
import drawing_corpus_rdkit_check as drawing  # noqa: E402
import placement_contacts_check as contacts  # noqa: E402
import smiles_placement_orders_check as orders  # noqa: E402
import smiles_rdkit_check as reading  # noqa: E402
import smiles_writer_rdkit_check as writer  # noqa: E402
from rdkit_no_molecule import TRIES, builds  # noqa: E402

RDLogger.DisableLog("rdApp.*")

DATA = "/usr/share/RDKit"
SD_FILES = [
    DATA + "/Contrib/PBF/testData/egfr.sdf",
    DATA + "/Projects/DbCLI/testData/bzr.sdf",
    DATA + "/Contrib/Fastcluster/testdata/cdk2.sdf",
    DATA + "/Data/NCI/first_200.props.sdf",
    DATA + "/Projects/DbCLI/testData/pubchem.200.sdf",
]
UNSPECIFIED = [
    # the writer check takes every 10th row of the NCI set: the others here
    (DATA + "/Data/NCI/first_5K.smi", lambda number: number % 10 != 0),
    (DATA + "/Data/Pains/test_data/wehi_mols.csv", lambda number: True),
]
SEED = 146
SPELLINGS = 2
# molecules whose drawings and texts are also given as mixtures of two
MIXTURES = 150
CHUNK = 40


def reasonable(mol):
    return mol is not None and 6 <= mol.GetNumHeavyAtoms() <= drawing.LARGEST


def largest_piece(mol):
    if mol is None or mol.GetNumAtoms() == 0:
        return None
    return max(Chem.GetMolFrags(mol, asMols=True), key=lambda m: m.GetNumHeavyAtoms())


def given():
    """Molecules whose records specify some stereo."""
    for path in SD_FILES:
        for number, mol in enumerate(Chem.SDMolSupplier(path)):
            mol = largest_piece(mol)
            if reasonable(mol) and drawing.stereo_count(mol) >= 1:
                yield f"{os.path.basename(path)}:{number + 1}", mol
    taken = {Chem.MolToSmiles(mol) for _, mol in drawing.corpus()}
    with open(drawing.CORPUS, encoding="utf-8") as table:
        for row in csv.DictReader(table):
            for column in ("EX1", "EX2", "EX3", "EX4", "EX5"):
                mol = largest_piece(Chem.MolFromSmiles(row.get(column) or ""))
                if reasonable(mol) and drawing.stereo_count(mol) >= 1 and \
                        Chem.MolToSmiles(mol) not in taken:
                    yield f"{row['PATTERN_NAME']} {column}", mol


def unspecified():
    """Molecules of the unspecified sets with possible stereo."""
    for path, wanted in UNSPECIFIED:
        with open(path, encoding="utf-8") as table:
            for number, line in enumerate(table):
                text = line.replace('"', " ").replace(",", " ").split()
                if text and wanted(number):
                    mol = largest_piece(Chem.MolFromSmiles(text[0]))
                    if reasonable(mol) and Chem.FindPotentialStereo(mol):
                        yield f"{os.path.basename(path)}:{number + 1}", mol


def specified(mol, rng):
    """The molecule with every centre and double bond its record leaves open
    given a configuration at random: a text or drawing that leaves one open
    lets the placement choose, and the judges compare every one."""
    options = StereoEnumerationOptions(onlyUnassigned=True, tryEmbedding=False, unique=True,
                                       maxIsomers=1, rand=rng.randrange(1 << 30))
    isomers = list(EnumerateStereoisomers(mol, options=options))
    return Chem.MolFromSmiles(Chem.MolToSmiles(isomers[0])) if isomers else None


def molecules(most):
    """The given molecules, then unspecified ones in a random order, most in
    all, each with every configuration specified."""
    rng = random.Random(SEED)
    made = list(unspecified())
    rng.shuffle(made)
    picked, seen = [], set()
    for name, mol in list(given()) + made:
        mol = specified(mol, rng)
        key = mol and Chem.MolToSmiles(mol)
        if key and key not in seen:
            seen.add(key)
            picked.append((name, mol))
            if len(picked) == most:
                break
    return picked


def in_chunks(run, items, jobs):
    """run over items in chunks on jobs processes, results in order."""
    chunks = [items[k:k + CHUNK] for k in range(0, len(items), CHUNK)]
    with ThreadPoolExecutor(jobs) as pool:
        return [result for part in pool.map(run, chunks) for result in part]


def drawing_faults(tool, picked, folder, jobs):
    cases = []
    for index, (name, mol) in enumerate(picked):
        for form, (label, block, kekule_block, drawn) in enumerate(
                drawing.drawings(name, mol, index, drawing.FORMS)):
            path = os.path.join(folder, f"sweep{index:04d}_{form}.mol")
            with open(path, "w", encoding="utf-8") as out:
                out.write(block)
            cases.append((label, block, kekule_block, drawn, path, Chem.MolToSmiles(mol)))

    def run(part):
        done = subprocess.run([tool] + [case[4] for case in part], capture_output=True,
                              text=True, check=False)
        lines = [line for line in done.stdout.splitlines() if line.strip()]
        if done.returncode != 0 or len(lines) != len(part):
            return [{"error": f"tool failed ({done.returncode}): {done.stderr[-400:]}"}] * len(part)
        return [json.loads(line) for line in lines]

    faults = []
    for (label, block, kekule_block, drawn, path, smiles), result in \
            zip(cases, in_chunks(run, cases, jobs)):
        seen, found = drawing.excused(label, drawn, result,
                                      drawing.judge(label, block, kekule_block, drawn, result))
        if "molblock" in result:
            found += contacts.judge(label, result["molblock"])
        faults += [("drawing", smiles, f"{os.path.basename(path)}: {fault}") for fault in found]
        faults += [("drawing, named", smiles, fault) for fault in seen]
    return len(cases), faults


def texts(picked):
    """(label, spelling, smiles of the molecule)."""
    out = []
    for name, mol in picked:
        smiles = Chem.MolToSmiles(mol)
        spellings = list(Chem.MolToRandomSmilesVect(mol, SPELLINGS, randomSeed=SEED))
        kekule = Chem.Mol(mol)
        Chem.Kekulize(kekule, clearAromaticFlags=True)
        spellings.append(Chem.MolToSmiles(kekule, kekuleSmiles=True, doRandom=True))
        out += [(f"{name} spelling {k}", text, smiles) for k, text in enumerate(spellings)]
    rng = random.Random(SEED)
    for _ in range(MIXTURES):
        (a, first), (b, second) = rng.sample(picked, 2)
        out.append((f"{a} with {b}", f"{Chem.MolToSmiles(first)}.{Chem.MolToSmiles(second)}",
                    ""))
    return out


def text_faults(tool, picked, jobs):
    rows = texts(picked)
    results = in_chunks(lambda part: reading.run_tool(
        tool, [reading.Row("sweep", 0, text, "") for _, text, _ in part]), rows, jobs)
    faults = []
    for (label, text, smiles), ours in zip(rows, results):
        key = smiles or text
        if ours["error"].strip():
            kind = "refused" if builds(Chem.MolFromSmiles(text), TRIES) else "refused, no molecule"
            faults.append((kind, key, f"{label}: {text}: {ours['error'].strip()!r}"))
            continue
        for fault in orders.check(text, "", ours):
            faults.append(("placement", key, f"{label}: {text}: {fault}"))
        for fault in contacts.judge(label, ours["molblock"]):
            faults.append(("contact", key, f"{text}: {fault}"))
        row = reading.Row("sweep", 0, text, "")
        for fault in writer.check_written(row, ours, Chem.MolFromSmiles(text)):
            faults.append(("writer", key, f"{label}: {text}: {fault}"))
    return len(rows), faults


def main(argv):
    if len(argv) not in (3, 4, 5):
        raise SystemExit(__doc__)
    build, folder = argv[1], argv[2]
    jobs = int(argv[3]) if len(argv) > 3 else 3
    most = int(argv[4]) if len(argv) > 4 else 1500
    os.makedirs(folder, exist_ok=True)
    picked = molecules(most)
    drawn, faults = drawing_faults(os.path.join(build, "tests/core/formats/molfile_3d_tool"),
                                   picked, folder, jobs)
    placed, more = text_faults(os.path.join(build, "tests/core/smiles/smiles_check_tool"),
                               picked, jobs)
    faults += more
    tally = {}
    for kind, smiles, fault in faults:
        print(f"[{kind}] {smiles}: {fault}")
        tally.setdefault(kind, set()).add(smiles)
    print(f"{len(picked)} molecules, {drawn} drawings, {placed} texts; molecules with faults: "
          + ", ".join(f"{kind} {len(found)}" for kind, found in sorted(tally.items())))
    return 1 if any(kind not in ("drawing, named", "refused, no molecule")
                    for kind, _, _ in faults) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
