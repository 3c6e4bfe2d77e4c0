#!/usr/bin/env python3
"""Draws the launcher's 1920x1080 background picture: the title over a dusk sky with a striped sun,
two mountain ridges, and a road running to the horizon across a grid. The lower left, where the
launcher's panel sits, and the bottom edge, where the version stands, are kept dark and quiet.

  make_background.py OUT.png         writes the picture (8-bit RGB; the rows' filters cycle through
                                     all five PNG filter types)
  make_background.py --check IN.png  exits 1 unless IN.png holds exactly the picture drawn now
"""
import math
import struct
import sys
import zlib

W, H = 1920, 1080
HORIZON = 560
VANISH_X = 1340
PANEL_RIGHT, PANEL_TOP = 966, 312   # the launcher's panel, in picture pixels
CALM_BOTTOM = 110                   # rows darkened towards the bottom edge

TITLE = "VELOCREST"
# The title's letters, 5x7 like the launcher's own font.
LETTERS = {
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
}
TITLE_X, TITLE_Y, BLOCK = 64, 76, 18
SHEAR = 0.22           # the title leans forward
SHADOW = 7


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def sky(y):
    stops = [(0, (6, 8, 30)), (300, (34, 16, 64)), (470, (150, 50, 96)), (HORIZON, (252, 120, 64))]
    for (y0, c0), (y1, c1) in zip(stops, stops[1:]):
        if y <= y1:
            return mix(c0, c1, (y - y0) / (y1 - y0))
    return stops[-1][1]


def ridge(x, far):
    if far:
        return 96 + 34 * math.sin(x / 143.0 + 0.7) + 22 * math.sin(x / 61.0 + 2.1) + 9 * math.sin(x / 23.0)
    return 52 + 26 * math.sin(x / 97.0 + 2.9) + 14 * math.sin(x / 41.0 + 0.3) + 6 * math.sin(x / 17.0 + 1.1)


def sun(x, y):
    """The sun's colour at (x, y), or None outside it; lower bands are cut by widening gaps."""
    cx, cy, r = 1500, 470, 170
    d2 = (x - cx) ** 2 + (y - cy) ** 2
    if d2 > r * r:
        return None
    t = (y - (cy - r)) / (2 * r)
    if t > 0.4:
        gap = 2 + (t - 0.4) * 30
        if (y - cy + 200) % 24 < gap:
            return None
    return mix((255, 236, 120), (255, 64, 128), t)


def title_mask():
    """Picture pixels covered by the title's letters and by their shadow."""
    body, shadow = set(), set()
    for i, ch in enumerate(TITLE):
        rows = LETTERS[ch]
        for r, row in enumerate(rows):
            for c, cell in enumerate(row):
                if cell != "#":
                    continue
                for yy in range(BLOCK):
                    y = TITLE_Y + r * BLOCK + yy
                    lean = int((TITLE_Y + 7 * BLOCK - y) * SHEAR)
                    for xx in range(BLOCK):
                        x = TITLE_X + i * 6 * BLOCK + c * BLOCK + xx + lean
                        body.add((x, y))
                        shadow.add((x + SHADOW, y + SHADOW))
    return body, shadow


def title_colour(y):
    t = (y - TITLE_Y) / (7 * BLOCK)
    if t < 0.5:
        return mix((255, 250, 226), (255, 206, 96), t / 0.5)
    return mix((255, 150, 40), (214, 40, 70), (t - 0.5) / 0.5)


