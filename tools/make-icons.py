#!/usr/bin/env python3
"""Draws the program's icon from one geometric description and writes the three bundle icons.

    python3 tools/make-icons.py [output folder, default icons/orvane-direct]

icon.png: 256 x 256 RGBA. icon.ico: PNG-compressed images of 32, 16, 24, 48, 64 and 256 pixels, in
this order (the order of the executable's icon group). icon.icns: PNG entries of 16 to 512 pixels.
The artwork is a rounded teal square with a white letter P (a stem and a bowl), drawn by coverage
with 4 x 4 samples per pixel so small sizes stay crisp.
"""
import math
import os
import struct
import sys
import zlib

SAMPLES = 4


def rounded_square(u, v, radius=0.22):
    # u, v in [0, 1]; inside a square with round corners
    dx = max(abs(u - 0.5) - (0.5 - radius), 0.0)
    dy = max(abs(v - 0.5) - (0.5 - radius), 0.0)
    return dx * dx + dy * dy <= radius * radius


def letter_p(u, v):
    stem = 0.30 <= u <= 0.43 and 0.22 <= v <= 0.80
    cx, cy = 0.47, 0.40
    d = math.hypot(u - cx, v - cy)
    bowl = 0.105 <= d <= 0.215 and u >= cx - 0.005
    bar = cx - 0.17 <= u <= cx and (0.185 <= v <= 0.295 or 0.505 <= v <= 0.615)
    return stem or bowl or bar


def render(size):
    top, bottom = (38, 132, 150), (20, 84, 108)
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            inside = white = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    u = (x + (sx + 0.5) / SAMPLES) / size
                    v = (y + (sy + 0.5) / SAMPLES) / size
                    if rounded_square(u, v):
                        inside += 1
                        if letter_p(u, v):
                            white += 1
            n = SAMPLES * SAMPLES
            if inside == 0:
                pixels += b"\0\0\0\0"
                continue
            t = y / max(size - 1, 1)
            base = [round(top[k] + (bottom[k] - top[k]) * t) for k in range(3)]
            w = white / inside
            rgb = [round(base[k] * (1 - w) + 255 * w) for k in range(3)]
            pixels += bytes(rgb + [round(255 * inside / n)])
    return pixels


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(pixels[y * size * 4:(y + 1) * size * 4]) for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset + len(blobs))
        blobs += data
    return header + entries + blobs


def icns(images):
    kinds = {16: b"icp4", 32: b"icp5", 64: b"icp6", 128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b"".join(kinds[s] + struct.pack(">I", 8 + len(d)) + d for s, d in images)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "icons", "orvane-direct")
    os.makedirs(out, exist_ok=True)
    cache = {}

    def image(size):
        if size not in cache:
            cache[size] = png(size, render(size))
        return cache[size]

    with open(os.path.join(out, "icon.png"), "wb") as f:
        f.write(image(256))
    with open(os.path.join(out, "icon.ico"), "wb") as f:
        f.write(ico([(s, image(s)) for s in (32, 16, 24, 48, 64, 256)]))
    with open(os.path.join(out, "icon.icns"), "wb") as f:
        f.write(icns([(s, image(s)) for s in (16, 32, 64, 128, 256, 512)]))


if __name__ == "__main__":
    main()
