#!/usr/bin/env python3
"""Draws the station's desktop icon: three colour discs (the sensor's three colour values) over a
strip-chart line on a dark tile. Writes vorlanix-monitoring.svg and a 64x64 vorlanix-monitoring.png
beside this script with the standard library only, so no image tool is needed to remake them."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 64
TILE = (32, 42, 58)
DISCS = [((24, 26), 14, (230, 60, 60)), ((40, 26), 14, (60, 200, 90)), ((32, 39), 14, (70, 120, 240))]
LINE = [(6, 54), (18, 48), (28, 52), (38, 44), (48, 49), (58, 42)]
LINE_COLOUR = (250, 210, 60)


def in_tile(x, y):
    r = 10  # corner radius
    cx = min(max(x, r), SIZE - r)
    cy = min(max(y, r), SIZE - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def dist_to_segment(px, py, a, b):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def pixel(x, y):
    if not in_tile(x, y):
        return (0, 0, 0, 0)
    r, g, b = TILE
    # Additive light: where the discs overlap their colours add up, as light does.
    for (cx, cy), rad, (dr, dg, db) in DISCS:
        if (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad:
            r, g, b = min(255, r + dr * 2 // 3), min(255, g + dg * 2 // 3), min(255, b + db * 2 // 3)
    if min(dist_to_segment(x, y, LINE[i], LINE[i + 1]) for i in range(len(LINE) - 1)) <= 1.6:
        r, g, b = LINE_COLOUR
    return (r, g, b, 255)


def supersampled(x, y, n=4):
    acc = [0, 0, 0, 0]
    for i in range(n):
        for j in range(n):
            p = pixel(x + (i + 0.5) / n, y + (j + 0.5) / n)
            for k in range(4):
                acc[k] += p[k]
    return bytes(v // (n * n) for v in acc)


def write_png(path):
    rows = b"".join(b"\0" + b"".join(supersampled(x, y) for x in range(SIZE)) for y in range(SIZE))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_svg(path):
    hexc = lambda c: "#%02x%02x%02x" % c
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">',
             f'<rect width="{SIZE}" height="{SIZE}" rx="10" fill="{hexc(TILE)}"/>',
             '<g style="mix-blend-mode:screen">']
    for (cx, cy), rad, col in DISCS:
        parts.append(f'<circle cx="{cx}" cy="{cy}" r="{rad}" fill="{hexc(col)}" fill-opacity="0.8"/>')
    parts.append("</g>")
    points = " ".join(f"{x},{y}" for x, y in LINE)
    parts.append(f'<polyline points="{points}" fill="none" stroke="{hexc(LINE_COLOUR)}" stroke-width="3" '
                 'stroke-linejoin="round" stroke-linecap="round"/>')
    parts.append("</svg>\n")
    with open(path, "w") as f:
        f.write("\n".join(parts))


if __name__ == "__main__":
    write_png(os.path.join(HERE, "vorlanix-monitoring.png"))
    write_svg(os.path.join(HERE, "vorlanix-monitoring.svg"))
