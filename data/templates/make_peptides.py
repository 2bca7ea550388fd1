#!/usr/bin/python3
"""Writes peptides.tpl, the builder's amino-acid templates.

Geometry: glycine and the alanine backbone are fixed coordinate sets (the
alanine side chain is built on its backbone like every other); every other
residue is built here from internal coordinates: the extended backbone of the
two fixed sets (N-CA 1.4155, CA-C 1.5285, N-CA-C 110.05 degrees; proline N-CA 1.453,
CA-C 1.506) and side chains from the standard bond lengths and angles of
protein refinement (Engh and Huber, Acta Cryst. A47 (1991) 392), L form,
staggered side chains.  Run with the system interpreter (numpy) from this
folder:  /usr/bin/python3 make_peptides.py > peptides.tpl
"""
import numpy as np

from tplwriter import hybrid_codes, write_template

HEAD = """# The builder's amino-acid templates: entries 1-23 of the peptide list
# (GLY ALA VAL LEU ILE SER THR CYS MET PHE TYR TRP ASP ASN GLU GLN ARG HIS LYS
# PRO, then the ASP and GLU anions and the ARG cation).  Made by
# make_peptides.py; geometry from the standard bond lengths and angles of
# protein refinement (Engh and Huber, Acta Cryst. A47 (1991) 392), extended
# backbone, L form.
#
# Format: "template <residue name> <atom count> <link count>", then one line
# per atom "<name> <hybrid> <free valence> <x> <y> <z>" (angstrom), then one
# line per link "<first atom> <second atom> <type>" (0-based atom indices;
# type 1 single, 2 double, 5 aromatic).  The element is the first letter of
# the name after any leading digits.
"""

def unit(v):
    return v / np.linalg.norm(v)


def place(a, b, c, bond, angle, torsion):
    """The point d with |cd| = bond, angle bcd = angle, dihedral abcd = torsion."""
    angle, torsion = np.radians(angle), np.radians(torsion)
    bc = unit(c - b)
    n = unit(np.cross(b - a, bc))
    m = np.cross(n, bc)
    d2 = np.array([-bond * np.cos(angle), bond * np.sin(angle) * np.cos(torsion),
                   bond * np.sin(angle) * np.sin(torsion)])
    return c + d2[0] * bc + d2[1] * m + d2[2] * n


def fill(c, neighbours, bond):
    """The direction opposite the neighbours' unit vectors (a CH, planar H)."""
    s = sum(unit(p - c) for p in neighbours)
    return c - bond * unit(s)


def methylene(c, a, b, bond=1.09):
    """Two tetrahedral hydrogens on c, bonded to a and b."""
    u = unit(unit(c - a) + unit(c - b))
    n = unit(np.cross(a - c, b - c))
    half = np.radians(109.5 / 2)
    return (c + bond * (np.cos(half) * u + np.sin(half) * n),
            c + bond * (np.cos(half) * u - np.sin(half) * n))


def methyl(ref, x, c, bond=1.09, start=180.0):
    return [place(ref, x, c, bond, 109.5, start + k * 120.0) for k in range(3)]


def planar_ring(p, cb, ca, names, local, chi2, anchor="CG"):
    """Places a flat ring system given in local 2-D coordinates (anchor at the
    origin, its outside bond along -x) on CB, turned by chi2 about CB-CG."""
    e1 = unit(p[anchor] - cb)
    ref = ca - cb
    ref = unit(ref - np.dot(ref, e1) * e1)
    t = np.radians(chi2)
    y = np.cos(t) * ref + np.sin(t) * np.cross(e1, ref)
    for name, (lx, ly) in zip(names, local):
        p[name] = p[anchor] + lx * e1 + ly * y


def hexagon(side=1.39):
    """CG, CD1, CE1, CZ, CE2, CD2 of a regular hexagon, CG at the origin."""
    r = side
    angles = [180, 120, 60, 0, -60, -120]
    centre = np.array([r, 0.0])
    return [tuple(centre + r * np.array([np.cos(np.radians(a)), np.sin(np.radians(a))]))
            for a in angles]


