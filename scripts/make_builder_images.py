#!/usr/bin/env python3
"""Draws the entry page's pictures (atom types, groups, rings and the browse
arrow) as PNG files on a see-through background.

Usage: make_builder_images.py OUTPUT_DIR
Writes sybyl/<name>.png, groups/<name>.png, rings/<name>.png and down_32.png.
"""
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from make_bar_images import BLACK, Canvas, triangle  # noqa: E402

SIZE = 48
GREY = (90, 90, 90, 255)
CARBON = (70, 70, 70, 255)
COLOURS = {
    "c": CARBON, "si": (200, 170, 120, 255), "n": (40, 60, 220, 255), "p": (240, 140, 0, 255),
    "o": (220, 20, 20, 255), "s": (220, 200, 20, 255), "h": (235, 235, 235, 255),
    "f": (120, 220, 60, 255), "cl": (30, 200, 30, 255), "br": (150, 40, 40, 255),
    "i": (130, 20, 170, 255),
}
# Atom-type pictures: element colour and the number of bonds drawn.
ATOMS = {
    "csp3": ("c", 4), "csp2": ("c", 3), "csp": ("c", 2), "car": ("c", 3), "si": ("si", 4),
    "nsp3": ("n", 3), "nsp2": ("n", 2), "nsp": ("n", 1), "nar": ("n", 2), "npl": ("n", 3),
    "psp3": ("p", 3), "osp3": ("o", 2), "osp2": ("o", 1), "ssp3": ("s", 2), "ssp2": ("s", 1),
    "h": ("h", 1), "f": ("f", 1), "cl": ("cl", 1), "br": ("br", 1), "i": ("i", 1),
}
GROUPS = ["alkynyl", "allene", "amide", "amide1", "amide2", "carbonyl", "cyano", "ester",
          "ester1", "nitro", "nitroso", "phosphineoxide", "sulfone", "sulfoxide", "vinyl"]
# Ring pictures: ring size, fused rings side by side, aromatic, attachment variant.
RINGS = {
    "cyclopropyl": (3, 1, False, 0), "cyclobutyl": (4, 1, False, 0),
    "cyclopentyl": (5, 1, False, 0), "cyclohexyl": (6, 1, False, 0),
    "cyclohexyl1": (6, 1, False, 1), "phenyl": (6, 1, True, 0), "naphthyl": (6, 2, True, 0),
    "naphthyl1": (6, 2, True, 1), "anthryl": (6, 3, True, 0), "anthryl1": (6, 3, True, 1),
    "anthryl2": (6, 3, True, 2), "phenanthryl": (6, 3, True, 3),
    "phenanthryl1": (6, 3, True, 4), "phenanthryl2": (6, 3, True, 5),
    "phenanthryl3": (6, 3, True, 6), "phenanthryl4": (6, 3, True, 7),
}


def segment(x0, y0, x1, y1, width):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= width / 2
    return inside


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def atom(element, bonds):
    c = Canvas(SIZE)
    centre = SIZE / 2
    for k in range(bonds):
        angle = 2 * math.pi * k / bonds - math.pi / 2
        c.fill(segment(centre, centre, centre + 20 * math.cos(angle),
                       centre + 20 * math.sin(angle), 3), GREY)
    c.fill(disc(centre, centre, 10), COLOURS[element])
    return c


def group(number):
    """A chain whose bends and end marks differ from group to group."""
    c = Canvas(SIZE)
    points = [(6, 24)]
    for k in range(1, 4):
        angle = (number * 37 + k * 61) % 120 - 60
        x, y = points[-1]
        points.append((x + 12, y + 12 * math.sin(math.radians(angle))))
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        c.fill(segment(x0, y0, x1, y1, 3), GREY)
    c.fill(disc(points[0][0], points[0][1], 4), BLACK)
    c.fill(disc(points[-1][0], points[-1][1], 5), COLOURS["o" if number % 2 else "n"])
    return c


def polygon_edges(c, cx, cy, n, r):
    # Pointed at the top: fused rings share a vertical edge.
    turn = math.pi / 2 - math.pi / n
    corners = [(cx + r * math.cos(2 * math.pi * k / n + turn),
                cy + r * math.sin(2 * math.pi * k / n + turn)) for k in range(n)]
    for a, b in zip(corners, corners[1:] + corners[:1]):
        c.fill(segment(a[0], a[1], b[0], b[1], 2.5), GREY)
    return corners


def ring(n, fused, aromatic, variant):
    c = Canvas(SIZE)
    r = 26 / fused if fused > 1 else 14
    step = r * math.sqrt(3)
    start = SIZE / 2 - step * (fused - 1) / 2
    corners = []
    for k in range(fused):
        cx = start + k * step
        corners += polygon_edges(c, cx, SIZE / 2, n, r)
        if aromatic:
            c.fill(lambda x, y, cx=cx: abs(math.hypot(x - cx, y - SIZE / 2) - r / 2) <= 1, GREY)
    x, y = corners[variant % len(corners)]
    c.fill(disc(x, y, 3.5), BLACK)
    return c


def down():
    c = Canvas(32)
    c.fill(triangle((8, 10), (24, 10), (16, 23)), BLACK)
    return c


def main():
    out = Path(sys.argv[1])
    pictures = {"down_32.png": down()}
    for name, (element, bonds) in ATOMS.items():
        pictures[f"sybyl/{name}.png"] = atom(element, bonds)
    for number, name in enumerate(GROUPS):
        pictures[f"groups/{name}.png"] = group(number)
    for name, shape in RINGS.items():
        pictures[f"rings/{name}.png"] = ring(*shape)
    for name, picture in pictures.items():
        path = out / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(picture.png())


if __name__ == "__main__":
    main()
