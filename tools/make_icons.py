#!/usr/bin/env python3
"""Draws Orvane's icons and writes them as .ico files into src/res.

The icons are simple shapes drawn here: an eye on a shield for the program,
and the same eye on a coloured disc for the tray states. Run it again after
changing a colour or a shape; the .ico files are committed.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "src", "res")


def shield(x, y):
    # A shield: flat top, straight sides, pointed bottom; coordinates in 0..1.
    if y < 0.08 or x < 0.12 or x > 0.88:
        return False
    if y < 0.6:
        return True
    half = 0.38 * (1.0 - (y - 0.6) / 0.34)
    return abs(x - 0.5) <= half


def disc(x, y):
    return (x - 0.5) ** 2 + (y - 0.5) ** 2 <= 0.46 ** 2


def eye(x, y):
    # Almond outline with a dark pupil: returns None, "white" or "pupil".
    dx, dy = (x - 0.5) / 0.34, (y - 0.47) / 0.2
    if abs(dx) > 1:
        return None
    if abs(dy) > 1 - dx * dx:
        return None
    if (x - 0.5) ** 2 + (y - 0.47) ** 2 <= 0.1 ** 2:
        return "pupil"
    return "white"


def draw(size, body, colour):
    pixels = []
    for row in range(size):
        for col in range(size):
            # Sample the centre of the pixel.
            x, y = (col + 0.5) / size, (row + 0.5) / size
            if not body(x, y):
                pixels.append((0, 0, 0, 0))
                continue
            part = eye(x, y)
            if part == "pupil":
                pixels.append((30, 30, 40, 255))
            elif part == "white":
                pixels.append((250, 250, 250, 255))
            else:
                pixels.append(colour + (255,))
    return pixels


def ico_image(size, pixels):
    # A BITMAPINFOHEADER, bottom-up BGRA rows, then the AND mask.
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for row in reversed(range(size)):
        for col in range(size):
            r, g, b, a = pixels[row * size + col]
            rows.append(struct.pack("BBBB", b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(range(size)):
        bits = bytearray(mask_stride)
        for col in range(size):
            if pixels[row * size + col][3] == 0:
                bits[col // 8] |= 0x80 >> (col % 8)
        mask += bits
    return header + b"".join(rows) + bytes(mask)


# The sizes Windows asks for at 100 to 200 % display scale: small icons at
# 16, 20, 24 (and 32), large ones at 32, 40 (scaled from 48) and 48.
SIZES = (16, 20, 24, 32, 48)


def write_ico(name, body, colour):
    images = [ico_image(s, draw(s, body, colour)) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(out)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    write_ico("orvane.ico", shield, (40, 90, 160))
    write_ico("tray_alert.ico", disc, (200, 50, 40))
    write_ico("tray_warning.ico", disc, (230, 160, 20))
    write_ico("tray_busy.ico", disc, (60, 140, 70))
