#!/usr/bin/env bash
# Feeds a file to an icecast2 mount on 127.0.0.1 in real time, looping, through ffmpeg.
# Usage: icecast_source.sh PORT PASSWORD MOUNT FILE CONTENT_TYPE FORMAT(mp3|ogg)
# Prints "source for 127.0.0.1 port N" before it starts. An Ogg stream carries the comments
# title=Ogg Title and artist=Ogg Artist.
set -euo pipefail
port="$1" password="$2" mount="$3" file="$4" type="$5" format="$6"
extra=()
if [ "$format" = mp3 ]; then
    # No tag or Xing frame in front of the stream: every byte the player gets is audio.
    extra=(-id3v2_version 0 -write_xing 0)
else
    extra=(-metadata "title=Ogg Title" -metadata "artist=Ogg Artist")
fi
echo "source for 127.0.0.1 port $port"
exec ffmpeg -nostdin -hide_banner -loglevel error -re -stream_loop -1 -i "$file" -map 0:a -c copy \
    "${extra[@]}" -f "$format" -content_type "$type" -ice_name "Icecast Radio" -ice_genre "Tests" \
    -ice_url "http://127.0.0.1:$port/" "icecast://source:$password@127.0.0.1:$port$mount"
