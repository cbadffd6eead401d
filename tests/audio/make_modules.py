#!/usr/bin/python3
# Writes small MOD, S3M, XM and IT files into the given folder, one feature per file, each with a
# NAME.expect file that lists what the loaded module must hold (see Expect below).
#
# To add a fixture: write a function that builds the bytes with mod_file, s3m_file, xm_file or
# it_file, states what the model must hold through the Expect object it is given, and mark it
# with @fixture("name.ext"). Expected codes are written with NOTE, INS, FX, CODE and VOL.
import math
import os
import struct
import sys

FIXTURES = []


def fixture(name):
    def wrap(fn):
        FIXTURES.append((name, fn))
        return fn

    return wrap


# ---- expectations ----

def NOTE(n):
    return [1, n]


def INS(i):
    return [2, i]


def FX(effect, param):
    """A classic effect 0..15, stored as code effect + 3."""
    return [effect + 3, param]


def CODE(code, param):
    return [code, param]


def VOL(kind, value):
    return [30, kind, value]


KEY_OFF = 96


class Expect:
    """Lines of "key values...". Keys:
    load 0|1; channels, order_count, pattern_count, instrument_count, sample_count, speed, tempo,
    global_volume, flags N; orders P...; rows P N; panning CH V; title TEXT;
    sample I FIELD V (length loop_start loop_end flags c_speed relative_note volume panning);
    sample_name I TEXT; sample_data I HEX (signed bytes as stored);
    note_map I NOTE SAMPLE NOTE2; fadeout I V;
    envelope I vol|pan|pitch FLAGS COUNT SUSTAIN LOOP_START LOOP_END TICK VALUE ...;
    row P C R HEX|- : the codes of that row; every other row of a stream named by a row line must
    be empty. Everything is checked after the sample data are read."""

    def __init__(self):
        self.lines = []

    def __call__(self, key, *values):
        self.lines.append(" ".join([key] + [str(v) for v in values]))

    def row(self, p, c, r, *codes):
        flat = [b for code in codes for b in code]
        self("row", p, c, r, bytes(flat).hex() if flat else "-")

    def sample(self, i, **fields):
        for k, v in fields.items():
            self("sample", i, k, v)

    def data(self, i, values):
        self("sample_data", i, bytes(v & 255 for v in values).hex())

    def text(self):
        return "\n".join(self.lines) + "\n"


def le16(v):
    return struct.pack("<H", v & 0xFFFF)


def le32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def pad(b, n):
    return bytes(b)[:n].ljust(n, b"\0")


def ramp(n, step=3, start=-60):
    return [((start + i * step + 128) % 256) - 128 for i in range(n)]


def wave16(n):
    return [((i * 997) % 65536) - 32768 for i in range(n)]


# ---- MOD ----

MOD_PERIODS = [
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906,
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
    107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56]


class ModSample:
    def __init__(self, name=b"", data=(), finetune=0, volume=64, loop_start=0, loop_length=0, length=None):
        self.name, self.data, self.finetune, self.volume = name, list(data), finetune, volume
        self.loop_start, self.loop_length = loop_start, loop_length  # as stored: words (or bytes)
        self.length = len(self.data) // 2 if length is None else length


def mod_cell(period=0, sample=0, effect=0, param=0):
    return bytes([(sample & 0x10) | (period >> 8), period & 255, ((sample & 15) << 4) | effect, param])


def mod_file(title, samples, orders, song_length, patterns, signature=b"M.K.", channels=4, mod15=False,
             restart=0):
    """patterns: list of {(row, channel): mod_cell(...)}."""
    out = bytearray(pad(title, 20))
    for j in range(15 if mod15 else 31):
        s = samples[j] if j < len(samples) else ModSample()
        out += pad(s.name, 22) + struct.pack(">HBBHH", s.length, s.finetune, s.volume, s.loop_start,
                                             s.loop_length)
    out += bytes([song_length, restart]) + pad(bytes(orders), 128)
    if not mod15:
        out += signature
    for pat in patterns:
        for row in range(64):
            for ch in range(channels):
                out += pat.get((row, ch), bytes(4))
    for s in samples:
        out += bytes(v & 255 for v in s.data)
    return bytes(out)


# ---- S3M ----

class S3mSample:
    def __init__(self, name=b"", data=(), bits=8, loop=None, c2spd=8363, volume=64, scrs=True, length=None):
        self.name, self.data, self.bits, self.loop = name, list(data), bits, loop
        self.c2spd, self.volume, self.scrs = c2spd, volume, scrs
        self.length = len(self.data) if length is None else length


