#!/usr/bin/env bash
# Runs fuzz targets of a fuzz build for a bounded time each, starting from
# their seed corpora in fuzz/corpus/, several at once on several processors.
#
#   scripts/fuzz.sh BUILD_DIR [SECONDS [TARGET...]]
#
# BUILD_DIR was configured with -DSANDGLASS_FUZZ=ON; SECONDS defaults to 30;
# without TARGETs every fuzz_* program there runs. New inputs the fuzzer
# finds stay in a scratch directory; what it reports (crash, leak, timeout)
# goes to BUILD_DIR/fuzz/findings/. One line per target; the status is
# non-zero when any target reported a finding.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 1 ]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 64
fi
build="$(cd "$1" && pwd)"
seconds="${2:-30}"
shift $(($# < 2 ? $# : 2))
jobs="${SANDGLASS_JOBS:-$(nproc 2>/dev/null || echo 2)}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/fuzz/fuzz_*; do
    [ -x "$program" ] && targets+=("$(basename "$program")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets in $build/fuzz (configure with -DSANDGLASS_FUZZ=ON and build)" >&2
  exit 1
fi

findings="$build/fuzz/findings"
mkdir -p "$findings"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# The targets' own scratch files go there too.
export TMPDIR="$scratch"

# A finding stops the target with a report and a non-zero status.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

run_one() {
  local name="$1" log="$findings/$1.log"
  local corpus="$root/fuzz/corpus/$name"
  mkdir -p "$scratch/$name"
  local status=0
  (cd "$scratch" && "$build/fuzz/$name" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/$name-" "$scratch/$name" "$corpus") >"$log" 2>&1 || status=$?
  local runs rate
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")"
  if [ "$status" -eq 0 ]; then
    echo "$name: ${runs:-?} runs in ${seconds} s, ${rate:-?} per second, no finding"
  else
    echo "$name: FINDING after ${runs:-?} runs (status $status); report and input in $findings:"
    grep -E "ERROR:|SUMMARY:|runtime error:|Test unit written" "$log" | head -n 6 | sed 's/^/  /'
  fi
  return "$status"
}

failed=0
running=0
for name in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/$name" ]; then
    echo "$name: no such fuzz target in $build/fuzz"
    failed=1
    continue
  fi
  if [ ! -d "$root/fuzz/corpus/$name" ]; then
    echo "$name: no seed corpus in fuzz/corpus/$name"
    failed=1
    continue
  fi
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
