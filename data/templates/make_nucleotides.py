#!/usr/bin/python3
"""Writes nucleotides.tpl, the builder's nucleotide and phosphate-linker templates.

Geometry: the DNA adenine, the A-group sugar and the A-group linker are
fixed coordinate sets in one helix frame (z the helix axis, x the two-fold
axis of a base pair).  Everything else is fitted here, after the A- and B-form
fibre models (Arnott and Hukins, Biochem. Biophys. Res. Commun. 47 (1972)
1504; Chandrasekaran and Arnott, Landolt-Boernstein VII/1b (1989)) and the
standard geometry of Parkinson et al. (Acta Cryst. D52 (1996) 57): the sugar
of the B group at the standard C2'-endo bond lengths and angles (phase 154
degrees), laid as near the fibre model's sugar as that shape allows, with
the linker phosphate placed where the standard P-O5' and
P-O3' bonds and C-O-P and O-P-O angles put it between the 5' oxygen and the
3' oxygen of the residue before (the helix step of 36 degrees and 3.375 A),
so that the phosphate moves rather than the sugar bends (its oxygens kept
clear of the sugar before), and the sugar, adenine and thymine fitted
together with their base pair across the helix axis and every heavy atom
3.4 A clear of the residues before, after and across in a built helix (the
thymine methyl of the sugar before); the bases at the
glycosidic torsion of their group (-157.2 degrees A, -98.0 degrees B) and
the standard C1'-N9 and C1'-N1 lengths, the pyrimidines and guanine with
the geometry of the free bases (Clowney et al., J. Am. Chem. Soc. 118 (1996)
509), placed so that a partner template turned half round x pairs with the
purine at 2.80-3.00 A.  Guanine lies on the five-membered ring of adenine,
whose H2 and H8 stand at the usual 1.08 A.  The free valences H5T and xx,
which stand for the hydroxyl hydrogens of the strand ends, point where the
linker phosphorus would stand, 0.96 A from their oxygen at 108.5 degrees.
Run with the system interpreter (numpy) from this folder:
    /usr/bin/python3 make_nucleotides.py > nucleotides.tpl
"""
import sys

import numpy as np

from tplwriter import element_letter, write_template

HEAD = """# The builder's nucleotide templates: entries 1-24 of the nucleotide list,
# four groups of six (DNA A helix, DNA B helix, RNA A helix, RNA B helix), each
# "A", "G", "T", "C", "U" and a phosphate linker (residue name "-").  Made by
# make_nucleotides.py after the A- and B-form fibre models (Arnott); all
# templates of a group share one helix frame, z along the helix axis.
#
# Format: "template <residue name> <atom count> <link count>", then one line
# per atom "<name> <hybrid> <free valence> <x> <y> <z>" (angstrom), then one
# line per link "<first atom> <second atom> <type>" (0-based atom indices;
# type 1 single, 2 double, 5 aromatic).  The element is the first letter of
# the name after any leading digits; a name beginning with "x" is a hydrogen.
"""

A = np.array


def unit(v):
    return v / np.linalg.norm(v)


def dihedral(a, b, c, d):
    b0, b1, b2 = a - b, c - b, d - c
    b1 = unit(b1)
    v = b0 - np.dot(b0, b1) * b1
    w = b2 - np.dot(b2, b1) * b1
    return np.degrees(np.arctan2(np.dot(np.cross(b1, v), w), np.dot(v, w)))


def angle(a, b, c):
    return np.degrees(np.arccos(np.dot(unit(a - b), unit(c - b))))


def place(a, b, c, bond, ang, torsion):
    ang, torsion = np.radians(ang), np.radians(torsion)
    bc = unit(c - b)
    n = unit(np.cross(b - a, bc))
    m = np.cross(n, bc)
    return c + bond * (-np.cos(ang) * bc + np.sin(ang) * np.cos(torsion) * m
                       + np.sin(ang) * np.sin(torsion) * n)


def fill(c, neighbours, bond):
    return c - bond * unit(sum(unit(p - c) for p in neighbours))


def methylene(c, a, b, bond=1.09):
    u = unit(unit(c - a) + unit(c - b))
    n = unit(np.cross(a - c, b - c))
    half = np.radians(109.5 / 2)
    return (c + bond * (np.cos(half) * u + np.sin(half) * n),
            c + bond * (np.cos(half) * u - np.sin(half) * n))


def rot_z(degrees):
    t = np.radians(degrees)
    return A([[np.cos(t), -np.sin(t), 0.0], [np.sin(t), np.cos(t), 0.0], [0.0, 0.0, 1.0]])


def turn_x(p):
    return A([p[0], -p[1], -p[2]])


def rotation(v):
    """Rotation matrix of a rotation vector."""
    t = np.linalg.norm(v)
    if t < 1e-12:
        return np.eye(3)
    k = v / t
    K = A([[0, -k[2], k[1]], [k[2], 0, -k[0]], [-k[1], k[0], 0]])
    return np.eye(3) + np.sin(t) * K + (1 - np.cos(t)) * K @ K


def solve(residuals, x0, iterations=400):
    """Levenberg-Marquardt with a numeric Jacobian."""
    x = np.array(x0, dtype=float)
    lam = 1e-3
    r = residuals(x)
    for _ in range(iterations):
        J = np.empty((len(r), len(x)))
        for j in range(len(x)):
            dx = np.zeros(len(x))
            dx[j] = 1e-7
            J[:, j] = (residuals(x + dx) - r) / 1e-7
        g = J.T @ r
        H = J.T @ J
        while True:
            step = np.linalg.solve(H + lam * np.diag(np.diag(H) + 1e-12), -g)
            r2 = residuals(x + step)
            if r2 @ r2 < r @ r:
                x, r = x + step, r2
                lam = max(lam / 3, 1e-12)
                break
            lam *= 4
            if lam > 1e12:
                return x
        if np.linalg.norm(step) < 1e-13:
            break
    return x


# ---------------------------------------------------------------- fixed data

