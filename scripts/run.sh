#!/usr/bin/env bash
# Builds the tool and its simulator (only those two programs: the tests and
# benchmarks build in ./scripts/test.sh) and runs the tool on its built-in
# simulator. Extra arguments are passed on (for example --headless). It
# installs only what building and running the two programs needs; QRM_JOBS
# sets the parallel build jobs (default: every core).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QRM_BUILD_DIR:-$here/build}"
jobs="${QRM_JOBS:-$(nproc)}"
"$here/scripts/setup.sh" --runtime >&2
mkdir -p "$build"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; exit 1; }
fi
log="$build/run-build.log"
echo "Building qrm-service and qrm-sim ..." >&2
# One progress line, rewritten in place; the full output stays in the log.
if ! NINJA_STATUS="[%p] " cmake --build "$build" --target qrm-service qrm-sim -j "$jobs" 2>&1 |
  tee "$log" | while IFS= read -r line; do
    case "$line" in "["*"%]"*) printf '\r  %s' "${line%%]*}]" >&2 ;; esac
  done; then
  echo >&2
  tail -n 40 "$log" >&2
  exit 1
fi
printf '\r  done.      \n' >&2
exec "$build/qrm-service" --demo "$@"
