#!/usr/bin/python3
# Decode benchmark: CPU and wall time per second of audio of tuneloft-render against the reference
# decoders (madplay and mpg123 for MP3; oggdec and the bare Tremor loop tuneloft-tremor-loop for
# Ogg Vorbis), on files generated here and measured side by side in one run. Not run in CI; use a
# build without sanitizers for figures that mean something: bench_decode.py BUILD_DIR [SECONDS]
import os
import resource
import subprocess
import sys
import tempfile
import time


def measure(command):
    """CPU seconds (user + system) and wall seconds of one run of command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), wall


def best_of(command, runs=3):
    """The run with the least CPU time, which the machine's other load disturbs least."""
    return min((measure(command) for _ in range(runs)), key=lambda r: r[0])


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: bench_decode.py BUILD_DIR [SECONDS]")
    tools = os.path.join(sys.argv[1], "tools")
    render = os.path.join(tools, "tuneloft-render")
    tremor_loop = os.path.join(tools, "tuneloft-tremor-loop")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    with tempfile.TemporaryDirectory() as work:
        wav = os.path.join(work, "music.wav")
        # Broadband content keeps every subband of the codecs busy.
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", str(seconds),
                        "pinknoise", "sine", "200:4000", "vol", "0.5"], check=True)
        files = {
            "MP3 128 kbit/s": (["lame", "--quiet", "-t", "-b", "128"], "cbr.mp3"),
            "MP3 VBR -V2": (["lame", "--quiet", "-V2"], "vbr.mp3"),
            "MP3 22050 Hz mono": (["lame", "--quiet", "-t", "-b", "64", "-m", "m", "--resample", "22.05"],
                                  "mono22.mp3"),
            "Ogg Vorbis q3": (["oggenc", "-Q", "-q", "3", "-o"], "q3.ogg"),
            "Ogg Vorbis q5": (["oggenc", "-Q", "-q", "5", "-o"], "q5.ogg"),
            "Ogg Vorbis q8": (["oggenc", "-Q", "-q", "8", "-o"], "q8.ogg"),
        }
        # Every program writes its output to /dev/null: the bare loop writes none, and the figures
        # are of decoding, not of the file system.
        out = os.devnull
        print("CPU ms / wall ms per second of audio (%.0f s files); ratio = tuneloft CPU / peer CPU" % seconds)
        for label, (encoder, name) in files.items():
            path = os.path.join(work, name)
            if encoder[0] == "oggenc":
                subprocess.run(encoder + [path, wav], check=True)
                peers = {
                    "tremor-loop": [tremor_loop, path],
                    "oggdec": ["oggdec", "-Q", "-R", "-o", out, path],
                }
            else:
                subprocess.run(encoder + [wav, path], check=True)
                peers = {
                    "madplay": ["madplay", "-Q", "-d", "-o", "raw:" + out, path],
                    "mpg123": ["mpg123", "-q", "--no-gapless", "-s", path],
                }
            cpu, wall = best_of([render, path, out])
            row = ["tuneloft %.2f / %.2f" % (1000 * cpu / seconds, 1000 * wall / seconds)]
            for peer, command in peers.items():
                peer_cpu, peer_wall = best_of(command)
                row.append("%s %.2f / %.2f (ratio %.2f)" % (peer, 1000 * peer_cpu / seconds,
                                                            1000 * peer_wall / seconds, cpu / peer_cpu))
            print("%-20s %s" % (label, "   ".join(row)))


if __name__ == "__main__":
    main()
