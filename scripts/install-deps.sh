#!/usr/bin/env bash
# Installs the Debian packages one use of Sandglass needs, with apt-get
# (through sudo when not root); does nothing when they are all there.
#
#   scripts/install-deps.sh play   build the show and play or record it
#   scripts/install-deps.sh test   that, and build and run the tests and benchmarks
#   scripts/install-deps.sh ci     that, the clang builds (sanitizers, fuzzing) and the web page's test
#
# Without an argument it installs the `test` set.
set -euo pipefail

set_name="${1:-test}"

# Building and playing.
PLAY=(
  build-essential     # gcc, g++, make
  cmake
  pkg-config          # finds SDL2 and libxmp
  libsdl2-dev         # the window and the sound
  libpng-dev          # screenshots, the generator's previews, the tools' PNG export
  libfreetype-dev     # the generator sets the lettering
  fonts-quattrocento  # the lettering font
  ffmpeg              # --record, and the recording made when no display opens
)
# The tests and the benchmarks.
TEST=(
  libgtest-dev        # GoogleTest
  libbenchmark-dev    # Google Benchmark
  libxmp-dev          # an independent player of the exported songs
  libgif-dev          # giflib, the yardstick of the LZW benchmark
  sox                 # looking at the show's sound (--wav): levels and spectrograms
)
# CI's clang builds, and the web page's build and test.
CI=(
  clang
  libclang-rt-dev     # clang's sanitizer runtimes and libFuzzer
  emscripten          # builds the web page
  chromium            # loads it headless in the web page's test
)

case "$set_name" in
  play) packages=("${PLAY[@]}") ;;
  test) packages=("${PLAY[@]}" "${TEST[@]}") ;;
  ci) packages=("${PLAY[@]}" "${TEST[@]}" "${CI[@]}") ;;
  -h | --help)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "install-deps.sh: unknown set '$set_name' (play, test or ci)" >&2
    exit 64
    ;;
esac

if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps.sh: this is not a Debian system (no dpkg-query or apt-get), so nothing was installed." >&2
  echo "install-deps.sh: install your system's packages for: ${packages[*]}" >&2
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: missing ${missing[*]}; run as root or install sudo" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
