#!/usr/bin/python3
# Makes the English language file and the header of text ids from the language table.
# Usage: make_texts.py TABLE STAGING_FOLDER HEADER
# The language file "lang/english.txt" is UTF-16LE with a BOM and one LF-ended line per text id.
import os
import re
import sys

NUM_TEXTS = 230


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 3:
                sys.exit("%s:%d: want id, name and text separated by tabs" % (path, number))
            text_id, name, text = fields
            if int(text_id) != len(rows):
                sys.exit("%s:%d: id %s out of order" % (path, number, text_id))
            if not re.fullmatch(r"[A-Z0-9_]+", name):
                sys.exit("%s:%d: bad name %r" % (path, number, name))
            if "\r" in text or "\0" in text:
                sys.exit("%s:%d: a text may not hold CR or NUL" % (path, number))
            rows.append((name, text))
    if len(rows) != NUM_TEXTS:
        sys.exit("%s: %d rows, want %d" % (path, len(rows), NUM_TEXTS))
    names = [n for n, _ in rows]
    if len(set(names)) != len(names):
        sys.exit("%s: names are not unique" % path)
    return rows


def main():
    table, staging, header = sys.argv[1:4]
    rows = read_table(table)
    os.makedirs(os.path.join(staging, "lang"), exist_ok=True)
    data = "\ufeff" + "".join(text + "\n" for _, text in rows)
    with open(os.path.join(staging, "lang", "english.txt"), "wb") as f:
        f.write(data.encode("utf-16-le"))
    lines = ["// Made by data/make_texts.py from data/texts.txt: the ids of the language texts.",
             "#pragma once", "", "#include <cstdint>", "", "enum E_text_id : int32_t {"]
    lines += ["    TXT_%s = %d," % (name, i) for i, (name, _) in enumerate(rows)]
    lines += ["};", ""]
    new = "\n".join(lines)
    # Rewritten only on a change, so that the libraries are not rebuilt for a wording change.
    old = open(header).read() if os.path.exists(header) else None
    if new != old:
        with open(header, "w") as f:
            f.write(new)


main()
