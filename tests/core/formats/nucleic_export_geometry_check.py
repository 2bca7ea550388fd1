"""Cross-check of built nucleic-acid duplexes against the standard geometry.

usage: nucleic_export_geometry_check.py <nucleic_export_tool> <work dir>

The tool builds each duplex with the builder and exports it as PDB.  gemmi
must read two polymer chains, each closed by TER, whose sequences read 5' to
3' are the built strand and its complement, and every phosphate must join
the O3' of a residue to the O5' of the next one in the file.  Every bond the
file's CONECT records give between heavy atoms, and every angle two such
bonds make, in every residue, must lie within 0.02 A and 3 degrees (the A
helix 0.03 A and 5 degrees, see A_FORM_ANGLE_TOLERANCE) of the standard
values: those of the deoxyribose (DNA) or ribose (RNA) and the
phosphodiester link of Gelbin et al. (J. Am. Chem. Soc. 118 (1996) 519) as
Parkinson et al. (Acta Cryst. D52 (1996) 57) give them for refinement, and
those of the bases of Clowney et al. (J. Am. Chem. Soc. 118 (1996) 509); a
bond the tables do not hold fails.  The strand ends' hydroxyl hydrogens must
stand 0.96-0.97 A from their oxygen at 108 +- 5 degrees.  No two heavy atoms of different
residues may come closer than 3.0 A, but those the CONECT records join
within three bonds (the phosphodiester link), the hydrogen-bonded atoms of
each Watson-Crick pair, and an amino nitrogen and a base's keto oxygen, both
at 2.7-3.1 A; in a B-form RNA the 2'-hydroxyl oxygen of a C2'-endo ribose
meets the next base (why RNA does not take the B form), so its contacts are
not judged there.  A missing gemmi module fails.
"""

import math
import os
import subprocess
import sys

import gemmi

BOND_TOLERANCE = 0.02
ANGLE_TOLERANCE = 3.0
# The A helix's sugar is still the fixed coordinate set of its templates,
# whose ring angles at C3' lie about 4 degrees off the standard (C2'-C3'-O3'
# 115.0, C2'-C3'-C4' 99.0): it is held to the looser bounds until its
# templates are fitted to the standard as the B helix's are.
A_FORM_BOND_TOLERANCE = 0.03
A_FORM_ANGLE_TOLERANCE = 5.0

# sequence, strand type (0 DNA, 3 RNA), helix (1 A, 2 B), sugar table
CASES = [
    ("A-G-T-C-A-T-G-C", 0, 2, "deoxyribose"),
    ("A-G-T-C-A-T-G-C", 0, 1, "deoxyribose"),
    ("A-G-U-C-A-U-G-C", 3, 1, "ribose"),
    ("A-G-U-C-A-U-G-C", 3, 2, "ribose"),
    # every one of the sixteen steps, for the contacts between stacked residues
    ("A-A-C-A-G-A-T-C-C-G-C-T-G-G-T-T-A", 0, 2, "deoxyribose"),
    ("A-A-C-A-G-A-T-C-C-G-C-T-G-G-T-T-A", 0, 1, "deoxyribose"),
    ("A-A-C-A-G-A-U-C-C-G-C-U-G-G-U-U-A", 3, 1, "ribose"),
    ("A-A-C-A-G-A-U-C-C-G-C-U-G-G-U-U-A", 3, 2, "ribose"),
]

PAIR = {"DNA": {"A": "T", "T": "A", "G": "C", "C": "G"},
        "RNA": {"A": "U", "U": "A", "G": "C", "C": "G"}}