SUGAR_A = [("H5T", 3.062, 8.026, -4.135), ("O5*", 4.397, 7.181, -3.881),
           ("C1*", 6.874, 4.999, -1.877), ("C2*", 7.567, 4.725, -3.208),
           ("C3*", 6.776, 5.642, -4.14), ("C4*", 6.719, 6.889, -3.258),
           ("C5*", 5.621, 7.881, -3.587), ("O4*", 6.486, 6.363, -1.919),
           ("H1*", 7.582, 4.85, -1.062), ("1H2*", 7.408, 3.687, -3.499),
           ("2H2*", 8.603, 5.059, -3.163), ("H3*", 5.766, 5.269, -4.309),
           ("H4*", 7.684, 7.395, -3.281), ("1H5*", 5.916, 8.477, -4.45),
           ("2H5*", 5.464, 8.545, -2.736), ("O3*", 7.397178, 5.90812, -5.39),
           ("xx", 6.912675, 5.09975, -6.683)]
ADENINE_A = [("N1", 5.133, 0.481, -0.167), ("C2", 6.356, 1.001, -0.262),
             ("N3", 6.725, 2.178, -0.716), ("C4", 5.654, 2.893, -1.121),
             ("C5", 4.349, 2.497, -1.086), ("C6", 4.082, 1.215, -0.578),
             ("N6", 2.849, 0.697, -0.485), ("N7", 3.525, 3.496, -1.584),
             ("C8", 4.345, 4.45, -1.9), ("N9", 5.666, 4.158, -1.647),
             ("H2", 7.158, 0.365, 0.083), ("1H6", 2.059, 1.231, -0.786),
             ("2H6", 2.719, -0.222, -0.114), ("H8", 4.021, 5.389, -2.325)]
LINKER_A = [("P", 3.062, 8.026, -4.135), ("O1P", 3.224, 8.856, -5.35),
            ("O2P", 1.891, 7.121, -4.118), ("xO1", 3.033, 8.968, -2.842),
            ("xO2", 4.397, 7.181, -3.881)]
LINKER_B = [("P", 0.3561, -9.2178, 1.8483), ("O1P", 1.3345, -9.1563, 0.7396),
            ("O2P", 0.3105, -10.489, 2.6048), ("xO1", 0.6105, -8.0019, 2.8567),
            ("xO2", -1.1044, -8.8697, 1.2953)]

# The B-group sugar of the fibre model, fitted between the fixed phosphates
# of LINKER_B: the place the standard sugar is laid near.
SUGAR_B_FIBRE = [("C1*", -2.009767894, -5.370456290, 0.142490353),
                 ("C2*", -1.983023985, -6.500361671, -0.772213521),
                 ("C3*", -2.969069106, -7.388593886, -0.140905246),
                 ("C4*", -2.812323131, -7.129061352, 1.356829648),
                 ("C5*", -2.065232091, -8.196851778, 2.134777786),
                 ("O4*", -2.136614033, -5.870549387, 1.449097355)]

HELIX = {"A": (32.7, 2.548, -157.2), "B": (36.0, 3.375, -98.0)}

PAIR_DISTANCE = 2.90
# how far finish_pairs may turn an exocyclic atom (degrees)
PAIR_TURN = 2.0
# how firmly a pyrimidine keeps its standard angles at C1' against the pairing
GLYCOSIDIC_ANGLE_WEIGHT = 1.0
# The joint fit of the B-group sugar and its bases: the weights of the
# sugar's standard angles (per degree), of its place in the fibre model and
# of its standard bonds (per angstrom): the sugar keeps its standard shape
# (Parkinson et al.) and gives way in its place.
JOINT_ANGLE_WEIGHT = 10.0
JOINT_FIBRE_WEIGHT = 1.0
JOINT_BOND_WEIGHT = 3000.0
# and of the clearances between the residues of a built helix (per angstrom)
JOINT_CLASH_WEIGHT = 100.0
# and of the angles at C1' to the bases (per degree)
JOINT_GLYCOSIDIC_WEIGHT = 10.0
# and of the base pair's hydrogen bonds (times those of pair_residuals)
JOINT_PAIR_WEIGHT = 8.0
# C1'-N9 and C1'-N1 (Parkinson et al.)
PURINE_GLYCOSIDIC = 1.461
PYRIMIDINE_GLYCOSIDIC = 1.471

# ---------------------------------------------------------------- topology

SUGAR_DNA = "H5T O5* C1* C2* C3* C4* C5* O4* H1* 1H2* 2H2* H3* H4* 1H5* 2H5* O3* xx".split()
SUGAR_DNA_LINKS = "0-1 1-6 2-3 2-7 2-8 2-g 3-4 3-9 3-10 4-5 4-11 4-15 5-6 5-7 5-12 6-13 6-14 15-16"
SUGAR_RNA = "H5T O5* C1* C2* C3* C4* C5* O4* H1* H2* O2* 2HO* H3* H4* 1H5 2H5 O3* xx".split()
SUGAR_RNA_LINKS = ("0-1 1-6 2-3 2-7 2-8 2-g 3-4 3-9 3-10 4-5 4-12 4-16 5-6 5-7 5-13 6-14 6-15 "
                   "10-11 16-17")
RNA_NAME = {"H2*": "1H2*", "1H5": "1H5*", "2H5": "2H5*"}  # RNA name -> DNA atom it stands on

