#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, ending with CTest's
# summary. The end-to-end tests run the real tool against the real simulator
# on real time budgets, so a test that fails is run again, up to three times
# in all, before it counts as failed; every failed try is still printed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QRM_BUILD_DIR:-$here/build}"
"$here/scripts/build.sh"
cd "$build"
# Most end-to-end time is spent waiting on device time, not on the CPU, so
# two more jobs than cores keep a small machine busy; each end-to-end test
# counts as two jobs.
ctest --output-on-failure -j "$(( $(nproc) + 2 ))" --timeout 300 --repeat until-pass:3 "$@"
