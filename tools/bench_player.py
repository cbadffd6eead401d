#!/usr/bin/python3
# Player benchmark: starts the program the way the end-to-end runner does (a fresh program folder
# with the data package, its own home, runtime folder and file-system root, the dummy video driver
# and the disk audio driver at real-time pace) and prints its CPU use while idle and while playing
# the demo MP3, the time from the start to the first sound on the disk, and the peak resident
# memory. Not run in CI; use a build without sanitizers (tools/start.sh makes build/release):
#   bench_player.py [BUILD_DIR] [SECONDS]
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def proc_cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, fields 14 and 15 of the line (11 and 12 after the command name).
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def first_sound_offset(path):
    """The byte offset of the first non-zero 16-bit sample, or None."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None
    for i in range(0, len(data) - 1, 2):
        if data[i] or data[i + 1]:
            return i
    return None


def run(build, seconds, playlist_line):
    """One run; returns (CPU seconds, peak KiB, seconds to the first sound or None)."""
    root = tempfile.mkdtemp(prefix="tuneloft-bench-")
    try:
        program = os.path.join(root, "program")
        melodeck = os.path.join(program, "Melodeck")
        for d in (melodeck, os.path.join(root, "home"), os.path.join(root, "runtime"), os.path.join(root, "media")):
            os.makedirs(d)
        os.chmod(os.path.join(root, "runtime"), 0o700)
        shutil.copy(os.path.join(build, "Melodeck", "Data.dta"), melodeck)
        demo = os.path.join(build, "demo")
        for name in os.listdir(demo):
            shutil.copy(os.path.join(demo, name), os.path.join(root, "media"))
        if playlist_line:
            with open(os.path.join(melodeck, "temp.playlist"), "w", newline="\n") as f:
                f.write(playlist_line + "\n")
        audio = os.path.join(root, "audio.raw")
        env = dict(os.environ)
        for name in ("SDL_DISKAUDIODELAY", "TUNELOFT_SCRIPT", "TUNELOFT_SCREEN", "TUNELOFT_ZOOM"):
            env.pop(name, None)
        env.update({
            "SDL_VIDEODRIVER": "dummy",
            "SDL_AUDIODRIVER": "disk",
            "SDL_DISKAUDIOFILE": audio,
            "TUNELOFT_PROGRAM_DIR": program,
            "TUNELOFT_FS_ROOT": root,
            "TUNELOFT_EVENT_LOG": os.path.join(root, "events.log"),
            "HOME": os.path.join(root, "home"),
            "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
        })
        start = time.monotonic()
        child = subprocess.Popen([os.path.join(build, "tuneloft")], env=env, cwd=root, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        first_sound = None
        while time.monotonic() - start < seconds and child.poll() is None:
            if first_sound is None and first_sound_offset(audio) is not None:
                first_sound = time.monotonic() - start
            time.sleep(0.01)
        if child.poll() is not None:
            sys.exit("the program ended early with %d" % child.returncode)
        cpu = proc_cpu_seconds(child.pid)
        peak = peak_rss_kib(child.pid)
        child.send_signal(signal.SIGTERM)
        child.wait(timeout=60)
        return cpu, peak, first_sound
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release")
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    for need in ("tuneloft", os.path.join("Melodeck", "Data.dta"), os.path.join("demo", "melody.mp3")):
        if not os.path.exists(os.path.join(build, need)):
            sys.exit("%s has no %s; build the targets tuneloft, data_package and demo_media" % (build, need))
    print("%.0f s per run, %s" % (seconds, build))
    for label, line in (("idle", None), ("playing an MP3", "../../media/melody.mp3")):
        cpu, peak, first = run(build, seconds, line)
        row = "CPU %5.1f%%   peak resident %6d KiB" % (100 * cpu / seconds, peak)
        if line:
            row += "   first sound " + ("%.3f s after the start" % first if first is not None else "none")
        print("%-16s %s" % (label, row))


if __name__ == "__main__":
    main()
