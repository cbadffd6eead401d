#!/usr/bin/env bash
# Installs what is missing, builds the player, its data package and the demo media, and starts it.
# Without a file to open and without a playlist of an earlier run, the demo list becomes the
# playlist, so the first start plays music.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target tuneloft data_package demo_media
playlist=build/release/Melodeck/temp.playlist
if [ $# -eq 0 ] && [ ! -e "$playlist" ]; then
    # The list names its files relative to its own folder.
    sed 's|^|../demo/|' build/release/demo/demo.m3u > "$playlist.tmp"
    mv "$playlist.tmp" "$playlist"
fi
exec build/release/tuneloft "$@"
