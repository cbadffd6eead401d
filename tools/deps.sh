#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need; does nothing when all are present.
set -euo pipefail
packages=(
    build-essential cmake pkg-config git python3 unzip curl openssl
    libsodium-dev
    libgtest-dev libgmock-dev
    libsdl2-dev libmad0-dev libvorbisidec-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev
    libfreetype-dev fonts-dejavu-core
    lame sox vorbis-tools mpg123 madplay python3-mutagen python3-pil
    libunicorn-dev binutils-arm-linux-gnueabi
    icecast2 ffmpeg
    bb openmpt123 xmp imagemagick
    xvfb openbox xdotool x11-utils
    open-invaders-data tuxtype-data pachi-data gweled criticalmass-data ceferino-data
)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi
