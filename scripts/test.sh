#!/usr/bin/env bash
# Installs what is missing, builds with the tests and benchmarks, and runs
# every test. Any CMAKE_OPTION (-DNAME=VALUE) goes to the configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SANDGLASS_BUILD_DIR:-$root/build}"
jobs="${SANDGLASS_JOBS:-$(nproc 2>/dev/null || echo 2)}"
"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh" -DSANDGLASS_BUILD_TESTS=ON -DSANDGLASS_BUILD_BENCHMARKS=ON "$@"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
