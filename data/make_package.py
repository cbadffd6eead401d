#!/usr/bin/python3
# Packs folders into the data package: a ZIP file without archive comment whose member names have at
# most 127 bytes, with fixed times so that the same sources give the same bytes.
# Usage: make_package.py OUTPUT FOLDER [FOLDER...]  (a later folder's file replaces an earlier one's)
import os
import sys
import zipfile

# Already compressed formats are stored; everything else is deflated.
STORED = {".png", ".jpg", ".jpeg", ".gif", ".ogg", ".mp3"}
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
MAX_NAME = 127


def collect(folders):
    members = {}
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for name in files:
                path = os.path.join(root, name)
                arcname = os.path.relpath(path, folder).replace(os.sep, "/")
                members[arcname] = path
    return members


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: make_package.py OUTPUT FOLDER [FOLDER...]")
    out, folders = sys.argv[1], sys.argv[2:]
    members = collect(folders)
    for arcname in members:
        if len(arcname.encode("utf-8")) > MAX_NAME:
            sys.exit("member name longer than %d bytes: %s" % (MAX_NAME, arcname))
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for arcname in sorted(members):
            info = zipfile.ZipInfo(arcname, date_time=FIXED_TIME)
            ext = os.path.splitext(arcname)[1].lower()
            info.compress_type = zipfile.ZIP_STORED if ext in STORED else zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(members[arcname], "rb") as f:
                z.writestr(info, f.read())
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