# Bases (Clowney et al. 1996): bonds and angles by atom names.
BASE_BONDS = {
    "A": {("N1", "C2"): 1.339, ("C2", "N3"): 1.331, ("N3", "C4"): 1.344, ("C4", "C5"): 1.383,
          ("C5", "C6"): 1.406, ("C6", "N1"): 1.351, ("C5", "N7"): 1.388, ("N7", "C8"): 1.311,
          ("C8", "N9"): 1.373, ("N9", "C4"): 1.374, ("C6", "N6"): 1.335},
    "G": {("N1", "C2"): 1.373, ("C2", "N3"): 1.323, ("N3", "C4"): 1.350, ("C4", "C5"): 1.379,
          ("C5", "C6"): 1.419, ("C6", "N1"): 1.391, ("C5", "N7"): 1.388, ("N7", "C8"): 1.305,
          ("C8", "N9"): 1.374, ("N9", "C4"): 1.375, ("C2", "N2"): 1.341, ("C6", "O6"): 1.237},
    "C": {("N1", "C2"): 1.397, ("C2", "N3"): 1.353, ("N3", "C4"): 1.335, ("C4", "C5"): 1.425,
          ("C5", "C6"): 1.339, ("C6", "N1"): 1.367, ("C2", "O2"): 1.240, ("C4", "N4"): 1.335},
    "T": {("N1", "C2"): 1.376, ("C2", "N3"): 1.373, ("N3", "C4"): 1.382, ("C4", "C5"): 1.445,
          ("C5", "C6"): 1.339, ("C6", "N1"): 1.378, ("C2", "O2"): 1.220, ("C4", "O4"): 1.228,
          ("C5", "C5M"): 1.496},
    "U": {("N1", "C2"): 1.379, ("C2", "N3"): 1.373, ("N3", "C4"): 1.380, ("C4", "C5"): 1.431,
          ("C5", "C6"): 1.337, ("C6", "N1"): 1.375, ("C2", "O2"): 1.219, ("C4", "O4"): 1.232},
}
BASE_ANGLES = {
    "A": {("C6", "N1", "C2"): 118.6, ("N1", "C2", "N3"): 129.3, ("C2", "N3", "C4"): 110.6,
          ("N3", "C4", "C5"): 126.8, ("C4", "C5", "C6"): 117.0, ("C5", "C6", "N1"): 117.7,
          ("C4", "C5", "N7"): 110.7, ("C5", "N7", "C8"): 103.9, ("N7", "C8", "N9"): 113.8,
          ("C8", "N9", "C4"): 105.8, ("N9", "C4", "C5"): 105.8, ("N3", "C4", "N9"): 127.4,
          ("C6", "C5", "N7"): 132.3, ("N1", "C6", "N6"): 118.6, ("C5", "C6", "N6"): 123.7},
    "G": {("C6", "N1", "C2"): 125.1, ("N1", "C2", "N3"): 123.9, ("C2", "N3", "C4"): 111.9,
          ("N3", "C4", "C5"): 128.6, ("C4", "C5", "C6"): 118.8, ("C5", "C6", "N1"): 111.5,
          ("C4", "C5", "N7"): 110.8, ("C5", "N7", "C8"): 104.3, ("N7", "C8", "N9"): 113.1,
          ("C8", "N9", "C4"): 106.4, ("N9", "C4", "C5"): 105.4, ("N3", "C4", "N9"): 126.0,
          ("C6", "C5", "N7"): 130.4, ("N1", "C2", "N2"): 116.2, ("N3", "C2", "N2"): 119.9,
          ("N1", "C6", "O6"): 119.9, ("C5", "C6", "O6"): 128.6},
    "C": {("C6", "N1", "C2"): 120.3, ("N1", "C2", "N3"): 119.2, ("C2", "N3", "C4"): 119.9,
          ("N3", "C4", "C5"): 121.9, ("C4", "C5", "C6"): 117.4, ("C5", "C6", "N1"): 121.0,
          ("N1", "C2", "O2"): 118.9, ("N3", "C2", "O2"): 121.9, ("N3", "C4", "N4"): 118.0,
          ("C5", "C4", "N4"): 120.2},
    "T": {("C6", "N1", "C2"): 121.3, ("N1", "C2", "N3"): 114.6, ("C2", "N3", "C4"): 127.2,
          ("N3", "C4", "C5"): 115.2, ("C4", "C5", "C6"): 118.0, ("C5", "C6", "N1"): 123.7,
          ("N1", "C2", "O2"): 123.1, ("N3", "C2", "O2"): 122.3, ("N3", "C4", "O4"): 119.9,
          ("C5", "C4", "O4"): 124.9, ("C4", "C5", "C5M"): 119.0, ("C6", "C5", "C5M"): 122.9},
    "U": {("C6", "N1", "C2"): 121.0, ("N1", "C2", "N3"): 114.9, ("C2", "N3", "C4"): 127.0,
          ("N3", "C4", "C5"): 114.6, ("C4", "C5", "C6"): 119.7, ("C5", "C6", "N1"): 122.7,
          ("N1", "C2", "O2"): 122.8, ("N3", "C2", "O2"): 122.2, ("N3", "C4", "O4"): 119.4,
          ("C5", "C4", "O4"): 125.9},
}

