#!/usr/bin/env python3
"""Writes the hicolor icon theme's PNG files of the program from the bundle icons, which already
hold images drawn at each size (tools/make-icons.py): the .ico gives 16, 24, 32, 48, 64 and 256
pixels, the .icns adds 128.

    hicolor-icons.py ICON.ico ICON.icns OUTPUT_DIR   ->  OUTPUT_DIR/<N>x<N>/apps/<id>.png
"""
import os
import struct
import sys

APP_ID = "com.pellora.desktop"
SIZES = (16, 24, 32, 48, 64, 128, 256)


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    width, height = struct.unpack(">II", data[16:24])
    return width if width == height else None


def from_ico(data):
    _, kind, count = struct.unpack("<HHH", data[:6])
    if kind != 1:
        sys.exit("hicolor-icons: not an icon file")
    for i in range(count):
        _, _, _, _, _, _, length, offset = struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
        yield data[offset:offset + length]


def from_icns(data):
    at = 8
    while at + 8 <= len(data):
        length = struct.unpack(">I", data[at + 4:at + 8])[0]
        yield data[at + 8:at + length]
        at += length


def main():
    ico, icns, out = sys.argv[1:4]
    found = {}
    for path, reader in ((ico, from_ico), (icns, from_icns)):
        with open(path, "rb") as f:
            for image in reader(f.read()):
                size = png_size(image)
                if size in SIZES:
                    found.setdefault(size, image)
    missing = [s for s in SIZES if s not in found]
    if missing:
        sys.exit("hicolor-icons: no image of %s pixels in the bundle icons" % missing)
    for size in SIZES:
        folder = os.path.join(out, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, APP_ID + ".png"), "wb") as f:
            f.write(found[size])


if __name__ == "__main__":
    main()
