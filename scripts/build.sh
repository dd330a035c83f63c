#!/usr/bin/env bash
# Installs what is missing, configures and builds the project into build/ (or
# $QRM_BUILD_DIR) with warnings treated as errors in our own code.
# QRM_JOBS sets the parallel jobs (default: every core).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QRM_BUILD_DIR:-$here/build}"
jobs="${QRM_JOBS:-$(nproc)}"
"$here/scripts/setup.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRM_WERROR=ON
elif ! grep -q '^QRM_WERROR:BOOL=ON$' "$build/CMakeCache.txt" || ! grep -q '^GTest_DIR:PATH=/' "$build/CMakeCache.txt"; then
  # A tree the demo configured (warnings not fatal, perhaps before the test
  # frameworks were installed) is configured again for the tests.
  cmake -S "$here" -B "$build" -DQRM_WERROR=ON -DQRM_BUILD_TESTS=ON
fi
cmake --build "$build" -j "$jobs"
