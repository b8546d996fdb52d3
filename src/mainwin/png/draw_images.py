#!/usr/bin/env python3
"""Draws the window's small images (footer panel toggles, header logo and
edition badge, the transport and mode buttons' glyphs, the numbered glyphs
of the advance mode (1050+), the visualisation types (1080+) and the A-B
button (1090+), and the file list's twelve kind glyphs (kind_0..kind_11))
as PNG files beside this script. Run it after changing them;
new names go into the list in ../CMakeLists.txt."""
import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent


def write_png(name, width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    (HERE / f"{name}.png").write_bytes(data)


CLEAR = (0, 0, 0, 0)
LINE = (150, 156, 166, 255)
FILL = (86, 156, 214, 255)


def panel_icon(side, filled):
    # A 16 x 14 window outline with one side pane, filled when shown.
    def pixel(x, y):
        if x in (1, 14) or y in (1, 12):
            return LINE if 1 <= x <= 14 and 1 <= y <= 12 else CLEAR
        pane = 2 <= x <= 5 if side == "left" else 10 <= x <= 13
        edge = x == 6 if side == "left" else x == 9
        if 2 <= y <= 11 and edge:
            return LINE
        if 2 <= y <= 11 and pane and filled:
            return FILL
        return CLEAR
    return pixel


def logo(x, y):
    # Five rounded bars of a level display, 24 x 20.
    heights = [8, 14, 18, 12, 6]
    bar, rest = divmod(x - 1, 5)
    if x < 1 or bar >= len(heights) or rest == 4:
        return CLEAR
    top = 19 - heights[bar]
    if y < top or y > 19:
        return CLEAR
    shade = 120 + bar * 25
    return (60, shade, 230, 255)


def badge(x, y):
    # A small diamond badge, 12 x 12.
    d = abs(x - 5.5) + abs(y - 5.5)
    if d <= 4.5:
        return (240, 184, 64, 255)
    if d <= 5.5:
        return (160, 110, 30, 255)
    return CLEAR


write_png("footer_lpanel_on", 16, 14, panel_icon("left", True))
write_png("footer_lpanel_off", 16, 14, panel_icon("left", False))
write_png("footer_rpanel_off", 16, 14, panel_icon("right", False))
write_png("header_logo", 26, 20, logo)
write_png("header_edition_special", 12, 12, badge)


# ---- Button glyphs, 20 x 20, drawn from shapes with 4 x 4 supersampling ----

INK = (70, 96, 124)       # the glyphs' usual colour
ACCENT = (224, 122, 32)   # an A-B point that is set
DIM = (178, 186, 196)     # a glyph's quiet parts, the A-B dark blink phase
WARN = (201, 64, 57)      # the mute cross
SIZE = 20


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def in_poly(px, py, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def poly(points, color):
    return lambda x, y: color if in_poly(x, y, points) else None


def rect(x0, y0, x1, y1, color):
    return lambda x, y: color if x0 <= x <= x1 and y0 <= y <= y1 else None


def line(ax, ay, bx, by, width, color):
    return lambda x, y: color if seg_dist(x, y, ax, ay, bx, by) <= width / 2 else None


def ring(cx, cy, radius, width, color, start=0, end=360):
    # Angles in degrees, counter-clockwise from 3 o'clock, screen y down.
    def shape(x, y):
        if abs(math.hypot(x - cx, y - cy) - radius) > width / 2:
            return None
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        a, b = start % 360, end % 360
        within = a <= angle <= b if a <= b else (angle >= a or angle <= b)
        return color if within or end - start >= 360 else None
    return shape


def disc(cx, cy, radius, color):
    return lambda x, y: color if math.hypot(x - cx, y - cy) <= radius else None


def glyph(name, shapes, size=SIZE):
    # Later shapes paint over earlier ones; each pixel averages 16 samples.
    def pixel(x, y):
        r = g = b = a = 0.0
        for sy in range(4):
            for sx in range(4):
                px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                color = None
                for shape in shapes:
                    c = shape(px, py)
                    if c is not None:
                        color = c
                if color is not None:
                    r += color[0]
                    g += color[1]
                    b += color[2]
                    a += 1
        if a == 0:
            return CLEAR
        return (round(r / a), round(g / a), round(b / a), round(255 * a / 16))
    write_png(name, size, size, pixel)


def arrow_head(tipx, tipy, dx, dy, length, half, color):
    # A filled head pointing along (dx, dy) with its tip at (tipx, tipy).
    n = math.hypot(dx, dy)
    ux, uy = dx / n, dy / n
    bx, by = tipx - ux * length, tipy - uy * length
    return poly([(tipx, tipy), (bx - uy * half, by + ux * half), (bx + uy * half, by - ux * half)],
                color)


def ab_glyph(name, a_color, b_color, span_color):
    glyph(name, [
        line(5, 10, 15, 10, 1.6, span_color),
        rect(3, 4, 5, 16, a_color), rect(5, 4, 7, 5.6, a_color), rect(5, 14.4, 7, 16, a_color),
        rect(15, 4, 17, 16, b_color), rect(13, 4, 15, 5.6, b_color), rect(13, 14.4, 15, 16, b_color),
    ])


def button_glyphs():
    glyph("menu", [rect(4, 5, 16, 6.6, INK), rect(4, 9.2, 16, 10.8, INK), rect(4, 13.4, 16, 15, INK)])
    glyph("play", [poly([(6, 4), (16, 10), (6, 16)], INK)])
    glyph("pause", [rect(5, 4.5, 8.5, 15.5, INK), rect(11.5, 4.5, 15, 15.5, INK)])
    glyph("stop", [rect(5, 5, 15, 15, INK)])
    glyph("previous", [rect(4, 5, 6, 15, INK), poly([(16, 5), (7, 10), (16, 15)], INK)])
    glyph("next", [rect(14, 5, 16, 15, INK), poly([(4, 5), (13, 10), (4, 15)], INK)])
    # Advance mode: in order (1050), at random (1051).
    glyph("1050", [line(3, 7, 14, 7, 1.6, INK), arrow_head(17, 7, 1, 0, 4, 3, INK),
                   line(3, 13, 14, 13, 1.6, INK), arrow_head(17, 13, 1, 0, 4, 3, INK)])
    glyph("1051", [line(3, 6, 13, 14, 1.6, INK), arrow_head(17, 14, 1, 0, 4, 3, INK),
                   line(3, 14, 13, 6, 1.6, INK), arrow_head(17, 6, 1, 0, 4, 3, INK)])
    glyph("stop_mode", [poly([(3, 5), (10, 10), (3, 15)], INK), rect(12, 5, 17, 15, INK)])
    glyph("loop", [ring(10, 10, 5.5, 1.8, INK, 120, 420 - 10),
                   arrow_head(6.6, 4.6, -1, -0.2, 4, 3, INK)])
    # A-B repeat: off, start set, loop active, and the dark blink phase.
    ab_glyph("1090", INK, INK, DIM)
    ab_glyph("1091", ACCENT, INK, DIM)
    ab_glyph("1092", ACCENT, ACCENT, ACCENT)
    ab_glyph("1093", DIM, DIM, DIM)
    glyph("maintain_position", [line(10, 6, 10, 17, 1.8, INK), poly([(6, 3), (14, 3), (10, 7.5)], INK),
                                line(3, 17, 17, 17, 1.4, DIM)])
    speaker = [rect(3, 7.5, 6, 12.5, INK), poly([(6, 7.5), (10.5, 4), (10.5, 16), (6, 12.5)], INK)]
    glyph("mute", speaker + [line(12.5, 7.5, 17, 12.5, 1.8, WARN), line(12.5, 12.5, 17, 7.5, 1.8, WARN)])
    glyph("volume", speaker + [ring(10, 10, 4, 1.4, INK, -45, 45), ring(10, 10, 7, 1.4, INK, -45, 45)])
    glyph("rescan", [ring(10, 10, 5.5, 1.8, INK, 20, 160), arrow_head(4.2, 11, -0.15, 1, 4, 3, INK),
                     ring(10, 10, 5.5, 1.8, INK, 200, 340), arrow_head(15.8, 9, 0.15, -1, 4, 3, INK)])
    glyph("location_history", [ring(10, 10, 6.5, 1.6, INK), line(10, 10, 10, 5.5, 1.6, INK),
                               line(10, 10, 13.5, 12, 1.6, INK)])
    # Visualisation types: waveform, analyzer logarithmic and linear, events
    # grouped by track and by pitch.
    wave = []
    for i in range(15):
        x = 3 + i
        h = 1 + 6 * abs(math.sin(i * 0.9)) * (1 - abs(i - 7) / 9)
        wave.append(rect(x, 10 - h, x + 0.7, 10 + h, INK))
    glyph("1080", wave)
    glyph("1081", [rect(3 + 3 * i, 17 - h, 5 + 3 * i, 17, INK)
                   for i, h in enumerate([12, 10, 7, 5, 3])])
    glyph("1082", [rect(3 + 3 * i, 17 - h, 5 + 3 * i, 17, INK)
                   for i, h in enumerate([6, 11, 8, 12, 5])])
    glyph("1083", [rect(3, 4, 9, 6, INK), rect(11, 4, 17, 6, INK), rect(5, 9, 13, 11, INK),
                   rect(3, 14, 7, 16, INK), rect(10, 14, 16, 16, INK)])
    glyph("1084", [rect(3, 13, 7, 15, INK), rect(6, 10, 10, 12, INK), rect(9, 7, 13, 9, INK),
                   rect(12, 4, 16, 6, INK), rect(9, 15, 14, 17, INK)])


# ---- The file list's kind glyphs, 16 x 16, by the row icon index ----
# The shape tells the kind (lossless a square, lossy a disc, tracker or MIDI
# a note, an archive a banded box, anything else a sheet); the white bars
# inside tell the channels (one, two, three or more); an unknown channel
# count leaves the shape hollow.

LOSSLESS = (46, 139, 87)
LOSSY = (214, 128, 32)
MUSIC = (128, 84, 196)
ARCHIVE = (150, 110, 70)
OTHER = (150, 156, 166)
WHITE = (255, 255, 255)
KIND = 16


def channel_bars(count):
    xs = {1: [8], 2: [6.2, 9.8], 3: [5, 8, 11]}[count]
    return [rect(x - 0.9, 5, x + 0.9, 11, WHITE) for x in xs]


def kind_glyphs():
    square = rect(1.5, 1.5, 14.5, 14.5, LOSSLESS)
    hollow_square = [square, rect(4, 4, 12, 12, WHITE)]
    circle = disc(8, 8, 7, LOSSY)
    hollow_circle = [circle, disc(8, 8, 4.2, WHITE)]
    glyph("kind_0", [rect(3, 1.5, 13, 14.5, OTHER), rect(4.5, 3, 11.5, 13, WHITE),
                     line(6, 6, 10, 6, 1, OTHER), line(6, 8.5, 10, 8.5, 1, OTHER),
                     line(6, 11, 10, 11, 1, OTHER)], KIND)
    for n in (1, 2, 3):
        glyph(f"kind_{n}", [square] + channel_bars(n), KIND)
        glyph(f"kind_{4 + n}", [circle] + channel_bars(n), KIND)
    glyph("kind_4", hollow_square, KIND)
    glyph("kind_8", hollow_circle, KIND)
    glyph("kind_9", [disc(5, 12, 3.2, MUSIC), rect(7, 2, 8.8, 12, MUSIC),
                     poly([(7, 2), (14, 4.5), (14, 7.5), (7, 5)], MUSIC)], KIND)
    # 10: a playlist (a list of lines); the row icon index does not pick it today.
    glyph("kind_10", [rect(2, 3, 14, 4.8, OTHER), rect(2, 7, 14, 8.8, OTHER),
                      rect(2, 11, 10, 12.8, OTHER)], KIND)
    glyph("kind_11", [rect(1.5, 3, 14.5, 14.5, ARCHIVE), rect(1, 1.5, 15, 5, ARCHIVE),
                      rect(7, 1.5, 9, 14.5, WHITE), rect(6, 7, 10, 9.5, ARCHIVE)], KIND)


button_glyphs()
kind_glyphs()
