#!/usr/bin/env python3
"""Draws the peptide page's pictures and the terminus dialog's as PNG files on
a see-through background: a backbone zigzag with a side chain of the residue's
own colour and length for each amino acid, the helix, sheet and "other"
symbols (40 x 16 and 28 x 16), the psi and phi symbols and the four chain-end
caps (40 x 20).

Usage: make_peptide_images.py OUTPUT_DIR
Writes peptides/<code>.png, peptides/alphahelix.png, betasheet.png,
other.png, psi.png, phi.png and peptides/terminate/<cap>.png.
"""
import colorsys
import math
import struct
import sys
import zlib
from pathlib import Path

CLEAR = (0, 0, 0, 0)
GREY = (90, 90, 90, 255)
RED = (210, 30, 30, 255)
BLUE = (40, 70, 220, 255)
GREEN = (30, 150, 60, 255)

RESIDUES = ["gly", "ala", "val", "leu", "ile", "ser", "thr", "cys", "met", "phe",
            "tyr", "trp", "asp", "asn", "glu", "gln", "arg", "his", "lys", "pro"]


class Picture:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[CLEAR] * width for _ in range(height)]

    def fill(self, inside, colour):
        for y in range(self.height):
            for x in range(self.width):
                if inside(x + 0.5, y + 0.5):
                    self.pixels[y][x] = colour

    def line(self, x0, y0, x1, y1, width, colour):
        def inside(x, y):
            dx, dy = x1 - x0, y1 - y0
            length = dx * dx + dy * dy
            t = 0.0 if length == 0 else ((x - x0) * dx + (y - y0) * dy) / length
            t = max(0.0, min(1.0, t))
            return math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= width / 2
        self.fill(inside, colour)

    def polyline(self, points, width, colour):
        for a, b in zip(points, points[1:]):
            self.line(a[0], a[1], b[0], b[1], width, colour)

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


def residue(index):
    p = Picture(48, 48)
    backbone = [(4, 34), (16, 26), (28, 34), (40, 26), (46, 30)]
    p.polyline(backbone, 3, GREY)
    r, g, b = colorsys.hsv_to_rgb(index / len(RESIDUES), 0.8, 0.85)
    colour = (int(r * 255), int(g * 255), int(b * 255), 255)
    # Each residue a side chain of its own colour and one of five lengths.
    length = 3 + (index % 5) * 3
    p.polyline([(16, 26), (16, 26 - length)], 3, colour)
    p.fill(lambda x, y: math.hypot(x - 16, y - (26 - length)) <= 4, colour)
    return p


def helix():
    p = Picture(40, 16)
    points = [(x, 8 + 5 * math.sin(x / 3.0)) for x in range(2, 39)]
    p.polyline(points, 2, RED)
    return p


def sheet():
    p = Picture(40, 16)
    p.fill(lambda x, y: 3 <= x <= 30 and 5 <= y <= 11, BLUE)
    p.fill(lambda x, y: 30 <= x <= 38 and abs(y - 8) <= (38 - x) * 0.9, BLUE)
    return p


def other():
    p = Picture(28, 16)
    p.polyline([(2, 12), (8, 4), (14, 12), (20, 4), (26, 12)], 2, GREEN)
    return p


def greek(phi):
    p = Picture(16, 16)
    if phi:
        p.fill(lambda x, y: 3.5 <= math.hypot(x - 8, y - 8) <= 5.5, GREY)
        p.line(8, 1, 8, 15, 2, GREY)
    else:
        p.polyline([(3, 3), (3, 7), (8, 10), (13, 7), (13, 3)], 2, GREY)
        p.line(8, 1, 8, 15, 2, GREY)
    return p


def cap(charged, acid):
    """A chain end: the grey bond, the cap's group and a charge mark."""
    p = Picture(40, 20)
    p.line(1, 10, 14, 10, 2, GREY)
    colour = RED if acid else BLUE
    p.fill(lambda x, y: math.hypot(x - 19, y - 10) <= 5, colour)
    p.line(19, 10, 30, 4 if acid else 10, 2, colour)
    if charged:
        p.line(32, 14, 38, 14, 2, colour)  # the minus, or the plus's bar
        if not acid:
            p.line(35, 11, 35, 17, 2, colour)
    return p


def main():
    out = Path(sys.argv[1]) / "peptides"
    (out / "terminate").mkdir(parents=True, exist_ok=True)
    for index, code in enumerate(RESIDUES):
        (out / f"{code}.png").write_bytes(residue(index).png())
    (out / "alphahelix.png").write_bytes(helix().png())
    (out / "betasheet.png").write_bytes(sheet().png())
    (out / "other.png").write_bytes(other().png())
    (out / "psi.png").write_bytes(greek(False).png())
    (out / "phi.png").write_bytes(greek(True).png())
    caps = {"co2minus": (True, True), "co2h": (False, True),
            "nh3plus": (True, False), "nh2": (False, False)}
    for name, (charged, acid) in caps.items():
        (out / "terminate" / f"{name}.png").write_bytes(cap(charged, acid).png())


if __name__ == "__main__":
    main()