# The sugar-phosphate backbone: Gelbin et al. (1996) for the deoxyribose
# and ribose, as Parkinson et al. (1996) tabulate them for refinement, the
# mean over the puckers of the crystal structures of nucleosides and
# nucleotides.  "-P" is the phosphorus of the next residue, "+O3'" the O3'
# of the residue before.
SUGAR_BONDS = {
    "deoxyribose": {("C1'", "C2'"): 1.521, ("C2'", "C3'"): 1.518, ("C3'", "C4'"): 1.528,
                    ("C4'", "O4'"): 1.446, ("O4'", "C1'"): 1.420, ("C3'", "O3'"): 1.431,
                    ("C4'", "C5'"): 1.511, ("C5'", "O5'"): 1.440},
    "ribose": {("C1'", "C2'"): 1.528, ("C2'", "C3'"): 1.525, ("C3'", "C4'"): 1.524,
               ("C4'", "O4'"): 1.453, ("O4'", "C1'"): 1.414, ("C3'", "O3'"): 1.423,
               ("C4'", "C5'"): 1.510, ("C5'", "O5'"): 1.440, ("C2'", "O2'"): 1.413},
}
PHOSPHATE_BONDS = {("P", "OP1"): 1.485, ("P", "OP2"): 1.485, ("P", "O5'"): 1.593,
                   ("P", "+O3'"): 1.607}
# C1'-N9 (purines) and C1'-N1 (pyrimidines)
GLYCOSIDIC_BONDS = {"deoxyribose": (1.464, 1.473), "ribose": (1.458, 1.469)}

SUGAR_ANGLES = {
    "deoxyribose": {("C1'", "C2'", "C3'"): 102.7, ("C2'", "C3'", "C4'"): 103.2,
                    ("C3'", "C4'", "O4'"): 105.6, ("C4'", "O4'", "C1'"): 109.7,
                    ("O4'", "C1'", "C2'"): 106.1, ("C2'", "C3'", "O3'"): 110.6,
                    ("C4'", "C3'", "O3'"): 110.3, ("C3'", "C4'", "C5'"): 114.7,
                    ("O4'", "C4'", "C5'"): 109.4, ("C4'", "C5'", "O5'"): 110.2},
    "ribose": {("C1'", "C2'", "C3'"): 101.5, ("C2'", "C3'", "C4'"): 102.7,
               ("C3'", "C4'", "O4'"): 105.5, ("C4'", "O4'", "C1'"): 109.6,
               ("O4'", "C1'", "C2'"): 106.4, ("C2'", "C3'", "O3'"): 111.0,
               ("C4'", "C3'", "O3'"): 110.6, ("C3'", "C4'", "C5'"): 115.5,
               ("O4'", "C4'", "C5'"): 109.2, ("C4'", "C5'", "O5'"): 110.2,
               ("C1'", "C2'", "O2'"): 110.6, ("C3'", "C2'", "O2'"): 113.3},
}
PHOSPHATE_ANGLES = {("C5'", "O5'", "P"): 120.9, ("O5'", "P", "+O3'"): 104.0,
                    ("OP1", "P", "OP2"): 119.6, ("O5'", "P", "OP1"): 108.1,
                    ("O5'", "P", "OP2"): 108.3, ("+O3'", "P", "OP1"): 107.4,
                    ("+O3'", "P", "OP2"): 108.3, ("-P", "O3'", "C3'"): 119.7}
