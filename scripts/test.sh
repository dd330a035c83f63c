#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, ending with CTest's
# summary.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QRM_BUILD_DIR:-$here/build}"
"$here/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@"
