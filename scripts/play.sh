#!/usr/bin/env bash
# Installs what is missing, builds, and plays the show. Any option is passed
# on to sandglass (see sandglass --help).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" >/dev/null
build="${SANDGLASS_BUILD_DIR:-$root/build}"
exec "$build/sandglass" "$@"
