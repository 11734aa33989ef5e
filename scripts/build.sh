#!/usr/bin/env bash
# Configures and builds Sandglass into build/ (or $SANDGLASS_BUILD_DIR) with
# $SANDGLASS_JOBS parallel jobs (default: every processor).
#
#   scripts/build.sh [--progress] [CMAKE_OPTION...]
#
# CMAKE_OPTIONs (-DNAME=VALUE) go to the configure step and may override the
# optimisation flags below. --progress shows one
# line of progress instead of the compiler's output, which goes to
# build.log in the build directory and is shown in part if the build fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SANDGLASS_BUILD_DIR:-$root/build}"
jobs="${SANDGLASS_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# -O3 rather than RelWithDebInfo's -O2: the show's span and row loops run
# about a tenth faster with the same output; -g keeps profiles readable.
# GCC 12 at -O3 reports -Wrestrict and -Wstringop-overread inside
# libstdc++'s std::string for plain concatenations such as " " + s (a known
# false positive of its inliner); those two are off in this build. Clang
# knows neither name, hence -Wno-unknown-warning-option before them.
# -falign-functions=64 puts every function at a cache line: otherwise the
# speed of the tightest loops (the swirl's ring copy: 3.8 % or 5.7 % of the
# show) depends on where the linker happens to place them, and any change
# elsewhere can move them; aligned, the show runs as fast as at its best
# placement.
cxx_flags="-O3 -g -DNDEBUG -Wno-unknown-warning-option -Wno-restrict -Wno-stringop-overread -falign-functions=64"
optimise=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O3 -g -DNDEBUG"
          "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$cxx_flags")

progress=0
if [ "${1:-}" = "--progress" ]; then
  progress=1
  shift
fi

if [ "$progress" -eq 0 ]; then
  cmake -S "$root" -B "$build" "${optimise[@]}" "$@" >/dev/null
  cmake --build "$build" -j "$jobs"
  exit 0
fi

mkdir -p "$build"
log="$build/build.log"
columns="$(tput cols 2>/dev/null || echo 80)"

# One line for a step: rewritten in place on a terminal, otherwise printed
# at every tenth of the way.
last_tenth=-1
show() {
  local percent="$1" what="$2"
  if [ -t 2 ]; then
    local text="Building Sandglass: ${percent}%  ${what}"
    printf '\r\033[K%s' "${text:0:$((columns - 1))}" >&2
  elif [ $((percent / 10)) -gt "$last_tenth" ]; then
    last_tenth=$((percent / 10))
    echo "Building Sandglass: ${percent}%" >&2
  fi
}

fail() {
  [ -t 2 ] && printf '\r\033[K' >&2
  echo "$1; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
}

show 0 "configuring"
cmake -S "$root" -B "$build" "${optimise[@]}" "$@" >"$log" 2>&1 || fail "Configuring failed"

percent=0
set +e
cmake --build "$build" -j "$jobs" 2>&1 | tee -a "$log" | while IFS= read -r line; do
  # make prints "[ 42%] Building CXX object ...", ninja "[12/140] ...".
  if [[ "$line" =~ ^\[\ *([0-9]+)%\]\ (.*)$ ]]; then
    percent="${BASH_REMATCH[1]}"
    show "$percent" "${BASH_REMATCH[2]}"
  elif [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\]\ (.*)$ ]]; then
    percent=$((100 * BASH_REMATCH[1] / BASH_REMATCH[2]))
    show "$percent" "${BASH_REMATCH[3]}"
  elif [[ "$line" =~ ^sandglass-content:\ \[\ *([0-9]+/[0-9]+)\] ]]; then
    show "$percent" "generating the archive content ${BASH_REMATCH[1]}"
  fi
done
status="${PIPESTATUS[0]}"
set -e
[ "$status" -eq 0 ] || fail "The build failed"
if [ -t 2 ]; then printf '\r\033[KBuilt Sandglass in %s\n' "$build" >&2; else echo "Built Sandglass in $build" >&2; fi
