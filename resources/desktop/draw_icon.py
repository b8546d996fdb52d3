#!/usr/bin/env python3
"""Draws the program's icon (a rounded tile with the level bars of the
header logo and a play triangle) in the hicolor sizes, as
hicolor/<N>x<N>/apps/quorvel.png beside this script. Run it after changing
the drawing; run.sh installs the files for the user, the window and the
tray use them through the program's resources."""
import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
SAMPLES = 4  # per axis, per pixel

TILE = (34, 40, 52)
BARS = [(0.36, (60, 120, 230)), (0.60, (60, 145, 230)), (0.30, (60, 170, 230)),
        (0.22, (60, 195, 230)), (0.14, (60, 220, 230))]
PLAY = (245, 245, 245)


def write_png(path, size, rgba_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                     chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def in_rounded(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return math.hypot(x - cx, y - cy) <= r


def in_triangle(x, y, ax, ay, bx, by, cx, cy):
    def side(px, py, qx, qy, rx, ry):
        return (px - rx) * (qy - ry) - (qx - rx) * (py - ry)
    d1 = side(x, y, ax, ay, bx, by)
    d2 = side(x, y, bx, by, cx, cy)
    d3 = side(x, y, cx, cy, ax, ay)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def colour_at(x, y):
    # x, y in [0, 1]; None outside the tile.
    if not in_rounded(x, y, 0.04, 0.04, 0.96, 0.96, 0.18):
        return None
    if in_triangle(x, y, 0.52, 0.14, 0.52, 0.48, 0.82, 0.31):
        return PLAY
    width, gap, left, base = 0.11, 0.045, 0.15, 0.84
    for i, (height, colour) in enumerate(BARS):
        x0 = left + i * (width + gap)
        if x0 <= x <= x0 + width and base - height <= y <= base:
            return colour
    return TILE


def draw(size):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) / size,
                                  (py + (sy + 0.5) / SAMPLES) / size)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            n = SAMPLES * SAMPLES
            if a:
                row += [round(r / a), round(g / a), round(b / a), round(255 * a / n)]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return rows


if __name__ == "__main__":
    for size in SIZES:
        write_png(HERE / "hicolor" / f"{size}x{size}" / "apps" / "quorvel.png", size, draw(size))
