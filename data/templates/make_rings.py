#!/usr/bin/python3
"""Writes Rings.txt, the builder's ring templates (entries 0..13).

Construction: cyclohexane (4, 5) is a fixed chair.  Cyclopropane is a regular
triangle; cyclobutane a D2d-puckered square; cyclopentane an envelope relaxed
by damped least squares until its bonds lie in 1.5345-1.5385 and its ring
angles in 103.0-105.9 degrees.  Their CH2 hydrogens lie in the plane that bisects the ring angle, at
the stated H-C-H angle.  Benzene, naphthalene, anthracene and phenanthrene
are regular hexagons fused edge to edge on a hexagonal lattice, each
hydrogen radial from the centre of its ring.  Entries 1-4, 6-8 and 10 are
then turned so that the attachment hydrogen (atom 0) sits at the origin
and its carbon on +z; the variants 5, 9, 11, 12 reuse their base's
coordinates and differ only in which link comes first; phenanthrene lies
in the xz plane in a frame of its own.
Run with the system interpreter (numpy) from this folder:
    /usr/bin/python3 make_rings.py > Rings.txt
"""
import math

import numpy as np

HEAD = """# Ring templates of the builder, one block per entry 0..13 in order.
# Made by make_rings.py, which names the construction of each geometry.
# entry <number> <ring name, - for none>
# atom <name> <element> <hybrid> <free valence 0/1> <x> <y> <z>   (Angstrom)
# link <atom index> <atom index> <bond type>
# Link 0 is the attachment link; entry 13 has its five at links 0..4."""

CYCLOHEXANE = [
    ("H1", 0.000000, 0.000000, 0.000000), ("C1", 0.000000, 0.000000, 1.080000),
    ("C3", 0.142489, 1.549675, 3.051220), ("C5", -1.520266, -0.332546, 3.051220),
    ("C4", -1.264927, 1.117437, 3.492757), ("C6", -1.407415, -0.432239, 1.521539),
    ("C2", 0.255340, 1.449982, 1.521538), ("H6", 0.912330, 0.978367, 3.548566),
    ("H10", -0.858363, -1.026040, 3.548566), ("H7", -2.025518, 1.789343, 3.123375),
    ("H11", -2.177256, 0.139069, 1.024192), ("H3", -0.406563, 2.143476, 1.024192),
    ("H2", 0.760592, -0.671907, 1.449383), ("H5", 0.238674, 2.595773, 3.301877),
    ("H9", -2.546511, -0.557029, 3.301878), ("H8", -1.264926, 1.117436, 4.572758),
    ("H12", -1.503600, -1.478337, 1.270881), ("H4", 1.281585, 1.674465, 1.270880),
]

