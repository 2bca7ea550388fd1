"""Cross-check of the stand-in CSD search program's substructure matches
against RDKit.

usage: csdsearch_rdkit_check.py <csdsearch program> <work directory>

About two hundred small molecules go into a stand-in database; each query is
given to the program as the connection table the driver writes ("AT" lines:
element, heavy neighbours, "E T<n>" connections in all; "BO" lines: bond
codes) and matched by RDKit's HasSubstructMatch with the SMARTS that says the
same: each query atom holds exactly its connections, and every bond to an
atom the table leaves open is single (the program matches an atom's whole
bond profile).  The hit sets must agree.  A missing RDKit module fails the
test.
"""

import os
import re
import subprocess
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")

CORES = ["c1ccccc1{}", "C{}", "CC{}", "C1CCCCC1{}", "c1ccncc1{}", "OCC{}", "NC(=O)C{}",
         "C=CC{}", "CC(C){}", "c1ccc(O)cc1{}", "CCCC{}", "c1ccc2ccccc2c1{}"]
SUBSTITUENTS = ["", "C", "CC", "O", "N", "Cl", "F", "Br", "C(=O)O", "C=O", "C#N", "OC", "NC",
                "C(C)C", "c1ccccc1", "CO", "CN", "S", "C(F)(F)F", "C(=O)N", "[N+](=O)[O-]"]

# (name, connection-table lines, SMARTS of the same query)
PHENYL_ATOM = "[c;X3;!$(c(:a)(:a):a);!$(c=*)]"
QUERIES = [
    ("phenyl",
     [f"AT{i} C 2 E T3" for i in range(1, 7)]
     + [f"BO {i} {i % 6 + 1} 5" for i in range(1, 7)],
     "{0}1:{0}:{0}:{0}:{0}:{0}:1".format(PHENYL_ATOM)),
    ("ethyl", ["AT1 C 1 E T4", "AT2 C 1 E T4", "BO 1 2 1"], "[CX4]-[CX4]"),
    ("amine", ["AT1 N 0 E T3"], "[N;X3;!$(N=*);!$(N#*);+0]"),
    ("carbonyl", ["AT1 C 1 E T3", "AT2 O 1 E T1", "BO 1 2 2"], "[C;X3;!$(C=[!O])](=O)"),
]


def molecules():
    seen = []
    canonical = set()
    for core in CORES:
        for substituent in SUBSTITUENTS:
            smiles = core.format(substituent)
            molecule = Chem.MolFromSmiles(smiles)
            if molecule is None:
                continue
            key = Chem.MolToSmiles(molecule)
            if key not in canonical:
                canonical.add(key)
                seen.append(smiles)
    return seen[:220]


def write_files(directory, smiles_list):
    for name in ("a.ind", "a.msk", "a.tcd", "csd.ini"):
        open(os.path.join(directory, name), "w").close()
    with open(os.path.join(directory, "csd.dbl"), "w") as listing:
        for name in ("a.ind", "a.msk", "a.tcd"):
            listing.write(os.path.join(directory, name) + "\n")
    with open(os.path.join(directory, "db.inv"), "w") as database:
        for index, smiles in enumerate(smiles_list):
            database.write(f"ENTRY E{index:03d}\nNAME entry {index}\nCLASS organic\n"
                           f"SMILES {smiles}\nMOL2\n@<TRIPOS>MOLECULE\nX\nEND MOL2\n")


def program_hits(program, directory, lines):
    commands = "SAVE V6DA\nSAVE MOL2\nT1 *CONN\nNFRAG 1\n" + "\n".join(lines) + \
        "\nEND\nQUES T1\n\n"
    result = subprocess.run(
        [program, "-j", "csd", "-fn40", "db.inv", "-fn33", "csd.ini", "-db", "csd.dbl"],
        input=commands.encode(), cwd=directory, capture_output=True, check=False)
    if result.returncode != 0:
        raise SystemExit(f"the program failed: {result.stderr.decode(errors='replace')}")
    output = result.stdout.decode("latin-1")
    if ">End of database" not in output:
        raise SystemExit("the program's output has no end")
    return set(re.findall(r"^\*REFC=(\w+)$", output, re.M))


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    program, directory = sys.argv[1], sys.argv[2]
    os.makedirs(directory, exist_ok=True)
    smiles_list = molecules()
    write_files(directory, smiles_list)
    failures = 0
    for name, lines, smarts in QUERIES:
        pattern = Chem.MolFromSmarts(smarts)
        expected = {f"E{i:03d}" for i, smiles in enumerate(smiles_list)
                    if Chem.MolFromSmiles(smiles).HasSubstructMatch(pattern)}
        found = program_hits(program, directory, lines)
        print(f"{name}: {len(found)} hits, RDKit {len(expected)}")
        if not expected:
            print(f"  {name}: RDKit finds nothing; the query tells nothing apart")
            failures += 1
        for refcode in sorted(found ^ expected):
            side = "program only" if refcode in found else "RDKit only"
            print(f"  {name}: {side}: {smiles_list[int(refcode[1:])]}")
            failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
