"""An SD file of 1,000 records from RDKit's own data (molecules written in
their file order and in shuffled atom orders, with data items of text,
numbers and several lines), several records damaged in ways that leave the
record unreadable: the program's SD import and RDKit's SDMolSupplier must keep
the same records, each with the same atoms (element by element, in order) and
the same data items, and the program's report must name every record left out.

Usage: sd_records_rdkit_check.py SD_RECORDS_TOOL WORK_DIR
"""

import json
import os
import random
import subprocess
import sys

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")

SOURCES = [
    "/usr/share/RDKit/Data/NCI/first_200.props.sdf",
    "/usr/share/RDKit/Projects/DbCLI/testData/pubchem.200.sdf",
    "/usr/share/RDKit/Projects/DbCLI/testData/bzr.sdf",
    "/usr/share/RDKit/Contrib/Fastcluster/testdata/cdk2.sdf",
]
RECORDS = 1000


def corpus():
    molecules = []
    for path in SOURCES:
        for m in Chem.SDMolSupplier(path, sanitize=False, removeHs=False):
            if m is not None and m.GetNumAtoms() > 0:
                molecules.append(m)
    if len(molecules) < 300:
        sys.exit("too few molecules in RDKit's data: %d" % len(molecules))
    return molecules


def record_text(molecule, number, rng):
    m = Chem.Mol(molecule)
    # Several atom orders: the file's, reversed and shuffled.
    order = list(range(m.GetNumAtoms()))
    if number % 3 == 1:
        order.reverse()
    elif number % 3 == 2:
        rng.shuffle(order)
    m = Chem.RenumberAtoms(m, order)
    for name in list(m.GetPropNames()):
        m.ClearProp(name)
    m.SetProp("_Name", "mol %d" % number)
    block = Chem.MolToMolBlock(m, kekulize=False, forceV3000=(number % 97 == 5))
    items = {
        "ID": "Q%05d" % number,
        "WEIGHT": "%.3f" % (100 + number * 0.731),
        "NOTE": "first line %d\nsecond line" % number,
        "with space": "a b c",
    }
    if number % 5 == 0:
        items["ORDER"] = ["file", "reversed", "shuffled"][number % 3]
    text = block
    for key, value in items.items():
        text += "> <%s>\n%s\n\n" % (key, value)
    return text + "$$$$\n", items


def damaged(text, kind):
    lines = text.split("\n")
    if kind == 0:  # the counts line is not a number
        lines[3] = "  x" + lines[3][3:]
    elif kind == 1:  # a coordinate is not a number
        lines[4] = "    x.xxxx" + lines[4][10:]
    elif kind == 2:  # the atom block is cut short: the record's end comes first
        end = lines.index("M  END")
        lines = lines[:5] + lines[end:]
    return "\n".join(lines)


def main():
    tool, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    rng = random.Random(145)
    molecules = corpus()
    bad = {2: 0, 3: 1, 250: 2, 251: 0, 777: 1, 1000: 2}
    texts = []
    expected_items = {}
    for number in range(1, RECORDS + 1):
        molecule = molecules[(number - 1) % len(molecules)]
        if number in bad and molecule.GetNumAtoms() < 2:
            molecule = molecules[0]
        text, items = record_text(molecule, number, rng)
        if number in bad:
            text = damaged(text, bad[number])
        texts.append(text)
        expected_items[number] = items
    path = os.path.join(work, "thousand.sdf")
    with open(path, "w") as out:
        out.write("".join(texts))

    ours = [json.loads(line) for line in
            subprocess.run([tool, path], check=True, capture_output=True, text=True)
            .stdout.splitlines()]
    report = ours.pop()["report"]
    failures = []
    theirs = list(Chem.SDMolSupplier(path, sanitize=False, removeHs=False))
    if len(ours) != len(theirs) or len(ours) != RECORDS:
        failures.append("records: ours %d, RDKit %d, written %d" % (len(ours), len(theirs), RECORDS))
    for mine, their in zip(ours, theirs):
        number = mine["record"]
        if (their is None) != (not mine["read"]):
            failures.append("record %d: read by us %s, by RDKit %s"
                            % (number, mine["read"], their is not None))
            continue
        if their is None:
            if number not in bad:
                failures.append("record %d: a good record was refused" % number)
            if ("record %d \"mol %d\"" % (number, number)) not in report:
                failures.append("record %d: left out but not named in the report" % number)
            continue
        elements = [a.GetAtomicNum() for a in their.GetAtoms()]
        if mine["elements"] != elements:
            failures.append("record %d: atoms %s, RDKit %s" % (number, mine["elements"], elements))
        if mine["title"] != their.GetProp("_Name"):
            failures.append("record %d: title %r, RDKit %r"
                            % (number, mine["title"], their.GetProp("_Name")))
        props = {k: their.GetProp(k) for k in their.GetPropNames()}
        items = {k: v for k, v in mine["items"].items()}
        if items != props:
            failures.append("record %d: items %s, RDKit %s" % (number, items, props))
        if props != expected_items[number]:
            failures.append("record %d: RDKit's items %s, written %s"
                            % (number, props, expected_items[number]))
    for number in bad:
        if ("record %d \"mol %d\"" % (number, number)) not in report:
            failures.append("damaged record %d is not named: %s" % (number, report))
    if report.count("left out,") != len(bad):
        failures.append("the report names %d records left out, %d were damaged:\n%s"
                        % (report.count("left out,"), len(bad), report))
    kept = sum(1 for m in ours if m.get("read"))
    print("%d records, %d kept, %d left out" % (len(ours), kept, len(ours) - kept))
    if failures:
        print("\n".join(failures[:40]))
        sys.exit(1)


if __name__ == "__main__":
    main()
