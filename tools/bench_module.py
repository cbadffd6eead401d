#!/usr/bin/python3
# Module render benchmark: CPU time per second of audio of tuneloft-render against openmpt123 (both
# without interpolation), on the S3M files of Debian's bb package and on modules generated here.
# Not run in CI; use a build without sanitizers for figures that mean something:
# bench_module.py BUILD_DIR [FILE...]
import glob
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import wave

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "audio"))
import make_modules as mm  # noqa: E402


# Each command runs this often and keeps its least user and system times, as other work on the
# machine only ever adds to them.
RUNS = 3


def cpu_times(command):
    """User and system CPU seconds of a command (the least of RUNS runs each)."""
    users, systems = [], []
    for _ in range(RUNS):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        users.append(after.ru_utime - before.ru_utime)
        systems.append(after.ru_stime - before.ru_stime)
    return min(users), min(systems)


def busy_xm(channels, patterns):
    """A song with a note on every channel every few rows, to load the mixer."""
    sine = mm.XmSample(b"sine", mm.SINE, loop_start=0, loop_length=32, loop_type=1)
    lead = mm.XmInstrument(b"lead", [sine], volume_envelope=mm.XmEnvelope([(0, 64), (20, 32), (60, 48)], kind=1))
    pats = []
    for p in range(patterns):
        cells = {}
        for r in range(0, 64, 2):
            for c in range(channels):
                if (r + c) % 4 == 0:
                    cells[(r, c)] = (37 + (r + c + p) % 36, 1, 0x20 + c % 32, 4, 0x24)
        pats.append((64, cells))
    return mm.xm_file(b"busy", channels, list(range(patterns)), pats, [lead])


def seconds_of(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: bench_module.py BUILD_DIR [FILE...]")
    render = os.path.join(sys.argv[1], "tools", "tuneloft-render")
    if not shutil.which("openmpt123"):
        sys.exit("openmpt123 is missing (tools/deps.sh installs it)")
    with tempfile.TemporaryDirectory() as work:
        files = sys.argv[2:] or sorted(glob.glob("/usr/share/bb/*.s3m"))
        for channels in (8, 32):
            path = os.path.join(work, "busy%d.xm" % channels)
            with open(path, "wb") as f:
                f.write(busy_xm(channels, 24))
            files.append(path)
        out = os.path.join(work, "out.wav")
        # The render tool's own overhead (it keeps the whole WAV in memory) shows as system time, so
        # user time is given on its own as well.
        print("CPU ms per second of audio (user + system, and user alone)")
        for path in files:
            copy = os.path.join(work, os.path.basename(path))
            if copy != path:
                shutil.copy(path, copy)
            ours = cpu_times([render, copy, out])
            length = seconds_of(out)
            theirs = cpu_times(["openmpt123", "--render", "--samplerate", "44100", "--filter", "1", "--ramping",
                                "0", "--no-float", "--force", "-q", copy])
            their_length = seconds_of(copy + ".wav")
            print("%-24s %6.1f s   tuneloft %6.2f (user %6.2f)   openmpt123 %6.2f (user %6.2f)   ratio %.2f "
                  "(user %.2f)" % (
                      os.path.basename(path), length, 1000 * sum(ours) / length, 1000 * ours[0] / length,
                      1000 * sum(theirs) / their_length, 1000 * theirs[0] / their_length,
                      (sum(ours) / length) / (sum(theirs) / their_length),
                      (ours[0] / length) / (theirs[0] / their_length)))

if __name__ == "__main__":
    main()
