#!/usr/bin/python3
# Writes the UI test packages with Pillow and zipfile into the given folder:
#   ui.zip     the members of the built data package (fonts, language file) with a test skin:
#              "spr.txt" and "spr_hi.txt" (sprite 0 is 3 x 3 or 6 x 6, so a test sees which was
#              loaded; 43 and 44 defined as well) and "buttons.txt" (sprites 0-3, sprite 2 the
#              20 x 14 button frame)
#   texts.zip  language files made of byte fixtures, one per case, named lang/<case>.txt
#   nolang.zip a package without language files
#   fonts.zip  three tiny font pictures (see below)
# Usage: make_ui_package.py FOLDER DATA_PACKAGE
import os
import sys
import zipfile

from PIL import Image

out, data_package = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)

sheet = Image.new("RGB", (64, 32), (255, 0, 255))
for x in range(64):
    for y in range(1, 32):
        if (x // 4 + y // 4) % 2:
            sheet.putpixel((x, y), (0, 0, 0xF8))
sheet.save(os.path.join(out, "sheet.pcx"))


def description(n0):
    return ("*sheet.pcx\r\n0 0 1 %d %d 0 0\r\n1 8 1 4 4 0 0\r\n43 8 8 4 6 0 0\r\n44 16 8 4 6 0 0\r\n"
            % (n0, n0))


buttons = "*sheet.pcx\r\n0 0 1 4 4 0 0\r\n1 4 1 4 4 0 0\r\n2 0 10 20 14 0 0\r\n3 24 10 8 8 0 0\r\n"

with zipfile.ZipFile(os.path.join(out, "ui.zip"), "w") as z:
    with zipfile.ZipFile(data_package) as base:
        for name in base.namelist():
            if name not in ("spr.txt", "spr_hi.txt", "buttons.txt"):
                z.writestr(name, base.read(name), zipfile.ZIP_DEFLATED)
    z.writestr("spr.txt", description(3), zipfile.ZIP_DEFLATED)
    z.writestr("spr_hi.txt", description(6), zipfile.ZIP_DEFLATED)
    z.writestr("buttons.txt", buttons, zipfile.ZIP_DEFLATED)
    z.write(os.path.join(out, "sheet.pcx"), "sheet.pcx", zipfile.ZIP_DEFLATED)


def utf16(text, bom=True):
    return (b"\xff\xfe" if bom else b"") + text.encode("utf-16-le")


texts = {
    "english": utf16("E0\nE1\n"),
    "bom": utf16("A\nB\n"),
    "nobom": utf16("A\nB\n", bom=False),
    "crlf": utf16("A\r\nB\nC"),
    "lonecr": utf16("A\rB\nC\n"),
    "noend": utf16("only"),
    "empty": b"",
    "long": utf16("".join("L%d\n" % i for i in range(230))) + b"\0\0" + utf16("x\n", bom=False),
    "zero": utf16("A\nB") + b"\0\0" + utf16("\n", bom=False),
    "odd": utf16("A\nB\n") + b"\x41",
}
with zipfile.ZipFile(os.path.join(out, "texts.zip"), "w") as z:
    for name, data in texts.items():
        z.writestr("lang/%s.txt" % name, data, zipfile.ZIP_DEFLATED)
with zipfile.ZipFile(os.path.join(out, "nolang.zip"), "w") as z:
    z.writestr("readme.txt", "no language files")

# fonts.zip: the three font pictures of the smaller screens (rows 2-4), white with black ink at
# sub-pixel 3 of row 0 of '!' and at sub-pixels 0 and 5 of row 1 of '"' (one 8-bit plane).
with zipfile.ZipFile(os.path.join(out, "fonts.zip"), "w") as z:
    for w, h in ((9, 12), (7, 10), (6, 8)):
        im = Image.new("L", (48 * w, 18 * h), 255)
        im.putpixel((3 * w * 1 + 3, 0), 0)
        im.putpixel((3 * w * 2 + 0, 1), 0)
        im.putpixel((3 * w * 2 + 5, 1), 0)
        name = "font%dx%d_x.pcx" % (w, h)
        im.save(os.path.join(out, name))
        z.write(os.path.join(out, name), name, zipfile.ZIP_DEFLATED)
