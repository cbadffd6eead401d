#!/usr/bin/python3
# Writes the default station list "Stations.txt" of the data package and checks that it reads whole
# by the grammar of the player's reader: a version line of at most 1, then one row a line ('+' or
# '-' and a quoted name for a group, a leading space for a station in a group, a station line of
# quoted name, quoted URL and decimal bitrate), CR LF line ends, names in UTF-8.
# Usage: make_stations.py OUT
import os
import re
import sys

# (group name, expanded, [(name, url, bitrate)]) or a top-level (name, url, bitrate).
STATIONS = [
    ("Radio Paradise", "http://stream.radioparadise.com/mp3-192", 192),
    ("KEXP 90.3 Seattle", "http://live-mp3-128.kexp.org/kexp128.mp3", 128),
    ("SomaFM", True, [
        ("Groove Salad", "http://ice1.somafm.com/groovesalad-256-mp3", 256),
        ("Drone Zone", "http://ice1.somafm.com/dronezone-128-mp3", 128),
        ("Secret Agent", "http://ice1.somafm.com/secretagent-128-mp3", 128),
        ("Indie Pop Rocks!", "http://ice1.somafm.com/indiepop-128-mp3", 128),
    ]),
    ("Schweiz \u00b7 Suisse \u00b7 Svizzera", False, [
        ("Radio Swiss Classic", "http://stream.srg-ssr.ch/m/rsc_de/mp3_128", 128),
        ("Radio Swiss Jazz", "http://stream.srg-ssr.ch/m/rsj/mp3_128", 128),
        ("Radio Swiss Pop", "http://stream.srg-ssr.ch/m/rsp/mp3_128", 128),
    ]),
    ("FIP \u2013 Radio France", "http://icecast.radiofrance.fr/fip-midfi.mp3", 128),
]

MAX_LINE = 4096
ROW = re.compile(rb'^(?:([+-])"([^"]*)"|( ?)"([^"]*)"[ \t]*"([^"]*)"[ \t]*(-?\d+).*)$')


def station_line(name, url, bitrate):
    return '"%s" "%s" %d' % (name, url, bitrate)


def render():
    lines = ["1 ;version"]
    for item in STATIONS:
        if isinstance(item[1], bool):
            name, expanded, members = item
            lines.append(("-" if expanded else "+") + '"%s"' % name)
            lines += [" " + station_line(*s) for s in members]
        else:
            lines.append(station_line(*item))
    return "".join(l + "\r\n" for l in lines).encode("utf-8")


def check(data):
    """Rows read by the player's grammar; fails on anything it would not read whole."""
    lines = data.split(b"\r\n")
    if lines[-1] != b"" or b"\n" in b"".join(lines):
        sys.exit("Stations.txt: every line must end in CR LF")
    lines = lines[:-1]
    version = re.match(rb"^\s*(-?\d+)", lines[0])
    if not version or int(version.group(1)) > 1:
        sys.exit("Stations.txt: bad version line")
    rows, last_is_group = 0, False
    for number, line in enumerate(lines[1:], 2):
        m = ROW.match(line)
        if not m or len(line) > MAX_LINE:
            sys.exit("Stations.txt line %d does not read: %r" % (number, line))
        line.decode("utf-8")
        if m.group(1):
            last_is_group = True
        elif m.group(3) and not last_is_group:
            sys.exit("Stations.txt line %d: a group station outside a group" % number)
        else:
            last_is_group = last_is_group and bool(m.group(3))
            if not m.group(5).startswith(b"http://"):
                sys.exit("Stations.txt line %d: not a plain http:// address" % number)
        rows += 1
    return rows


def main():
    out = sys.argv[1]
    data = render()
    check(data)
    with open(os.path.join(out, "Stations.txt"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