def backbone(proline=False):
    p = {}
    n_ca, ca_c = (1.453, 1.506) if proline else (1.4155, 1.5285)
    p["N"] = np.zeros(3)
    p["CA"] = np.array([n_ca, 0.0, 0.0])
    a = np.radians(180.0 - 110.05)
    p["C"] = p["CA"] + ca_c * np.array([np.cos(a), np.sin(a), 0.0])
    psi_o = 4.3 if proline else 0.0
    p["O"] = place(p["N"], p["CA"], p["C"], 1.220, 120.5, psi_o)
    p["HC"] = place(p["N"], p["CA"], p["C"], 1.09, 116.5, psi_o + 180.0 if not proline else -175.7)
    if not proline:
        p["H"] = place(p["C"], p["CA"], p["N"], 1.03, 119.5, 0.0)
        p["2H"] = place(p["C"], p["CA"], p["N"], 1.03, 119.5, 180.0)
    return p


def add_cb(p, bond=1.53):
    p["CB"] = place(p["C"], p["N"], p["CA"], bond, 110.5, -122.5)
    p["HA"] = fill(p["CA"], [p["N"], p["C"], p["CB"]], 1.09)


def side_chain(name):
    proline = name == "PRO"
    p = backbone(proline)
    N, CA, C = p["N"], p["CA"], p["C"]
    if name in ("GLY",):
        raise ValueError("fixed set")
    add_cb(p)
    CB = p["CB"]

    def ch2(h1, h2, c, a, b):
        p[h1], p[h2] = methylene(p[c], p[a], p[b])

    if name == "VAL":
        p["CG1"] = place(N, CA, CB, 1.521, 110.5, 180.0)
        p["CG2"] = place(N, CA, CB, 1.521, 110.5, -60.0)
        p["HB"] = fill(CB, [CA, p["CG1"], p["CG2"]], 1.09)
        p["2HG2"], p["1HG2"], p["3HG2"] = methyl(CA, CB, p["CG2"])
        p["2HG1"], p["1HG1"], p["3HG1"] = methyl(CA, CB, p["CG1"])
    elif name == "LEU":
        p["CG"] = place(N, CA, CB, 1.530, 116.3, 180.0)
        p["CD1"] = place(CA, CB, p["CG"], 1.521, 110.5, 180.0)
        p["CD2"] = place(CA, CB, p["CG"], 1.521, 110.5, 60.0)
        p["HG"] = fill(p["CG"], [CB, p["CD1"], p["CD2"]], 1.09)
        ch2("1HB", "2HB", "CB", "CA", "CG")
        p["2HD2"], p["1HD2"], p["3HD2"] = methyl(CB, p["CG"], p["CD2"])
        p["2HD1"], p["1HD1"], p["3HD1"] = methyl(CB, p["CG"], p["CD1"])
    elif name == "ILE":
        p["CG1"] = place(N, CA, CB, 1.530, 110.4, -60.0)
        p["CG2"] = place(N, CA, CB, 1.521, 110.5, 180.0)
        p["1HB"] = fill(CB, [CA, p["CG1"], p["CG2"]], 1.09)
        p["CD1"] = place(CA, CB, p["CG1"], 1.513, 113.8, 180.0)
        ch2("1HG1", "2HG1", "CG1", "CB", "CD1")
        p["1HD1"], p["2HD1"], p["3HD1"] = methyl(CB, p["CG1"], p["CD1"])
        p["1HG2"], p["2HG2"], p["3HG2"] = methyl(CA, CB, p["CG2"])
    elif name == "SER":
        p["OG"] = place(N, CA, CB, 1.417, 111.1, 180.0)
        ch2("2HB", "1HB", "CB", "CA", "OG")
        p["HG"] = place(CA, CB, p["OG"], 0.96, 109.5, 180.0)
    elif name == "THR":
        p["OG1"] = place(N, CA, CB, 1.433, 109.6, 60.0)
        p["CG2"] = place(N, CA, CB, 1.521, 110.5, -60.0)
        p["HB"] = fill(CB, [CA, p["OG1"], p["CG2"]], 1.09)
        p["HG1"] = place(CA, CB, p["OG1"], 0.96, 109.5, 180.0)
        p["2HG2"], p["1HG2"], p["3HG2"] = methyl(CA, CB, p["CG2"])
    elif name == "CYS":
        p["SG"] = place(N, CA, CB, 1.808, 114.4, 180.0)
        p["HG"] = place(CA, CB, p["SG"], 1.34, 96.0, 180.0)
        ch2("1HB", "2HB", "CB", "CA", "SG")
    elif name == "MET":
        p["CG"] = place(N, CA, CB, 1.520, 114.1, 180.0)
        ch2("1HB", "2HB", "CB", "CA", "CG")
        p["SD"] = place(CA, CB, p["CG"], 1.803, 112.7, 180.0)
        ch2("1HG", "2HG", "CG", "CB", "SD")
        p["CE"] = place(CB, p["CG"], p["SD"], 1.791, 100.9, 180.0)
        p["2HE"], p["1HE"], p["3HE"] = methyl(p["CG"], p["SD"], p["CE"])
    elif name in ("PHE", "TYR"):
        p["CG"] = place(N, CA, CB, 1.502, 113.8, 180.0)
        ch2("2HB", "1HB", "CB", "CA", "CG")
        ring = ["CG", "CD1", "CE1", "CZ", "CE2", "CD2"]
        planar_ring(p, CB, CA, ring[1:], hexagon()[1:], 90.0)
        for h, c, a, b in (("HD1", "CD1", "CG", "CE1"), ("HD2", "CD2", "CG", "CE2"),
                           ("HE1", "CE1", "CD1", "CZ"), ("HE2", "CE2", "CD2", "CZ")):
            p[h] = fill(p[c], [p[a], p[b]], 1.08)
        if name == "PHE":
            p["HZ"] = fill(p["CZ"], [p["CE1"], p["CE2"]], 1.08)
        else:
            p["OH"] = fill(p["CZ"], [p["CE1"], p["CE2"]], 1.376)
            p["HH"] = place(p["CE1"], p["CZ"], p["OH"], 0.96, 109.5, 0.0)
    elif name == "TRP":
        p["CG"] = place(N, CA, CB, 1.498, 113.6, 180.0)
        ch2("1HB", "2HB", "CB", "CA", "CG")
        names, local = indole()
        planar_ring(p, CB, CA, names, local, 90.0)
        for h, c, a, b in (("HD1", "CD1", "CG", "NE1"), ("HE1", "NE1", "CD1", "CE2"),
                           ("HE3", "CE3", "CD2", "CZ3"), ("HZ2", "CZ2", "CE2", "CH2"),
                           ("HZ3", "CZ3", "CE3", "CH2"), ("HH2", "CH2", "CZ2", "CZ3")):
            p[h] = fill(p[c], [p[a], p[b]], 1.01 if h == "HE1" else 1.08)
    elif name == "HIS":
        p["CG"] = place(N, CA, CB, 1.497, 113.8, 180.0)
        ch2("2HB", "1HB", "CB", "CA", "CG")
        names = ["ND1", "CE1", "NE2", "CD2"]
        planar_ring(p, CB, CA, names, pentagon(1.37)[1:], 90.0)
        p["HD2"] = fill(p["CD2"], [p["CG"], p["NE2"]], 1.08)
        p["HE1"] = fill(p["CE1"], [p["ND1"], p["NE2"]], 1.08)
        p["HE2"] = fill(p["NE2"], [p["CE1"], p["CD2"]], 1.01)
    elif name in ("ASP", "ASP-"):
        p["CG"] = place(N, CA, CB, 1.516, 112.6, 180.0)
        ch2("2HB", "1HB", "CB", "CA", "CG")
        p["OD1"] = place(CA, CB, p["CG"], 1.304 if name == "ASP" else 1.249, 118.4, 90.0)
        p["OD2"] = place(CA, CB, p["CG"], 1.249, 118.4, -90.0)
        if name == "ASP":
            p["HD1"] = place(CB, p["CG"], p["OD1"], 0.96, 109.5, 180.0)
    elif name == "ASN":
        p["CG"] = place(N, CA, CB, 1.516, 112.6, 180.0)
        ch2("2HB", "1HB", "CB", "CA", "CG")
        p["OD1"] = place(CA, CB, p["CG"], 1.231, 120.8, 90.0)
        p["ND2"] = place(CA, CB, p["CG"], 1.328, 116.4, -90.0)
        p["1HD2"] = place(CB, p["CG"], p["ND2"], 1.01, 120.0, 0.0)
        p["2HD2"] = place(CB, p["CG"], p["ND2"], 1.01, 120.0, 180.0)
    elif name in ("GLU", "GLU-", "GLN"):
        p["CG"] = place(N, CA, CB, 1.520, 114.1, 180.0)
        ch2("2HB", "1HB", "CB", "CA", "CG")
        p["CD"] = place(CA, CB, p["CG"], 1.516, 112.6, 180.0)
        ch2("1HG", "2HG", "CG", "CB", "CD")
        if name == "GLN":
            p["OE1"] = place(CB, p["CG"], p["CD"], 1.231, 120.8, 90.0)
            p["NE2"] = place(CB, p["CG"], p["CD"], 1.328, 116.4, -90.0)
            p["1HE2"] = place(p["CG"], p["CD"], p["NE2"], 1.01, 120.0, 0.0)
            p["2HE2"] = place(p["CG"], p["CD"], p["NE2"], 1.01, 120.0, 180.0)
        else:
            p["OE1"] = place(CB, p["CG"], p["CD"], 1.304 if name == "GLU" else 1.249, 118.4, 90.0)
            p["OE2"] = place(CB, p["CG"], p["CD"], 1.249, 118.4, -90.0)
            if name == "GLU":
                p["HE"] = place(p["CG"], p["CD"], p["OE1"], 0.96, 109.5, 180.0)
    elif name in ("ARG", "ARG+"):
        p["CG"] = place(N, CA, CB, 1.520, 114.1, 180.0)
        ch2("2HB", "1HB", "CB", "CA", "CG")
        p["CD"] = place(CA, CB, p["CG"], 1.520, 111.3, 180.0)
        ch2("1HG", "2HG", "CG", "CB", "CD")
        p["NE"] = place(CB, p["CG"], p["CD"], 1.460, 112.0, 180.0)
        ch2("1HD", "2HD", "CD", "CG", "NE")
        p["CZ"] = place(p["CG"], p["CD"], p["NE"], 1.329, 124.2, 180.0)
        p["HE"] = fill(p["NE"], [p["CD"], p["CZ"]], 1.01)
        p["NH1"] = place(p["CD"], p["NE"], p["CZ"], 1.326, 120.0, 0.0)
        p["NH2"] = place(p["CD"], p["NE"], p["CZ"], 1.326, 120.0, 180.0)
        p["1HH1"] = place(p["NE"], p["CZ"], p["NH1"], 1.01, 120.0, 0.0)
        p["2HH1"] = place(p["NE"], p["CZ"], p["NH1"], 1.01, 120.0, 180.0)
        if name == "ARG":
            p["HH2"] = place(p["NE"], p["CZ"], p["NH2"], 1.01, 120.0, 0.0)
        else:
            p["1HH2"] = place(p["NE"], p["CZ"], p["NH2"], 1.01, 120.0, 0.0)
            p["2HH2"] = place(p["NE"], p["CZ"], p["NH2"], 1.01, 120.0, 180.0)
    elif name == "LYS":
        p["CG"] = place(N, CA, CB, 1.520, 114.1, 180.0)
        ch2("2HB", "1HB", "CB", "CA", "CG")
        p["CD"] = place(CA, CB, p["CG"], 1.520, 111.3, 180.0)
        ch2("1HG", "2HG", "CG", "CB", "CD")
        p["CE"] = place(CB, p["CG"], p["CD"], 1.520, 111.3, 180.0)
        ch2("1HD", "2HD", "CD", "CG", "CE")
        p["NZ"] = place(p["CG"], p["CD"], p["CE"], 1.489, 111.9, 180.0)
        ch2("1HE", "2HE", "CE", "CD", "NZ")
        p["1HZ"] = place(p["CD"], p["CE"], p["NZ"], 1.01, 109.5, 60.0)
        p["2HZ"] = place(p["CD"], p["CE"], p["NZ"], 1.01, 109.5, -60.0)
    elif name == "PRO":
        proline_ring(p)
    else:
        raise ValueError(name)
    return p


