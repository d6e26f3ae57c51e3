#!/usr/bin/env python3
"""Draws the page's icons (web/icons/icon-SIZE.png): a tank from above on the team's blue,
kept inside the middle 80% so masks that round or cut the corners leave it whole."""
import math
import struct
import sys
import zlib


def png(path, size, pixel):
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            rows.extend(pixel((x + 0.5) / size, (y + 0.5) / size))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def tank(u, v):
    sky = (24, 72, 150)
    dark, body, light = (38, 52, 36), (92, 132, 70), (150, 190, 110)
    x, y = u - 0.5, v - 0.5
    if abs(x) < 0.07 and -0.36 < y < 0.0:       # the gun
        return light
    if math.hypot(x, y - 0.04) < 0.13:           # the turret
        return light
    if 0.17 < abs(x) < 0.27 and abs(y - 0.05) < 0.26:  # the tracks
        return dark
    if abs(x) < 0.2 and abs(y - 0.05) < 0.22:    # the hull
        return body
    return sky


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "web/icons"
    for size in (192, 512):
        png(f"{out}/icon-{size}.png", size, tank)
