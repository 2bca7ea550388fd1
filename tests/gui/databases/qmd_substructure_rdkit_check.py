"""Cross-check of the molecular searcher's substructure scan against RDKit.

usage: qmd_substructure_rdkit_check.py <qmd_substructure_tool> <work directory>

Two hundred small molecules (chains, rings and fused ring systems) go into a
name index; each query (a molecule with wild free valences on one atom) is
searched by the tool and matched by RDKit's HasSubstructMatch on the same keys:
the query with explicit hydrogens as SMARTS, each wild valence as "*", every
other atom of the query holding as many neighbours as its partner (the scan
matches an atom's whole bond profile).  The hit sets must agree except on the
rows of KNOWN_DIFFERENCES, each with its reason.  A missing RDKit module fails
the test.
"""

import os
import subprocess
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")

CORES = ["c1ccccc1{}", "C{}", "CC{}", "C1CCCCC1{}", "c1ccncc1{}", "OCC{}", "NC(=O)C{}",
         "C=CC{}", "CC(C){}", "c1ccc(O)cc1{}", "CCCC{}", "c1ccc2ccccc2c1{}",
         "C1CCC2C(C1)CCC1C2CCC2CCCC21{}"]
SUBSTITUENTS = ["", "C", "CC", "O", "N", "Cl", "F", "Br", "C(=O)O", "C=O", "C#N", "OC", "NC",
                "C(C)C", "c1ccccc1", "CO", "CN", "S", "C(F)(F)F", "C(=O)N"]

# "SMILES:atom:wild": the atom's first `wild` hydrogens are wild free valences.
QUERIES = ["O:0:1", "c1ccccc1:0:1", "C:0:1", "N:0:1", "C(=O)O:0:1", "C:0:2", "C=O:0:1",
           "c1ccncc1:0:1", "c1ccc2ccccc2c1:0:1", "C1CCC2C(C1)CCC1C2CCC2CCCC21:0:1"]

# (query, canonical SMILES of the entry): why the scan and RDKit differ.
KNOWN_DIFFERENCES = {}


def molecules():
    """The first 200 distinct molecules, each substituent on every core in turn."""
    seen = []
    canonical = set()
    for substituent in SUBSTITUENTS:
        for core in CORES:
            smiles = core.format(substituent)
            key = Chem.CanonSmiles(smiles)
            if key not in canonical:
                canonical.add(key)
                seen.append(smiles)
    return seen[:200]


def query_pattern(text):
    """The query as RDKit SMARTS: each atom by element and neighbour count, each
    wild valence any atom."""
    smiles, atom, wild = text.split(":")
    molecule = Chem.RWMol(Chem.AddHs(Chem.MolFromSmiles(smiles)))
    left = int(wild)
    for neighbour in molecule.GetAtomWithIdx(int(atom)).GetNeighbors():
        if left > 0 and neighbour.GetAtomicNum() == 1:
            neighbour.SetAtomicNum(0)
            left -= 1
    if left:
        raise SystemExit(f"{text}: too few hydrogens")
    for atom in list(molecule.GetAtoms()):
        number = atom.GetAtomicNum()
        query = "*" if number == 0 else f"[#{number};D{atom.GetDegree()}]"
        molecule.ReplaceAtom(atom.GetIdx(), Chem.AtomFromSmarts(query))
    return Chem.MolFromSmarts(Chem.MolToSmarts(molecule))


def rdkit_matches(smiles, pattern):
    return Chem.AddHs(Chem.MolFromSmiles(smiles)).HasSubstructMatch(pattern)


def main():
    tool, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    for name in os.listdir(work):
        os.remove(os.path.join(work, name))
    rows = molecules()
    if len(rows) != 200:
        raise SystemExit(f"{len(rows)} molecules, not 200")
    done = subprocess.run([tool, work] + QUERIES, input="\n".join(rows) + "\n",
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise SystemExit(f"{tool} failed ({done.returncode}):\n{done.stderr}")
    entries = {}
    keys = 0
    hits = {}
    query = None
    for line in done.stdout.splitlines():
        word, _, rest = line.partition(" ")
        if word == "ENTRY":
            name, key, smiles = rest.split(" ")
            entries[name] = smiles
        elif word == "KEYS":
            keys = int(rest)
        elif word == "QUERY":
            query = rest
            hits[query] = set()
        elif word == "HIT":
            hits[query].add(rest)
    if len(entries) != 200 or keys != 200 or sorted(hits) != sorted(QUERIES):
        raise SystemExit(f"{len(entries)} entries, {keys} keys, queries {sorted(hits)}")
    faults = []
    used = set()
    for query in QUERIES:
        pattern = query_pattern(query)
        found = 0
        for name, smiles in entries.items():
            expected = rdkit_matches(smiles, pattern)
            found += expected
            ours = name in hits[query]
            canonical = Chem.CanonSmiles(smiles)
            if (query, canonical) in KNOWN_DIFFERENCES:
                used.add((query, canonical))
                if ours == expected:
                    faults.append(f"{query} {smiles}: listed as different, but both say {ours}")
                continue
            if ours != expected:
                faults.append(f"{query} {smiles}: scan {ours}, RDKit {expected}")
        if found == 0:
            faults.append(f"{query}: RDKit finds nothing, the query tests nothing")
    for row in set(KNOWN_DIFFERENCES) - used:
        faults.append(f"listed difference {row} matches no entry")
    for fault in faults:
        print(fault)
    print(f"{len(QUERIES)} queries over {len(entries)} entries, {len(faults)} disagreements")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
