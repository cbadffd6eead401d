#!/usr/bin/env bash
# Writes the MP3 and Ogg Vorbis fixtures of the player tests into the folder given, from sox signals:
#   mix.wav        6 s, 44100 Hz stereo: a 300-3000 Hz sweep on the left, 500 Hz on the right
#   cbr.mp3        mix at 128 kbit/s, without the leading tag frame (lame -t)
#   vbr.mp3        mix at lame -V2, led by its Xing frame
#   mono22.mp3     mix as 22050 Hz mono, 64 kbit/s      r48.mp3   mix as 48000 Hz stereo
#   r8k.mp3        mix as 8000 Hz mono (MPEG 2.5)       sweep.mp3 20 s, 200 to 4000 Hz linearly, 128 kbit/s
#   sweep_vbr.mp3  the sweep at lame -V2
#   info.mp3       mix at 128 kbit/s, led by the "Info" tag frame of a constant-bitrate file
#   monostereo.mp3, monostereo.ogg  2 s of 44100 Hz mono, then 4 s of a sweep alike on both channels
#   mix.ogg, mono22.ogg, r48.ogg, sweep.ogg  the same signals in Ogg Vorbis (quality 3)
#   six.ogg        2 s of 5.1, WAV channel c a sine of 400 x (c + 1) Hz (oggenc reorders them)
#   chained.ogg    mix.ogg followed by mono22.ogg
#   tags.ogg       short, with comments "TITLE = Spaced", "artist=Björk", "AUTHOR=nobody", "DATE=1999"
#   latin1.ogg     short, with the comment title=Caf\xe9 in Latin-1 bytes
#   rate1.ogg      short, its header claiming 1 Hz
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"

sox -n -r 44100 -c 2 -b 16 mix.wav synth 6 sine 300-3000 sine 500 vol 0.5
sox mix.wav -r 22050 -c 1 mono22.wav
sox mix.wav -r 48000 r48.wav
sox mix.wav -r 8000 -c 1 r8k.wav
sox -n -r 44100 -c 2 -b 16 sweep.wav synth 20 sine 200:4000 vol 0.5
sox -n -r 44100 -c 6 -b 16 six.wav synth 2 sine 400 sine 800 sine 1200 sine 1600 sine 2000 sine 2400 vol 0.3
sox -n -r 44100 -c 2 -b 16 short.wav synth 0.5 sine 440 vol 0.5
sox -n -r 44100 -c 1 -b 16 mono44.wav synth 2 sine 440 vol 0.5
sox -n -r 44100 -c 2 -b 16 alike.wav synth 4 sine 300-3000 vol 0.5

mp3() { lame --quiet "$@"; }
mp3 -t -b 128 mix.wav cbr.mp3
mp3 -V2 mix.wav vbr.mp3
mp3 -t -b 64 -m m mono22.wav mono22.mp3
mp3 -t -b 128 r48.wav r48.mp3
mp3 -t -b 16 -m m r8k.wav r8k.mp3
mp3 -t -b 128 sweep.wav sweep.mp3
mp3 -V2 sweep.wav sweep_vbr.mp3
mp3 -b 128 mix.wav info.mp3
mp3 -t -b 128 -m m mono44.wav mono44.mp3
mp3 -t -b 128 alike.wav alike.mp3
cat mono44.mp3 alike.mp3 > monostereo.mp3

ogg() { oggenc -Q -q 3 "$@"; }
ogg -o mix.ogg mix.wav
ogg -o mono22.ogg mono22.wav
ogg -o r48.ogg r48.wav
ogg -o sweep.ogg sweep.wav
ogg -o six.ogg six.wav
cat mix.ogg mono22.ogg > chained.ogg
ogg -o mono44.ogg mono44.wav
ogg -o alike.ogg alike.wav
cat mono44.ogg alike.ogg > monostereo.ogg
ogg -c "TITLE = Spaced" -c "artist=Björk" -c "AUTHOR=nobody" -c "DATE=1999" -o tags.ogg short.wav
# Bytes the encoders will not write are put in by hand, with the page's CRC made again: a Latin-1
# title (the comment tools insist on UTF-8) and a sample rate of 1 Hz.
ogg -c "title=CafX" -o latin1.ogg short.wav
ogg -o rate1.ogg short.wav
/usr/bin/python3 - <<'PY'
def patch(path, find, offset, value):
    data = bytearray(open(path, "rb").read())
    at = data.index(find) + offset
    data[at:at + len(value)] = value
    page = data.rindex(b"OggS", 0, at)
    segments = data[page + 26]
    length = 27 + segments + sum(data[page + 27:page + 27 + segments])
    data[page + 22:page + 26] = bytes(4)
    crc = 0
    for byte in data[page:page + length]:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7 if crc & 0x80000000 else crc << 1) & 0xFFFFFFFF
    data[page + 22:page + 26] = crc.to_bytes(4, "little")
    open(path, "wb").write(data)

patch("latin1.ogg", b"title=CafX", 9, b"\xe9")
# The identification header: packet type 1, "vorbis", version (4 bytes), channels (1), rate (4).
patch("rate1.ogg", b"\x01vorbis", 12, (1).to_bytes(4, "little"))
PY
