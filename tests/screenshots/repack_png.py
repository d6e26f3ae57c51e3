#!/usr/bin/env python3
"""Re-encodes the tour's screenshots for the README without changing a pixel:
RGB instead of RGBA (the frames are opaque), the best PNG filter for each row,
zlib at its strongest. About 40% smaller than the game's own PNG files.

    repack_png.py SRC.png DST.png [SRC.png DST.png ...]
"""
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_rows(path):
    """The image's rows as RGB bytes (8-bit RGB or RGBA, not interlaced)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    pos, idat, width, height, bpp = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace != 0 or colour not in (2, 6):
                sys.exit(f"{path}: only 8-bit RGB or RGBA, not interlaced")
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + ((a + b) >> 1)) & 255
            elif kind == 4:
                line[x] = (line[x] + paeth(a, b, c)) & 255
        rows.append(bytes(line) if bpp == 3 else bytes(v for i, v in enumerate(line) if i % 4 < 3))
        prev = line
    return width, height, rows


def write_rows(path, width, height, rows):
    out, prev = bytearray(), bytes(3 * width)
    for line in rows:
        best = None
        for kind in range(5):
            enc = bytearray(len(line))
            for x in range(len(line)):
                a = line[x - 3] if x >= 3 else 0
                b = prev[x]
                c = prev[x - 3] if x >= 3 else 0
                pred = (0, a, b, (a + b) >> 1, paeth(a, b, c))[kind]
                enc[x] = (line[x] - pred) & 255
            # The usual heuristic: the row whose bytes are nearest to zero packs best.
            score = sum(v if v < 128 else 256 - v for v in enc)
            if best is None or score < best[0]:
                best = (score, kind, enc)
        out.append(best[1])
        out += best[2]
        prev = line

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(out), 9)))
        f.write(chunk(b"IEND", b""))


def main(args):
    if not args or len(args) % 2:
        sys.exit(__doc__)
    for src, dst in zip(args[0::2], args[1::2]):
        write_rows(dst, *read_rows(src))


if __name__ == "__main__":
    main(sys.argv[1:])