BASES = {
    "A": ("N1 C2 N3 C4 C5 C6 N6 N7 C8 N9 H2 1H6 2H6 H8", "N9",
          "0-1 0=5 1=2 1-10 2-3 3=4 3-9 4-5 4-7 5-6 6-11 6-12 7=8 8-9 8-13"),
    "G": ("N1 C2 N2 N3 C4 C5 C6 O6 N7 C8 N9 H1 1H2 2H2 H8", "N9",
          "0-1 0-6 0-11 1-2 1=3 2-12 2-13 3-4 4=5 4-10 5-6 5-8 6=7 8=9 9-10 9-14"),
    "T": ("N1 C2 O2 N3 C4 O4 C5 C5M C6 H3 H6 1H5M 2H5M 3H5M", "N1",
          "0-1 0-8 1=2 1-3 3-4 3-9 4=5 4-6 6-7 6=8 7-11 7-12 7-13 8-10"),
    "TB": ("N1 C2 O2 N3 C4 O4 C5 C6 C5M H3 H6 1H5M 2H5M 3H5M", "N1",
           "0-1 0-7 1=2 1-3 3-4 3-9 4=5 4-6 6=7 6-8 7-10 8-11 8-12 8-13"),
    "C": ("N1 C2 O2 N3 C4 N4 C5 C6 1H4 2H4 H5 H6", "N1",
          "0-1 0-7 1=2 1-3 3=4 4-5 4-6 5-8 5-9 6=7 6-10 7-11"),
    "U": ("N1 C2 O2 N3 C4 O4 C5 H5 C6 H3 H6", "N1",
          "0-1 0-8 1=2 1-3 3-4 3-9 4=5 4-6 6-7 6=8 8-10"),
    "UB": ("N1 C2 O2 N3 C4 O4 C5 C6 H5 H3 H6", "N1",
           "0-1 0-7 1=2 1-3 3-4 3-9 4=5 4-6 6=7 6-8 7-10"),
}
LINKER_NAMES = "P O1P O2P xO1 xO2".split()
LINKER_LINKS = [(0, 1, 5), (0, 2, 5), (0, 3, 1), (0, 4, 1)]


def parse_links(text, glycosidic=None):
    links = []
    for token in text.split():
        for sep, kind in (("-", 1), ("=", 2), ("~", 5)):
            if sep in token:
                a, b = token.split(sep)
                b = glycosidic if b == "g" else int(b)
                links.append((int(a), b, kind))
                break
    return links


# ---------------------------------------------------------------- bases


# Ring bonds N1-C2, C2-N3, N3-C4, C4-C5, C5-C6 and the ring angles at C2, N3,
# C4 and C5 of the free bases (Clowney et al., J. Am. Chem. Soc. 118 (1996)
# 509); then the exocyclic atoms: (atom, ring atom, the ring neighbour the
# angle is measured from, bond, angle).
PYRIMIDINE_RINGS = {
    "C": ([1.397, 1.353, 1.335, 1.425, 1.339], [119.2, 119.9, 121.9, 117.4],
          [("O2", "C2", "N1", 1.240, 118.9), ("N4", "C4", "N3", 1.335, 118.0)]),
    "T": ([1.376, 1.373, 1.382, 1.445, 1.339], [114.6, 127.2, 115.2, 118.0],
          [("O2", "C2", "N1", 1.220, 123.1), ("O4", "C4", "N3", 1.228, 119.9),
           ("C5M", "C5", "C4", 1.496, 119.0)]),
    "U": ([1.379, 1.373, 1.380, 1.431, 1.337], [114.9, 127.0, 114.6, 119.7],
          [("O2", "C2", "N1", 1.218, 122.8), ("O4", "C4", "N3", 1.232, 119.4)]),
}


def turned_2d(v, degrees):
    t = np.radians(degrees)
    return A([np.cos(t) * v[0] - np.sin(t) * v[1], np.sin(t) * v[0] + np.cos(t) * v[1], 0.0])


def pyrimidine(kind):
    """Local coordinates of a pyrimidine base and its C1' anchor: the ring
    walked from N1 with the bond lengths and angles of the free base, the
    exocyclic atoms at theirs, hydrogens and C1' on the outward bisectors."""
    lengths, angles, exocyclic = PYRIMIDINE_RINGS[kind]
    ring = ["N1", "C2", "N3", "C4", "C5", "C6"]
    p = {"N1": A([0.0, 0.0, 0.0])}
    direction = A([1.0, 0.0, 0.0])
    for k in range(5):
        p[ring[k + 1]] = p[ring[k]] + lengths[k] * direction
        if k < 4:
            direction = turned_2d(direction, 180.0 - angles[k])
    centre = np.mean([p[n] for n in ring], axis=0)
    for name in ring:
        p[name] = p[name] - centre
    for name, atom, reference, bond, angle_ in exocyclic:
        u = unit(p[reference] - p[atom])
        candidates = [p[atom] + bond * turned_2d(u, s * angle_) for s in (1.0, -1.0)]
        p[name] = max(candidates, key=lambda c: np.linalg.norm(c))

    def out(atom, bond):
        k = ring.index(atom)
        return fill(p[atom], [p[ring[k - 1]], p[ring[(k + 1) % 6]]], bond)

    p["C1'"] = out("N1", PYRIMIDINE_GLYCOSIDIC)
    p["H6"] = out("C6", 1.08)
    if kind == "C":
        u = unit(p["N4"] - p["C4"])
        # 1H4 toward N3 (the Watson-Crick side), 2H4 toward C5
        for name, toward in (("1H4", "N3"), ("2H4", "C5")):
            side_dir = unit(p[toward] - p["C4"])
            side_dir = unit(side_dir - np.dot(side_dir, u) * u)
            p[name] = p["N4"] + 1.01 * (0.5 * u + np.sqrt(3) / 2 * side_dir)
        p["H5"] = out("C5", 1.08)
    else:
        p["H3"] = out("N3", 1.01)
        if kind == "T":
            for k, name in enumerate(("1H5M", "2H5M", "3H5M")):
                p[name] = place(p["C4"], p["C5"], p["C5M"], 1.09, 109.5, 90.0 + 120.0 * k)
        else:
            p["H5"] = out("C5", 1.08)
    return p


# Guanine of the free base (Clowney et al. 1996): bonds and angles.
GUANINE_BONDS = [("N1", "C2", 1.373), ("C2", "N3", 1.323), ("N3", "C4", 1.350),
                 ("C4", "C5", 1.379), ("C5", "C6", 1.419), ("C6", "N1", 1.391),
                 ("C5", "N7", 1.388), ("N7", "C8", 1.305), ("C8", "N9", 1.374),
                 ("N9", "C4", 1.375), ("C2", "N2", 1.341), ("C6", "O6", 1.237)]
