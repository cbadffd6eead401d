#!/usr/bin/python3
# Writes the ID3 tag fixtures of the tag reader tests into the given folder, tagged by mutagen:
#   cover.jpg  the picture embedded in the tags
#   v23.mp3    ID3v2.3 (Latin-1 and UTF-16 texts, a year, comment, lyrics, picture) and ID3v1
#   v24.mp3    ID3v2.4 (UTF-8, UTF-16BE and UTF-16 texts, a two-genre list, picture, a TXXX)
#   v1.mp3     ID3v1.1 alone
import io
import os
import sys

from mutagen.id3 import APIC, COMM, ID3, TALB, TCON, TDRC, TIT2, TPE1, TRCK, TXXX, USLT
from mutagen.id3 import delete as delete_tags
from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

picture = io.BytesIO()
Image.new("RGB", (16, 8), (200, 40, 10)).save(picture, "JPEG")
jpeg = picture.getvalue()
with open(os.path.join(out, "cover.jpg"), "wb") as f:
    f.write(jpeg)

# Stand-in audio: the reader only looks at the tags.
audio = bytes((i * 37) & 0xFF for i in range(4000)).replace(b"ID3", b"ID4").replace(b"TAG", b"TAF")


def write(name, frames, version, v1):
    path = os.path.join(out, name)
    with open(path, "wb") as f:
        f.write(audio)
    tags = ID3()
    for frame in frames:
        tags.add(frame)
    if version == 3:
        tags.update_to_v23()  # the year becomes TYER
    tags.save(path, v2_version=version, v1=v1)
    return path


write("v23.mp3", [
    TIT2(encoding=1, text="A title longer than thirty characters \u00e9\u4e2d"),
    TPE1(encoding=0, text="Latin Artist \u00e9"),
    TALB(encoding=1, text="Album"),
    TDRC(encoding=0, text="1999"),
    TCON(encoding=0, text="Rock"),
    TRCK(encoding=0, text="3/12"),
    COMM(encoding=1, lang="eng", desc="note", text="line one\nline two"),
    USLT(encoding=0, lang="eng", desc="", text="verse\nchorus"),
    APIC(encoding=0, mime="image/jpeg", type=3, desc="Cover", data=jpeg),
], 3, 2)

write("v24.mp3", [
    TIT2(encoding=3, text="UTF-8 \u00fcber \U0001F600"),
    TPE1(encoding=2, text="Big Endian \u0416"),
    TALB(encoding=1, text="Bom Album"),
    TDRC(encoding=3, text="2004-05-06"),
    TCON(encoding=3, text=["Rock", "Pop"]),
    TXXX(encoding=3, desc="mood", text="calm"),
    APIC(encoding=3, mime="image/jpeg", type=3, desc="Front \u00e9", data=jpeg),
], 4, 0)

v1 = write("v1.mp3", [
    TIT2(encoding=0, text="Old Title"),
    TPE1(encoding=0, text="Old Artist"),
    TALB(encoding=0, text="Old Album"),
    TDRC(encoding=0, text="1987"),
    TRCK(encoding=0, text="7"),
    COMM(encoding=0, lang="eng", desc="", text="Short comment"),
    TCON(encoding=0, text="Rock"),
], 4, 2)
delete_tags(v1, delete_v1=False, delete_v2=True)
