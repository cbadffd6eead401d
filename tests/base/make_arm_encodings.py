#!/usr/bin/env python3
# Rewrites the expected words of dyncode/arm_encodings.txt from its assembly text with the ARM
# cross-assembler (Debian's binutils-arm-linux-gnueabi); rows marked "seed" are checked, not rewritten.
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TABLE = os.path.join(HERE, "dyncode", "arm_encodings.txt")


def assemble(text, work):
    source = os.path.join(work, "row.s")
    obj = os.path.join(work, "row.o")
    binary = os.path.join(work, "row.bin")
    with open(source, "w") as f:
        f.write(text + "\n")
    subprocess.run(["arm-linux-gnueabi-as", "-march=armv5te", "-o", obj, source], check=True)
    subprocess.run(["arm-linux-gnueabi-objcopy", "-O", "binary", "-j", ".text", obj, binary], check=True)
    data = open(binary, "rb").read()
    return " ".join("%08x" % int.from_bytes(data[i : i + 4], "little") for i in range(0, len(data), 4))


def main():
    out = []
    failed = False
    with tempfile.TemporaryDirectory() as work:
        for line in open(TABLE):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                out.append(line)
                continue
            cols = [c.strip() for c in line.split("|")]
            if cols[1] != "-":
                words = assemble(cols[1], work)
                if len(cols) > 3 and cols[3] == "seed":
                    if words != cols[2]:
                        print("seed row differs: %s gives %s" % (line, words), file=sys.stderr)
                        failed = True
                else:
                    cols[2] = words
            out.append(" | ".join(cols))
    if failed:
        return 1
    with open(TABLE, "w") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