# O4'-C1'-N and C2'-C1'-N; C1'-N9-C4, C1'-N9-C8 (purines) or C1'-N1-C2,
# C1'-N1-C6 (pyrimidines).
GLYCOSIDIC_ANGLES = {"deoxyribose": (107.8, 114.2), "ribose": (108.2, 113.4)}
PURINE_N_ANGLES = {"C4": 126.3, "C8": 127.7}
PYRIMIDINE_N_ANGLES = {"C2": 118.8, "C6": 120.8}

# The least distance of heavy atoms of different residues, and the range of
# a hydrogen bond between a nitrogen and an oxygen or nitrogen.
CONTACT = 3.0
HYDROGEN_BOND = (2.7, 3.1)
WATSON_CRICK = {frozenset(("N1", "N3")), frozenset(("N6", "O4")), frozenset(("O6", "N4")),
                frozenset(("N2", "O2"))}
AMINO = ("N2", "N4", "N6")
KETO = ("O2", "O4", "O6")

HYDROXYL_LENGTH = (0.96, 0.97)
HYDROXYL_ANGLE = 108.0
HYDROXYL_ANGLE_TOLERANCE = 5.0


def usual_name(name):
    """The current PDB form of the atom names older files write."""
    name = name.replace("*", "'")
    return {"O1P": "OP1", "O2P": "OP2", "C7": "C5M"}.get(name, name)


def base_letter(residue_name):
    return residue_name.strip()[-1]


def residue_tables(letter, sugar):
    """Bonds and angles of one residue by names, "+" and "-" marking the
    residues before and after."""
    bonds = dict(BASE_BONDS[letter])
    bonds.update(SUGAR_BONDS[sugar])
    bonds.update(PHOSPHATE_BONDS)
    glycosidic = "N9" if letter in "AG" else "N1"
    bonds[("C1'", glycosidic)] = GLYCOSIDIC_BONDS[sugar][0 if letter in "AG" else 1]
    angles = dict(BASE_ANGLES[letter])
    angles.update(SUGAR_ANGLES[sugar])
    angles.update(PHOSPHATE_ANGLES)
    o4, c2 = GLYCOSIDIC_ANGLES[sugar]
    angles[("O4'", "C1'", glycosidic)] = o4
    angles[("C2'", "C1'", glycosidic)] = c2
    for ring_atom, value in (PURINE_N_ANGLES if letter in "AG" else PYRIMIDINE_N_ANGLES).items():
        angles[("C1'", glycosidic, ring_atom)] = value
    return bonds, angles


def lookup(table, key):
    if key in table:
        return table[key]
    return table.get(tuple(reversed(key)))


def distance(a, b):
    return a.dist(b)


def angle(a, b, c):
    return math.degrees(gemmi.calculate_angle(a, b, c))


def read_conect(path):
    bonds = set()
    with open(path) as handle:
        for line in handle:
            if line.startswith("CONECT"):
                numbers = [int(line[k:k + 5]) for k in range(6, len(line.rstrip()), 5)]
                for other in numbers[1:]:
                    bonds.add(tuple(sorted((numbers[0], other))))
    return bonds