def pentagon(side):
    """Corners of a regular pentagon, the first at the origin, its outside
    direction along -x."""
    r = side / (2 * np.sin(np.radians(36)))
    centre = np.array([r, 0.0])
    return [tuple(centre + r * np.array([np.cos(np.radians(180 - 72 * k)),
                                         np.sin(np.radians(180 - 72 * k))])) for k in range(5)]


def indole():
    """Local coordinates of the indole ring atoms (CG at the origin): a regular
    pentagon CG, CD1, NE1, CE2, CD2 and a regular hexagon on its CD2-CE2 side."""
    side = 1.40
    five = [np.array(c) for c in pentagon(side)]
    cd2, ce2 = five[4], five[3]
    mid = (cd2 + ce2) / 2
    away = unit(mid - np.mean(five, axis=0))
    centre = mid + away * side * np.sqrt(3) / 2
    six = {"CZ2": ce2 + (centre - cd2), "CH2": 2 * centre - cd2, "CZ3": 2 * centre - ce2,
           "CE3": cd2 + (centre - ce2)}
    names = ["CD1", "NE1", "CE2", "CD2", "CE3", "CZ2", "CH2", "CZ3"]
    local = [five[1], five[2], ce2, cd2, six["CE3"], six["CZ2"], six["CH2"], six["CZ3"]]
    return names, [tuple(c) for c in local]


