"""Cross-check of the component dictionary reader against gemmi's mmCIF reader.

usage: component_bonds_gemmi_check.py <component_bonds_tool> <file.cif>

The tool prints the bond lists the program stores for every block of the
file.  gemmi reads the same file; for every block the rows of its
_chem_comp_bond loop (atom_id_1, atom_id_2, value_order, with SING 1, DOUB 2,
TRIP 3, AROM 5 and any other word 7) must equal the program's list, in
order.  A missing gemmi module fails the test.
"""

import subprocess
import sys

import gemmi

ORDERS = {"SING": 1, "DOUB": 2, "TRIP": 3, "AROM": 5}


def program_lists(tool, path):
    out = subprocess.run([tool, path], capture_output=True, text=True, check=True).stdout
    lists = {}
    for line in out.splitlines():
        code, first, second, order = line.split()
        lists.setdefault(code, []).append((first, second, int(order)))
    return lists


def gemmi_lists(path):
    lists = {}
    for block in gemmi.cif.read(path):
        table = block.find("_chem_comp_bond.", ["atom_id_1", "atom_id_2", "value_order"])
        rows = [(gemmi.cif.as_string(r[0]), gemmi.cif.as_string(r[1]),
                 ORDERS.get(gemmi.cif.as_string(r[2]), 7)) for r in table]
        if rows:
            lists[block.name] = rows
    return lists


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    ours = program_lists(sys.argv[1], sys.argv[2])
    theirs = gemmi_lists(sys.argv[2])
    problems = []
    for code in sorted(set(ours) | set(theirs)):
        if ours.get(code) != theirs.get(code):
            problems.append(f"{code}: program {ours.get(code)} gemmi {theirs.get(code)}")
    print(f"{len(theirs)} blocks with bonds, {sum(len(v) for v in theirs.values())} rows")
    for problem in problems:
        print(problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
