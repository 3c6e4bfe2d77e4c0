#!/usr/bin/env python3
"""Draws the application icon: a wheel on a road going into the distance, at 16, 32 and 48 pixels.

Usage: make_icon.py OUT.ico
"""
import math
import struct
import sys

SIZES = (16, 32, 48)


def pixel(size, x, y):
    """Colour (r, g, b, a) of one pixel, sampled at its centre, in a 0..1 square."""
    u = (x + 0.5) / size
    v = (y + 0.5) / size
    # Rounded dark square as the background.
    cx, cy = min(max(u, 0.12), 0.88), min(max(v, 0.12), 0.88)
    if math.hypot(u - cx, v - cy) > 0.12:
        return (0, 0, 0, 0)
    colour = (18, 24, 48, 255)
    # The road: a trapezoid narrowing towards the horizon at v = 0.45.
    if v > 0.45:
        half = 0.05 + (v - 0.45) * 0.8
        if abs(u - 0.5) < half:
            colour = (70, 74, 84, 255)
            if abs(u - 0.5) < half * 0.08 and int(v * 12) % 2 == 0:
                colour = (240, 240, 240, 255)
    # The wheel: an orange tyre ring with a hub, over the road.
    d = math.hypot(u - 0.5, v - 0.42)
    if 0.22 < d < 0.33:
        colour = (255, 128, 16, 255)
    elif d < 0.07:
        colour = (255, 200, 64, 255)
    return colour


def image(size):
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


def main():
    images = [image(s) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
