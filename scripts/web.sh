#!/usr/bin/env bash
# Builds the show for a web browser and serves it on this machine.
#
#   scripts/web.sh [--build-only]
#
# Installs what is missing (the native build's packages, Debian's emscripten
# and python3, through apt-get), builds the native show into build/ (or
# $SANDGLASS_BUILD_DIR; a first build leaves out the tests and benchmarks),
# whose archive the page plays, then the web host with emcc into build-web/
# (or $SANDGLASS_WEB_BUILD_DIR). Without --build-only it serves
# build-web/page on http://127.0.0.1:$SANDGLASS_WEB_PORT/ (default 8080)
# until Ctrl-C.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
native="${SANDGLASS_BUILD_DIR:-$root/build}"
web="${SANDGLASS_WEB_BUILD_DIR:-$root/build-web}"
port="${SANDGLASS_WEB_PORT:-8080}"
jobs="${SANDGLASS_JOBS:-$(nproc 2>/dev/null || echo 2)}"

build_only=0
case "${1:-}" in
  "") ;;
  --build-only) build_only=1 ;;
  -h | --help)
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
  *)
    echo "web.sh: unknown option '$1' (--build-only)" >&2
    exit 64
    ;;
esac
case "$port" in
  '' | *[!0-9]*) echo "web.sh: SANDGLASS_WEB_PORT must be a port number" >&2; exit 64 ;;
esac

"$root/scripts/install-deps.sh" play
if command -v dpkg-query >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
  missing=()
  for p in emscripten python3; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
    echo "Installing: ${missing[*]}" >&2
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
fi
if ! command -v emcc >/dev/null 2>&1; then
  echo "web.sh: emcc (Emscripten) is not installed" >&2
  exit 1
fi
# Debian's emscripten runs its JavaScript tools with the machine's node,
# which may not look where Debian keeps their modules.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

options=()
if [ ! -f "$native/CMakeCache.txt" ]; then
  options=(-DSANDGLASS_BUILD_TESTS=OFF -DSANDGLASS_BUILD_BENCHMARKS=OFF)
fi
SANDGLASS_BUILD_DIR="$native" SANDGLASS_JOBS="$jobs" "$root/scripts/build.sh" --progress "${options[@]}"

emcmake cmake -S "$root" -B "$web" -DCMAKE_BUILD_TYPE=Release \
  -DSANDGLASS_NATIVE_BUILD_DIR="$native" >/dev/null
cmake --build "$web" -j "$jobs"
echo "The page is in $web/page" >&2
if [ "$build_only" -eq 1 ]; then
  exit 0
fi
echo "Serving it on http://127.0.0.1:$port/ (Ctrl-C stops)" >&2
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$web/page"
