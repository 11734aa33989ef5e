#!/usr/bin/env bash
# Plays the show live several times and counts the drop-outs in the sound
# that reached the sound device (scripts/count_gaps.py), with the machine's
# load before each run.
#
#   scripts/live_sound_gaps.sh [--virtual] disk|pulse RUNS SECONDS [SANDGLASS_OPTION...]
#
# disk:  SDL's disk audio driver writes what it was given to a file.
# pulse: SDL plays to PulseAudio's default sink; its monitor is recorded with
#        parec (the sink should be a null sink, so nothing else plays there).
# --virtual starts a display and a sound server of its own for the runs, as a
# machine without a GPU or a sound card has them: Xvfb (Mesa's software
# OpenGL) and a PulseAudio server with a null sink; otherwise $DISPLAY and
# the user's PulseAudio server are used. The files go to $SANDGLASS_GAPS_DIR
# (default: a new temporary folder), kept for a look with count_gaps.py --list.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SANDGLASS_BUILD_DIR:-$root/build}"

virtual=0
if [ "${1:-}" = "--virtual" ]; then
  virtual=1
  shift
fi
if [ $# -lt 3 ] || { [ "$1" != disk ] && [ "$1" != pulse ]; }; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 64
fi
driver="$1" runs="$2" seconds="$3"
shift 3
rate=48000
out="${SANDGLASS_GAPS_DIR:-$(mktemp -d /tmp/sandglass-gaps.XXXXXX)}"
mkdir -p "$out"

pids=()      # the display and sound server started here
recorder=""  # parec, while a run records
cleanup() {
  local p
  for p in $recorder "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

if [ "$virtual" -eq 1 ]; then
  for tool in Xvfb pulseaudio parec; do
    command -v "$tool" >/dev/null || { echo "live_sound_gaps.sh: $tool is missing (apt-get install xvfb pulseaudio pulseaudio-utils)" >&2; exit 3; }
  done
  # A display number nobody uses.
  n=90
  while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1920x1080x24 +extension GLX -nolisten tcp >"$out/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  mkdir -p "$out/pulse"
  chmod 700 "$out/pulse"
  cat >"$out/pulse/default.pa" <<EOF
load-module module-native-protocol-unix socket=$out/pulse/native auth-anonymous=1
load-module module-null-sink sink_name=gaps rate=$rate channels=2
set-default-sink gaps
EOF
  XDG_RUNTIME_DIR="$out/pulse" HOME="$out/pulse" pulseaudio -n -F "$out/pulse/default.pa" \
    --daemonize=no --exit-idle-time=-1 --log-target=file:"$out/pulse/log.txt" >/dev/null 2>&1 &
  pids+=($!)
  export PULSE_SERVER="unix:$out/pulse/native"
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && [ -S "$out/pulse/native" ] && break
    sleep 0.1
  done
fi

for run in $(seq "$runs"); do
  load_before="$(cut -d' ' -f1 /proc/loadavg)"
  sound="$out/$driver-$run.raw"
  rm -f "$sound"
  status=0
  if [ "$driver" = disk ]; then
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$sound" \
      "$build/sandglass" --until "${seconds}s" --exit-at-end "$@" >"$out/run-$run.log" 2>&1 || status=$?
  else
    parec --raw --format=s16le --rate="$rate" --channels=2 -d @DEFAULT_MONITOR@ >"$sound" &
    recorder=$!
    sleep 0.3
    SDL_AUDIODRIVER=pulseaudio "$build/sandglass" --until "${seconds}s" --exit-at-end "$@" \
      >"$out/run-$run.log" 2>&1 || status=$?
    sleep 0.3
    kill "$recorder"
    wait "$recorder" 2>/dev/null || true
    recorder=""
  fi
  load_after="$(cut -d' ' -f1 /proc/loadavg)"
  gaps="$("$root/scripts/count_gaps.py" --raw --rate "$rate" "$sound")"
  echo "$driver run $run: load $load_before before, $load_after after; exit $status; $gaps"
done
echo "files in $out"