# Atom orders and link orders ("-" single, "=" double, ":" aromatic).
TEMPLATES = {
    1: ("cyclopropane", "H1 C1 C2 C3 H2 H3 H4 H5 H6",
        "H1-C1 C1-H2 C1-C2 C1-C3 C2-H3 C2-H4 C2-C3 C3-H5 C3-H6"),
    2: ("cyclobutane", "H2 C1 C2 C4 C3 H6 H5 H1 H7 H8 H3 H4",
        "H2-C1 C1-H1 C1-C2 C1-C4 C2-H3 C2-H4 C2-C3 C4-H7 C4-H8 C4-C3 C3-H6 C3-H5"),
    3: ("cyclopentane", "H1 C1 C2 C3 C4 C5 H2 H3 H4 H6 H5 H7 H8 H9 H10",
        "H1-C1 C1-H2 C1-C2 C1-C5 C2-H3 C2-H4 C2-C3 C3-H6 C3-H5 C3-C4 C4-H7 C4-H8 "
        "C4-C5 C5-H9 C5-H10"),
    4: ("cyclohexane", " ".join(a[0] for a in CYCLOHEXANE),
        "H1-C1 C1-H2 C1-C6 C1-C2 C3-H6 C3-H5 C3-C4 C3-C2 C5-H10 C5-H9 C5-C6 C5-C4 "
        "C4-H7 C4-H8 C6-H11 C6-H12 C2-H3 C2-H4"),
    6: ("benzene", "H1 C1 C4 C2 C6 C5 C3 H2 H6 H5 H3 H4",
        "H1-C1 C1=C6 C6-C5 C4=C5 C4-C3 C2=C3 C1-C2 C5-H5 C3-H3 C4-H4 C2-H2 C6-H6"),
    8: ("naphthalene", "H1 C1 H6 C6 C3 C5 C2 C4 C10 H2 H7 H3 C9 H10 H9 C8 H8 C7",
        "H1-C1 C1:C6 C1:C2 C6:C5 C5:C4 C3:C2 C3:C4 C10:C5 C4:C7 C10:C9 C9:C8 C8:C7 "
        "H6-C6 C3-H3 C2-H2 C10-H10 H7-C7 C8-H8 C9-H9"),
    10: ("anthracene",
         "H1 C1 H6 C6 C3 C5 C2 C4 C10 H2 H7 H3 C9 H10 C14 C8 H11 C7 C13 H14 H13 C12 H12 C11",
         "H1-C1 C1:C6 C1:C2 C6:C5 C5:C4 C3:C2 C3:C4 C10:C5 C4:C7 C10:C9 C9:C8 C8:C7 "
         "C14:C9 C14:C13 C13:C12 C8:C11 C12:C11 H6-C6 C3-H3 C2-H2 C10-H10 H7-C7 "
         "C14-H14 C13-H13 C12-H12 H11-C11"),
    13: ("phenanthrene",
         "H1 C1 H6 C6 C3 C5 C2 C4 C10 H2 H11 H3 C9 H10 H9 C8 C14 C7 C13 H14 H13 C12 H12 C11",
         "H1-C1 H6-C6 C10-H10 C3-H3 C2-H2 C1:C6 C1:C2 C6:C5 C5:C4 C3:C2 C3:C4 C10:C5 "
         "C4:C7 C10:C9 C8:C7 C14:C13 C13:C12 C12:C11 C11:C7 C8:C14 C9:C8 H11-C11 "
         "C9-H9 C13-H13 C12-H12 C14-H14"),
}

BOND_TYPES = {"-": 1, "=": 2, ":": 5}


def unit(v):
    return v / np.linalg.norm(v)


def parse_links(text):
    links = []
    for token in text.split():
        for sign, bond_type in BOND_TYPES.items():
            if sign in token:
                a, b = token.split(sign)
                links.append((a, b, bond_type))
    return links


def ring_hydrogens(carbon, left, right, length, hch_degrees):
    """Two hydrogens of a ring CH2 in the plane bisecting the ring angle."""
    outward = unit(2 * carbon - left - right)
    normal = unit(np.cross(left - carbon, right - carbon))
    half = math.radians(hch_degrees) / 2
    return (carbon + length * (math.cos(half) * outward + math.sin(half) * normal),
            carbon + length * (math.cos(half) * outward - math.sin(half) * normal))


def to_attachment_frame(positions, hydrogen, carbon):
    """Turns and shifts every position so that the hydrogen lies at the
    origin and the carbon on +z."""
    h = positions[hydrogen]
    axis = unit(positions[carbon] - h)
    z = np.array([0.0, 0.0, 1.0])
    v = np.cross(axis, z)
    c = float(np.dot(axis, z))
    if np.linalg.norm(v) < 1e-12:
        rotation = np.eye(3) if c > 0 else np.diag([1.0, -1.0, -1.0])
    else:
        k = np.array([[0, -v[2], v[1]], [v[2], 0, -v[0]], [-v[1], v[0], 0]])
        rotation = np.eye(3) + k + k @ k / (1 + c)
    return {name: rotation @ (p - h) for name, p in positions.items()}


def saturated_ring(carbons, cc_hydrogen_pairs, ch, hch):
    """Hydrogens for every ring carbon; carbons in ring order."""
    positions = {}
    n = len(carbons)
    for i, (name, p) in enumerate(carbons):
        positions[name] = p
        left = carbons[i - 1][1]
        right = carbons[(i + 1) % n][1]
        h_a, h_b = ring_hydrogens(p, left, right, ch, hch)
        first, second = cc_hydrogen_pairs[name]
        positions[first] = h_a
        positions[second] = h_b
    return positions


def cyclopropane():
    r = 1.559 / math.sqrt(3)
    carbons = [("C%d" % (i + 1), np.array([r * math.cos(a), r * math.sin(a), 0.0]))
               for i, a in enumerate(np.radians([0, 120, 240]))]
    pairs = {"C1": ("H1", "H2"), "C2": ("H3", "H4"), "C3": ("H5", "H6")}
    return saturated_ring(carbons, pairs, 1.080, 116.0)


