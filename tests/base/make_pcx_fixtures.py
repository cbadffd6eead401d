#!/usr/bin/python3
# Writes PCX pictures with Pillow into the given folder, each with Pillow's own RGB pixels of it
# (NAME.pcx and NAME.rgb, 3 bytes a pixel, rows top first):
#   palette  8 x 5, one plane of random palette indices
#   runs     130 x 4, one plane with runs longer than one code holds
#   rgb      8 x 5, three planes of random colours
#   odd      5 x 3, three planes; the writer pads each line to an even byte count
#   grey     6 x 4, one plane of grey levels
import os
import random
import sys

from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rnd = random.Random(4321)


def save(name, im):
    im.save(os.path.join(out, name + ".pcx"))
    with open(os.path.join(out, name + ".rgb"), "wb") as f:
        f.write(im.convert("RGB").tobytes())


def random_bytes(n):
    return bytes(rnd.getrandbits(8) for _ in range(n))


def palette_image(w, h, data):
    im = Image.frombytes("P", (w, h), data)
    im.putpalette(random_bytes(768))
    return im


save("palette", palette_image(8, 5, random_bytes(40)))
runs = b"".join(bytes([200] * 70 + [3] * 59 + [250]) for _ in range(3)) + bytes(range(130))
save("runs", palette_image(130, 4, runs))
save("rgb", Image.frombytes("RGB", (8, 5), random_bytes(8 * 5 * 3)))
save("odd", Image.frombytes("RGB", (5, 3), random_bytes(5 * 3 * 3)))
save("grey", Image.frombytes("L", (6, 4), random_bytes(24)))