def proline_ring(p):
    N, CA, C = p["N"], p["CA"], p["C"]
    p["CB"] = place(C, N, CA, 1.530, 103.0, -120.0)
    # CD is trans to the amino free valence on the planar nitrogen
    p["CD"] = place(C, CA, N, 1.473, 112.0, -48.2 + 180.0)
    p["2H"] = fill(N, [CA, p["CD"]], 1.03)
    # CG: 1.495 from CB and 1.503 from CD at the ring's C-gamma-endo pucker
    best = None
    for chi in np.arange(-60.0, 60.0, 0.05):
        cg = place(N, CA, p["CB"], 1.495, 104.5, chi)
        err = abs(np.linalg.norm(cg - p["CD"]) - 1.503)
        if best is None or err < best[0]:
            best = (err, cg, chi)
    p["CG"] = best[1]
    p["HA"] = fill(CA, [N, C, p["CB"]], 1.09)
    p["1HB"], p["2HB"] = methylene(p["CB"], CA, p["CG"])
    p["2HG"], p["1HG"] = methylene(p["CG"], p["CB"], p["CD"])
    p["1HD"], p["2HD"] = methylene(p["CD"], p["CG"], N)


FIXED = {
    "GLY": [("N", -0.899931669, 1.064044316, 0.194741278),
            ("CA", -0.074738333, -0.015181063, 0.592014961),
            ("C", 1.134107796, -0.121387948, -0.336852841),
            ("O", 1.280020671, 0.653676037, -1.268010827),
            ("2H", -1.762601399, 1.290755812, 0.714154536),
            ("HC", 1.821941871, -0.928739817, -0.083136207),
            ("H", -0.557500949, 1.575995709, -0.634558251),
            ("1HA", 0.266675711, 0.148587667, 1.626517554),
            ("2HA", -0.652349309, -0.952561463, 0.547072315)],
    # The alanine backbone; its side chain is built on it (alanine_side_chain).
    "ALA": [("N", -0.849643835, 1.10427967, 0.321546991),
            ("CA", -0.130549386, -0.100700592, 0.511148756),
            ("C", 1.09042225, -0.131401892, -0.408493387),
            ("O", 1.320267221, 0.788624771, -1.176460074),
            ("2H", -1.697821911, 1.31057334, 0.876283814),
            ("HC", 1.711036065, -1.023279894, -0.298704245),
            ("H", -0.445682674, 1.729664053, -0.394311974)],
}

