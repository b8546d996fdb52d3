#!/usr/bin/env python3
"""Draws the splash pictures (404 x 262, with alpha), the placeholder glyphs
of the visualisation-type button and the stop-mode overlay icon as PNG
files beside this script.
Run it after changing them."""
import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
W, H = 404, 262
RADIUS = 22


def write_png(name, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))
    (HERE / f"{name}.png").write_bytes(data)


def coverage(x, y):
    # Anti-aliased rounded rectangle: 1 inside, 0 outside.
    cx = min(max(x + 0.5, RADIUS), W - RADIUS)
    cy = min(max(y + 0.5, RADIUS), H - RADIUS)
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    return min(max(RADIUS - d + 0.5, 0.0), 1.0)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def wave(x):
    # A decaying tone burst across the lower half.
    t = x / W
    return math.sin(t * 46.0) * math.exp(-2.2 * t) * 34 + math.sin(t * 131.0) * 6 * (1 - t)


def bars(x, y, left, bottom):
    # Five level bars, 14 px wide with 6 px gaps.
    heights = [44, 76, 100, 64, 32]
    i, rest = divmod(x - left, 20)
    if x < left or i >= len(heights) or rest >= 14:
        return None
    if bottom - heights[i] <= y <= bottom:
        return mix((70, 120 + i * 25, 235), (150, 210, 255), (bottom - y) / 100)
    return None


def dots(x, y, seed):
    # A sparse, fixed scatter of round dots.
    cell = 23
    gx, gy = x // cell, y // cell
    h = (gx * 73856093 ^ gy * 19349663 ^ seed) & 0xFFFF
    if h % 5:
        return 0.0
    ox = cell * gx + 4 + (h >> 4) % (cell - 8)
    oy = cell * gy + 4 + (h >> 8) % (cell - 8)
    r = 1.2 + (h % 3) * 0.6
    return min(max(r - math.hypot(x + 0.5 - ox, y + 0.5 - oy) + 0.5, 0.0), 1.0)


def splash(top, bottom, accent, dot_colour, seed):
    def pixel(x, y):
        a = coverage(x, y)
        if a <= 0.0:
            return (0, 0, 0, 0)
        c = mix(top, bottom, y / H)
        if dot_colour and y < 150:
            c = mix(c, dot_colour, dots(x, y, seed) * 0.9)
        b = bars(x, y, 150, 130)
        if b:
            c = b
        w = 196 + wave(x)
        if 24 <= x < W - 24 and abs(y + 0.5 - w) < 1.6:
            c = mix(c, accent, 1.0 - abs(y + 0.5 - w) / 1.6 * 0.5)
        if y in (2, 3) and 30 <= x < W - 30:
            c = mix(c, (255, 255, 255), 0.12)
        return (c[0], c[1], c[2], int(round(a * 255)))
    return pixel


def viz_glyph(kind):
    # 16 x 16 placeholder glyphs of the visualisation-type button.
    def pixel(x, y):
        on = (230, 230, 235, 255)
        if kind == "waveform":
            h = int(abs(math.sin(x * 0.8)) * 6) + 1
            return on if abs(y - 7.5) <= h and x % 2 == 0 else (0, 0, 0, 0)
        if kind in ("analyzer_log", "analyzer_lin"):
            heights = [12, 9, 13, 7, 5] if kind == "analyzer_log" else [5, 8, 11, 8, 5]
            i, rest = divmod(x, 3)
            return on if i < 5 and rest < 2 and 15 - heights[i] <= y <= 14 else (0, 0, 0, 0)
        # Events: short note bars, by track in rows, by pitch in a rising line.
        if kind == "events_track":
            return on if y in (3, 4, 8, 9, 13) and (x + y * 3) % 7 < 4 else (0, 0, 0, 0)
        return on if abs((15 - y) - x) <= 1 and x % 3 != 2 else (0, 0, 0, 0)
    return pixel


write_png("splash_bmp", W, H, splash((38, 44, 58), (18, 21, 30), (120, 200, 255), None, 0))
write_png("splash_bmp_ny", W, H,
          splash((30, 26, 56), (12, 10, 28), (255, 214, 90), (255, 220, 120), 2026))
write_png("splash_bmp_xm", W, H,
          splash((24, 56, 44), (10, 28, 22), (240, 90, 80), (245, 250, 255), 1224))
for glyph, kind in ((1080, "waveform"), (1081, "analyzer_log"), (1082, "analyzer_lin"),
                    (1083, "events_track"), (1084, "events_pitch")):
    write_png(f"viz_type_{glyph}", 16, 16, viz_glyph(kind))


def stop_overlay(x, y):
    # 16 x 16: a red disc with a white square (stop after this file).
    d = math.hypot(x - 7.5, y - 7.5)
    if d > 7.5:
        return (0, 0, 0, 0)
    if 4.5 <= x <= 10.5 and 4.5 <= y <= 10.5:
        return (255, 255, 255, 255)
    return (210, 48, 48, int(round(min(7.5 - d + 0.5, 1.0) * 255)))


write_png("overlay_3000", 16, 16, stop_overlay)