GUANINE_ANGLES = [("C6", "N1", "C2", 125.1), ("N1", "C2", "N3", 123.9), ("C2", "N3", "C4", 111.9),
                  ("N3", "C4", "C5", 128.6), ("C4", "C5", "C6", 118.8), ("C5", "C6", "N1", 111.5),
                  ("C4", "C5", "N7", 110.8), ("C5", "N7", "C8", 104.3), ("N7", "C8", "N9", 113.1),
                  ("C8", "N9", "C4", 106.4), ("N9", "C4", "C5", 105.4), ("N3", "C4", "N9", 126.0),
                  ("C6", "C5", "N7", 130.4), ("N1", "C2", "N2", 116.2), ("N3", "C2", "N2", 119.9),
                  ("N1", "C6", "O6", 119.9), ("C5", "C6", "O6", 128.6)]
IMIDAZOLE = ["N7", "C8", "N9", "C4", "C5"]


def guanine_from(adenine):
    """Guanine at the free base's geometry, fitted flat in the plane of the
    adenine and laid on its five-membered ring (names to positions)."""
    names = ["N1", "C2", "N3", "C4", "C5", "C6", "N7", "C8", "N9", "O6", "N2"]
    g = {n: adenine[n] for n in ("N1", "C2", "N3", "C4", "C5", "C6", "N7", "C8", "N9")}
    g["O6"] = fill(g["C6"], [g["N1"], g["C5"]], 1.23)
    g["N2"] = fill(g["C2"], [g["N1"], g["N3"]], 1.34)
    origin = g["C4"]
    e1 = unit(g["C5"] - g["N1"])
    e2 = unit(g["N3"] - g["N1"] - np.dot(g["N3"] - g["N1"], e1) * e1)
    flat = lambda x: {n: origin + x[2 * k] * e1 + x[2 * k + 1] * e2 for k, n in enumerate(names)}

    def residuals(x):
        q = flat(x)
        res = [100.0 * (np.linalg.norm(q[a] - q[b]) - d) for a, b, d in GUANINE_BONDS]
        res += [angle(q[a], q[b], q[c]) - t for a, b, c, t in GUANINE_ANGLES]
        return A(res)

    x0 = np.concatenate([[np.dot(g[n] - origin, e1), np.dot(g[n] - origin, e2)] for n in names])
    q = flat(solve(residuals, x0, 2000))
    R, t = superpose([q[n] for n in IMIDAZOLE], [adenine[n] for n in IMIDAZOLE])
    g = {n: R @ v + t for n, v in q.items()}
    g["H8"] = fill(g["C8"], [g["N7"], g["N9"]], 1.08)
    g["H1"] = fill(g["N1"], [g["C2"], g["C6"]], 1.01)
    u = unit(g["N2"] - g["C2"])
    for name, toward in (("1H2", "N1"), ("2H2", "N3")):
        side_dir = unit(g[toward] - g["C2"])
        side_dir = unit(side_dir - np.dot(side_dir, u) * u)
        g[name] = g["N2"] + 1.01 * (0.5 * u + np.sqrt(3) / 2 * side_dir)
    return g


def posed(local, pose):
    R = rotation(pose[:3])
    return {n: R @ v + pose[3:] for n, v in local.items()}


def pose_residuals(local, pose, sugar, chi, glycosidic, ring_next, angle_weight,
                   anchor_weight=100.0):
    """C1' of the base on the sugar's C1*, the glycosidic torsion, and the
    two sugar angles at C1* near tetrahedral."""
    b = posed(local, pose)
    res = list(anchor_weight * (b["C1'"] - sugar["C1*"]))
    res.append(10.0 * (dihedral(sugar["O4*"], sugar["C1*"], b[glycosidic], b[ring_next]) - chi))
    res.append(angle_weight * (angle(sugar["O4*"], sugar["C1*"], b[glycosidic]) - 108.0))
    res.append(angle_weight * (angle(sugar["C2*"], sugar["C1*"], b[glycosidic]) - 114.0))
    return res


def ring_normal(base):
    return unit(np.cross(base["C2"] - base["N1"], base["C4"] - base["N1"]))


def pair_residuals(purine, pyrimidine_turned, pairs):
    """The ring pair (listed first) weighs most; the exocyclic ones weigh
    enough that the pose leaves finish_pairs little to turn.  The two bases
    lie in one plane, which two distances alone leave free to tilt."""
    coplanar = abs(np.dot(ring_normal(purine), ring_normal(pyrimidine_turned)))
    return [(20.0 if k == 0 else 12.0) *
            (np.linalg.norm(purine[a] - pyrimidine_turned[b]) - PAIR_DISTANCE)
            for k, (a, b) in enumerate(pairs)] + [20.0 * (1.0 - coplanar)]


def finish_pairs(purine, base, pairs, groups):
    """Turns each exocyclic pairing atom of the pyrimidine (with the atoms that
    hang on it) in the base plane about its ring atom, by up to 6 degrees,
    toward the pairing distance, by no more than keeps its angles standard."""
    normal = unit(np.cross(base["C2"] - base["N1"], base["C6"] - base["N1"]))
    for a, b in pairs[1:]:
        ring_atom, moving = groups[b]
        best = None
        for t in np.arange(-PAIR_TURN, PAIR_TURN, 0.001):
            R = rotation(normal * np.radians(t))
            p = R @ (base[b] - base[ring_atom]) + base[ring_atom]
            err = abs(np.linalg.norm(purine[a] - turn_x(p)) - PAIR_DISTANCE)
            if best is None or err < best[0]:
                best = (err, R)
        R = best[1]
        for name in moving:
            base[name] = R @ (base[name] - base[ring_atom]) + base[ring_atom]


EXOCYCLIC = {"O4": ("C4", ["O4"]), "O2": ("C2", ["O2"]), "N4": ("C4", ["N4", "1H4", "2H4"])}


