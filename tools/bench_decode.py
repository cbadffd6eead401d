#!/usr/bin/python3
# Decode benchmark: CPU time per second of audio of tuneloft-render against the reference decoders,
# on files generated here. Not run in CI; use a build without sanitizers for figures that mean
# something: bench_decode.py BUILD_DIR [SECONDS]
import os
import resource
import subprocess
import sys
import tempfile


def cpu_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: bench_decode.py BUILD_DIR [SECONDS]")
    render = os.path.join(sys.argv[1], "tools", "tuneloft-render")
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
            "Ogg Vorbis q8": (["oggenc", "-Q", "-q", "8", "-o"], "q8.ogg"),
        }
        out = os.path.join(work, "out.wav")
        print("CPU ms per second of audio (%.0f s files)" % seconds)
        for label, (encoder, name) in files.items():
            path = os.path.join(work, name)
            if encoder[0] == "oggenc":
                subprocess.run(encoder + [path, wav], check=True)
                peers = {"oggdec": ["oggdec", "-Q", "-R", "-o", out, path]}
            else:
                subprocess.run(encoder + [wav, path], check=True)
                peers = {
                    "mpg123": ["mpg123", "-q", "--no-gapless", "-s", path],
                    "madplay": ["madplay", "-Q", "-d", "-o", "raw:" + out, path],
                }
            row = ["tuneloft %.2f" % (1000 * cpu_seconds([render, path, out]) / seconds)]
            for peer, command in peers.items():
                row.append("%s %.2f" % (peer, 1000 * cpu_seconds(command) / seconds))
            print("%-20s %s" % (label, "   ".join(row)))


if __name__ == "__main__":
    main()