def cyclobutane():
    # D2d pucker: side 1.564, ring angle 88.8 degrees.
    side = 1.564
    cos_angle = math.cos(math.radians(88.8))
    h = math.sqrt(cos_angle * side * side / 4)
    r = math.sqrt((side * side - 4 * h * h) / 2)
    carbons = [("C1", np.array([r, 0, h])), ("C2", np.array([0, r, -h])),
               ("C3", np.array([-r, 0, h])), ("C4", np.array([0, -r, -h]))]
    pairs = {"C1": ("H2", "H1"), "C2": ("H3", "H4"), "C3": ("H6", "H5"), "C4": ("H7", "H8")}
    return saturated_ring(carbons, pairs, 1.080, 109.5)


def band(value, low, high):
    """How far the value lies outside [low, high]; 0 inside."""
    return min(value - low, 0.0) + max(value - high, 0.0)


def relaxed_pentagon(sides, angles):
    """A puckered five-ring whose bonds and ring angles lie in the given
    bands, by damped least squares from an envelope."""
    start = [np.array([math.cos(a), math.sin(a), 0.0]) * 1.31
             for a in np.radians(np.arange(5) * 72.0)]
    start[0][2] = 0.35
    x = np.concatenate(start)

    def residuals(flat):
        p = flat.reshape(5, 3)
        out = []
        for i in range(5):
            a, b, c = p[i - 1], p[i], p[(i + 1) % 5]
            out.append(20.0 * band(np.linalg.norm(b - c), *sides))
            u, v = unit(a - b), unit(c - b)
            degrees = math.degrees(math.acos(np.clip(np.dot(u, v), -1, 1)))
            out.append(band(degrees, *angles) / 57.3)
        return np.array(out)

    for _ in range(300):
        r = residuals(x)
        jac = np.zeros((len(r), len(x)))
        for j in range(len(x)):
            step = np.zeros(len(x))
            step[j] = 1e-7
            jac[:, j] = (residuals(x + step) - r) / 1e-7
        # damped Gauss-Newton: the ring may turn and shift freely
        damped = jac.T @ jac + 1e-3 * np.eye(len(x))
        x = x - np.linalg.solve(damped, jac.T @ r)
    return x.reshape(5, 3)


def cyclopentane():
    ring = relaxed_pentagon((1.5345, 1.5385), (103.0, 105.9))
    carbons = [("C%d" % (i + 1), ring[i]) for i in range(5)]
    pairs = {"C1": ("H1", "H2"), "C2": ("H3", "H4"), "C3": ("H6", "H5"), "C4": ("H7", "H8"),
             "C5": ("H9", "H10")}
    return saturated_ring(carbons, pairs, 1.11614, 109.5)


def six_cycles(carbons, bonds):
    neighbours = {c: set() for c in carbons}
    for a, b in bonds:
        neighbours[a].add(b)
        neighbours[b].add(a)
    cycles = []
    seen = set()
    for start in carbons:
        stack = [[start]]
        while stack:
            path = stack.pop()
            if len(path) == 6:
                if start in neighbours[path[-1]] and frozenset(path) not in seen:
                    seen.add(frozenset(path))
                    cycles.append(path)
                continue
            for n in neighbours[path[-1]]:
                if n not in path:
                    stack.append(path + [n])
    return cycles


def fused_hexagons(carbons, bonds, side):
    """Regular hexagons fused edge to edge: 2-D positions and ring centres."""
    cycles = six_cycles(carbons, bonds)
    pos = {}
    centres = []
    first = cycles[0]
    for k, name in enumerate(first):
        a = math.radians(90 + 60 * k)
        pos[name] = np.array([side * math.cos(a), side * math.sin(a)])
    centres.append((set(first), np.zeros(2)))
    placed = [first]
    pending = cycles[1:]
    while pending:
        for original in pending:
            cycle = original
            for old_set, old_centre in centres:
                shared = [c for c in cycle if c in old_set]
                if len(shared) == 2:
                    break
            else:
                continue
            i = cycle.index(shared[0])
            if cycle[(i + 1) % 6] != shared[1]:
                cycle = list(reversed(cycle))
                i = cycle.index(shared[0])
            a, b = pos[cycle[i]], pos[cycle[(i + 1) % 6]]
            centre = a + b - old_centre
            u, v = a - centre, b - centre
            turn = math.atan2(u[0] * v[1] - u[1] * v[0], float(np.dot(u, v)))
            rot = np.array([[math.cos(turn), -math.sin(turn)], [math.sin(turn), math.cos(turn)]])
            current = b
            for step in range(2, 6):
                current = centre + rot @ (current - centre)
                pos[cycle[(i + step) % 6]] = current
            centres.append((set(cycle), centre))
            placed.append(cycle)
            pending.remove(original)
            break
    return pos, centres