def ground(x, y):
    """The ground below the horizon: the grid, the road with its edges and centre dashes."""
    dy = y - HORIZON + 1
    depth = 9000.0 / dy                # distance along the road
    lateral = (x - VANISH_X) * depth / 900.0
    fade = min(1.0, dy / 260.0)
    colour = mix((20, 8, 40), (8, 4, 20), min(1.0, dy / 520.0))
    if abs(lateral) < 5.2:
        colour = (30, 28, 46)
        if abs(lateral) > 4.75:
            colour = mix(colour, (255, 140, 40), 0.35 + 0.65 * fade)
        elif abs(lateral) < 0.16 and int(depth / 6.0) % 2 == 0:
            colour = mix(colour, (236, 232, 220), 0.3 + 0.6 * fade)
        return colour
    line = 0.0
    if (depth % 8.0) < 0.55 * (1 + depth / 40.0):
        line = 1.0
    if abs(lateral % 10.0 - 5.0) > 4.6:
        line = 1.0
    # Faint behind the panel, full strength a little to its right.
    calm = min(1.0, max(0.0, (x - PANEL_RIGHT) / 180.0))
    strength = 0.55 * fade * (0.3 + 0.7 * calm)
    return mix(colour, (200, 40, 170), line * strength)


def draw():
    body, shadow = title_mask()
    far = [HORIZON - ridge(x, True) for x in range(W)]
    near = [HORIZON - ridge(x, False) for x in range(W)]
    rows = []
    for y in range(H):
        base = sky(y)
        row = bytearray(3 * W)
        for x in range(W):
            if y >= HORIZON:
                c = ground(x, y)
            else:
                c = base
                s = sun(x, y)
                if s:
                    c = s
                if y >= near[x]:
                    c = mix((40, 16, 58), (22, 8, 36), min(1.0, (y - near[x]) / 60.0))
                elif y >= far[x]:
                    c = mix((92, 36, 96), (58, 24, 74), min(1.0, (y - far[x]) / 90.0))
                if (x, y) in body:
                    c = title_colour(y)
                elif (x, y) in shadow:
                    c = (10, 4, 22)
            if y >= H - CALM_BOTTOM:
                c = mix(c, (4, 4, 12), 0.85 * (y - (H - CALM_BOTTOM)) / CALM_BOTTOM)
            row[3 * x:3 * x + 3] = bytes(max(0, min(255, int(v + 0.5))) for v in c)
        rows.append(bytes(row))
    return rows


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered(rows):
    """The image data as stored: each row led by its filter type, the types cycling 0..4 row by row."""
    out = bytearray()
    prev = bytes(3 * W)
    for y, row in enumerate(rows):
        f = y % 5
        out.append(f)
        if f == 0:
            out += row
        elif f == 1:
            out += bytes((row[i] - (row[i - 3] if i >= 3 else 0)) & 0xFF for i in range(len(row)))
        elif f == 2:
            out += bytes((row[i] - prev[i]) & 0xFF for i in range(len(row)))
        elif f == 3:
            out += bytes((row[i] - (((row[i - 3] if i >= 3 else 0) + prev[i]) >> 1)) & 0xFF for i in range(len(row)))
        else:
            out += bytes((row[i] - paeth(row[i - 3] if i >= 3 else 0, prev[i], prev[i - 3] if i >= 3 else 0)) & 0xFF
                         for i in range(len(row)))
        prev = row
    return bytes(out)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def image_data(png):
    pos, data = 8, b""
    while pos + 12 <= len(png):
        (n,) = struct.unpack(">I", png[pos:pos + 4])
        if png[pos + 4:pos + 8] == b"IHDR":
            if png[pos + 8:pos + 21] != struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0):
                return None
        elif png[pos + 4:pos + 8] == b"IDAT":
            data += png[pos + 8:pos + 8 + n]
        pos += 12 + n
    return zlib.decompress(data)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2], "rb") as f:
            stored = image_data(f.read())
        if stored != filtered(draw()):
            sys.exit(f"{sys.argv[2]} is not the picture this script draws: run it again and commit the result")
        print(f"{sys.argv[2]} is the picture this script draws")
        return
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    raw = filtered(draw())
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(sys.argv[1] + ".tmp", "wb") as f:
        f.write(png)
    import os
    os.replace(sys.argv[1] + ".tmp", sys.argv[1])


if __name__ == "__main__":
    main()
