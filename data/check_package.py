#!/usr/bin/python3
# Checks the packed data package for what the program loads by name: the language file (UTF-16LE
# with BOM, 230 LF-ended lines, no 0 unit), the five font pictures in their exact layout, and the
# sprite descriptions with every sprite number the program draws.
# Usage: check_package.py PACKAGE (a package that fails is removed)
import os
import struct
import sys
import zipfile

FONTS = [(16, 21), (12, 16), (9, 12), (7, 10), (6, 8)]
SKIN_SPRITES = [0, 1, 43, 44, 52, 56, 57, 58, 59, 60, 61, 62, 63, 78, 79, 81] + list(range(82, 90))
BUTTON_SPRITES = [0, 1, 2, 6, 16, 17, 18, 19]

errors = []


def check_language(data):
    if data[:2] != b"\xff\xfe":
        errors.append("lang/english.txt: no UTF-16LE byte order mark")
    units = struct.unpack("<%dH" % (len(data) // 2), data[: len(data) // 2 * 2])
    if len(data) % 2 or 0 in units:
        errors.append("lang/english.txt: a half unit or a 0 unit")
    text = data.decode("utf-16-le")
    if text.count("\n") != 230 or not text.endswith("\n") or "\r" in text:
        errors.append("lang/english.txt: %d lines, want 230 LF-ended ones" % text.count("\n"))


def check_font(name, data, w, h):
    if len(data) < 128 + 769 or data[:4] != b"\x0a\x05\x01\x08":
        errors.append("%s: not an 8-bit PCX picture" % name)
        return
    xmax, ymax = struct.unpack_from("<HH", data, 8)
    planes, pitch = data[65], struct.unpack_from("<H", data, 66)[0]
    if (xmax + 1, ymax + 1, planes, pitch) != (48 * w, 18 * h, 1, 48 * w):
        errors.append("%s: %dx%d, %d planes, %d bytes a line" % (name, xmax + 1, ymax + 1, planes, pitch))
    if data[-769] != 0x0C:
        errors.append("%s: no palette" % name)


def sprite_numbers(text):
    numbers = set()
    for line in text.splitlines():
        line = line.strip()
        if line and line[0].isdigit():
            numbers.add(int(line.split()[0]))
    return numbers


def main():
    with zipfile.ZipFile(sys.argv[1]) as z:
        names = {n.lower(): n for n in z.namelist()}

        def read(name):
            if name not in names:
                errors.append("missing member " + name)
                return None
            return z.read(names[name])

        data = read("lang/english.txt")
        if data is not None:
            check_language(data)
        for w, h in FONTS:
            name = "font%dx%d_x.pcx" % (w, h)
            data = read(name)
            if data is not None:
                check_font(name, data, w, h)
        for description, wanted in (("spr.txt", SKIN_SPRITES), ("spr_hi.txt", SKIN_SPRITES),
                                    ("buttons.txt", BUTTON_SPRITES)):
            data = read(description)
            if data is not None:
                missing = sorted(set(wanted) - sprite_numbers(data.decode("latin-1")))
                if missing:
                    errors.append("%s: no sprite %s" % (description, missing))
    for e in errors:
        print("check_package: " + e, file=sys.stderr)
    if errors:
        os.remove(sys.argv[1])  # so that the next build packs again
        sys.exit(1)


main()
