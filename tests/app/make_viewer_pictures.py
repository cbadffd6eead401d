#!/usr/bin/python3
"""Writes the picture viewer's fixtures into a folder: pictures smaller than the view, fitting at
0.35, wider only, an animated GIF, and an MP3 with a picture in its tags (lame --ti)."""
import os
import struct
import subprocess
import sys
import zlib

from PIL import Image


def pattern(w, h):
    im = Image.new("RGB", (w, h))
    im.putdata([((x * 255) // max(1, w - 1), (y * 255) // max(1, h - 1), ((x // 20 + y // 20) % 2) * 200)
                for y in range(h) for x in range(w)])
    return im


def main(out):
    os.makedirs(out, exist_ok=True)
    pattern(100, 80).save(os.path.join(out, "small.png"))
    pattern(680, 400).save(os.path.join(out, "big.jpg"), quality=90)
    pattern(600, 100).save(os.path.join(out, "wide.png"))
    frames = [Image.new("P", (40, 30), i) for i in (1, 2)]
    for i, f in enumerate(frames):
        f.putpalette([0, 0, 0, 255, 0, 0, 0, 0, 255] + [0] * 759)
    frames[0].save(os.path.join(out, "anim.gif"), save_all=True, append_images=frames[1:], duration=100, loop=0)
    # A header of 30000 x 30000 pixels over a few bytes of data.
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(os.path.join(out, "huge.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 30000, 30000, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))
    pattern(120, 90).save(os.path.join(out, "cover.jpg"), quality=90)
    silence = os.path.join(out, "silence.wav")
    with open(silence, "wb") as f:
        data = b"\0\0" * 44100
        f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) + b"data" + struct.pack("<I", len(data)) + data)
    subprocess.run(["lame", "--quiet", "--ti", os.path.join(out, "cover.jpg"), silence,
                    os.path.join(out, "tagged.mp3")], check=True)


if __name__ == "__main__":
    main(sys.argv[1])