HEADS = "N CA C O 2H HC H HA CB"
LINK_HEAD = "0-1 0-4 0-6 1-2 1-7 1-8 2=3 2-5 8-9 8-10 8-11"

# (file name, residue name, atom names, links); links as in the tables of the
# template library.
TEMPLATES = [
    ("GLY", "GLY", "N CA C O 2H HC H 1HA 2HA", "0-4 2-5 0-1 0-6 1-2 1-7 1-8 2=3"),
    ("ALA", "ALA", "N CA C O 2H HC H HA CB 1HB 3HB 2HB",
     "0-4 2-5 0-1 0-6 1-2 1-7 1-8 2=3 8-9 8-10 8-11"),
    ("VAL", "VAL", HEADS + " HB CG1 CG2 2HG2 1HG2 3HG2 2HG1 1HG1 3HG1",
     "0-4 2-5 0-1 0-6 1-2 1-7 1-8 2=3 8-9 8-10 8-11 11-12 11-13 11-14 10-15 10-16 10-17"),
    ("LEU", "LEU", HEADS + " CD1 1HB CG HG 2HB CD2 2HD2 1HD2 3HD2 2HD1 1HD1 3HD1",
     "0-1 0-4 0-6 1-2 1-7 1-8 2=3 2-5 8-13 8-10 8-11 11-12 11-9 11-14 14-15 14-16 14-17 "
     "9-18 9-19 9-20"),
    ("ILE", "ILE", HEADS + " CG2 1HB CG1 1HG1 2HG1 CD1 1HD1 2HD1 3HD1 1HG2 2HG2 3HG2",
     "0-1 0-4 0-6 1-2 1-7 1-8 2=3 2-5 8-9 8-10 8-11 11-12 11-13 11-14 14-15 14-16 14-17 "
     "9-18 9-19 9-20"),
    ("SER", "SER", HEADS + " OG 2HB 1HB HG", LINK_HEAD + " 9-12"),
    ("THR", "THR", HEADS + " OG1 CG2 HB HG1 2HG2 1HG2 3HG2",
     LINK_HEAD + " 9-12 10-13 10-14 10-15"),
    ("CYS", "CYS", HEADS + " SG HG 1HB 2HB",
     "0-1 0-4 0-6 1-2 1-7 1-8 2=3 2-5 8-9 8-12 8-11 9-10"),
    ("MET", "MET", HEADS + " CG 1HB 2HB 1HG 2HG SD CE 2HE 1HE 3HE",
     LINK_HEAD + " 9-12 9-13 9-14 14-15 15-16 15-17 15-18"),
    ("PHE", "PHE", HEADS + " CG 2HB 1HB CZ CD1 CD2 CE2 CE1 HD1 HD2 HE2 HE1 HZ",
     LINK_HEAD + " 9~14 14~15 12~15 12~16 13~16 9~13 15-19 16-20 12-21 13-17 14-18"),
    ("TYR", "TYR", HEADS + " CG 1HB 2HB CZ CD1 CD2 CE2 CE1 HD1 HD2 HE2 HE1 OH HH",
     LINK_HEAD + " 9~14 14~15 12~15 12~16 13~16 9~13 15-19 16-20 12-21 13-17 14-18 21-22"),
    ("TRP", "TRP", HEADS + " CG 1HB 2HB CD1 CD2 HD1 NE1 CE2 HE1 CE3 CZ2 HZ2 CH2 HH2 CZ3 HE3 HZ3",
     LINK_HEAD + " 9=12 9-13 14-12 12-15 15-16 15-17 16~13 16~19 13~18 20-19 19~21 22-21 "
     "21~23 24-18 23~18 25-23"),
    ("ASP", "ASP", HEADS + " CG 2HB 1HB OD2 OD1 HD1", LINK_HEAD + " 9=12 9-13 13-14"),
    ("ASN", "ASN", HEADS + " 2HB 1HB CG OD1 ND2 2HD2 1HD2",
     LINK_HEAD + " 11=12 11-13 13-14 13-15"),
    ("GLU", "GLU", HEADS + " CG 2HB 1HB 1HG 2HG CD OE2 OE1 HE",
     LINK_HEAD + " 9-12 9-13 9-14 14=15 14-16 16-17"),
    ("GLN", "GLN", HEADS + " 2HB 1HB CG 2HG 1HG CD OE1 NE2 2HE2 1HE2",
     LINK_HEAD + " 11-12 11-13 11-14 14=15 14-16 16-17 16-18"),
    ("ARG", "ARG", HEADS + " 2HB 1HB CG 2HG 1HG CD 1HD NE 2HD CZ HE NH2 NH1 HH2 1HH1 2HH1",
     LINK_HEAD + " 11-12 11-13 11-14 14-15 14-16 14-17 16-18 16-19 18=20 18-21 22-20 21-23 "
     "21-24"),
    ("HIS", "HIS", HEADS + " CG 2HB 1HB CD2 ND1 HD2 HE2 CE1 NE2 HE1",
     LINK_HEAD + " 9=12 9-13 14-12 17-15 13=16 17-16 16-18 17-12"),
    ("LYS", "LYS", HEADS + " 2HB 1HB CG 2HG 1HG CD 1HD CE 2HD 2HE 1HE NZ 1HZ 2HZ",
     LINK_HEAD + " 11-12 11-13 11-14 14-15 14-16 14-17 16-18 16-19 16-20 20-21 20-22"),
    ("PRO", "PRO", "N CA C O 2H HC CD CB 1HB CG 2HB 2HG 1HG 1HD 2HD HA",
     "0-1 0-6 0-4 1-2 1-7 1-15 2=3 2-5 7-8 7-9 7-10 9-6 9-11 9-12 6-13 6-14"),
    ("ASP-", "ASP", HEADS + " CG 2HB 1HB OD2 OD1", LINK_HEAD + " 9=12 9=13"),
    ("GLU-", "GLU", HEADS + " CG 2HB 1HB 1HG 2HG CD OE2 OE1",
     LINK_HEAD + " 9-12 9-13 9-14 14=15 14=16"),
    ("ARG+", "ARG", HEADS + " 2HB 1HB CG 2HG 1HG CD 1HD NE 2HD CZ HE NH2 NH1 1HH2 1HH1 2HH1 2HH2",
     LINK_HEAD + " 11-12 11-13 11-14 14-15 14-16 14-17 16-18 16-19 18-20 18-21 22-20 21-23 "
     "21-24 20-25"),
]

