#!/usr/bin/env python3
"""Draws the window's small images (footer panel toggles, header logo and
edition badge) as PNG files beside this script. Run it after changing them."""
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