def fit_pyrimidine(kind, purine, sugar, chi, pairs, starts=24, like=None):
    """Poses a pyrimidine on the sugar so that, turned half round x, it pairs
    with the purine.  A pyrimidine already posed (like) gives one more start:
    its ring's pose."""
    local = pyrimidine(kind)
    base_centre = np.mean([purine[n] for n in ("N1", "C4", "C5")], axis=0)
    guess = np.concatenate([np.zeros(3), turn_x(base_centre)])
    best = None
    ring = ["N1", "C2", "N3", "C4", "C5", "C6"]
    for start in range(starts + (1 if like else 0)):
        rv = np.random.default_rng(start).normal(size=3)
        x0 = guess.copy()
        x0[:3] = rv / np.linalg.norm(rv) * np.pi * (start % 6 + 1) / 6
        x0[3:] = sugar["C1*"]
        if start == starts:
            x0 = pose_of({n: local[n] for n in ring}, {n: like[n] for n in ring})

        def residuals(x):
            b = posed(local, x)
            turned = {n: turn_x(v) for n, v in b.items()}
            # the anchor held hard: the pairs pull at the base
            return A(pose_residuals(local, x, sugar, chi, "N1", "C2", GLYCOSIDIC_ANGLE_WEIGHT, 1000.0)
                     + pair_residuals(purine, turned, pairs))

        x = solve(residuals, x0)
        cost = residuals(x) @ residuals(x)
        if best is None or cost < best[0]:
            best = (cost, x)
    base = posed(local, best[1])
    finish_pairs(purine, base, pairs, EXOCYCLIC)
    base["fit"] = best[0]
    return base


def fit_purine(local, sugar, chi, others):
    """Poses a purine on the sugar at its glycosidic torsion (B group)."""
    best = None
    for start in range(24):
        rv = np.random.default_rng(100 + start).normal(size=3)
        x0 = np.concatenate([rv / np.linalg.norm(rv) * np.pi * (start % 6 + 1) / 6,
                             sugar["C1*"]])

        def residuals(x):
            return A(pose_residuals(local, x, sugar, chi, "N9", "C4", 1.0)
                     + others(posed(local, x)))

        x = solve(residuals, x0)
        cost = residuals(x) @ residuals(x)
        if best is None or cost < best[0]:
            best = (cost, x)
    return posed(local, best[1])


# ---------------------------------------------------------------- sugars


def pucker_torsions(phase, amplitude=38.0):
    """nu0..nu4 (C4'-O4'-C1'-C2', O4'-C1'-C2'-C3', C1'-C2'-C3'-C4',
    C2'-C3'-C4'-O4', C3'-C4'-O4'-C1') of a pseudorotation phase."""
    return [amplitude * np.cos(np.radians(phase + 144.0 * (j - 2))) for j in range(5)]


# Parkinson et al. (Acta Cryst. D52 (1996) 57): the C2'-endo deoxyribose and
# its phosphodiester links, the standard the B group is fitted to.
B_SUGAR_BONDS = [("O5*", "C5*", 1.440), ("C5*", "C4*", 1.511), ("C4*", "C3*", 1.528),
                 ("C3*", "O3*", 1.431), ("C4*", "O4*", 1.446), ("O4*", "C1*", 1.420),
                 ("C1*", "C2*", 1.521), ("C2*", "C3*", 1.525)]
B_SUGAR_ANGLES = [("O5*", "C5*", "C4*", 110.2), ("C5*", "C4*", "C3*", 114.7),
                  ("C5*", "C4*", "O4*", 109.4), ("C3*", "C4*", "O4*", 105.6),
                  ("C4*", "C3*", "O3*", 110.6), ("C2*", "C3*", "O3*", 110.6),
                  ("C4*", "C3*", "C2*", 103.1), ("C4*", "O4*", "C1*", 109.7),
                  ("O4*", "C1*", "C2*", 106.0), ("C1*", "C2*", "C3*", 102.5)]
# "P" is the linker's phosphorus in this residue's frame; "-O3*" and "-C3*"
# are atoms of the residue before.
LINK_BONDS = [("P", "O5*", 1.593), ("P", "-O3*", 1.607)]
LINK_ANGLES = [("C5*", "O5*", "P", 120.9), ("-C3*", "-O3*", "P", 119.7),
               ("O5*", "P", "-O3*", 104.0)]
PHOSPHATE_OXYGEN = 1.485
PHOSPHATE_OXYGEN_ANGLE = 119.6
HYDROXYL = (0.96, 108.5)
# the least distance of a phosphate oxygen from C4' of the sugar before it
PHOSPHATE_CLEARANCE = 2.8


def chiral_volume(p, centre, a, b, c):
    return np.dot(p[a] - p[centre], np.cross(p[b] - p[centre], p[c] - p[centre]))


# The sugar's stereocentres by three of their neighbours: the fit keeps the
# hand of the A group's D-deoxyribose (a free fit can reach its mirror image).
CHIRAL = [("C3*", "C2*", "C4*", "O3*"), ("C4*", "C3*", "O4*", "C5*")]


def chirality_residuals(p, reference, centres=CHIRAL):
    res = []
    for centre, a, b, c in centres:
        sign = np.sign(chiral_volume(reference, centre, a, b, c))
        res.append(100.0 * min(0.0, sign * chiral_volume(p, centre, a, b, c)))
    return res


