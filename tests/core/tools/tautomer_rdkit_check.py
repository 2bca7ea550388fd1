"""Cross-check of the tautomers the program makes against RDKit's enumerator.

usage: tautomer_rdkit_check.py <tautomer_smiles_tool> <smiles>...

The tool prints, for each input SMILES, the standard SMILES of every
tautomer the program reaches.  Every input must give at least one tautomer,
and every tautomer, canonicalised by RDKit, must be among the canonical
SMILES of the tautomers RDKit's MolStandardize enumerator lists for the
input.  Only the set is compared: the program's order is its own, and so
is the double-bond configuration it happens to write (RDKit's enumerator
assigns none), so both sides are compared without stereo and without
explicit hydrogens.

The tool's --list lines give the generated list: no compound may appear in
it twice (by RDKit's canonical SMILES), and it must hold exactly the
starting compound and every tautomer stepping reaches.  The tool's --paths
lines give the list of the molecule as a user gets it in other ways (opened
from a molfile with its hydrogens, saved and reopened, drawn without
hydrogens and filled, listed after a step of the tool): each such list must
hold every compound once and the same compounds as the list from the text.
A missing RDKit module fails the test.
"""

import subprocess
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem.MolStandardize import rdMolStandardize

RDLogger.DisableLog("rdApp.*")


def canonical(mol):
    plain = Chem.Mol(mol)
    Chem.RemoveStereochemistry(plain)
    return Chem.MolToSmiles(Chem.RemoveHs(plain))


def rdkit_tautomers(smiles):
    mol = Chem.MolFromSmiles(smiles)
    if mol is None:
        raise SystemExit(f"RDKit cannot read the input {smiles}")
    enumerator = rdMolStandardize.TautomerEnumerator()
    return {canonical(t) for t in enumerator.Enumerate(mol)}


def run_tool(tool, arguments):
    run = subprocess.run([tool, *arguments], capture_output=True, text=True, check=False)
    if run.returncode != 0:
        print(run.stderr)
        raise SystemExit(f"the tool failed with {run.returncode}")
    lines = {}
    for line in run.stdout.splitlines():
        source, _, tautomer = line.partition("\t")
        lines.setdefault(source, []).append(tautomer)
    return lines


def canonical_of(smiles):
    mol = Chem.MolFromSmiles(smiles)
    return canonical(mol) if mol is not None else None


def list_failures(source, listed, stepped):
    if "cut" in listed:
        return [f"{source}: the list was cut"]
    names = [canonical_of(t) for t in listed]
    failures = [f"{source}: {name} is listed {names.count(name)} times"
                for name in sorted(set(names)) if names.count(name) > 1]
    wanted = {canonical_of(t) for t in stepped} | {canonical_of(source)}
    if set(names) != wanted:
        failures.append(f"{source}: the list holds {sorted(set(names))}, stepping reaches "
                        f"{sorted(wanted)}")
    return failures


def way_failures(inputs, lines):
    lists = {}
    for line in lines:
        source, way, tautomer = line
        lists.setdefault((source, way), []).append(tautomer)
    failures = []
    for source in inputs:
        wanted = {canonical_of(t) for t in lists.get((source, "smiles"), [])}
        ways = sorted(way for (s, way) in lists if s == source)
        if len(ways) < 5:
            failures.append(f"{source}: only the ways {ways} gave lists")
        for way in ways:
            listed = lists[(source, way)]
            names = [canonical_of(t) for t in listed]
            if "cut" in listed or "error" in listed:
                failures.append(f"{source} ({way}): the list was cut or not made")
            failures += [f"{source} ({way}): {name} is listed {names.count(name)} times"
                         for name in sorted(set(names), key=str) if names.count(name) > 1]
            if set(names) != wanted:
                failures.append(f"{source} ({way}): the list holds {sorted(set(names), key=str)}, "
                                f"the text's list {sorted(wanted, key=str)}")
    return failures


def run_ways(tool, inputs):
    run = subprocess.run([tool, "--paths", *inputs], capture_output=True, text=True, check=False)
    if run.returncode != 0:
        print(run.stderr)
        raise SystemExit(f"the tool failed with {run.returncode}")
    return [tuple(line.split("\t", 2)) for line in run.stdout.splitlines()]


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    tool, inputs = sys.argv[1], sys.argv[2:]
    ours = {smiles: [] for smiles in inputs}
    ours.update(run_tool(tool, inputs))
    lists = run_tool(tool, ["--list", *inputs])
    failures = []
    passed = 0
    for source in inputs:
        expected = rdkit_tautomers(source)
        if not ours[source]:
            failures.append(f"{source}: the program made no tautomer")
        for tautomer in ours[source]:
            mol = Chem.MolFromSmiles(tautomer)
            ours_canonical = canonical(mol) if mol is not None else None
            if ours_canonical in expected:
                passed += 1
            else:
                failures.append(
                    f"{source}: {tautomer} ({ours_canonical}) is not among {sorted(expected)}")
        failures += list_failures(source, lists.get(source, []), ours[source])
        print(f"{source}: {len(ours[source])} tautomers, all among RDKit's {len(expected)}, "
              f"{len(lists.get(source, []))} listed")
    failures += way_failures(inputs, run_ways(tool, inputs))
    for failure in failures:
        print("FAIL", failure)
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
