#!/usr/bin/env python3
"""Draws the installer window's pictures as RGBA PNG files: the product logo (155 x 30) and
the picture of the update-offer and failure pages (270 x 270).

Usage: make_pictures.py <logo.png> <spaceman.png>
"""
import math
import struct
import sys
import zlib


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        out.write(chunk(b"IEND", b""))


def coverage(distance_inside):
    """Anti-aliased coverage from the signed distance to an edge (positive inside)."""
    return max(0.0, min(1.0, distance_inside + 0.5))


def logo_pixel(x, y):
    # An orange disc with a white ring, then three white bars standing for the name.
    cx, cy = 15.0, 15.0
    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
    disc = coverage(13.0 - d)
    hole = coverage(6.0 - d)
    if disc > 0.0:
        a = disc * (1.0 - hole * 0.6)
        return (0xF4, 0x78, 0x43, int(255 * a))
    for left, right in ((36, 80), (86, 118), (124, 153)):
        if left <= x < right and 10 <= y < 20:
            return (255, 255, 255, 255)
    return (0, 0, 0, 0)


# The spaceman is drawn as large as the failure page shows it (270 x 270); the update-offer
# page shows it smaller. Its shapes are laid out on a 200-unit grid.
SPACEMAN_SIZE = 270
SPACEMAN_SCALE = SPACEMAN_SIZE / 200.0


def spaceman_pixel(x, y):
    # A round helmet with a visor over a body, in the window's greys and blue; every edge
    # anti-aliased at the picture's own size.
    k = SPACEMAN_SCALE
    px, py = (x + 0.5) / k, (y + 0.5) / k
    helmet = coverage(k * (60.0 - math.hypot(px - 100, py - 80)))
    visor = coverage(k * (34.0 - math.hypot((px - 100) * 0.8, py - 80)))
    body = coverage(k * min(px - 55, 145 - px, py - 120, 190 - py))
    if visor > 0.0:
        return (0x29, 0x4E, 0x71, int(255 * visor))
    if helmet > 0.0:
        return (0xE8, 0xEC, 0xF1, int(255 * helmet))
    if body > 0.0:
        return (0x9E, 0xAA, 0xB6, int(255 * body))
    return (0, 0, 0, 0)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write_png(sys.argv[1], 155, 30, logo_pixel)
    write_png(sys.argv[2], SPACEMAN_SIZE, SPACEMAN_SIZE, spaceman_pixel)


if __name__ == "__main__":
    main()