def s3m_file(title, orders, samples, patterns, settings, global_volume=64, speed=6, tempo=125, signed=False,
             pan_table=None):
    """patterns: list of {row: [(channel, note, instrument, volume, command, param)]} with None for
    fields not given (note and instrument go together); a pattern of None has parapointer 0."""
    n_ins, n_pat = len(samples), len(patterns)
    head = 96 + len(orders) + 2 * (n_ins + n_pat) + (32 if pan_table else 0)
    out = bytearray(head)

    def place(data):
        while len(out) % 16:
            out.append(0)
        at = len(out)
        out.extend(data)
        return at

    pattern_ptrs = []
    for pat in patterns:
        if pat is None:
            pattern_ptrs.append(0)
            continue
        packed = bytearray()
        for row in range(64):
            for ch, note, ins, vol, cmd, param in pat.get(row, []):
                w = ch | (0x20 if note is not None else 0) | (0x40 if vol is not None else 0) | \
                    (0x80 if cmd is not None else 0)
                packed.append(w)
                if note is not None:
                    packed += bytes([note, ins])
                if vol is not None:
                    packed.append(vol)
                if cmd is not None:
                    packed += bytes([cmd, param])
            packed.append(0)
        pattern_ptrs.append(place(le16(len(packed) + 2) + packed) // 16)
    sample_ptrs = []
    for s in samples:
        if s.bits == 16:
            raw = b"".join(le16(v if signed else v + 32768) for v in s.data)
        else:
            raw = bytes((v if signed else v + 128) & 255 for v in s.data)
        data_at = place(raw) // 16
        flags = (1 if s.loop else 0) | (4 if s.bits == 16 else 0)
        begin, end = s.loop or (0, 0)
        h = bytes([1]) + pad(b"file", 12) + bytes([data_at >> 16]) + le16(data_at) + le32(s.length) + \
            le32(begin) + le32(end) + bytes([s.volume, 0, 0, flags]) + le32(s.c2spd) + bytes(12) + \
            pad(s.name, 28) + (b"SCRS" if s.scrs else b"XXXX")
        sample_ptrs.append(place(h) // 16)
    # Channels past the given settings are disabled (255).
    out[0:96] = pad(title, 28) + bytes([0x1A, 16, 0, 0]) + le16(len(orders)) + le16(n_ins) + le16(n_pat) + \
        le16(0) + le16(0x1320) + le16(1 if signed else 2) + b"SCRM" + \
        bytes([global_volume, speed, tempo, 0xB0, 0, 252 if pan_table else 0]) + bytes(8) + le16(0) + \
        bytes(settings) + bytes([255] * (32 - len(settings)))
    pos = 96
    out[pos:pos + len(orders)] = bytes(orders)
    pos += len(orders)
    for p in sample_ptrs + pattern_ptrs:
        out[pos:pos + 2] = le16(p)
        pos += 2
    if pan_table:
        out[pos:pos + 32] = pad(bytes(pan_table), 32)
    return bytes(out)


# ---- XM ----

class XmSample:
    def __init__(self, name=b"", data=(), bits=8, loop_start=0, loop_length=0, loop_type=0, volume=64,
                 finetune=0, panning=128, relative_note=0):
        self.name, self.data, self.bits = name, list(data), bits
        self.loop_start, self.loop_length, self.loop_type = loop_start, loop_length, loop_type  # in samples
        self.volume, self.finetune, self.panning, self.relative_note = volume, finetune, panning, relative_note

    def raw(self):
        out, last = bytearray(), 0
        for v in self.data:
            d = v - last
            last = v
            out += le16(d) if self.bits == 16 else bytes([d & 255])
        return bytes(out)


class XmEnvelope:
    def __init__(self, points=(), count=None, sustain=0, loop_start=0, loop_end=0, kind=0):
        self.points = list(points)  # (tick, value)
        self.count = len(self.points) if count is None else count
        self.sustain, self.loop_start, self.loop_end, self.kind = sustain, loop_start, loop_end, kind

    def block(self):
        return b"".join(le16(t) + le16(v) for t, v in self.points[:12]).ljust(48, b"\0")


class XmInstrument:
    def __init__(self, name=b"", samples=(), sample_map=None, volume_envelope=None, panning_envelope=None,
                 fadeout=0, size=None):
        self.name, self.samples = name, list(samples)
        self.sample_map = sample_map or [0] * 96
        self.volume_envelope = volume_envelope or XmEnvelope()
        self.panning_envelope = panning_envelope or XmEnvelope()
        self.fadeout, self.size = fadeout, size

    def raw(self):
        n = len(self.samples)
        size = self.size if self.size is not None else 263
        first = pad(self.name, 22) + bytes([0]) + le16(n) + le32(40)
        if size < 33 or not n:
            body = first[:max(size - 4, 0)]
            return le32(size) + body + bytes(max(size - 4 - len(body), 0))
        v, p = self.volume_envelope, self.panning_envelope
        extra = bytes(self.sample_map) + v.block() + p.block() + bytes(
            [v.count, p.count, v.sustain, v.loop_start, v.loop_end, p.sustain, p.loop_start, p.loop_end,
             v.kind, p.kind, 0, 0, 0, 0]) + le16(self.fadeout) + bytes(22)
        out = le32(size) + first + extra
        for s in self.samples:
            unit = 2 if s.bits == 16 else 1
            out += le32(len(s.data) * unit) + le32(s.loop_start * unit) + le32(s.loop_length * unit) + \
                bytes([s.volume, s.finetune & 255, s.loop_type | (0x10 if s.bits == 16 else 0), s.panning,
                       s.relative_note & 255, 0]) + pad(s.name, 22)
        for s in self.samples:
            out += s.raw()
        return out


def xm_pattern(rows, cells, channels):
    """cells: {(row, channel): (note, instrument, volume, effect, param)}."""
    packed = bytearray()
    for r in range(rows):
        for c in range(channels):
            cell = cells.get((r, c), (0, 0, 0, 0, 0))
            if all(cell) and cell[0] < 128:
                packed += bytes(cell)
                continue
            mask = sum(1 << k for k in range(5) if cell[k])
            packed.append(0x80 | mask)
            packed += bytes(v for v in cell if v)
    if not any(cells.values()):
        packed = bytearray()
    return le32(9) + bytes([0]) + le16(rows) + le16(len(packed)) + packed


def xm_file(title, channels, orders, patterns, instruments, speed=6, bpm=125, linear=True, song_length=None,
            pattern_count=None):
    """patterns: list of (rows, cells) as xm_pattern takes them."""
    header = b"Extended Module: " + pad(title, 20) + bytes([0x1A]) + pad(b"fixture", 20) + le16(0x104) + \
        le32(276) + le16(len(orders) if song_length is None else song_length) + le16(0) + le16(channels) + \
        le16(len(patterns) if pattern_count is None else pattern_count) + le16(len(instruments)) + \
        le16(1 if linear else 0) + le16(speed) + le16(bpm) + pad(bytes(orders), 256)
    out = bytearray(header)
    for rows, cells in patterns:
        out += xm_pattern(rows, cells, channels)
    for ins in instruments:
        out += ins.raw()
    return bytes(out)


# ---- IT ----

def it_compress(samples, bits, it215):
    """IT sample compression: blocks of bit-packed deltas (second differences with it215)."""
    out = bytearray()
    block = 0x8000 if bits == 8 else 0x4000
    for start in range(0, len(samples), block):
        out += _it_block(samples[start:start + block], bits, it215)
    return bytes(out)


def _it_fits(d, w, bits):
    fudge = 4 if bits == 8 else 8
    if w <= 6:
        return -(1 << (w - 1)) < d < (1 << (w - 1))
    if w <= bits:
        return -(1 << (w - 1)) + fudge <= d <= (1 << (w - 1)) - 1 - fudge
    return True


def _it_block(block, bits, it215):
    mask = (1 << bits) - 1
    top_width, escape_bits, fudge = bits + 1, (3 if bits == 8 else 4), (4 if bits == 8 else 8)
    acc, nbits = 0, 0

    def put(v, n):
        nonlocal acc, nbits
        acc |= (v & ((1 << n) - 1)) << nbits
        nbits += n

    width, d1, d2 = top_width, 0, 0
    for s in block:
        target = s & mask
        need = (target - d2) & mask if it215 else target
        v = (need - d1) & mask
        d = v - (1 << bits) if v >= 1 << (bits - 1) else v
        best = next(w for w in range(1, top_width + 1) if _it_fits(d, w, bits))
        if not _it_fits(d, width, bits) or width > best + 2:
            if width <= 6:
                put(1 << (width - 1), width)
                put(best - 1 if best < width else best - 2, escape_bits)
            elif width <= bits:
                top = mask >> (top_width - width)
                put(top - fudge + (best if best < width else best - 1), width)
            else:
                put((1 << bits) | (best - 1), top_width)
            width = best
        put(d if width < top_width else v, width)
        d1 = need
        d2 = target
    data = acc.to_bytes((nbits + 7) // 8, "little")
    return le16(len(data)) + data


class ItSample:
    def __init__(self, name=b"", data=(), bits=8, compressed=False, it215=False, loop=None, loop_on=None,
                 c5=8363, pan=32, volume=64, signed=True, length=None, global_volume=64, ping_pong=False):
        self.name, self.data, self.bits, self.compressed, self.it215 = name, list(data), bits, compressed, it215
        self.global_volume, self.ping_pong = global_volume, ping_pong
        self.loop = loop or (0, 0)
        self.loop_on = bool(loop) if loop_on is None else loop_on
        self.c5, self.pan, self.volume, self.signed = c5, pan, volume, signed
        self.length = len(self.data) if length is None else length

    def raw(self):
        if self.compressed:
            return it_compress(self.data, self.bits, self.it215)
        if self.bits == 16:
            return b"".join(le16(v if self.signed else v + 32768) for v in self.data)
        return bytes((v if self.signed else v + 128) & 255 for v in self.data)

    def header(self, data_at):
        flags = 1 | (2 if self.bits == 16 else 0) | (8 if self.compressed else 0) | (16 if self.loop_on else 0) | \
            (64 if self.ping_pong else 0)
        convert = (1 if self.signed else 0) | (4 if self.it215 else 0)
        return b"IMPS" + pad(b"file", 12) + bytes([0, self.global_volume, flags, self.volume]) + pad(self.name, 26) + \
            bytes([convert, self.pan]) + le32(self.length) + le32(self.loop[0]) + le32(self.loop[1]) + \
            le32(self.c5) + le32(0) + le32(0) + le32(data_at) + bytes(4)


class ItEnvelope:
    def __init__(self, nodes=(), flags=1, count=None, loop=(0, 0), sustain=(0, 0)):
        self.nodes = list(nodes)  # new format (value, tick); old format (tick, value)
        self.flags, self.loop, self.sustain = flags, loop, sustain
        self.count = len(self.nodes) if count is None else count

    def new_block(self):
        nodes = b"".join(bytes([v & 255]) + le16(t) for v, t in self.nodes[:25]).ljust(75, b"\0")
        return bytes([self.flags, self.count, self.loop[0], self.loop[1], self.sustain[0],
                      self.sustain[1]]) + nodes + bytes(1)


class ItInstrument:
    def __init__(self, name=b"", note_table=None, fadeout=0, volume_envelope=None, panning_envelope=None,
                 pitch_envelope=None, new_note_action=0, global_volume=128):
        self.name, self.global_volume = name, global_volume
        self.note_table = note_table or [(k, 1) for k in range(120)]  # (note, 1-based sample or 0)
        self.fadeout = fadeout
        self.volume_envelope = volume_envelope or ItEnvelope(flags=0)
        self.panning_envelope = panning_envelope or ItEnvelope(flags=0)
        self.pitch_envelope = pitch_envelope or ItEnvelope(flags=0)
        self.new_note_action = new_note_action

    def raw(self, old_format):
        table = b"".join(bytes([n & 255, s & 255]) for n, s in self.note_table)
        if not old_format:
            return b"IMPI" + pad(b"file", 12) + bytes([0, self.new_note_action, 0, 0]) + le16(self.fadeout) + \
                bytes([0, 60, self.global_volume, 32, 0, 0]) + le16(0x214) + bytes([1, 0]) + pad(self.name, 26) + bytes(6) + \
                table + self.volume_envelope.new_block() + self.panning_envelope.new_block() + \
                self.pitch_envelope.new_block() + bytes(4)
        e = self.volume_envelope
        nodes = b"".join(bytes([t, v]) for t, v in e.nodes) + bytes([255, 0])
        return b"IMPI" + pad(b"file", 12) + bytes([0, e.flags, e.loop[0], e.loop[1], e.sustain[0], e.sustain[1],
                                                   0, 0]) + le16(self.fadeout) + \
            bytes([self.new_note_action, 0]) + le16(0x100) + bytes([1, 0]) + pad(self.name, 26) + bytes(6) + \
            table + bytes(200) + pad(nodes, 50)


def it_file(title, orders, patterns, samples, instruments=None, version=0x214, flags=0, channel_pan=None,
            speed=6, tempo=125, global_volume=128, channel_volume=None):
    """patterns: list of (rows, {row: [(channel, note, instrument, volume, command, param)]}) with None
    for fields not given, or None for a pattern at offset 0. Repeated values are written through
    the format's last-value bits."""
    if instruments is not None:
        flags |= 4
    instruments = instruments or []
    pan = list(channel_pan or []) + [32] * (64 - len(channel_pan or []))
    header = b"IMPM" + pad(title, 26) + le16(0x1004) + le16(len(orders)) + le16(len(instruments)) + \
        le16(len(samples)) + le16(len(patterns)) + le16(version) + le16(version) + le16(flags) + le16(0) + \
        bytes([global_volume, 48, speed, tempo, 128, 0]) + le16(0) + le32(0) + le32(0) + bytes(pan) + \
        bytes(list(channel_volume or []) + [64] * (64 - len(channel_volume or [])))
    table_at = len(header) + len(orders)
    out = bytearray(header + bytes(orders) + bytes(4 * (len(instruments) + len(samples) + len(patterns))))

    def place(data):
        while len(out) % 4:
            out.append(0)
        at = len(out)
        out.extend(data)
        return at

    offsets = [place(ins.raw(version < 0x200)) for ins in instruments]
    data_at = [place(s.raw()) for s in samples]
    offsets += [place(s.header(at)) for s, at in zip(samples, data_at)]
    last_mask, last = [0] * 64, [[None] * 4 for _ in range(64)]
    for pat in patterns:
        if pat is None:
            offsets.append(0)
            continue
        rows, entries = pat
        packed = bytearray()
        for r in range(rows):
            for ch, note, ins, vol, cmd, param in entries.get(r, []):
                fields = [note, ins, vol, None if cmd is None else (cmd, param)]
                mask = 0
                for k, value in enumerate(fields):
                    if value is None:
                        continue
                    if value == last[ch][k]:
                        mask |= 16 << k
                    else:
                        mask |= 1 << k
                        last[ch][k] = value
                if mask == last_mask[ch]:
                    packed.append(ch + 1)
                else:
                    packed += bytes([(ch + 1) | 128, mask])
                    last_mask[ch] = mask
                for k, value in enumerate(fields):
                    if mask & (1 << k):
                        packed += bytes(value) if k == 3 else bytes([value])
            packed.append(0)
        offsets.append(place(le16(len(packed)) + le16(rows) + bytes(4) + packed))
    for i, o in enumerate(offsets):
        out[table_at + 4 * i:table_at + 4 * i + 4] = le32(o)
    return bytes(out)


# ---- MOD fixtures ----

@fixture("mod_basic.mod")
def mod_basic(e):
    lead = ModSample(b"lead" + b" " * 18, ramp(64), finetune=1, volume=48, loop_start=8, loop_length=16)
    long_name = ModSample(b"abcdefghijklmnopqrstuv", ramp(16, 5), loop_start=0, loop_length=1)
    samples = [lead, long_name] + [ModSample() for _ in range(28)] + [ModSample(b"last", ramp(8, 7))]
    p0 = {(0, 0): mod_cell(428, 1, 0xC, 0x30), (1, 1): mod_cell(1712), (2, 2): mod_cell(56),
          (3, 3): mod_cell(50), (4, 0): mod_cell(effect=0xD, param=0x32), (5, 1): mod_cell(effect=0xF, param=0x7D),
          (6, 2): mod_cell(sample=31), (7, 3): mod_cell(effect=0, param=0x47)}
    # Pattern 2 is named only after the song's last order, and still read before the sample data.
    orders = [0, 1, 0, 0, 0, 2]
    data = mod_file(b"basic mod", samples, orders, 2, [p0, {}, {(0, 0): mod_cell(214, 2)}])
    e("channels", 4)
    e("order_count", 2)
    e("orders", 0, 1)
    e("pattern_count", 3)
    e("title", "basic mod")
    for k, v in (("speed", 6), ("tempo", 125), ("global_volume", 64), ("flags", 0), ("instrument_count", 31),
                 ("sample_count", 31)):
        e(k, v)
    for ch, v in enumerate((0, 255, 255, 0)):
        e("panning", ch, v)
    e.row(0, 0, 0, INS(0), NOTE(48), FX(0xC, 0x30))
    e.row(0, 1, 1, NOTE(24))
    e.row(0, 2, 2, NOTE(83))
    e.row(0, 3, 3)
    e.row(0, 0, 4, FX(0xD, 32))
    e.row(0, 1, 5, FX(0xF, 0x7D))
    e.row(0, 2, 6, INS(30))
    e.row(0, 3, 7, FX(0, 0x47))
    e.row(2, 0, 0, INS(1), NOTE(60))
    e("sample_name", 0, "lead")
    e("sample_name", 1, "abcdefghijklmnopqrstu")
    e.sample(0, length=64, loop_start=16, loop_end=48, flags=0x22, c_speed=8413, volume=48, panning=32)
    e.sample(1, length=16, loop_start=0, loop_end=2, flags=0x02)
    e.sample(30, length=8, flags=0x02)
    e.data(0, lead.data)
    e.data(1, long_name.data)
    e.data(30, samples[30].data)
    e("note_map", 3, 95, 3, 95)
    e("note_map", 3, 96, 0, 96)
    return data


@fixture("mod_8chn.mod")
def mod_8chn(e):
    s = ModSample(b"s", ramp(4))
    data = mod_file(b"", [s], [0], 1, [{(1, 7): mod_cell(428, 1), (2, 4): mod_cell(856)}], signature=b"8CHN",
                    channels=8)
    e("channels", 8)
    e.row(0, 7, 1, INS(0), NOTE(48))
    e.row(0, 4, 2, NOTE(36))
    e.data(0, s.data)
    return data


@fixture("mod_loop_past_end.mod")
def mod_loop_past_end(e):
    s = ModSample(b"s", ramp(32), loop_start=8, loop_length=100)
    data = mod_file(b"", [s], [0], 1, [{}])
    e.sample(0, length=32, loop_start=16, loop_end=32, flags=0x22)
    return data


@fixture("mod_truncated.mod")
def mod_truncated(e):
    a, b = ModSample(b"a", ramp(64)), ModSample(b"b", ramp(40))
    data = mod_file(b"cut", [a, b], [0], 1, [{}])
    # The file ends 20 bytes into the first sample: it keeps those, the second has none.
    e("load", 1)
    e.sample(0, length=20)
    e.data(0, a.data[:20])
    e.sample(1, length=0)
    return data[:len(data) - 84]


@fixture("mod15_st.mod")
def mod15_st(e):
    s = ModSample(b"st-01:lead", ramp(16), loop_start=2, loop_length=4)
    cells = {(0, 0): mod_cell(428, 1, 1, 5), (1, 0): mod_cell(effect=0xD, param=0x12)}
    data = mod_file(b"old one", [s], [0], 1, [cells], mod15=True)
    e("channels", 4)
    e("instrument_count", 15)
    e("title", "old one")
    e("sample_name", 0, "st-01:lead")
    e.sample(0, length=16, loop_start=4, loop_end=12, flags=0x22)
    e.row(0, 0, 0, INS(0), NOTE(48), FX(1, 5))
    e.row(0, 0, 1, FX(0xD, 12))
    e.data(0, s.data)
    return data


@fixture("mod15_old_effects.mod")
def mod15_old_effects(e):
    # A name that starts with a letter and a first effect 1 with a large parameter mark the old
    # effects; their loop start is in bytes.
    s = ModSample(b"lead", ramp(40), loop_start=10, loop_length=8)
    cells = {(0, 0): mod_cell(428, 0, 1, 0x40), (1, 0): mod_cell(effect=2, param=0x13),
             (2, 0): mod_cell(effect=0, param=0x37), (3, 0): mod_cell(effect=3, param=0x11),
             (4, 0): mod_cell(effect=0xC, param=40), (5, 0): mod_cell(effect=0xD, param=0x21)}
    data = mod_file(b"", [s], [0], 1, [cells], mod15=True)
    e.sample(0, length=40, loop_start=10, loop_end=26, flags=0x22)
    e.row(0, 0, 0, NOTE(48), FX(0, 0x40))
    e.row(0, 0, 1, FX(1, 3), FX(2, 4))
    e.row(0, 0, 2)
    e.row(0, 0, 3)
    e.row(0, 0, 4, FX(0xC, 40))
    e.row(0, 0, 5, FX(0xD, 21))
    return data


# ---- S3M fixtures ----

@fixture("s3m_basic.s3m")
def s3m_basic(e):
    a = S3mSample(b"ramp", ramp(50), loop=(10, 80), c2spd=0x12345, volume=40)
    b = S3mSample(b"wide", wave16(30), bits=16, loop=(5, 20))
    c = S3mSample(b"nodata", ramp(10), scrs=False)
    p0 = {0: [(0, 0x40, 1, 30, 2, 2), (1, 0x5B, 2, None, None, None)],
          1: [(2, 254, 0, None, 2, 3), (3, 0xA0, 3, None, 2, 4), (4, 0x40, 1, None, None, None)],
          2: [(8, None, None, None, 2, 9), (0, 0x4C, 0, None, 3, 0x25)]}
    p2 = {63: [(1, 0x30, 1, None, None, None)]}
    data = s3m_file(b"scream test", [0, 1, 254, 2, 255], [a, b, c], [p0, None, p2],
                    settings=[0, 8, 1, 9, 255, 3, 3, 3, 10], global_volume=64, speed=5, tempo=140)
    e("title", "scream test")
    e("order_count", 3)
    e("orders", 0, 1, 2)
    e("pattern_count", 3)
    e("channels", 5)
    for k, v in (("speed", 5), ("tempo", 140), ("global_volume", 128), ("flags", 0), ("instrument_count", 3),
                 ("sample_count", 3)):
        e(k, v)
    # Used and enabled: file channels 0, 1, 2, 3 and 8 (4 is disabled).
    for ch, v in enumerate((32, 208, 32, 208, 208)):
        e("panning", ch, v)
    e.row(0, 0, 0, INS(0), NOTE(48), FX(0xC, 30), FX(0xB, 2))
    e.row(0, 1, 0, INS(1), NOTE(71))
    e.row(0, 2, 1, FX(0xC, 0), FX(0xB, 2))
    e.row(0, 3, 1, INS(2), FX(0xB, 3))
    e.row(0, 4, 2, FX(0xB, 3))
    e.row(0, 0, 2, NOTE(60), FX(0xD, 25))
    e.row(2, 1, 63, INS(0), NOTE(36))
    e.sample(0, length=50, loop_start=10, loop_end=50, flags=0x20, c_speed=0x2345, volume=40)
    e.data(0, a.data)
    e.sample(1, length=30, loop_start=5, loop_end=20, flags=0x21)
    e.data(1, [v >> 8 for v in b.data])
    e.sample(2, length=0)
    e("sample_name", 2, "nodata")
    e("note_map", 2, 119, 2, 119)
    return data


@fixture("s3m_commands.s3m")
def s3m_commands(e):
    s = S3mSample(b"s", ramp(4))
    params = {1: 0x05, 2: 1, 3: 0x15, 4: 0x0F, 5: 0xF2, 6: 0xE3, 7: 0x20, 8: 0x46, 9: 0x21, 10: 0x37,
              11: 0x04, 12: 0x40, 13: 0x30, 14: 0x01, 15: 0x10, 16: 0x80, 17: 0x23, 18: 0x45, 19: 0x81,
              20: 0x20, 21: 0x12, 22: 0x30, 23: 0x0F, 24: 0x40, 25: 0x44, 26: 0x99}
    rows = {r: [(0, None, None, None, c, params[c])] for r, c in enumerate(sorted(params))}
    rows[26] = [(0, None, None, None, 20, 0x1F), (1, 0x40, 1, None, 24, 0x80)]
    rows[27] = [(0, None, None, None, 24, 0xA4), (1, None, None, None, 22, 0x40)]
    data = s3m_file(b"", [0, 1], [s], [rows, {}], settings=[0, 8])
    expected = [CODE(19, 5), FX(0xB, 1), FX(0xD, 15), CODE(20, 0x0F), CODE(21, 0xF2), CODE(22, 0xE3),
                CODE(43, 0x20), FX(4, 0x46), CODE(23, 0x21), FX(0, 0x37), FX(4, 0) + CODE(20, 0x04),
                FX(3, 0) + CODE(20, 0x40), CODE(46, 0x30), CODE(47, 0x01), FX(9, 0x10), CODE(48, 0x80),
                CODE(24, 0x23), CODE(25, 0x45), CODE(52, 0x81), CODE(26, 0x20), CODE(27, 0x12),
                CODE(37, 0x60), CODE(50, 0x0F), FX(8, 0x80), CODE(51, 0x44), []]
    for r, codes in enumerate(expected):
        e.row(0, 0, r, codes)
    e.row(0, 0, 26)  # T below 0x20 is a tempo slide
    e.row(0, 1, 26, INS(0), NOTE(48), FX(8, 255))
    e.row(0, 0, 27, FX(8, 255))
    e.row(0, 1, 27, CODE(37, 128))
    return data


@fixture("s3m_panning_table.s3m")
def s3m_panning_table(e):
    s = S3mSample(b"s", ramp(4))
    rows = {0: [(c, 0x40, 1, None, None, None) for c in range(3)]}
    data = s3m_file(b"", [0], [s], [rows], settings=[0, 8, 1], pan_table=[0x2F, 0x13, 0x20])
    e("channels", 3)
    e("panning", 0, 0xF0)
    e("panning", 1, 208)
    e("panning", 2, 0)
    return data


@fixture("s3m_long_song.s3m")
def s3m_long_song(e):
    # 300 orders: the first 255 are kept.
    s = S3mSample(b"s", ramp(4))
    orders = [i % 2 for i in range(300)]
    data = s3m_file(b"", orders, [s], [{0: [(0, 0x40, 1, None, None, None)]}, {}], settings=[0])
    e("order_count", 255)
    e("orders", *orders[:255])
    return data


# ---- XM fixtures ----

def xm_instrument(data=None, **kw):
    return XmInstrument(b"ins", [XmSample(b"s", ramp(8) if data is None else data)], **kw)


@fixture("xm_basic.xm")
def xm_basic(e):
    cells = {(0, 0): (1, 1, 0x40, 0, 0), (0, 1): (97, 0, 0x50, 0xD, 0x32), (1, 0): (98, 2, 0x60, 0xA, 0x21),
             (1, 1): (121, 0, 0x8F, 0x10, 0x50), (2, 0): (49, 0, 0x9A, 0x11, 0x0F), (2, 1): (0, 0, 0xA3, 0x14, 0),
             (3, 0): (0, 0, 0xB4, 0x19, 0x12), (3, 1): (0, 0, 0xC5, 0x1B, 0x34), (4, 0): (0, 0, 0xD6, 0x1D, 0x56),
             (4, 1): (0, 0, 0xE7, 0xF, 0x80), (5, 0): (0, 0, 0xF8, 0x12, 0x33), (5, 1): (0, 0, 0x75, 0xE, 0x91),
             (6, 0): (0, 0, 0x0F, 0, 0x37)}
    data = xm_file(b"extended", 2, [0, 1, 5], [(8, cells), (4, {})], [xm_instrument()], speed=3, bpm=150)
    e("title", "extended")
    e("channels", 2)
    e("order_count", 3)
    e("orders", 0, 1, 0)
    e("pattern_count", 2)
    e("rows", 0, 8)
    e("rows", 1, 4)
    for k, v in (("speed", 3), ("tempo", 150), ("flags", 3), ("instrument_count", 1), ("sample_count", 1)):
        e(k, v)
    e.row(0, 0, 0, NOTE(0), INS(0), FX(0xC, 48))
    e.row(0, 1, 0, NOTE(KEY_OFF), FX(0xC, 64), FX(0xD, 32))
    e.row(0, 0, 1, NOTE(97), INS(1), CODE(32, 0x21))
    e.row(0, 1, 1, FX(0xE, 0xBF), CODE(37, 64))
    e.row(0, 0, 2, NOTE(48), FX(0xE, 0xAA), CODE(38, 0x0F))
    e.row(0, 1, 2, FX(4, 0x30), NOTE(KEY_OFF))
    e.row(0, 0, 3, FX(4, 4), CODE(40, 0x12))
    e.row(0, 1, 3, FX(8, 0x50), CODE(24, 0x34))
    e.row(0, 0, 4, CODE(40, 6), CODE(23, 0x56))
    e.row(0, 1, 4, CODE(40, 0x70), FX(0xF, 0x80))
    e.row(0, 0, 5, FX(3, 0x80))
    e.row(0, 1, 5, CODE(32, 0x50), FX(0xE, 0x91))
    e.row(0, 0, 6, FX(0, 0x37))
    e.row(1, 0, 3)
    return data


@fixture("xm_zero_tempo.xm")
def xm_zero_tempo(e):
    data = xm_file(b"", 1, [0], [(1, {})], [xm_instrument()], speed=0, bpm=256)
    e("speed", 6)
    e("tempo", 125)
    return data


@fixture("xm_envelope.xm")
def xm_envelope(e):
    points = [(i * 4, 70 if i == 2 else i * 5) for i in range(12)]
    vol = XmEnvelope(points, count=14, sustain=13, loop_start=9, loop_end=15, kind=7)
    pan = XmEnvelope([(0, 32), (10, 0), (20, 64)], sustain=1, loop_start=0, loop_end=2, kind=1)
    ins = xm_instrument(volume_envelope=vol, panning_envelope=pan, fadeout=0x200)
    data = xm_file(b"", 1, [0], [(1, {})], [ins])
    values = [(t, min(v, 64) * 4) for t, v in points]
    e("envelope", 0, "vol", 7, 12, 11, 9, 11, *[x for p in values for x in p])
    e("envelope", 0, "pan", 1, 3, 1, 0, 2, 0, 128, 10, 0, 20, 256)
    e("fadeout", 0, 0x200)
    return data


@fixture("xm_samples.xm")
def xm_samples(e):
    a = XmSample(b"eight   ", ramp(30, 9), loop_start=4, loop_length=10, loop_type=1, volume=50, finetune=-16,
                 panning=70, relative_note=-12)
    b = XmSample(b"sixteen", wave16(1000), bits=16, loop_start=100, loop_length=2000, loop_type=2)
    two = XmInstrument(b"two", [a, b], sample_map=[0, 1, 5] + [1] * 93)
    data = xm_file(b"", 1, [0], [(1, {})], [XmInstrument(b"empty", size=263), two, XmInstrument(b"x", size=29),
                                             xm_instrument(ramp(6, 11))])
    e("instrument_count", 4)
    e("sample_count", 3)
    e.sample(0, length=30, loop_start=4, loop_end=14, flags=0x66, c_speed=112, relative_note=-12, volume=50,
             panning=70)
    e("sample_name", 0, "eight")
    e.data(0, a.data)
    e.sample(1, length=1000, loop_start=100, loop_end=1000, flags=0xE7)
    e.data(1, [v >> 8 for v in b.data])
    e.data(2, ramp(6, 11))
    for note, sample in ((0, 255), (119, 255)):
        e("note_map", 0, note, sample, note)
        e("note_map", 2, note, sample, note)
    for note, sample in ((0, 0), (1, 1), (2, 255), (3, 1), (96, 0), (119, 0)):
        e("note_map", 1, note, sample, note)
    e("note_map", 3, 5, 2, 5)
    return data


@fixture("xm_long_song.xm")
def xm_long_song(e):
    orders = [i % 2 for i in range(256)]
    data = xm_file(b"", 1, orders, [(1, {}), (2, {})], [xm_instrument()], song_length=300)
    e("order_count", 255)
    e("orders", *orders[:255])
    return data


@fixture("xm_no_samples.xm")
def xm_no_samples(e):
    e("load", 0)
    return xm_file(b"", 1, [0], [(1, {})], [XmInstrument(b"empty")])


@fixture("xm_too_many_samples.xm")
def xm_too_many_samples(e):
    e("load", 0)
    many = [XmInstrument(b"many", [XmSample(b"", []) for _ in range(n)]) for n in (200, 57)]
    return xm_file(b"", 1, [0], [(1, {})], many)


@fixture("xm_65_channels.xm")
def xm_65_channels(e):
    e("load", 0)
    return xm_file(b"", 65, [0], [(1, {})], [xm_instrument()])


@fixture("xm_orders_without_patterns.xm")
def xm_orders_without_patterns(e):
    e("load", 0)
    return xm_file(b"", 2, [0, 0], [], [xm_instrument()])


# ---- IT fixtures ----

def it_rows(*cells):
    """One row per cell, all on file channel 0: (note, instrument, volume, command, param)."""
    return {r: [(0,) + tuple(c)] for r, c in enumerate(cells)}


@fixture("it_basic.it")
def it_basic(e):
    s = ItSample(b"plain  ", ramp(40), loop=(5, 30), loop_on=False, c5=22050, pan=128 | 32, volume=50)
    u = ItSample(b"odd", ramp(10), signed=False, c5=0x7FFFF, pan=64)
    rows = {0: [(2, 60, 1, 30, None, None), (5, 255, None, 70, None, None)],
            1: [(2, 254, None, 80, None, None), (5, 119, 2, 150, None, None)],
            2: [(2, 120, 1, 192, None, None), (5, 60, 2, 197, None, None)],
            3: [(2, 60, 1, 205, 2, 2), (5, None, None, 125, 2, 0)],
            4: [(2, None, None, None, 2, 2), (5, 0, 100, 124, 2, 1)]}
    data = it_file(b"impulse", [0, 254, 1, 255], [(5, rows), None], [s, u],
                   channel_pan=[0, 0, 200, 0, 0, 32])
    e("title", "impulse")
    e("order_count", 1)
    e("orders", 0)
    e("pattern_count", 2)
    e("rows", 0, 5)
    e("channels", 2)
    for k, v in (("speed", 6), ("tempo", 125), ("global_volume", 128), ("flags", 0), ("instrument_count", 2),
                 ("sample_count", 2)):
        e(k, v)
    e("panning", 0, 0)
    e("panning", 1, 128)
    e.row(0, 0, 0, NOTE(60), INS(0), VOL(1, 30))
    e.row(0, 1, 0, NOTE(KEY_OFF), VOL(3, 0x5F))
    e.row(0, 0, 1, FX(0xC, 0), VOL(3, 0xF5))
    e.row(0, 1, 1, NOTE(119), INS(1), VOL(2, 88))
    e.row(0, 0, 2, INS(0), VOL(2, 255))
    e.row(0, 1, 2, NOTE(60), INS(1), VOL(6, 16))
    e.row(0, 0, 3, NOTE(60), INS(0), VOL(7, 2), FX(0xB, 1))
    e.row(0, 1, 3, FX(0xB, 0))
    e.row(0, 0, 4, FX(0xB, 1))
    e.row(0, 1, 4, NOTE(0), VOL(5, 9), FX(0xB, 1))
    e.sample(0, length=40, loop_start=0, loop_end=30, flags=0x42, c_speed=11025, volume=50, panning=128)
    e("sample_name", 0, "plain")
    e.data(0, s.data)
    e.sample(1, flags=0x00, c_speed=0xFFFF, panning=255)
    e.data(1, u.data)
    e("note_map", 1, 100, 1, 95)
    e("note_map", 1, 7, 1, 7)
    return data


@fixture("it_volume_column.it")
def it_volume_column(e):
    # The fine volume slides of the volume column; a slide by 0 recalls the memory instead of
    # sliding by 15 on every tick.
    s = ItSample(b"s", ramp(4))
    table = [(65, 0), (66, 0x1F), (74, 0x9F), (75, 0), (76, 0xF1), (84, 0xF9)]
    for r, (_, value) in enumerate(table):
        e.row(0, 0, r, VOL(3, value))
    return it_file(b"", [0], [(len(table), it_rows(*[(None, None, v, None, None) for v, _ in table]))], [s])


# (letter number, parameter, codes with IT's own effects, codes with old effects when they differ).
IT_LETTERS = [
    (1, 0x05, CODE(19, 5), None), (2, 1, FX(0xB, 1), None), (3, 0x15, FX(0xD, 0x15), FX(0xD, 15)),
    (4, 0x0F, CODE(20, 0x0F), None), (5, 0xF2, CODE(21, 0xF2), None), (6, 0xE3, CODE(22, 0xE3), None),
    (7, 0x20, CODE(43, 0x20), None), (8, 0x46, CODE(44, 0x46), FX(4, 0x46)),
    (9, 0x21, CODE(45, 0x21), CODE(23, 0x21)), (10, 0x37, FX(0, 0x37), None),
    (11, 0x04, CODE(44, 0) + CODE(20, 0x04), FX(4, 0) + CODE(20, 0x04)),
    (12, 0x40, CODE(43, 0) + CODE(20, 0x40), FX(3, 0) + CODE(20, 0x40)), (13, 0x30, CODE(46, 0x30), None),
    (14, 0x01, CODE(47, 0x01), None), (15, 0x10, FX(9, 0x10), None), (16, 0x80, CODE(48, 0x80), None),
    (17, 0x20, CODE(24, 1), CODE(24, 0x20)), (18, 0x45, CODE(25, 0x45), None), (19, 0x81, CODE(52, 0x81), None),
    (20, 0x20, CODE(26, 0x20), None), (21, 0x12, CODE(49, 0x12), CODE(27, 0x12)),
    (22, 0x30, CODE(37, 0x30), None), (23, 0x0F, CODE(50, 0x0F), None), (24, 0x90, FX(8, 0x90), FX(8, 255)),
    (25, 0x44, CODE(51, 0x44), None), (26, 0x99, [], None), (20, 0x1F, CODE(26, 0x1F), None), (17, 0x23, CODE(24, 0x23), None),
]


def it_commands_file(e, old_effects):
    """One row per command letter on one channel."""
    s = ItSample(b"s", ramp(4))
    cells = [(None, None, None, c, p) for c, p, _, _ in IT_LETTERS]
    for r, (_, _, new, old) in enumerate(IT_LETTERS):
        e.row(0, 0, r, old if old_effects and old is not None else new)
    return it_file(b"", [0, 0], [(len(cells), it_rows(*cells))], [s], flags=16 if old_effects else 0)


@fixture("it_commands.it")
def it_commands(e):
    return it_commands_file(e, False)


@fixture("it_old_effects.it")
def it_old_effects(e):
    return it_commands_file(e, True)


@fixture("it_instruments.it")
def it_instruments(e):
    up = ItSample(b"up", ramp(20), c5=16726)
    std = ItSample(b"std", ramp(20), c5=8363)
    table = [(k, 2) for k in range(120)]
    table[60] = (60, 1)
    table[61] = (61, 0)
    table[62] = (62, 9)  # no such sample: its relative note cannot be taken
    table[63] = (130, 2)
    vol_nodes = [(min(i * 3, 70), i * 2) for i in range(25)]
    vol = ItEnvelope(vol_nodes, flags=7, count=30, loop=(20, 40), sustain=(3, 5))
    pan = ItEnvelope([(-32 & 255, 0), (0, 5), (40, 9)], flags=1, loop=(1, 2))
    pitch = ItEnvelope([(-5 & 255, 0), (5, 4)], flags=0)
    ins = ItInstrument(b"keys", table, fadeout=256, volume_envelope=vol, panning_envelope=pan,
                       pitch_envelope=pitch, new_note_action=2)
    wild = ItInstrument(b"loud", fadeout=5000)
    data = it_file(b"", [0], [(1, {})], [up, std], [ins, wild], flags=8)
    e("flags", 3)
    e("instrument_count", 2)
    e.sample(0, c_speed=0, relative_note=0)
    e.sample(1, c_speed=0)
    e("note_map", 0, 60, 0, 61)
    e("note_map", 0, 61, 255, 61)
    e("note_map", 0, 62, 8, 62)
    e("note_map", 0, 63, 1, 119)
    e("note_map", 0, 0, 1, 0)
    e("note_map", 0, 20, 1, 9)
    e("fadeout", 0, 8192)
    e("fadeout", 1, 32768)
    vol_points = [x for v, t in vol_nodes for x in (t, min(v, 64) * 4)]
    e("envelope", 0, "vol", 7, 25, 3, 20, 24, *vol_points)
    e("envelope", 0, "pan", 1, 3, 0, 1, 2, 0, 0, 5, 128, 9, 256)
    e("envelope", 0, "pitch", 0, 2, 0, 0, 0, 0, 27, 4, 37)
    return data


@fixture("it_old_instrument.it")
def it_old_instrument(e):
    s = ItSample(b"s", ramp(12), signed=False)
    vol = ItEnvelope([(0, 64), (10, 32), (20, 90)], flags=3, loop=(0, 2), sustain=(1, 1))
    ins = ItInstrument(b"old", [(k, 1) for k in range(120)], fadeout=100, volume_envelope=vol)
    data = it_file(b"", [0], [(1, {})], [s], [ins], version=0x100)
    e("fadeout", 0, 6400)
    e("envelope", 0, "vol", 5, 3, 1, 0, 2, 0, 256, 10, 128, 20, 256)
    e.sample(0, flags=0x00)
    e.data(0, s.data)
    return data


@fixture("it_compressed8.it")
def it_compressed8(e):
    # 40000 samples are two blocks (32768 + 7232), each starting its sums at 0; the second sum of
    # IT 2.15 takes the place of a delta pass.
    pcm = [((i * 7) % 200 - 100 if i % 3000 < 1500 else (i % 5) - 2) for i in range(40000)]
    s = ItSample(b"packed", pcm, compressed=True, it215=True)
    data = it_file(b"", [0], [(1, {})], [s])
    e.sample(0, length=40000, flags=0x1A)
    e.data(0, pcm)
    return data


@fixture("it_compressed16.it")
def it_compressed16(e):
    def value(i):
        if i % 4000 < 2000:
            return (i * 331) % 6000 - 3000
        if i % 4000 < 2500:
            return i % 3
        return (i * 40503) % 65536 - 32768

    pcm = [value(i) for i in range(20000)]
    s = ItSample(b"packed16", pcm, bits=16, compressed=True)
    data = it_file(b"", [0], [(1, {})], [s])
    e.sample(0, length=20000, flags=0x0B)
    e.data(0, [v >> 8 for v in pcm])
    return data


@fixture("it_wide_pattern.it")
def it_wide_pattern(e):
    # 300 rows of 64 channels: more cells than a fixed 240-row area holds.
    s = ItSample(b"s", ramp(4))
    rows = {0: [(c, 48, 1, None, None, None) for c in range(64)], 299: [(63, 50, 1, 64, 1, 3)]}
    data = it_file(b"", [0], [(300, rows)], [s])
    e("channels", 64)
    e("rows", 0, 300)
    e.row(0, 0, 0, NOTE(48), INS(0))
    e.row(0, 63, 0, NOTE(48), INS(0))
    e.row(0, 63, 299, NOTE(50), INS(0), VOL(1, 64), CODE(19, 3))
    return data


@fixture("it_sample_past_end.it")
def it_sample_past_end(e):
    a = ItSample(b"a", ramp(16))
    b = ItSample(b"b", wave16(16), bits=16, length=1000)
    data = it_file(b"", [0], [(1, {})], [a, b])
    e.sample(0, length=16)
    e.sample(1, length=0)
    e.data(0, a.data)
    return data


# ---- playback fixtures ----
# Effect fixtures for the engine's per-tick tests (each order of fx_effects.mod is one effect group,
# started on its own) and short songs for comparing the rendered sound with a reference renderer.

SQUARE = [100] * 16 + [-100] * 16
MOD_C3, MOD_D3, MOD_E3, MOD_G3, MOD_C4 = 428, 381, 339, 285, 214


def mod_effect_patterns():
    """The effect groups, in order; each starts with an instrument and a note on channel 0."""
    c = mod_cell
    return [
        # 0 arpeggio 037
        {(0, 0): c(MOD_C3, 1, 0, 0x37)},
        # 1 vibrato speed 1 depth 15
        {(0, 0): c(MOD_C3, 1, 4, 0x1F)},
        # 2 volume slides down 4 then up 4 (sample 2 has volume 32)
        {(0, 0): c(MOD_C3, 2), (1, 0): c(0, 0, 0xA, 0x04), (2, 0): c(0, 0, 0xA, 0x40)},
        # 3 tremolo speed 4 depth 8
        {(0, 0): c(MOD_C3, 2, 7, 0x48)},
        # 4 tone portamento to D-3 at speed 16
        {(0, 0): c(MOD_C3, 1), (1, 0): c(MOD_D3, 0, 3, 0x10)},
        # 5 portamento up past the top (channel 0) and down past the bottom (channel 1)
        {(0, 0): c(MOD_C3, 1, 1, 0xFF), (1, 0): c(0, 0, 1, 0xFF), (0, 1): c(MOD_C3, 1, 2, 0xFF),
         (1, 1): c(0, 0, 2, 0xFF)},
        # 6 note cut at tick 3 (channel 0) and note delay to tick 2 (channel 1)
        {(0, 0): c(MOD_C3, 1, 0xE, 0xC3), (0, 1): c(MOD_C3, 1, 0xE, 0xD2)},
        # 7 sample offsets: past the end of the 2000-byte sample 3 (the note does not start), then 1024
        {(0, 0): c(MOD_C3, 3), (1, 0): c(MOD_C3, 3, 9, 0x10), (2, 0): c(MOD_C3, 3, 9, 0x04)},
        # 8 pattern delay EE2 on row 1
        {(0, 0): c(MOD_C3, 3), (1, 0): c(MOD_C3, 3, 0xE, 0xE2)},
        # 9 pattern loop: E60 on row 10, E62 on row 20
        {(0, 0): c(MOD_C3, 1), (10, 0): c(0, 0, 0xE, 0x60), (20, 0): c(0, 0, 0xE, 0x62)},
        # 10 a loop end without a start
        {(0, 0): c(MOD_C3, 1), (3, 0): c(0, 0, 0xE, 0x61)},
        # 11 jump forward to order 13
        {(0, 0): c(MOD_C3, 1), (2, 0): c(0, 0, 0xB, 13)},
        # 12 jump back to order 0: the song ends
        {(0, 0): c(MOD_C3, 1), (1, 0): c(0, 0, 0xB, 0)},
        # 13 jump past the last order: the song ends
        {(0, 0): c(MOD_C3, 1), (1, 0): c(0, 0, 0xB, 0x7F)},
        # 14 break to row 5 of the next order
        {(0, 0): c(MOD_C3, 1), (2, 0): c(0, 0, 0xD, 0x05)},
        # 15 empty
        {},
        # 16 break to row 64, past the next pattern's end
        {(0, 0): c(MOD_C3, 1), (0, 1): c(0, 0, 0xD, 0x64)},
        # 17, 18 empty
        {},
        {},
        # 19 speed 3, then tempo 32, then tempo 255
        {(0, 0): c(MOD_C3, 1, 0xF, 0x03), (1, 0): c(0, 0, 0xF, 0x20), (2, 0): c(0, 0, 0xF, 0xFF)},
        # 20 panning 0x40, then E8F, then a new note takes the E8F panning
        {(0, 0): c(MOD_C3, 1, 8, 0x40), (1, 0): c(0, 0, 0xE, 0x8F), (2, 0): c(MOD_C3, 1)},
        # 21 a break to row 2 on a row that a pattern delay repeats; 22 empty
        {(0, 0): c(MOD_C3, 1), (1, 0): c(0, 0, 0xE, 0xE1), (1, 1): c(0, 0, 0xD, 0x02)},
        {},
    ]


@fixture("fx_effects.mod")
def fx_effects(e):
    samples = [ModSample(b"square", SQUARE, loop_start=0, loop_length=16),
               ModSample(b"half", SQUARE, volume=32, loop_start=0, loop_length=16),
               ModSample(b"long", ramp(2000, 1))]
    patterns = mod_effect_patterns()
    orders = list(range(len(patterns)))
    e("order_count", len(orders))
    return mod_file(b"effects", samples, orders, len(orders), patterns)


@fixture("fx_instruments.xm")
def fx_instruments(e):
    square = XmSample(b"square", SQUARE, loop_start=0, loop_length=32, loop_type=1, panning=255)
    plain = XmInstrument(b"plain", [square])
    # Sustain on point 1 (32), release to 16; full right in the panning envelope.
    enveloped = XmInstrument(b"env", [square], fadeout=1000,
                             volume_envelope=XmEnvelope([(0, 64), (4, 32), (8, 16)], sustain=1, kind=3),
                             panning_envelope=XmEnvelope([(0, 64), (10, 64)], kind=1))
    p0 = {(0, 0): (49, 1, 0, 0, 0), (0, 1): (49, 2, 0, 0, 0), (4, 0): (97, 0, 0, 0, 0), (4, 1): (97, 0, 0, 0, 0)}
    # Retrigger doubling the volume every tick; tremor on 3 ticks, off 2.
    p1 = {(0, 0): (49, 1, 0, 0x1B, 0xF1), (0, 1): (49, 1, 0, 0x1D, 0x21)}
    # Global volume 32, then sliding down 2 a tick; panning sliding left 2 a tick.
    p2 = {(0, 0): (49, 1, 0, 0x10, 0x20), (1, 0): (0, 0, 0, 0x11, 0x02), (0, 1): (49, 1, 0, 0x19, 0x02)}
    e("order_count", 3)
    return xm_file(b"instruments", 2, [0, 1, 2], [(8, p0), (4, p1), (4, p2)], [plain, enveloped])


@fixture("fx_linear.it")
def fx_linear(e):
    s = ItSample(b"square", SQUARE, loop=(0, 32), c5=8363)
    # Notes with and without the instrument number must sound the same.
    rows = it_rows((60, 1, None, None, None), (62, None, None, None, None), (62, 1, None, None, None),
                   (72, 2, None, None, None))
    # C5 at 8 x 8363 Hz: a relative note of +36, so note 72 plays above octave 7.
    high = ItSample(b"high", SQUARE, loop=(0, 32), c5=8 * 8363)
    e("flags", 3)
    return it_file(b"linear", [0], [(4, rows)], [s, high],
                   instruments=[ItInstrument(b"ins"), ItInstrument(b"high", note_table=[(k, 2) for k in range(120)])],
                   flags=8)


@fixture("fx_it.it")
def fx_it(e):
    """Channel 0: the volume product, M, N and a key off without an envelope; channel 1: a tempo
    slide and a ping-pong loop."""
    soft = ItSample(b"soft", SQUARE, loop=(0, 32), global_volume=32)
    swing = ItSample(b"swing", SQUARE, loop=(0, 32), ping_pong=True)
    half = ItInstrument(b"half", global_volume=64, fadeout=64, note_table=[(k, 1) for k in range(120)])
    plain = ItInstrument(b"plain", note_table=[(k, 2) for k in range(120)])
    rows = {0: [(0, 60, 1, 64, None, None), (1, 60, 2, None, 20, 0x1A)],
            1: [(0, None, None, None, 13, 0x40)],
            2: [(0, None, None, None, 14, 0x04)],
            3: [(0, 255, None, None, None, None)]}
    e.sample(1, flags=0xA2)
    return it_file(b"it mends", [0], [(4, rows)], [soft, swing], instruments=[half, plain],
                   channel_volume=[32, 64])


@fixture("fx_amiga.mod")
def fx_amiga(e):
    """D-4 (period 190) and F-4 (170), whose periods are not half of an octave below."""
    s = ModSample(b"square", SQUARE, loop_start=0, loop_length=16)
    rows = {(0, 0): mod_cell(190, 1), (0, 1): mod_cell(170, 1)}
    return mod_file(b"amiga", [s], [0], 1, [rows])


@fixture("fx_repeated_channel.s3m")
def fx_repeated_channel(e):
    """Channel 0 named twice on row 0: a note with volume 20 and A03, then another note alone."""
    s = S3mSample(b"square", SQUARE, loop=(0, 32))
    rows = {0: [(0, 0x40, 1, 20, 1, 3), (0, 0x42, 1, None, None, None)]}
    return s3m_file(b"repeated", [0], [s], [rows], settings=[0])


@fixture("fx_subsongs.s3m")
def fx_subsongs(e):
    """A jump back ends the first song; the song after the end-of-song marker follows at the initial
    speed, with an SD2 note delay on its first row and a G tone portamento on its second."""
    s = S3mSample(b"square", SQUARE, loop=(0, 32))
    first = {0: [(0, 0x40, 1, None, 1, 3)], 1: [(0, None, None, None, 2, 0)]}
    second = {0: [(0, 0x40, 1, None, 19, 0xD2)], 1: [(0, 0x50, 1, None, 7, 0x20)]}
    return s3m_file(b"subsongs", [0, 255, 1], [s], [first, second], settings=[0])


@fixture("fx_fine.s3m")
def fx_fine(e):
    s = S3mSample(b"square", SQUARE, loop=(0, 32))
    # DF4 fine slide down, D04 slide down on every tick, EF2 fine portamento down, FE3 extra-fine up.
    rows = {0: [(0, 0x40, 1, None, 4, 0xF4)], 1: [(0, None, None, None, 4, 0x04)],
            2: [(0, None, None, None, 5, 0xF2)], 3: [(0, None, None, None, 6, 0xE3)]}
    return s3m_file(b"fine", [0], [s], [rows], settings=[0])


DC = [127] * 32


@fixture("pl_dc.mod")
def pl_dc(e):
    # A constant sample starting on row 1 of channel 0 (panned left), sounding through two orders.
    s = ModSample(b"dc", DC, loop_start=0, loop_length=16)
    return mod_file(b"dc", [s], [0, 1], 2, [{(1, 0): mod_cell(MOD_C3, 1)}, {}])


@fixture("pl_clip.mod")
def pl_clip(e):
    s = ModSample(b"dc", DC, loop_start=0, loop_length=16)
    cells = {(0, c): mod_cell(MOD_C3, 1) for c in range(8)}
    return mod_file(b"clip", [s], [0], 1, [cells], signature=b"8CHN", channels=8)


@fixture("pl_endless.mod")
def pl_endless(e):
    # Two channels share the loop count on one row: one re-arms it as the other spends it.
    s = ModSample(b"dc", DC, loop_start=0, loop_length=16)
    cells = {(0, 0): mod_cell(MOD_C3, 1), (2, 0): mod_cell(0, 0, 0xE, 0x61), (2, 1): mod_cell(0, 0, 0xE, 0x62)}
    return mod_file(b"endless", [s], [0], 1, [cells])




# Short songs that use only what the engine plays, for comparing the rendered sound with a reference
# renderer. Speed 6 and tempo 125 throughout, so that rows line up, and at most one voice on each
# side at a time, hard left or right, so that windows compare loudness rather than beats.
SINE = [round(100 * math.sin(2 * math.pi * i / 32)) for i in range(32)]


@fixture("pcm_tune.mod")
def pcm_tune(e):
    c = mod_cell
    sine = ModSample(b"sine", SINE, loop_start=0, loop_length=16)
    square = ModSample(b"square", SQUARE, volume=40, loop_start=0, loop_length=16)
    cells = {}
    # Left: channels 0 and 3; right: channels 1 and 2.
    # Rows 0-15: a melody and a bass.
    for k, period in enumerate((MOD_C3, MOD_E3, MOD_G3, MOD_C4)):
        cells[(4 * k, 0)] = c(period, 1)
    cells[(0, 1)] = c(856, 2)
    cells[(8, 1)] = c(640, 2)
    # Rows 16-31: slides up and down on the left, a volume slide and set volumes on the right.
    cells[(16, 0)] = c(MOD_C3, 1, 1, 0x04)
    for r in range(17, 24):
        cells[(r, 0)] = c(0, 0, 1, 0x04)
    for r in range(24, 28):
        cells[(r, 0)] = c(0, 0, 2, 0x06)
    cells[(28, 0)] = c(0, 0, 0xC, 0)
    cells[(16, 1)] = c(570, 2, 0xA, 0x02)
    for r in range(17, 28):
        cells[(r, 1)] = c(0, 0, 0xA, 0x02)
    cells[(28, 1)] = c(MOD_E3, 1, 0xC, 0x30)
    cells[(30, 1)] = c(0, 0, 0xC, 0x18)
    # Rows 32-47: vibrato, then a volume slide up on the left; arpeggio on the right.
    cells[(32, 1)] = c(0, 0, 0xC, 0)
    cells[(32, 0)] = c(MOD_G3, 1, 4, 0x46)
    for r in range(33, 40):
        cells[(r, 0)] = c(0, 0, 4, 0)
    cells[(40, 0)] = c(0, 0, 0xC, 0)
    cells[(32, 2)] = c(MOD_C3, 1, 0, 0x47)
    for r in range(33, 40):
        cells[(r, 2)] = c(0, 0, 0, 0x47)
    cells[(40, 2)] = c(0, 0, 0xC, 0)
    cells[(40, 3)] = c(MOD_C3, 1, 0xC, 0x08)
    for r in range(41, 48):
        cells[(r, 3)] = c(0, 0, 0xA, 0x10)
    # Rows 48-63: tone portamento on the left, a last note on the right.
    cells[(48, 3)] = c(0, 0, 0xC, 0)
    cells[(48, 0)] = c(MOD_C3, 1)
    cells[(52, 0)] = c(MOD_G3, 0, 3, 0x08)
    for r in range(53, 60):
        cells[(r, 0)] = c(0, 0, 3, 0)
    cells[(56, 1)] = c(MOD_C4, 2)
    return mod_file(b"pcm tune", [sine, square], [0], 1, [cells])


@fixture("pcm_tune.s3m")
def pcm_tune_s3m(e):
    sine = S3mSample(b"sine", SINE, loop=(0, 32))
    square = S3mSample(b"square", SQUARE, loop=(0, 32), volume=40)
    rows = {}
    # A melody on channel 0 (left), then the volume column and a bass on channel 1 (right).
    for k, note in enumerate((0x40, 0x44, 0x47, 0x50)):
        rows[4 * k] = [(0, note, 1, None, None, None)]
    rows[16] = [(0, 0x40, 1, 48, None, None), (1, 0x30, 2, None, None, None)]
    rows[20] = [(0, None, None, 24, None, None)]
    rows[24] = [(0, 0x47, 1, 60, None, None), (1, 0x37, 2, 20, None, None)]
    rows[28] = [(0, None, None, 0, None, None), (1, 0x50, 2, 32, None, None)]
    rows[31] = [(0, None, None, None, 3, 0)]  # break: the end of the song
    return s3m_file(b"pcm tune", [0], [sine, square], [rows], settings=[0, 8], pan_table=[0x20, 0x2F])


@fixture("pcm_tune.xm")
def pcm_tune_xm(e):
    sine = XmSample(b"sine", SINE, loop_start=0, loop_length=32, loop_type=1, panning=0)
    square = XmSample(b"square", SQUARE, loop_start=0, loop_length=32, loop_type=1, volume=40, panning=255)
    lead = XmInstrument(b"lead", [sine],
                        volume_envelope=XmEnvelope([(0, 64), (12, 40), (30, 8), (40, 0)], sustain=1, kind=3))
    bass = XmInstrument(b"bass", [square])
    cells = {}
    # The lead on the left, each note released two rows after it starts (key off past the sustain).
    for k, note in enumerate((49, 53, 56, 61)):
        cells[(4 * k, 0)] = (note, 1, 0, 0, 0)
        cells[(4 * k + 2, 0)] = (97, 0, 0, 0, 0)
    # Then a bass on the right under a held lead note, with volume-column and effect volumes.
    cells[(16, 0)] = (49, 1, 0x40, 0, 0)
    cells[(16, 1)] = (37, 2, 0, 0, 0)
    cells[(20, 1)] = (44, 2, 0x30, 0, 0)
    cells[(24, 0)] = (56, 1, 0x20, 0xC, 0x30)
    cells[(28, 1)] = (37, 2, 0, 0xC, 0x10)
    return xm_file(b"pcm tune", 2, [0], [(32, cells)], [lead, bass])


@fixture("pcm_tune.it")
def pcm_tune_it(e):
    sine = ItSample(b"sine", SINE, loop=(0, 32))
    square = ItSample(b"square", SQUARE, loop=(0, 32), volume=40)
    rows = {}
    for k, note in enumerate((60, 64, 67, 72)):
        rows[4 * k] = [(0, note, 1, None, None, None)]
    rows[16] = [(0, 60, 1, 40, None, None), (1, 48, 2, None, None, None)]
    rows[24] = [(0, 67, 1, 20, None, None), (1, 55, 2, 30, None, None)]
    return it_file(b"pcm tune", [0], [(32, rows)], [sine, square], channel_pan=[0, 64])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, fn in FIXTURES:
        e = Expect()
        data = fn(e)
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        with open(os.path.join(out, name + ".expect"), "w") as f:
            f.write(e.text())


if __name__ == "__main__":
    main()