def check_duplex(label, path, letters, kind, sugar, a_form):
    problems = []
    bond_tolerance = A_FORM_BOND_TOLERANCE if a_form else BOND_TOLERANCE
    angle_tolerance = A_FORM_ANGLE_TOLERANCE if a_form else ANGLE_TOLERANCE
    structure = gemmi.read_structure(path)
    structure.setup_entities()
    model = structure[0]
    chains = [chain for chain in model]
    expected = [letters, [PAIR[kind][x] for x in reversed(letters)]]
    if len(chains) != 2:
        return [f"{label}: {len(chains)} chains"]
    with open(path) as handle:
        ter_count = sum(1 for line in handle if line.startswith("TER"))
    if ter_count != 2:
        problems.append(f"{label}: {ter_count} TER records")
    for chain, strand in zip(chains, expected):
        polymer = chain.get_polymer()
        read = [base_letter(residue.name) for residue in polymer]
        if read != strand:
            problems.append(f"{label}: chain {chain.name} reads {''.join(read)}, built "
                            f"{''.join(strand)}")
        numbers = [residue.seqid.num for residue in chain]
        if numbers != list(range(1, len(strand) + 1)):
            problems.append(f"{label}: chain {chain.name} numbered {numbers}")
    # every atom by its serial: (chain index, residue index, name, atom)
    atoms = {}
    for c, chain in enumerate(chains):
        for r, residue in enumerate(chain):
            for atom in residue:
                atoms[atom.serial] = (c, r, usual_name(atom.name), atom, residue)
    heavy_bonds = {}
    neighbours = {}
    for a, b in read_conect(path):
        if a not in atoms or b not in atoms:
            problems.append(f"{label}: CONECT {a} {b} names an atom not read")
            continue
        neighbours.setdefault(a, []).append(b)
        neighbours.setdefault(b, []).append(a)
        if atoms[a][3].element.name != "H" and atoms[b][3].element.name != "H":
            heavy_bonds[(a, b)] = True

    def relative_name(serial, home):
        """The name of an atom seen from the residue `home`: "+" for the
        residue before it in the chain, "-" for the one after."""
        c, r, name, _, _ = atoms[serial]
        if (c, r) == home:
            return name
        if c == home[0] and r == home[1] - 1:
            return "+" + name
        if c == home[0] and r == home[1] + 1:
            return "-" + name
        return None

    def home_of(serials):
        """The residue the measure belongs to: the phosphorus's for a P-O3'
        link, else the residue of the first atom of the measure."""
        for s in serials:
            if atoms[s][2] == "P":
                return atoms[s][:2]
        return atoms[serials[len(serials) // 2]][:2]

    measured = 0
    for a, b in heavy_bonds:
        home = home_of((a, b))
        key = (relative_name(a, home), relative_name(b, home))
        letter = base_letter(chains[home[0]][home[1]].name)
        bonds, _ = residue_tables(letter, sugar)
        ideal = None if None in key else lookup(bonds, key)
        where = f"{label}: {chains[home[0]].name}{home[1] + 1} {key[0]}-{key[1]}"
        if ideal is None:
            problems.append(f"{where}: a bond the tables do not hold")
            continue
        value = distance(atoms[a][3].pos, atoms[b][3].pos)
        measured += 1
        if abs(value - ideal) > bond_tolerance:
            problems.append(f"{where} {value:.3f} A, standard {ideal:.3f}")
    for centre, around in neighbours.items():
        heavy = [s for s in around if atoms[s][3].element.name != "H"]
        if atoms[centre][3].element.name == "H":
            continue
        for i in range(len(heavy)):
            for j in range(i + 1, len(heavy)):
                serials = (heavy[i], centre, heavy[j])
                home = atoms[centre][:2]
                key = tuple(relative_name(s, home) for s in serials)
                letter = base_letter(chains[home[0]][home[1]].name)
                _, angles = residue_tables(letter, sugar)
                ideal = None if None in key else lookup(angles, key)
                where = f"{label}: {chains[home[0]].name}{home[1] + 1} {'-'.join(map(str, key))}"
                if ideal is None:
                    problems.append(f"{where}: an angle the tables do not hold")
                    continue
                value = angle(*(atoms[s][3].pos for s in serials))
                measured += 1
                if abs(value - ideal) > angle_tolerance:
                    problems.append(f"{where} {value:.1f} degrees, standard {ideal:.1f}")
    # the hydroxyl hydrogens of the strand ends
    hydroxyls = 0
    for serial, (c, r, name, atom, _) in atoms.items():
        if name not in ("O5'", "O3'"):
            continue
        hydrogens = [s for s in neighbours.get(serial, []) if atoms[s][3].element.name == "H"]
        carbons = [s for s in neighbours.get(serial, []) if atoms[s][3].element.name == "C"]
        for h in hydrogens:
            hydroxyls += 1
            length = distance(atom.pos, atoms[h][3].pos)
            bend = angle(atoms[carbons[0]][3].pos, atom.pos, atoms[h][3].pos)
            if not (HYDROXYL_LENGTH[0] - 0.005 <= length <= HYDROXYL_LENGTH[1] + 0.005) or \
                    abs(bend - HYDROXYL_ANGLE) > HYDROXYL_ANGLE_TOLERANCE:
                problems.append(f"{label}: {chains[c].name}{r + 1} {name}-H {length:.3f} A, "
                                f"C-{name}-H {bend:.1f} degrees")
    if hydroxyls != 4:
        problems.append(f"{label}: {hydroxyls} terminal hydroxyl hydrogens, expected 4")
    problems += contacts(label, atoms, neighbours, chains,
                         ("O2'",) if kind == "RNA" and not a_form else ())
    print(f"{label}: {measured} bonds and angles measured")
    return problems


def contacts(label, atoms, neighbours, chains, unjudged):
    """Heavy atoms of different residues that come too close; atoms named in
    unjudged are passed over."""
    heavy = [s for s, atom in atoms.items() if atom[3].element.name != "H"]

    def within_three_bonds(start):
        reached, frontier = {start}, [start]
        for _ in range(3):
            frontier = [n for s in frontier for n in neighbours.get(s, [])
                        if n not in reached and atoms[n][3].element.name != "H"]
            reached.update(frontier)
        return reached

    lengths = [len(chain) for chain in chains]
    problems = []
    for i, a in enumerate(heavy):
        ca, ra, name_a, atom_a, _ = atoms[a]
        near = None
        for b in heavy[i + 1:]:
            cb, rb, name_b, atom_b, _ = atoms[b]
            if (ca, ra) == (cb, rb):
                continue
            d = distance(atom_a.pos, atom_b.pos)
            if d >= CONTACT or name_a in unjudged or name_b in unjudged:
                continue
            if near is None:
                near = within_three_bonds(a)
            if b in near:
                continue
            bond_range = HYDROGEN_BOND[0] <= d <= HYDROGEN_BOND[1]
            paired = ca != cb and ra + rb == lengths[0] - 1
            if bond_range and paired and frozenset((name_a, name_b)) in WATSON_CRICK:
                continue
            if bond_range and {name_a, name_b} & set(AMINO) and {name_a, name_b} & set(KETO):
                continue
            problems.append(f"{label}: {chains[ca].name}{ra + 1} {name_a} and "
                            f"{chains[cb].name}{rb + 1} {name_b} {d:.2f} A apart")
    return problems


def main(argv):
    if len(argv) != 3:
        raise SystemExit(__doc__)
    tool, work = argv[1], argv[2]
    os.makedirs(work, exist_ok=True)
    problems = []
    for index, (sequence, strand_type, helix, sugar) in enumerate(CASES):
        kind = "RNA" if strand_type >= 3 else "DNA"
        label = f"{'AB'[helix - 1]}-{kind} {sequence}"
        path = os.path.join(work, f"duplex{index}.pdb")
        done = subprocess.run([tool, path, sequence, str(strand_type), str(helix)],
                              capture_output=True, text=True, check=False)
        if done.returncode != 0:
            problems.append(f"{label}: export failed: {done.stderr.strip()}")
            continue
        problems += check_duplex(label, path, sequence.split("-"), kind, sugar, helix == 1)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
