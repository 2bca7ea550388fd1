"""Cross-check of the PDB export of built peptides against gemmi.

usage: peptide_export_gemmi_check.py <peptide_export_tool> <work dir>

The tool builds each sequence with the builder, caps its ends and exports it;
it prints the number of atoms built.  gemmi must read every atom, all in the
chain's residues (no stray group between or after them), the residues
numbered 1..n in order and the same sequence as was built; a capped end's
atoms stay in their end residue.  A missing gemmi module fails the test.
"""

import os
import subprocess
import sys

import gemmi

# sequence, C terminus (0 carboxylate, 1 acid, 2 open), N terminus (0 ammonium,
# 1 amine, 2 open), one-letter sequence, atoms of the first and last residue
CASES = [
    ("ALA CYS ASP GLU PHE GLY", 1, 1, "ACDEFG", 11, 9),
    ("ALA CYS ASP GLU PHE GLY", 0, 0, "ACDEFG", 12, 8),
    ("GLY SER", 2, 2, "GS", None, None),
    ("TRP", 1, 1, "W", 27, 27),
]


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    tool, work = argv[1], argv[2]
    os.makedirs(work, exist_ok=True)
    problems = []
    for index, (sequence, c_end, n_end, letters, first_atoms, last_atoms) in enumerate(CASES):
        label = f"{sequence} (caps {c_end}, {n_end})"
        path = os.path.join(work, f"peptide{index}.pdb")
        done = subprocess.run([tool, path, sequence, str(c_end), str(n_end)],
                              capture_output=True, text=True, check=False)
        if done.returncode != 0:
            problems.append(f"{label}: export failed: {done.stderr.strip()}")
            continue
        built = int(done.stdout.split()[0])
        structure = gemmi.read_structure(path)
        structure.setup_entities()
        residues = [residue for chain in structure[0] for residue in chain]
        names = [residue.name for residue in residues]
        read = gemmi.one_letter_code(names)
        if read != letters:
            problems.append(f"{label}: gemmi reads {read} ({names}), built {letters}")
        numbers = [residue.seqid.num for residue in residues]
        if numbers != list(range(1, len(letters) + 1)):
            problems.append(f"{label}: residue numbers {numbers}")
        atoms = sum(len(residue) for residue in residues)
        if atoms != built:
            problems.append(f"{label}: gemmi reads {atoms} atoms of {built}")
        if any(residue.het_flag != "A" for residue in residues):
            problems.append(f"{label}: residues not all ATOM records: "
                            f"{[(r.name, r.het_flag) for r in residues]}")
        if first_atoms is not None and len(residues) == len(letters):
            if len(residues[0]) != first_atoms or len(residues[-1]) != last_atoms:
                problems.append(f"{label}: end residues hold {len(residues[0])} and "
                                f"{len(residues[-1])} atoms, expected {first_atoms} and "
                                f"{last_atoms}")
        print(f"{label}: {read}, {atoms} atoms in {len(residues)} residues")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