def b_sugar(sugar_a):
    """The B-group sugar at the standard bond lengths and angles, with the
    linker phosphorus free: the phosphate goes where the standard sugar and
    the links to it put it, not the other way round."""
    twist, rise, _ = HELIX["B"]
    linker = {n: A([x, y, z]) for n, x, y, z in LINKER_B}
    unstep = lambda p: rot_z(-twist) @ (p - A([0.0, 0.0, rise]))
    before = lambda p: rot_z(twist) @ p + A([0.0, 0.0, rise])
    start = {"O5*": linker["xO2"], "O3*": unstep(linker["xO1"]), "P": linker["P"]}
    free = ["C5*", "C4*", "C3*", "O4*", "C1*", "C2*", "O5*", "O3*", "P"]
    nu = pucker_torsions(154.0)
    torsions = [("C4*", "O4*", "C1*", "C2*", nu[0]), ("O4*", "C1*", "C2*", "C3*", nu[1]),
                ("C1*", "C2*", "C3*", "C4*", nu[2]), ("C2*", "C3*", "C4*", "O4*", nu[3]),
                ("C3*", "C4*", "O4*", "C1*", nu[4])]

    def unpack(x):
        p = {}
        for k, name in enumerate(free):
            p[name] = x[3 * k:3 * k + 3]
        for name in ("O3*", "C3*", "C4*"):
            p["-" + name] = before(p[name])
        return p

    def residuals(x):
        return sugar_residuals(unpack(x))

    def sugar_residuals(p, angle_weight=1.0, fibre_weight=5.0, bond_weight=100.0):
        res = [bond_weight * (np.linalg.norm(p[a] - p[b]) - d) for a, b, d in B_SUGAR_BONDS + LINK_BONDS]
        res += [angle_weight * (angle(p[a], p[b], p[c]) - t)
                for a, b, c, t in B_SUGAR_ANGLES + LINK_ANGLES]
        res += [0.5 * (dihedral(p[a], p[b], p[c], p[d]) - t) for a, b, c, d, t in torsions]
        # the sugar stays where the fibre model has it, as near as its
        # standard shape allows, and gamma gauche+
        for name, x, y, z in SUGAR_B_FIBRE:
            res += list(fibre_weight * (p[name] - A([x, y, z])))
        res.append(0.05 * (dihedral(p["O5*"], p["C5*"], p["C4*"], p["C3*"]) - 36.0))
        res += chirality_residuals(p, src)
        # the phosphate's oxygens keep their distance from the sugar before
        for oxygen in phosphate_oxygens(p["P"], p["O5*"], p["-O3*"]):
            res.append(30.0 * min(0.0, np.linalg.norm(oxygen - p["-C4*"]) - PHOSPHATE_CLEARANCE))
        return A(res)

    # start from the A-group sugar turned and shifted onto the linker's 5' oxygen
    src = {n: A([x, y, z]) for n, x, y, z in sugar_a}
    turn = np.degrees(np.arctan2(start["O5*"][1], start["O5*"][0])
                      - np.arctan2(src["O5*"][1], src["O5*"][0]))
    shift = A([0.0, 0.0, start["O5*"][2] - src["O5*"][2]])
    x0 = np.concatenate([start[n] if n in start else rot_z(turn) @ src[n] + shift for n in free])
    p = finish_sugar(unpack(solve(residuals, x0, 2000)), src)
    p["fit"] = residuals(np.concatenate([p[n] for n in free]))
    p["unpack"] = unpack
    p["residuals"] = sugar_residuals
    p["free"] = free
    return p


def hydroxyl_hydrogen(a, c, o, toward):
    """The hydrogen of the hydroxyl c-o (a bonded to c), at the standard
    length and angle and the torsion of the bond o-toward it stands for."""
    return place(a, c, o, HYDROXYL[0], HYDROXYL[1], dihedral(a, c, o, toward))


def end_hydrogens(p, phosphorus, twist, rise):
    """H5T and xx, the free valences that stand for the strand ends'
    hydroxyl hydrogens, pointing where the linker phosphorus would be."""
    after = lambda q: rot_z(-twist) @ q - A([0.0, 0.0, rise])
    p["H5T"] = hydroxyl_hydrogen(p["C4*"], p["C5*"], p["O5*"], phosphorus)
    p["xx"] = hydroxyl_hydrogen(p["C4*"], p["C3*"], p["O3*"], after(phosphorus))


def phosphate_oxygens(P, o5, o3):
    """The phosphate's two terminal oxygens: in the plane that bisects its
    two ester bonds, at the standard length and angle."""
    u, v = unit(o5 - P), unit(o3 - P)
    bisector = -unit(u + v)
    normal = unit(np.cross(u, v))
    half = np.radians(PHOSPHATE_OXYGEN_ANGLE / 2)
    return [P + PHOSPHATE_OXYGEN * (np.cos(half) * bisector + s * np.sin(half) * normal)
            for s in (1.0, -1.0)]


def linker_atoms(p, twist, rise):
    """The linker of a group in its owner's frame: the phosphorus, its two
    oxygens in the plane between its two ester oxygens, and its free
    valences on the 3' oxygen of the residue before and the 5' oxygen."""
    before = lambda q: rot_z(twist) @ q + A([0.0, 0.0, rise])
    P, o5, o3 = p["P"], p["O5*"], before(p["O3*"])
    op = phosphate_oxygens(P, o5, o3)
    return [("P",) + tuple(P), ("O1P",) + tuple(op[0]), ("O2P",) + tuple(op[1]),
            ("xO1",) + tuple(o3), ("xO2",) + tuple(o5)]


def finish_sugar(p, src):
    """The hydrogens of the B-group sugar but H1*, which waits for the base."""
    p["H1*"] = None  # placed with the base
    p["1H2*"], p["2H2*"] = methylene(p["C2*"], p["C1*"], p["C3*"])
    if dihedral(p["O3*"], p["C3*"], p["C2*"], p["2H2*"]) ** 2 > \
            dihedral(p["O3*"], p["C3*"], p["C2*"], p["1H2*"]) ** 2:
        p["1H2*"], p["2H2*"] = p["2H2*"], p["1H2*"]  # 2H2* cis to O3*, as in the A group
    p["H3*"] = fill(p["C3*"], [p["C2*"], p["C4*"], p["O3*"]], 1.09)
    p["H4*"] = fill(p["C4*"], [p["C3*"], p["C5*"], p["O4*"]], 1.09)
    p["1H5*"], p["2H5*"] = methylene(p["C5*"], p["O5*"], p["C4*"])
    if np.sign(dihedral(p["C3*"], p["C4*"], p["C5*"], p["1H5*"])) != \
            np.sign(dihedral(src["C3*"], src["C4*"], src["C5*"], src["1H5*"])):
        p["1H5*"], p["2H5*"] = p["2H5*"], p["1H5*"]  # the same hand as in the A group
    return p


