#!/usr/bin/env python3
"""Draws the application icon in the launcher picture's colours: a striped sun setting over a road that
runs to the horizon, on a rounded square of dusk sky. Sizes 16, 24, 32, 48 and 64 are stored as
bitmaps and 256 as PNG, each sampled 4x4 times a pixel.

Usage: make_icon.py OUT.ico
"""
import math
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 256)
SAMPLES = 4
HORIZON = 0.6
CORNER = 0.2


def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def scene(u, v):
    """Colour (r, g, b) and coverage (0 or 1) of the point (u, v) of the unit square."""
    cx, cy = min(max(u, CORNER), 1 - CORNER), min(max(v, CORNER), 1 - CORNER)
    if math.hypot(u - cx, v - cy) > CORNER:
        return (0, 0, 0), 0
    if v < HORIZON:
        colour = mix((22, 14, 56), (246, 104, 80), v / HORIZON)
        d = math.hypot(u - 0.5, v - HORIZON)
        t = (v - (HORIZON - 0.34)) / 0.34
        if d < 0.34 and not (t > 0.45 and (v * 30) % 1.0 < 0.12 + (t - 0.45)):
            colour = mix((255, 236, 120), (255, 70, 130), t)
        return colour, 1
    depth = (v - HORIZON) / (1 - HORIZON)
    half = 0.04 + 0.42 * depth
    colour = mix((40, 14, 60), (14, 6, 28), depth)
    off = abs(u - 0.5)
    if off < half:
        colour = (40, 38, 58)
        if off > half * 0.84:
            colour = (255, 140, 40)
        elif off < half * 0.07 and int(depth * 7) % 2 == 1:
            colour = (236, 232, 220)
    return colour, 1


def pixel(size, x, y):
    """Colour (r, g, b, a) of one pixel, the mean of its samples."""
    r = g = b = a = 0.0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            colour, cover = scene((x + (sx + 0.5) / SAMPLES) / size, (y + (sy + 0.5) / SAMPLES) / size)
            r += colour[0] * cover
            g += colour[1] * cover
            b += colour[2] * cover
            a += cover
    if a == 0:
        return (0, 0, 0, 0)
    return (int(r / a + 0.5), int(g / a + 0.5), int(b / a + 0.5), int(255 * a / SAMPLES ** 2 + 0.5))


def bitmap(size):
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up, as the icon's bitmap stores it
        for x in range(size):
            r, g, b, a = pixel(size, x, y)
            rows.append(struct.pack("<BBBB", b, g, r, a))
    xor = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    and_mask = bytes(mask_row * size)  # alpha decides; the mask stays clear
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    return header + xor + and_mask


def png(size):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(size, x, y)) for x in range(size)) for y in range(size))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    images = [png(s) if s >= 256 else bitmap(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
