#!/usr/bin/env python3
"""Draws the nucleotide page's base pictures as PNG files on a see-through
background: a six-membered ring for the pyrimidines, a six- and a
five-membered ring for the purines, each base with its own colour.

Usage: make_nucleotide_images.py OUTPUT_DIR
Writes nucleotides/A.png, G.png, T.png, C.png and U.png.
"""
import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from make_bar_images import Canvas  # noqa: E402

SIZE = 48
GREY = (90, 90, 90, 255)
# Base: (purine, colour).
BASES = {
    "A": (True, (60, 110, 230, 255)),
    "G": (True, (40, 170, 60, 255)),
    "T": (False, (230, 160, 30, 255)),
    "C": (False, (220, 50, 50, 255)),
    "U": (False, (170, 60, 200, 255)),
}


def segment(x0, y0, x1, y1, width):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= width / 2
    return inside


def polygon(c, corners, colour):
    for a, b in zip(corners, corners[1:] + corners[:1]):
        c.fill(segment(a[0], a[1], b[0], b[1], 3), colour)


def corners(cx, cy, n, r, turn):
    return [(cx + r * math.cos(2 * math.pi * k / n + turn),
             cy + r * math.sin(2 * math.pi * k / n + turn)) for k in range(n)]


def base(purine, colour):
    c = Canvas(SIZE)
    r = 9.0
    hexagon = corners(16 if purine else 22, 26, 6, r, 0.0)
    polygon(c, hexagon, colour)
    if purine:
        # The five-membered ring shares the hexagon's right edge.
        a, b = hexagon[0], hexagon[1]
        mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
        centre = (mid[0] + r * 0.69, mid[1])
        pentagon = corners(centre[0], centre[1], 5, r * 0.85, math.pi)
        polygon(c, pentagon, colour)
    # The sugar bond leaves the ring at the bottom.
    x, y = hexagon[2 if purine else 1]
    c.fill(segment(x, y, x, SIZE - 3, 3), GREY)
    return c


def main():
    out = Path(sys.argv[1]) / "nucleotides"
    out.mkdir(parents=True, exist_ok=True)
    for letter, (purine, colour) in BASES.items():
        (out / f"{letter}.png").write_bytes(base(purine, colour).png())


if __name__ == "__main__":
    main()