def superpose(src, dst):
    """Rotation and shift that carry the points src onto dst (least squares)."""
    src, dst = A(src), A(dst)
    cs, cd = src.mean(axis=0), dst.mean(axis=0)
    H = (src - cs).T @ (dst - cd)
    U, _, Vt = np.linalg.svd(H)
    d = np.sign(np.linalg.det(Vt.T @ U.T))
    R = Vt.T @ np.diag([1, 1, d]) @ U.T
    return R, cd - R @ cs


def ribose(sugar):
    """The RNA sugar: O2* where 2H2* points, its hydrogen trans to C1*."""
    p = dict(sugar)
    p["O2*"] = p["C2*"] + 1.43 * unit(p["2H2*"] - p["C2*"])
    p["2HO*"] = place(p["C1*"], p["C2*"], p["O2*"], 0.96, 109.5, 180.0)
    return p


# ---------------------------------------------------------------- groups


def pair_b_group(sugar, local, chi, flat):
    """Refits the B sugar together with an adenine and a thymine pose so that
    both bases sit at their glycosidic torsion and regular angles and pair."""
    adenine = fit_purine(local, sugar, chi, flat)
    free, unpack, sugar_residuals = sugar["free"], sugar["unpack"], sugar["residuals"]
    twist, rise, _ = HELIX["B"]
    thymine_local = pyrimidine("T")
    thymine = fit_pyrimidine("T", adenine, sugar, chi, [("N1", "N3"), ("N6", "O4")], 6)
    pose_a = pose_of(local, adenine)
    pose_t = pose_of(thymine_local, thymine)
    pairs = [("N1", "N3"), ("N6", "O4")]

    def residuals(x):
        p = unpack(x[:27])
        a = posed(local, x[27:33])
        t = posed(thymine_local, x[33:39])
        turned = {n: turn_x(v) for n, v in t.items()}
        # the sugar's standard bonds and angles held firmly and its place
        # loosely, so that the residues of the helix keep clear of each other
        res = list(sugar_residuals(p, JOINT_ANGLE_WEIGHT, JOINT_FIBRE_WEIGHT, JOINT_BOND_WEIGHT))
        res += pose_residuals(local, x[27:33], p, chi, "N9", "C4", JOINT_GLYCOSIDIC_WEIGHT,
                              1000.0) + flat(a)
        # the thymine as fit_pyrimidine poses it on this sugar, so that the
        # clearances hold for the thymine the group keeps
        res += pose_residuals(thymine_local, x[33:39], p, chi, "N1", "C2",
                              JOINT_GLYCOSIDIC_WEIGHT, 1000.0)
        res += list(JOINT_PAIR_WEIGHT * A(pair_residuals(a, turned, pairs)))
        glycosidic = dict(p, N9=a["N9"])
        res += chirality_residuals(glycosidic, reference, [("C1*", "C2*", "O4*", "N9")])
        res += clash_residuals(p, a, t, twist, rise, JOINT_CLASH_WEIGHT)
        return A(res)

    reference = {n: A([xx, y, z]) for n, xx, y, z in SUGAR_A}
    reference.update({n: A([xx, y, z]) for n, xx, y, z in ADENINE_A})
    x0 = np.concatenate([np.concatenate([sugar[n] for n in free]), pose_a, pose_t])
    x = solve(residuals, x0, 3000)
    src = {n: A([xx, y, z]) for n, xx, y, z in SUGAR_A}
    fitted = finish_sugar(unpack(x[:27]), src)
    sys.stderr.write("B group joint fit: %s\n" % np.round(residuals(x), 2))
    thymine = posed(thymine_local, x[33:39])
    finish_pairs(posed(local, x[27:33]), thymine, pairs, EXOCYCLIC)
    return fitted, posed(local, x[27:33]), thymine


# The least distance the B-group fit leaves between two heavy atoms of
# different residues in a built helix, but the links between them and the
# Watson-Crick pairs (a margin over the 3.0 A a built duplex must keep).
CONTACT = 3.4
SUGAR_HEAVY = ["O5*", "C5*", "C4*", "O4*", "C3*", "O3*", "C2*", "C1*"]
# atoms of a residue and of the one after it in the strand that the
# phosphodiester link holds within three bonds of each other
LINK_NEAR = ({("O3*", x) for x in ("P", "O1P", "O2P", "O5*", "C5*")} |
             {("C3*", x) for x in ("P", "O1P", "O2P", "O5*")} | {("C2*", "P"), ("C4*", "P")})
WATSON_CRICK = {("N1", "N3"), ("N6", "O4"), ("N3", "N1"), ("O4", "N6")}


def residue_heavy_atoms(p, base, twist, rise):
    """The heavy atoms of one residue: its sugar, its linker phosphate and a base."""
    before = lambda q: rot_z(twist) @ q + A([0.0, 0.0, rise])
    atoms = {n: p[n] for n in SUGAR_HEAVY}
    atoms["P"] = p["P"]
    atoms["O1P"], atoms["O2P"] = phosphate_oxygens(p["P"], p["O5*"], before(p["O3*"]))
    atoms.update({n: v for n, v in base.items() if element_letter(n) != "H" and n != "C1'"})
    return atoms


def clash_residuals(p, adenine, thymine, twist, rise, weight=30.0):
    """Heavy atoms of neighbouring residues in the helix kept CONTACT apart:
    a residue and the one before it in its strand, and the residues of the
    other strand one step up, one step down and opposite it."""
    R = rot_z(twist)
    shift = A([0.0, 0.0, rise])
    flip = np.diag([1.0, -1.0, -1.0])
    res = []
    residues = [residue_heavy_atoms(p, b, twist, rise) for b in (adenine, thymine)]
    for i, here in enumerate(residues):
        names1 = list(here)
        x1 = A([here[n] for n in names1])
        for j, there in enumerate(residues):
            names2 = list(there)
            x2 = A([there[n] for n in names2])
            up = x2 @ R.T + shift
            down = (x2 - shift) @ R
            near = A([[(n2, n1) in LINK_NEAR for n2 in names2] for n1 in names1])
            paired = A([[(n1, n2) in WATSON_CRICK or i == j for n2 in names2] for n1 in names1])
            for other, skip in ((up, near), (up @ flip, None), (down @ flip, None),
                                (x2 @ flip, paired)):
                d = np.linalg.norm(x1[:, None, :] - other[None, :, :], axis=2) - CONTACT
                d = np.minimum(d, 0.0)
                if skip is not None:
                    d = np.where(skip, 0.0, d)
                res.append(d.ravel())
    return list(weight * np.concatenate(res))


