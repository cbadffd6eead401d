#!/usr/bin/python3
# Writes a sprite package with Pillow and zipfile into the given folder: pkg.zip holds
# "skin/spr.txt", a 40 x 10 three-plane sheet "skin/sheet.pcx" and its grey mask "skin/mask.pcx";
# sheet.rgb and mask.grey hold the sheet's RGB and the mask's bytes for the test's reference.
# The colours have only the bits a 5-6-5 display keeps, and the colour key (the top-left pixel) is
# FF00FF, so that the sheet's dithered load leaves every pixel as it is.
import os
import random
import sys
import zipfile

from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rnd = random.Random(777)
W, H = 40, 10

rgb = bytearray()
for i in range(W * H):
    if i == 0 or rnd.random() < 0.3:
        rgb += bytes([0xFF, 0x00, 0xFF])
    else:
        rgb += bytes([rnd.getrandbits(8) & 0xF8, rnd.getrandbits(8) & 0xFC, rnd.getrandbits(8) & 0xF8])
grey = bytes(rnd.choice([0, 30, 50, 51, 100, 101, 102, 150, 152, 153, 203, 204, 255]) for _ in range(W * H))

Image.frombytes("RGB", (W, H), bytes(rgb)).save(os.path.join(out, "sheet.pcx"))
Image.frombytes("L", (W, H), grey).save(os.path.join(out, "mask.pcx"))
with open(os.path.join(out, "sheet.rgb"), "wb") as f:
    f.write(rgb)
with open(os.path.join(out, "mask.grey"), "wb") as f:
    f.write(grey)

description = (
    "; the test skin\r\n"
    "*sheet.pcx\r\n"
    "0 0 0 %d %d 0 0\r\n"
    "*sheet.pcx mask.pcx\r\n"
    "1 0 0 %d %d 0 0\r\n" % (W, H, W, H)
)
with zipfile.ZipFile(os.path.join(out, "pkg.zip"), "w") as z:
    z.writestr("skin/spr.txt", description, zipfile.ZIP_DEFLATED)
    z.write(os.path.join(out, "sheet.pcx"), "skin/sheet.pcx", zipfile.ZIP_DEFLATED)
    z.write(os.path.join(out, "mask.pcx"), "skin/mask.pcx", zipfile.ZIP_STORED)
