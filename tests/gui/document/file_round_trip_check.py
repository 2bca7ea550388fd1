"""What the program wrote back, read by RDKit or gemmi beside the original.

usage: file_round_trip_check.py sd <original.sdf> <written.sdf>
       file_round_trip_check.py pdb <original.pdb> <written.pdb>

sd: RDKit reads both files; each record must keep its title and every data
item (name and value, multi-line values whole), and the written file must
hold no item the original lacks.
pdb: gemmi reads both files; the first model must hold the same residues,
chain by chain, in the same order (chain, name, number, insertion code,
het flag), each with the same atoms (name, element).
Prints what differs and exits 1 then; a missing module fails.
"""

import sys

import gemmi
from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")


def sd_records(path):
    records = []
    for mol in Chem.SDMolSupplier(path, sanitize=False, removeHs=False):
        if mol is None:
            raise SystemExit(f"RDKit could not read a record of {path}")
        items = {name: mol.GetProp(name) for name in mol.GetPropNames()}
        records.append((mol.GetProp("_Name"), items))
    return records


def pdb_residues(path):
    structure = gemmi.read_structure(path)
    residues = []
    for chain in structure[0]:
        for residue in chain:
            atoms = [(atom.name, atom.element.name.upper()) for atom in residue]
            residues.append((chain.name, residue.name, residue.seqid.num,
                             residue.seqid.icode.strip(), residue.het_flag, atoms))
    return residues


def main(argv):
    if len(argv) != 4 or argv[1] not in ("sd", "pdb"):
        raise SystemExit(__doc__)
    read = sd_records if argv[1] == "sd" else pdb_residues
    original, written = read(argv[2]), read(argv[3])
    problems = []
    if len(original) != len(written):
        problems.append(f"{len(original)} items in the original, {len(written)} written")
    for index, (a, b) in enumerate(zip(original, written)):
        if a != b:
            problems.append(f"item {index}: original {a!r}\n    written {b!r}")
    for problem in problems[:10]:
        print(problem)
    print(f"{argv[1]}: {len(original)} items compared, {len(problems)} differ")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