def pose_of(local, placed):
    """The rotation vector and shift that carry local onto placed."""
    names = [n for n in local if n in placed]
    R, t = superpose([local[n] for n in names], [placed[n] for n in names])
    angle_ = np.arccos(np.clip((np.trace(R) - 1) / 2, -1, 1))
    if angle_ < 1e-9:
        return np.concatenate([np.zeros(3), t])
    axis = A([R[2, 1] - R[1, 2], R[0, 2] - R[2, 0], R[1, 0] - R[0, 1]]) / (2 * np.sin(angle_))
    return np.concatenate([axis * angle_, t])


def build_group(helix):
    twist, rise, chi = HELIX[helix]
    sugar = {n: A([x, y, z]) for n, x, y, z in SUGAR_A}
    adenine = glycosidic_length({n: A([x, y, z]) for n, x, y, z in ADENINE_A}, sugar["C1*"])
    if helix == "B":
        # the A-group adenine, carried as a rigid body with its C1', is posed
        # on the B sugar with its plane across the helix axis
        local = dict(adenine)
        local["C1'"] = sugar["C1*"]  # the glycosidic bond as a rigid part

        def flat(b):
            n = unit(np.cross(b["C5"] - b["N1"], b["N3"] - b["N1"]))
            return [100.0 * np.hypot(n[0], n[1])]

        sugar = b_sugar(SUGAR_A)
        # the thymine of the joint fit, whose clearances it holds
        sugar, adenine, thymine = pair_b_group(sugar, local, chi, flat)
        adenine.pop("C1'")
    else:
        thymine = fit_pyrimidine("T", adenine, sugar, chi, [("N1", "N3"), ("N6", "O4")])
    uracil = fit_pyrimidine("U", adenine, sugar, chi, [("N1", "N3"), ("N6", "O4")])
    guanine = guanine_from(adenine)
    cytosine = fit_pyrimidine("C", guanine, sugar, chi,
                              [("N1", "N3"), ("O6", "N4"), ("N2", "O2")], like=thymine)
    for b in (thymine, uracil, cytosine):
        b.pop("C1'")
        b.pop("fit", None)
    if sugar.get("H1*") is None:
        sugar["H1*"] = fill(sugar["C1*"], [sugar["O4*"], sugar["C2*"], adenine["N9"]], 1.09)
    if helix == "B":
        linker_table = linker_atoms(sugar, twist, rise)
    else:
        linker_table = LINKER_A
        sugar["P"] = A(LINKER_A[0][1:])
    end_hydrogens(sugar, sugar["P"], twist, rise)
    bases = {"A": adenine, "G": guanine, "T": thymine, "C": cytosine, "U": uracil}
    return sugar, bases, linker_table


def glycosidic_length(base, c1):
    """The base moved along its glycosidic bond to the standard length."""
    direction = unit(base["N9"] - c1)
    shift = (PURINE_GLYCOSIDIC - np.linalg.norm(base["N9"] - c1)) * direction
    return {n: v + shift for n, v in base.items()}


def hybrids(names, block_start, links):
    codes = []
    for i, name in enumerate(names):
        if element_letter(name) == "H":
            codes.append(1)
        elif i >= block_start and name != "C5M":
            codes.append(3)
        elif name in ("O1P", "O2P"):
            codes.append(3)
        else:
            codes.append(4)
    return codes


def nucleotide(sugar, bases, rna, base, helix, entry):
    names = SUGAR_RNA if rna else SUGAR_DNA
    sugar_links = SUGAR_RNA_LINKS if rna else SUGAR_DNA_LINKS
    key = base + "B" if helix == "B" and base in ("T", "U") else base
    base_names, glycosidic, base_links = BASES[key]
    base_names = base_names.split()
    start = len(names)
    sugar_xyz = ribose(sugar) if rna else sugar
    xyz = [sugar_xyz[RNA_NAME.get(n, n)] if n not in sugar_xyz else sugar_xyz[n] for n in names]
    block = bases[base]
    out_names = list(base_names)
    if base == "A" and entry in (7, 19):
        if entry == 7:
            # entry 7 lists the amino hydrogens in the other order
            out_names[11], out_names[12] = "2H6", "1H6"
            base_xyz = [block[n] for n in out_names]
        else:
            # entry 19 keeps the block order of entry 7 and the usual names
            order = list(base_names)
            order[11], order[12] = "2H6", "1H6"
            base_xyz = [block[n] for n in order]
    else:
        base_xyz = [block[n] for n in base_names]
    links = parse_links(sugar_links, start + base_names.index(glycosidic))
    links += [(a + start, b + start, k) for a, b, k in parse_links(base_links)]
    all_names = names + out_names
    free = [1 if n in ("H5T", "xx") else 0 for n in all_names]
    write_template(base, all_names, hybrids(all_names, start, links), free,
                   xyz + base_xyz, links)


def linker(table):
    xyz = [A([x, y, z]) for _, x, y, z in table]
    free = [0, 0, 0, 1, 1]
    write_template("-", LINKER_NAMES, [4, 3, 3, 1, 1], free, xyz, LINKER_LINKS)


def main():
    print(HEAD, end="")
    groups = {h: build_group(h) for h in ("A", "B")}
    entry = 1
    for rna in (False, True):
        for helix in ("A", "B"):
            sugar, bases, linker_table = groups[helix]
            for base in ("A", "G", "T", "C", "U"):
                nucleotide(sugar, bases, rna, base, helix, entry)
                entry += 1
            linker(linker_table)
            entry += 1


if __name__ == "__main__":
    main()
