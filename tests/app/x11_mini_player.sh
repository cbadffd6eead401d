#!/usr/bin/env bash
# The mini window on a real X server: the program under xvfb-run with openbox; minimising it shows
# the mini window at its stored place, above the others and out of the taskbar; a click on its next
# arrow changes the entry; a double click brings the main window back and the mini window goes.
# Arguments: the program, its data package, and a folder for the kept screenshot.
set -euo pipefail
program=$1 package=$2 out_dir=$3

for tool in xvfb-run openbox xdotool xprop import sox lame; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run bash tools/deps.sh" >&2; exit 1; }
done

if [ -z "${TUNELOFT_X11_INNER:-}" ]; then
    export TUNELOFT_X11_INNER=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/state.txt" ] && echo "last state: $(cat "$work/state.txt")" >&2
    exit 1
}

# Polls a command for up to a minute.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 600); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    fail "timed out waiting for $what"
}

state_has() { grep -q -- "$1" "$work/state.txt" 2>/dev/null; }
state_lacks() { [ -s "$work/state.txt" ] && ! grep -q -- "$1" "$work/state.txt"; }

mkdir -p "$work/prog/Melodeck" "$work/media" "$work/home" "$work/run" "$work/out"
chmod 700 "$work/run"
cp "$package" "$work/prog/Melodeck/Data.dta"
for n in one two three; do
    sox -n -r 44100 -c 2 -b 16 "$work/t.wav" synth 20 sine 440 vol 0.3
    lame --quiet -b 128 --ta "Artist $n" --tt "Title $n" "$work/t.wav" "$work/media/$n.mp3"
done
rm "$work/t.wav"
printf '#EXTM3U\n%s\n%s\n%s\n#CURRINDEX: 0\n' "$work/media/one.mp3" "$work/media/two.mp3" \
    "$work/media/three.mp3" >"$work/prog/Melodeck/temp.playlist"

export TUNELOFT_PROGRAM_DIR=$work/prog TUNELOFT_FS_ROOT=$work HOME=$work/home XDG_RUNTIME_DIR=$work/run
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/audio.raw
unset TUNELOFT_SCREEN TUNELOFT_ZOOM SDL_DISKAUDIODELAY

# A first headless start writes the settings; the mini window's place is then set to 100, 120.
(cd "$work/out" && printf '@2 quit\n' >"$work/quit.txt" &&
    SDL_VIDEODRIVER=dummy TUNELOFT_SCRIPT=$work/quit.txt timeout 120 "$program" >"$work/first.txt" 2>&1) ||
    { cat "$work/first.txt" >&2; fail "the first start did not end"; }
[ -s "$work/prog/Melodeck/config.bin" ] || fail "no config.bin"
printf '\x64\x00\x78\x00' | dd of="$work/prog/Melodeck/config.bin" bs=1 seek=1108 conv=notrunc status=none

openbox >/dev/null 2>&1 &
pids+=($!)
wait_for "openbox" xprop -root _NET_SUPPORTING_WM_CHECK

# The state every few frames for the checks below.
for ((i = 3; i < 20000; i += 3)); do echo "@$i dump $work/state.txt"; done >"$work/script.txt"
(cd "$work/out" && SDL_VIDEODRIVER=x11 TUNELOFT_SCRIPT=$work/script.txt exec "$program") \
    >"$work/stdout.txt" 2>"$work/stderr.txt" &
pids+=($!)
program_pid=$!

wait_for "the main window" state_has "active=1"
main=$(xdotool search --sync --pid "$program_pid" --name '^Tuneloft$' | head -1)
[ -n "$main" ] || fail "no main window"

xdotool windowminimize "$main"
wait_for "the mini player" state_has "screen=0"
wait_for "the mini window" state_has "mini=100,120"
mini=""
find_mini() {
    for w in $(xdotool search --onlyvisible --pid "$program_pid" --name '^Tuneloft$'); do
        [ "$w" != "$main" ] && mini=$w && return 0
    done
    return 1
}
wait_for "the mini window on the screen" find_mini
geometry() { xdotool getwindowgeometry "$mini" | tr -d ' ' | grep -q "Position:100,120"; }
wait_for "the mini window at its stored place" geometry
above() { xprop -id "$mini" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
wait_for "the mini window above the others" above
skips() { xprop -id "$mini" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR; }
wait_for "the mini window out of the taskbar" skips
state_has "current=0" || fail "not at the first entry"

# The next arrow of the panel.
xdotool mousemove --window "$mini" 107 23 click 1
wait_for "the next entry" state_has "current=1"
sleep 0.5
import -window root "$out_dir/x11_mini_player.png" || fail "no screenshot"

# A double click outside the buttons: the main window comes back, the mini window goes.
xdotool mousemove --window "$mini" 50 8 click --repeat 2 --delay 60 1
wait_for "the main window back" state_has "active=1"
wait_for "the main screen" state_has "screen=-1"
wait_for "the mini window gone" state_lacks "mini="
gone() { ! xdotool search --onlyvisible --pid "$program_pid" --name '^Tuneloft$' | grep -vx "$main" | grep -q .; }
wait_for "no mini window on the screen" gone

kill -TERM "$program_pid"
for _ in $(seq 600); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end on TERM"
echo "mini window on X11: ok; screenshot in $out_dir/x11_mini_player.png"
