#!/usr/bin/python3
# Writes the demo media into a folder: a short melody as an MP3 (lame, with ID3 tags) with its
# cover picture beside it (Pillow), the same melody as Ogg Vorbis (oggenc, with comments), a small
# tracker module (MOD) written here, and "demo.m3u", the list of the three (one name per line,
# relative to the folder, LF-ended).
#
#   make_demo_media.py OUT_FOLDER [--seconds N]
import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

ARTIST = "Tuneloft Demo"
ALBUM = "Demo Tunes"
RATE = 44100
# A phrase of (MIDI note, beats); 0 is a rest.
PHRASE = [(72, 1), (76, 1), (79, 1), (84, 2), (79, 1), (76, 1), (72, 2), (74, 1), (77, 1), (81, 1), (86, 2),
          (81, 1), (77, 1), (74, 2), (0, 1)]
BEAT_S = 0.25

MP3_NAME = "melody.mp3"
OGG_NAME = "melody.ogg"
MOD_NAME = "tune.mod"
COVER_NAME = ARTIST + " - " + ALBUM + ".jpg"  # the picture the player looks for beside a tagged file
PLAYLIST_NAME = "demo.m3u"


def frequency(note):
    return 440.0 * 2 ** ((note - 69) / 12.0)


def melody_frames(seconds):
    """Stereo 16-bit frames: the phrase repeated, each note with a short attack and decay, the
    right channel a fifth below the left at half the level."""
    total = int(seconds * RATE)
    out = bytearray()
    t = 0
    while t < total:
        for note, beats in PHRASE:
            n = min(int(beats * BEAT_S * RATE), total - t)
            for i in range(n):
                env = min(1.0, i / 400.0) * max(0.0, 1.0 - i / (beats * BEAT_S * RATE))
                if note:
                    ph = 2 * math.pi * (t + i) / RATE
                    left = math.sin(ph * frequency(note)) * 0.5 * env
                    right = math.sin(ph * frequency(note - 7)) * 0.25 * env
                else:
                    left = right = 0.0
                out += struct.pack("<hh", int(left * 32767), int(right * 32767))
            t += n
            if t >= total:
                break
    return bytes(out)


def write_wav(path, seconds):
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(melody_frames(seconds))


def write_cover(path):
    from PIL import Image, ImageDraw

    img = Image.new("RGB", (128, 128), (24, 40, 72))
    d = ImageDraw.Draw(img)
    for i in range(8):
        d.rectangle([8 + i * 14, 100 - i * 10, 18 + i * 14, 112], fill=(80 + i * 20, 160, 240 - i * 20))
    d.ellipse([40, 16, 88, 64], outline=(255, 200, 0), width=4)
    img.save(path, "JPEG", quality=90)


def mod_bytes():
    """A 4-channel MOD of one pattern: the phrase on channel 0 with a square-wave sample, and a
    bass note on channel 1 every 8 rows."""
    periods = {}
    # Amiga periods of octaves 1-3 (C-1 = 856), by semitone from C-1.
    base = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453]
    for octave in range(3):
        for k, p in enumerate(base):
            periods[octave * 12 + k] = p >> octave
    length = 64  # bytes of the looped square wave (even)
    sample = bytes([0x50] * (length // 2) + [0xB0] * (length // 2))
    out = bytearray(b"tuneloft demo".ljust(20, b"\0"))
    name = b"square".ljust(22, b"\0")
    out += name + struct.pack(">HBBHH", length // 2, 0, 48, 0, length // 2)
    for _ in range(30):
        out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    out += bytes([1, 0]) + bytes(128) + b"M.K."
    rows = [[bytes(4)] * 4 for _ in range(64)]

    def cell(period, instrument=1, effect=0, param=0):
        return bytes([(instrument & 0xF0) | (period >> 8), period & 0xFF, ((instrument & 0x0F) << 4) | effect,
                      param])

    row = 0
    for note, beats in PHRASE:
        if row >= 64:
            break
        if note:
            rows[row][0] = cell(periods[(note - 60) % 36])
        row += beats * 2
    for r in range(0, 64, 8):
        rows[r][1] = cell(periods[0], effect=0xC, param=32)
    rows[0][3] = cell(0, 0, 0xF, 6)  # speed 6
    for r in rows:
        out += b"".join(r)
    out += sample
    return bytes(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--seconds", type=float, default=20.0)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "melody.wav")
        write_wav(wav, args.seconds)
        subprocess.run(["lame", "--quiet", "-b", "128", "--tt", "Melody", "--ta", ARTIST, "--tl", ALBUM, "--ty",
                        "2026", "--tn", "1", "--add-id3v2", wav, os.path.join(args.out, MP3_NAME)], check=True)
        subprocess.run(["oggenc", "--quiet", "-q", "3", "-t", "Melody (Vorbis)", "-a", ARTIST, "-l", ALBUM, "-N",
                        "2", "-c", "comment=Tuneloft demo", "-o", os.path.join(args.out, OGG_NAME), wav], check=True)
    write_cover(os.path.join(args.out, COVER_NAME))
    with open(os.path.join(args.out, MOD_NAME), "wb") as f:
        f.write(mod_bytes())
    with open(os.path.join(args.out, PLAYLIST_NAME), "w", newline="\n") as f:
        for name in (MP3_NAME, OGG_NAME, MOD_NAME):
            f.write(name + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
