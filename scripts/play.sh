#!/usr/bin/env bash
# Installs what building and playing need, builds the show, and plays it.
# Any option is passed on to sandglass (see sandglass --help). A first build
# leaves out the tests and benchmarks; a build directory that has them keeps
# them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SANDGLASS_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh" play
options=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  options=(-DSANDGLASS_BUILD_TESTS=OFF -DSANDGLASS_BUILD_BENCHMARKS=OFF)
fi
"$root/scripts/build.sh" --progress "${options[@]}"
exec "$build/sandglass" "$@"
