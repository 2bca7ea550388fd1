#!/usr/bin/env python3
"""Draws the expert page's pictures (coordination shapes, bond types, ligands
and the small arrow of the element button) as PNG files on a see-through
background.

Usage: make_expert_images.py OUTPUT_DIR
Writes hybrids/<name>.png (buttons 34x26, previews 124x67), bonds/<name>.png
(25x22), ligands/<name>.png (124x67) and down_small_16.png.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
GREY = (90, 90, 90, 255)
CENTRE = (40, 90, 200, 255)
LIGAND = (60, 160, 60, 255)

# Shape pictures: the directions of the centre's bonds in the picture plane
# (degrees, 0 to the right, counter-clockwise), the first being the bond to
# the picked atom, and for the variant previews which bond is the picked one.
SHAPES = {
    "single": [180],
    "bent": [180, 70],
    "linear": [180, 0],
    "benttrigonal": [180, 60, -60],
    "trigonal": [180, 60, -60],
    "tetrahedral": [180, 70, -40, 10],
    "square": [180, 0, 90, -90],
    "pyramidal": [-90, 180, 0, 150, -30],
    "bibenttrigonal": [180, 60, -60, 90, -90],
    "bipyramidal": [180, 0, 90, -90, 135, -45],
}
PREVIEWS = {
    "xsingle": ("single", 0), "xbent": ("bent", 0), "xlinear": ("linear", 0),
    "xbenttrigonal": ("benttrigonal", 0), "xtrigonal": ("trigonal", 0),
    "xtetrahedral": ("tetrahedral", 0), "xsquare": ("square", 0),
    "xpyramidal": ("pyramidal", 0), "xpyramidal1": ("pyramidal", 1),
    "xbibenttrigonal": ("bibenttrigonal", 0), "xbibenttrigonal1": ("bibenttrigonal", 3),
    "xbipyramidal": ("bipyramidal", 0),
}
# Bond pictures: parallel lines, and whether the last is dashed.
BONDS = {
    "generic": (1, True), "single": (1, False), "aromatic": (2, True), "double": (2, False),
    "triple": (3, False), "quadruple": (4, False),
}
# Ligand pictures: carbons of the pi system (a ring when closed), or the
# donor's bonds away from the metal.
LIGANDS = {
    "acetylene": ("chain", 2), "ethylene": ("chain", 2), "allyl": ("chain", 3),
    "butadiene": ("chain", 4), "cyclopentadienyl": ("ring", 5), "benzene": ("ring", 6),
    "carbon_monoxide": ("donor", 1), "nitrogen_oxide": ("donor", 1), "ammonia": ("donor", 3),
    "water": ("donor", 2), "phosphine": ("donor", 3),
}


class Picture:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[CLEAR] * width for _ in range(height)]

    def fill(self, inside, colour):
        for y in range(self.height):
            for x in range(self.width):
                if inside(x + 0.5, y + 0.5):
                    self.pixels[y][x] = colour

    def png(self):
        rows = bytearray()
        for row in self.pixels:
            rows.append(0)  # no filter
            for pixel in row:
                rows.extend(pixel)

        def chunk(kind, data):
            body = kind + data
            return (struct.pack(">I", len(data)) + body
                    + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def segment(x0, y0, x1, y1, width):
    def inside(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= width / 2
    return inside


def dashed(x0, y0, x1, y1, width, period):
    line = segment(x0, y0, x1, y1, width)
    length = math.hypot(x1 - x0, y1 - y0)

    def inside(x, y):
        t = ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / length
        return line(x, y) and (t % period) < period / 2
    return inside


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def shape(width, height, directions, picked):
    """The centre with its bonds; the picked bond ends in a black dot."""
    p = Picture(width, height)
    cx, cy = width / 2, height / 2
    arm = min(width, height) / 2 - 3
    ends = []
    for angle in directions:
        x = cx + arm * math.cos(math.radians(angle))
        y = cy - arm * math.sin(math.radians(angle))
        p.fill(segment(cx, cy, x, y, max(2.0, height / 14)), GREY)
        ends.append((x, y))
    p.fill(disc(cx, cy, height / 6), CENTRE)
    if picked is not None:
        x, y = ends[picked]
        p.fill(disc(x, y, height / 12 + 1), BLACK)
    return p


def bond(lines, last_dashed):
    p = Picture(25, 22)
    gap = 4
    top = 11 - gap * (lines - 1) / 2
    for k in range(lines):
        y = top + gap * k
        if last_dashed and k == lines - 1:
            p.fill(dashed(3, y, 22, y, 2, 5), GREY)
        else:
            p.fill(segment(3, y, 22, y, 2), GREY)
    return p


def ligand(kind, count):
    p = Picture(124, 67)
    metal = (62, 60)
    p.fill(disc(*metal, 6), CENTRE)
    if kind == "donor":
        donor = (62, 36)
        p.fill(segment(*metal, *donor, 3), GREY)
        for k in range(count):
            angle = math.radians(90 + (k - (count - 1) / 2) * 45)
            p.fill(segment(*donor, donor[0] + 20 * math.cos(angle),
                           donor[1] - 20 * math.sin(angle), 3), GREY)
        p.fill(disc(*donor, 6), LIGAND)
        return p
    if kind == "ring":
        corners = [(62 + 26 * math.cos(2 * math.pi * k / count), 24 + 9 * math.sin(
            2 * math.pi * k / count)) for k in range(count)]
        pairs = zip(corners, corners[1:] + corners[:1])
    else:
        corners = [(62 + (k - (count - 1) / 2) * 22, 24 + 5 * (k % 2)) for k in range(count)]
        pairs = zip(corners, corners[1:])
    p.fill(dashed(*metal, 62, 24, 2, 4), GREY)
    for a, b in pairs:
        p.fill(segment(a[0], a[1], b[0], b[1], 3), GREY)
    for x, y in corners:
        p.fill(disc(x, y, 4), LIGAND)
    return p


def down_small():
    p = Picture(16, 16)

    def inside(x, y):
        return 4 <= y <= 11 and abs(x - 8) <= (11 - y) * 0.6

    p.fill(inside, BLACK)
    return p


def main():
    out = Path(sys.argv[1])
    pictures = {"down_small_16.png": down_small()}
    for name, directions in SHAPES.items():
        pictures[f"hybrids/{name}.png"] = shape(34, 26, directions, None)
    for name, (base, picked) in PREVIEWS.items():
        pictures[f"hybrids/{name}.png"] = shape(124, 67, SHAPES[base], picked)
    for name, (lines, last_dashed) in BONDS.items():
        pictures[f"bonds/{name}.png"] = bond(lines, last_dashed)
    for name, (kind, count) in LIGANDS.items():
        pictures[f"ligands/{name}.png"] = ligand(kind, count)
    for name, picture in pictures.items():
        path = out / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(picture.png())


if __name__ == "__main__":
    main()
