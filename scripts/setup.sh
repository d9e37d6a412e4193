#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build, test and benchmark the launcher.
# Safe to run again: packages already present are left alone, the font assets are re-checked.
# With --windows, also the Windows cross build's compilers and Wine (scripts/test-windows.sh).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  # toolchain and build
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # general libraries
  libexpected-dev libfmt-dev libcurl4-openssl-dev libssl-dev rapidjson-dev libzip-dev zlib1g-dev
  # window layer and OpenGL
  libx11-dev libxi-dev libxcursor-dev libxext-dev libgl-dev libgl1-mesa-dri libglx-mesa0
  # what the Linux launcher runs: its native open dialog, and xdg-mime, with which every Update
  # makes it the handler of its links
  zenity xdg-utils
  # text, fonts, images, SVG
  libfreetype-dev libharfbuzz-dev libicu-dev libfontconfig-dev fonts-dejavu-core
  libpng-dev libjpeg-dev libgif-dev libwebp-dev libwoff-dev libbrotli-dev libpugixml-dev python3-brotli
  # test-only tools: real X server, injected input, reference rasteriser, test fonts, peers
  xvfb xdotool x11-xserver-utils x11-apps mesa-utils libcairo2-dev libpango1.0-dev python3-fonttools librsvg2-bin
  unzip curl openssl strace
  # benchmark peers: the image libraries' own command-line decoders
  libjpeg-turbo-progs netpbm
)

if [ "${1:-}" = "--windows" ]; then
  packages+=(
    # the Windows cross build (posix threads) and Wine to run its tests; GoogleTest's sources
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 wine googletest
    # Wine's own fonts, whose Tahoma scripts/test-windows.sh registers in its prefix: with the build
    # machine's DejaVu alone, the prefix has one sans-serif family, and the tests of text that must
    # read only the faces it needs cannot tell one face from all of them
    fonts-wine
    # zlib is the one library Debian ships built for Windows; the others are built from Debian's
    # source packages (scripts/build-windows-libraries.sh), which needs dpkg-source, and ICU's data
    # is packaged for Windows with ICU's own tools for this machine
    libz-mingw-w64-dev dpkg-dev icu-devtools
  )
  # Source packages come from the same suites as the binary ones, in a file of their own beside
  # the machine's: Debian's own file in the deb822 format, or else the one-line entries of the
  # classic sources.list, where no source entry exists yet (a CD has no sources).
  eval "$(apt-config shell sourcelist Dir::Etc::sourcelist/f sourceparts Dir::Etc::sourceparts/d)"
  sourceparts=${sourceparts%/}
  added=0
  if [ -f "$sourceparts/debian.sources" ] && [ ! -f "$sourceparts/korvane-deb-src.sources" ]; then
    sed 's/^Types: deb$/Types: deb-src/' "$sourceparts/debian.sources" \
      > "$sourceparts/korvane-deb-src.sources"
    added=1
  fi
  if ! grep -qs '^[[:space:]]*deb-src[[:space:]]' "$sourcelist" "$sourceparts"/*.list &&
    ! grep -qsi '^Types:.*deb-src' "$sourceparts"/*.sources &&
    grep -qs '^[[:space:]]*deb[[:space:]]' "$sourcelist"; then
    sed -n '/^[[:space:]]*deb[[:space:]].*cdrom:/d; s/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$sourcelist" \
      > "$sourceparts/korvane-deb-src.list"
    added=1
  fi
  if [ "$added" = 1 ]; then
    apt-get update
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js with npm fetches the font assets; some images ship their own build, which Debian's conflicts with.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# npm-packaged assets (fonts), pinned by the lock file in assets/npm.
if [ -f "$here/assets/npm/package-lock.json" ]; then
  if [ ! -d "$here/assets/npm/node_modules" ]; then
    (cd "$here/assets/npm" && npm ci --no-audit --no-fund --ignore-scripts)
  fi
fi
