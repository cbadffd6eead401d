#!/usr/bin/python3
# Writes the ZIP packages of the package reader tests into the given folder:
#   good.zip       stored and deflated members with extra fields, members of other methods and a
#                  name of 130 bytes
#   described.zip  deflated members with data descriptors
#   comment.zip    one member and an archive comment
#   cr_lines.zip   CR-only text whose first CR is the last byte of the first window, stored and deflated
#   small.zip      a stored, a deflated and an empty member in a few hundred bytes (mutation seed)
import io
import os
import random
import sys
import zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

rnd = random.Random(1234)
text = b"".join(b"line %d of the lyrics, with some words\r\n" % i for i in range(300))
# Incompressible bytes and text in turns, so that deflate windows differ in size.
big = b"".join(bytes(rnd.getrandbits(8) for _ in range(1500)) + text[:1000] for _ in range(8))[:20000]


class Unseekable(io.RawIOBase):
    """A stream without seek or tell, so that zipfile writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def add(z, name, data, method, extra=b""):
    info = zipfile.ZipInfo(name, date_time=(2007, 5, 1, 12, 0, 0))
    info.compress_type = method
    info.extra = extra
    z.writestr(info, data)


with zipfile.ZipFile(os.path.join(out, "good.zip"), "w") as z:
    add(z, "Lang/English.TXT", text, zipfile.ZIP_DEFLATED)
    add(z, "big_stored.bin", big, zipfile.ZIP_STORED, extra=b"\x99\x99\x04\x00abcd")
    add(z, "big_deflated.bin", big, zipfile.ZIP_DEFLATED, extra=b"\x98\x98\x02\x00xy")
    add(z, "empty.txt", b"", zipfile.ZIP_STORED)
    add(z, "bzip.txt", text, zipfile.ZIP_BZIP2)
    add(z, "lzma.txt", text, zipfile.ZIP_LZMA)
    add(z, "n" * 126 + ".txt", b"long name", zipfile.ZIP_STORED)
    add(z, "after_long.txt", b"still here", zipfile.ZIP_STORED)

# Members with data descriptors (flag bit 3, sizes 0 in the local headers): written through a
# stream that cannot seek.
stream = Unseekable()
with zipfile.ZipFile(stream, "w") as z:
    for name, data in (("Stream/Described.bin", big[:12000]), ("Stream/Plain.txt", text)):
        info = zipfile.ZipInfo(name, date_time=(2007, 5, 1, 12, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        with z.open(info, "w") as w:
            w.write(data)
with open(os.path.join(out, "described.zip"), "wb") as f:
    f.write(bytes(stream.data))

with zipfile.ZipFile(os.path.join(out, "comment.zip"), "w") as z:
    add(z, "a.txt", b"hello", zipfile.ZIP_STORED)
    z.comment = b"a comment"

cr_text = b"x" * 8191 + b"\ry\rz"
with zipfile.ZipFile(os.path.join(out, "cr_lines.zip"), "w") as z:
    add(z, "stored.txt", cr_text, zipfile.ZIP_STORED)
    add(z, "deflated.txt", cr_text, zipfile.ZIP_DEFLATED)

with zipfile.ZipFile(os.path.join(out, "small.zip"), "w") as z:
    add(z, "Skin/A.txt", b"stored text", zipfile.ZIP_STORED, extra=b"\x99\x99\x02\x00ab")
    add(z, "skin/b.txt", text[:300], zipfile.ZIP_DEFLATED)
    add(z, "empty", b"", zipfile.ZIP_DEFLATED)
