#!/usr/bin/env python3
"""Draws the program's plain action icons as PNG files.

Usage: make_icons.py OUTPUT_DIR NAME...
A name "<stem>_32.png" gets a 32-pixel square in a colour of its own with a
light frame; "up_small_16.png" and "down_small_16.png" get 16-pixel arrows.
"""
import struct
import sys
import zlib
from pathlib import Path


def png_bytes(size, pixel):
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # no filter
        for x in range(size):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def stem_colour(stem):
    h = zlib.crc32(stem.encode())
    return (64 + h % 160, 64 + (h >> 8) % 160, 64 + (h >> 16) % 160)


def square(stem):
    r, g, b = stem_colour(stem)
    def pixel(x, y):
        if x in (2, 29) or y in (2, 29):
            return (240, 240, 240, 255)
        if 2 < x < 29 and 2 < y < 29:
            return (r, g, b, 255)
        return (0, 0, 0, 0)
    return png_bytes(32, pixel)


def arrow(up):
    def pixel(x, y):
        row = y - 4 if up else 11 - y
        inside = 0 <= row <= 7 and abs(x - 7.5) <= row
        return (40, 40, 40, 255) if inside else (0, 0, 0, 0)
    return png_bytes(16, pixel)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name in sys.argv[2:]:
        if name == "up_small_16.png":
            data = arrow(True)
        elif name == "down_small_16.png":
            data = arrow(False)
        else:
            data = square(name[: -len("_32.png")])
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
