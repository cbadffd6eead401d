#!/usr/bin/python3
# Writes settings records from the field table of the stored format, independently of the C++ code,
# into the given folder:
#   defaults.bin  the default record (colour scheme and padding 0)
#   custom.bin    every field away from its default
import os
import struct
import sys

LAYOUT = "<IIiiiIII260si10b2xiBB512s256s20s2xihhI"
assert struct.calcsize(LAYOUT) == 1116


def utf16(text, units):
    data = text.encode("utf-16-le")
    return data + b"\0" * (units * 2 - len(data))


def record(options=0x184A, volume=75, font=1, timeout=60, sent=0, received=0, connection="",
           last_check=-1, levels=(0,) * 10, link=1, preset=0, sleep=15, folder=":\\Music",
           language=b"", colours=bytes(20), visualiser=1, mini_x=0, mini_y=-100):
    return struct.pack(LAYOUT, 10, options, volume, font, timeout, 0, sent, received,
                       utf16(connection, 130), last_check, *levels, link, preset, sleep,
                       utf16(folder, 256), language, colours, visualiser, mini_x, mini_y, 0)


out = sys.argv[1]
os.makedirs(out, exist_ok=True)
with open(os.path.join(out, "defaults.bin"), "wb") as f:
    f.write(record())
with open(os.path.join(out, "custom.bin"), "wb") as f:
    f.write(record(options=0x7FFF, volume=33, font=2, timeout=200, sent=123456, received=0xFFFFFFF0,
                   connection="WLAN \u00fc", last_check=987654, levels=tuple(range(-8, 2)), link=2,
                   preset=255, sleep=60, folder="\\Music\\Rock", language=b"German",
                   colours=bytes(range(1, 21)), visualiser=0, mini_x=-5, mini_y=700))
