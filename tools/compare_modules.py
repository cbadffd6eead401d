#!/usr/bin/python3
# Module fidelity benchmark: renders every module under the folders with tuneloft-render and with the
# reference players (openmpt123, and xmp where installed), all without interpolation, and prints per
# file the length ratio and the share of loud 100 ms windows (within 40 dB of the file's loudest)
# whose loudness lies within 1.5 dB of the reference after one gain fit for the file. Not run in CI:
# compare_modules.py BUILD_DIR DIR...
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import warnings
import wave

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import audioop

EXTENSIONS = (".mod", ".s3m", ".xm", ".it")
WINDOW_MS = 100
LOUD_RANGE_DB = 40.0
TOLERANCE_DB = 1.5
# The targets: length within 1 % of openmpt123's; 95 % of loud windows within the tolerance.
LENGTH_TOLERANCE = 0.01
WINDOW_TARGET = 0.95


def window_levels(path):
    """dB of each 100 ms window of a 16-bit WAV (both channels together), and its length in s."""
    with wave.open(path) as w:
        rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
        frames = w.getnframes()
        step = rate * WINDOW_MS // 1000
        levels = []
        while True:
            chunk = w.readframes(step)
            if len(chunk) < step * width * channels:
                break
            rms = audioop.rms(chunk, width)
            levels.append(20 * math.log10(rms) if rms > 0 else -200.0)
    return levels, frames / rate


def compare(ours, ref):
    """(length ratio, share of loud windows within the tolerance) of ours against a reference."""
    mine, my_length = ours
    theirs, their_length = ref
    n = min(len(mine), len(theirs))
    ratio = my_length / their_length if their_length else float("inf")
    if not n or not theirs:
        return ratio, 0.0
    loudest = max(theirs)
    loud = [i for i in range(n) if theirs[i] >= loudest - LOUD_RANGE_DB]
    # Windows the reference plays but ours does not (a shorter render) count as misses.
    missed = sum(1 for i in range(n, len(theirs)) if theirs[i] >= loudest - LOUD_RANGE_DB)
    if not loud:
        return ratio, 0.0
    gain = statistics.median(theirs[i] - mine[i] for i in loud)
    good = sum(1 for i in loud if abs(mine[i] + gain - theirs[i]) <= TOLERANCE_DB)
    return ratio, good / (len(loud) + missed)


def openmpt_duration(src):
    """openmpt123's song length in s ("Duration...: mm:ss.mmm"): its render adds a tail after it."""
    info = subprocess.run(["openmpt123", "--info", src], capture_output=True, text=True).stdout
    for line in info.splitlines():
        if line.startswith("Duration...:"):
            minutes, seconds = line.split(":", 1)[1].strip().split(":")
            return 60 * int(minutes) + float(seconds)
    return None


def render_openmpt(src, work):
    subprocess.run(["openmpt123", "--render", "--no-float", "--samplerate", "44100", "--filter", "1",
                    "--ramping", "0", "--dither", "0", "--force", "-q", src],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    levels, length = window_levels(src + ".wav")
    return levels, openmpt_duration(src) or length


def render_xmp(src, work):
    out = os.path.join(work, "xmp.wav")
    subprocess.run(["xmp", "--norc", "-q", "-f", "44100", "-i", "nearest", "-o", out, src],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return window_levels(out)


def modules_under(folders):
    found = []
    for folder in folders:
        if os.path.isfile(folder):
            found.append(folder)
            continue
        for root, _, files in os.walk(folder):
            found += [os.path.join(root, f) for f in files if f.lower().endswith(EXTENSIONS)]
    return sorted(found)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: compare_modules.py BUILD_DIR DIR...")
    render = os.path.join(sys.argv[1], "tools", "tuneloft-render")
    if not shutil.which("openmpt123"):
        sys.exit("openmpt123 is missing (tools/deps.sh installs it)")
    references = [("openmpt123", render_openmpt)]
    if shutil.which("xmp"):
        references.append(("xmp", render_xmp))
    files = modules_under(sys.argv[2:])
    if not files:
        sys.exit("no modules under " + " ".join(sys.argv[2:]))
    print("%-22s %s" % ("file", "   ".join("%s: length, loud windows" % name for name, _ in references)))
    length_ok = windows_ok = 0
    for path in files:
        with tempfile.TemporaryDirectory() as work:
            src = os.path.join(work, os.path.basename(path))
            shutil.copy(path, src)
            out = os.path.join(work, "ours.wav")
            subprocess.run([render, src, out], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            ours = window_levels(out)
            results = []
            for _, run in references:
                try:
                    results.append(compare(ours, run(src, work)))
                except (subprocess.CalledProcessError, wave.Error, EOFError):
                    results.append(None)
        cells = ["%6.4f %5.1f %%" % (r[0], 100 * r[1]) if r else "   failed" for r in results]
        print("%-22s %s" % (os.path.basename(path)[:22], "   ".join("%-26s" % c for c in cells)))
        if results[0] and abs(results[0][0] - 1) <= LENGTH_TOLERANCE:
            length_ok += 1
        if max((r[1] for r in results if r), default=0) >= WINDOW_TARGET:
            windows_ok += 1
    print("summary: %d files; length within %d %% of openmpt123: %d; %d %% of loud windows within %.1f dB "
          "of the closer reference: %d (%.0f %%)" % (
              len(files), round(100 * LENGTH_TOLERANCE), length_ok, round(100 * WINDOW_TARGET), TOLERANCE_DB,
              windows_ok, 100 * windows_ok / len(files)))


if __name__ == "__main__":
    main()