def aromatic(atoms, links, side, ch):
    carbons = [a for a in atoms if a.startswith("C")]
    bonds = [(a, b) for a, b, _ in links if a.startswith("C") and b.startswith("C")]
    pos2, centres = fused_hexagons(carbons, bonds, side)
    for a, b, _ in links:
        if a.startswith("H") or b.startswith("H"):
            h, c = (a, b) if a.startswith("H") else (b, a)
            centre = next(cen for members, cen in centres if c in members)
            pos2[h] = pos2[c] + ch * unit(pos2[c] - centre)
    return pos2


def in_yz_plane(pos2):
    return {n: np.array([0.0, p[0], p[1]]) for n, p in pos2.items()}


def in_xz_plane(pos2, shift):
    return {n: np.array([p[0] + shift[0], 0.0, p[1] + shift[1]]) for n, p in pos2.items()}


def geometry(entry, atoms, links):
    if entry == 1:
        return to_attachment_frame(cyclopropane(), "H1", "C1")
    if entry == 2:
        return to_attachment_frame(cyclobutane(), "H2", "C1")
    if entry == 3:
        return to_attachment_frame(cyclopentane(), "H1", "C1")
    if entry == 4:
        return {a[0]: np.array(a[1:]) for a in CYCLOHEXANE}
    if entry == 6:
        positions = to_attachment_frame(
            in_yz_plane(aromatic(atoms, links, 1.3861805, 1.075606)), "H1", "C1")
        # The para axis to the last digit of the stored values.
        positions["C4"][2] = 3.847967
        positions["H4"][2] = 4.923574
        return positions
    if entry == 8:
        return to_attachment_frame(in_yz_plane(aromatic(atoms, links, 1.400, 1.086)), "H1", "C1")
    if entry == 10:
        return to_attachment_frame(in_yz_plane(aromatic(atoms, links, 1.399, 1.086)), "H1", "C1")
    return in_xz_plane(aromatic(atoms, links, 1.400, 1.100), (1.25, 2.5))


def fmt(v):
    text = "%.6f" % v
    return "0.000000" if text == "-0.000000" else text


def write_entry(number, name, atoms, links, positions):
    print("entry %d %s" % (number, name))
    for atom in atoms:
        element, hybrid, flag = (1, 1, 1) if atom.startswith("H") else (6, 0, 0)
        if element == 6:
            hybrid = 4 if number <= 5 else 3
        p = positions[atom]
        print("atom %s %d %d %d %s %s %s" % (atom, element, hybrid, flag, fmt(p[0]), fmt(p[1]),
                                            fmt(p[2])))
    index = {a: i for i, a in enumerate(atoms)}
    for a, b, bond_type in links:
        print("link %d %d %d" % (index[a], index[b], bond_type))


def moved_to_front(links, label):
    a, b = label.split("-")
    link = next(l for l in links if (l[0], l[1]) == (a, b))
    return [link] + [l for l in links if l != link]


def main():
    print(HEAD)
    print("entry 0 -")
    built = {}
    for number in (1, 2, 3, 4, 6, 8, 10, 13):
        name, atom_text, link_text = TEMPLATES[number]
        atoms = atom_text.split()
        links = parse_links(link_text)
        built[number] = (name, atoms, links, geometry(number, atoms, links))
    aromatic_benzene = [(a, b, 5 if a[0] == "C" and b[0] == "C" else t)
                        for a, b, t in built[6][2]]
    variants = {
        5: (4, "C1-H2"), 9: (8, "H6-C6"), 11: (10, "H6-C6"), 12: (10, "C10-H10"),
    }
    for number in range(1, 14):
        if number in built:
            write_entry(number, *built[number])
        elif number == 7:
            name, atoms, _, positions = built[6]
            write_entry(7, "benzene", atoms, aromatic_benzene, positions)
        else:
            base, label = variants[number]
            name, atoms, links, positions = built[base]
            write_entry(number, name, atoms, moved_to_front(links, label), positions)


if __name__ == "__main__":
    main()