# Heavy atoms that are trigonal although every link of theirs is single.
TRIGONAL = {"N"}
EXTRA_TRIGONAL = {"TRP": {"NE1"}, "ASN": {"ND2"}, "GLN": {"NE2"}, "HIS": {"NE2"},
                  "ARG+": {"CZ", "NH2"}}


def parse_links(text):
    links = []
    for token in text.split():
        for sep, kind in (("-", 1), ("=", 2), ("~", 5)):
            if sep in token:
                a, b = token.split(sep)
                links.append((int(a), int(b), kind))
                break
    return links


def alanine_side_chain(p):
    """HA, CB and the methyl hydrogens on the fixed alanine backbone, as every
    other residue gets them: CA-CB 1.53 A, tetrahedral angles."""
    add_cb(p)
    p["3HB"], p["1HB"], p["2HB"] = methyl(p["N"], p["CA"], p["CB"])


def coordinates(key, names):
    if key in FIXED:
        table = dict((n, np.array([x, y, z])) for n, x, y, z in FIXED[key])
        if key == "ALA":
            alanine_side_chain(table)
        return [table[n] for n in names]
    p = side_chain(key)
    heavy = [p[n] for n in names if not n.lstrip("0123456789").startswith("H")]
    centre = np.mean(heavy, axis=0)
    return [p[n] - centre for n in names]


def main():
    print(HEAD, end="")
    for key, residue, names, links in TEMPLATES:
        names = names.split()
        links = parse_links(links)
        xyz = coordinates(key, names)
        trigonal = TRIGONAL | EXTRA_TRIGONAL.get(key, set())
        hybrids = hybrid_codes(names, links, trigonal)
        free = [1 if n in ("2H", "HC") else 0 for n in names]
        write_template(residue, names, hybrids, free, xyz, links)


if __name__ == "__main__":
    main()
