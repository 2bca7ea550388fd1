#!/usr/bin/env python3
"""Draws the mode bar's images as PNG files on a see-through background.

Usage: make_bar_images.py OUTPUT_DIR NAME...
Each NAME is one of the images in IMAGES below.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

CLEAR = (0, 0, 0, 0)
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
RED = (210, 20, 20, 255)
YELLOW = (240, 200, 0, 255)
MAGENTA = (200, 0, 200, 255)
BLUE = (30, 60, 220, 255)

# A 3 x 5 pixel font for the few words the images carry.
FONT = {
    "D": ["110", "101", "101", "101", "110"],
    "e": ["000", "111", "111", "100", "111"],
    "f": ["011", "100", "110", "100", "100"],
    "a": ["000", "011", "101", "101", "011"],
    "u": ["000", "101", "101", "101", "111"],
    "l": ["100", "100", "100", "100", "110"],
    "t": ["100", "111", "100", "100", "011"],
    "s": ["000", "011", "110", "011", "110"],
    "S": ["111", "100", "111", "001", "111"],
    "T": ["111", "010", "010", "010", "010"],
    "O": ["111", "101", "101", "101", "111"],
    "P": ["111", "101", "111", "100", "100"],
}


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


class Canvas:
    def __init__(self, size):
        self.size = size
        self.pixels = [[CLEAR] * size for _ in range(size)]

    def fill(self, inside, colour):
        for y in range(self.size):
            for x in range(self.size):
                if inside(x + 0.5, y + 0.5):
                    self.pixels[y][x] = colour

    def text(self, word, left, top, colour, scale=1):
        for i, letter in enumerate(word):
            for row, bits in enumerate(FONT[letter]):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        for dy in range(scale):
                            for dx in range(scale):
                                x = left + (4 * i + col) * scale + dx
                                y = top + row * scale + dy
                                if 0 <= x < self.size and 0 <= y < self.size:
                                    self.pixels[y][x] = colour

    def png(self):
        return png_bytes(self.size, lambda x, y: self.pixels[y][x])


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def triangle(a, b, c):
    def side(p, q, r):
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])

    def inside(x, y):
        d1, d2, d3 = side(a, b, (x, y)), side(b, c, (x, y)), side(c, a, (x, y))
        return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))

    return inside


def play(size):
    c = Canvas(size)
    m = size / 28
    c.fill(triangle((7 * m, 4 * m), (7 * m, 24 * m), (23 * m, 14 * m)), BLACK)
    return c


def pause(size):
    c = Canvas(size)
    c.fill(rect(7, 5, 12, 23), BLACK)
    c.fill(rect(16, 5, 21, 23), BLACK)
    return c


def step(size, forward, margin):
    c = Canvas(size)
    lo, hi, mid = margin, size - margin, size / 2
    if forward:
        c.fill(rect(lo, lo, lo + 3, hi), BLACK)
        c.fill(triangle((lo + 5, lo), (lo + 5, hi), (hi, mid)), BLACK)
    else:
        c.fill(triangle((hi - 5, lo), (hi - 5, hi), (lo, mid)), BLACK)
        c.fill(rect(hi - 3, lo, hi, hi), BLACK)
    return c


def down(size):
    c = Canvas(size)
    c.fill(triangle((8, 10), (24, 10), (16, 23)), BLACK)
    return c


def fold_defaults(size):
    c = Canvas(size)
    c.fill(rect(4, 9, 20, 14), YELLOW)
    c.fill(triangle((19, 4), (19, 19), (28, 11.5)), YELLOW)
    c.text("Defaults", 1, 23, BLACK)
    return c


def post(size):
    c = Canvas(size)
    # A 3 x 5 P scaled by 4, outlined by drawing it white one pixel larger first.
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            c.text("P", 6 + dx, 2 + dy, WHITE, scale=4)
    c.text("P", 6, 2, RED, scale=4)
    return c


def lock(size, closed):
    c = Canvas(size)
    cx = 16
    lift = 0 if closed else 5

    def shackle(x, y):
        r = math.hypot(x - cx, y - (12 - lift))
        arc = 5 <= r <= 8 and y <= 12 - lift
        legs = (8 <= x < 11 or 21 <= x < 24) and 12 - lift <= y <= 16
        if not closed and 21 <= x < 24:
            return arc
        return arc or legs

    c.fill(shackle, MAGENTA)
    c.fill(rect(6, 15, 26, 30), MAGENTA)
    c.fill(lambda x, y: math.hypot(x - cx, y - 20) <= 2.2, BLACK)
    c.fill(rect(15, 21, 17, 26), BLACK)
    return c


def stop(size):
    c = Canvas(size)
    r = size / 2 - 0.5
    cos = math.cos(math.pi / 8)

    def octagon(x, y):
        dx, dy = x - size / 2, y - size / 2
        for k in range(8):
            angle = math.pi / 4 * k
            if dx * math.cos(angle) + dy * math.sin(angle) > r * cos:
                return False
        return True

    c.fill(octagon, RED)
    c.text("STOP", 4, 10, BLACK)
    return c


def reaction(size):
    c = Canvas(size)
    centre = size / 2

    def ring(x, y):
        r = math.hypot(x - centre, y - centre)
        angle = math.degrees(math.atan2(y - centre, x - centre)) % 180
        return 8 <= r <= 11 and 20 <= angle <= 160

    c.fill(ring, BLUE)
    # The heads close each half circle, pointing round the circle.
    c.fill(triangle((20, 12), (29, 12), (24.5, 18)), BLUE)
    c.fill(triangle((3, 20), (12, 20), (7.5, 14)), BLUE)
    return c


IMAGES = {
    "animate_play_32.png": lambda: play(28),
    "animate_pause_32.png": lambda: pause(28),
    "left_step_32.png": lambda: step(28, False, 5),
    "right_step_32.png": lambda: step(28, True, 5),
    "left_step_small_32.png": lambda: step(32, False, 10),
    "right_step_small_32.png": lambda: step(32, True, 10),
    "down_small_32.png": lambda: down(32),
    "fold_defaults_32.png": lambda: fold_defaults(32),
    "post_22.png": lambda: post(22),
    "post_24.png": lambda: post(24),
    "lock_off_32.png": lambda: lock(32, False),
    "lock_on_32.png": lambda: lock(32, True),
    "minimize_abort_24.png": lambda: stop(24),
    "reaction_32.png": lambda: reaction(32),
}


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name in sys.argv[2:]:
        (out / name).write_bytes(IMAGES[name]().png())


if __name__ == "__main__":
    main()
