"""Cross-check of the molfile writer's radicals and charges against RDKit.

usage: molfile_radicals_rdkit_check.py <molfile_round_trip_tool> <molfile>...

Each molfile carries at least one radical.  The tool reads it and writes it
back in both versions (V2000, and V3000 with padding atoms after the
molecule's own).  RDKit must read every written block to the same radical
electrons, formal charges and hydrogen counts, atom by atom, as the original
file.  A missing RDKit module fails the test.
"""

import json
import subprocess
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")


def atom_states(mol, count):
    return [
        (atom.GetSymbol(), atom.GetNumRadicalElectrons(), atom.GetFormalCharge(),
         atom.GetTotalNumHs())
        for atom in list(mol.GetAtoms())[:count]
    ]


def judge(result):
    path = result["file"]
    if "error" in result:
        return [f"{path}: {result['error']}"]
    original = Chem.MolFromMolFile(path, removeHs=False)
    if original is None:
        return [f"{path}: RDKit cannot read the fixture"]
    count = original.GetNumAtoms()
    wanted = atom_states(original, count)
    if not any(radicals for _, radicals, _, _ in wanted):
        return [f"{path}: the fixture has no radical"]
    faults = []
    for version in ("v2000", "v3000"):
        block = result[version]
        if version.upper() not in block.splitlines()[3]:
            faults.append(f"{path}: the {version} block is written in another version")
            continue
        written = Chem.MolFromMolBlock(block, removeHs=False)
        if written is None:
            faults.append(f"{path}: RDKit cannot read the {version} block")
            continue
        got = atom_states(written, count)
        if got != wanted:
            faults.append(f"{path}: {version} gives {got}, the original {wanted}")
    return faults


def main():
    tool, paths = sys.argv[1], sys.argv[2:]
    if not paths:
        raise SystemExit("no molfiles given")
    output = subprocess.run([tool, *paths], capture_output=True, text=True, check=True).stdout
    results = [json.loads(line) for line in output.splitlines()]
    if len(results) != len(paths):
        raise SystemExit(f"{len(results)} results for {len(paths)} files")
    faults = [fault for result in results for fault in judge(result)]
    for fault in faults:
        print(fault)
    print(f"{len(paths)} molfiles, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
