#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; QRM_JOBS sets the
# parallel jobs (default: every core).
#
# Only the tests labelled "realtime" (the real tool against the real
# simulator, on real time budgets that a loaded machine can miss) are tried
# again when they fail, up to three times in all; they run first, with the
# machine to themselves. Every other test runs once: a test that needs a
# retry there is a fault to mend, not to hide. The script ends with the
# summary of the second CTest run and the list of every test that needed a
# retry (empty in a healthy run).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QRM_BUILD_DIR:-$here/build}"
jobs="${QRM_JOBS:-$(nproc)}"
"$here/scripts/build.sh"
cd "$build"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

# Most end-to-end time is spent waiting on device time, not on the CPU, so
# two more jobs than cores keep a small machine busy; each end-to-end test
# counts as two jobs.
status=0
rm -f Testing/Temporary/LastTestsFailed.log  # CTest leaves an old one in place
ctest --output-on-failure -j "$((jobs + 2))" --timeout 300 -L realtime --repeat until-pass:3 "$@" |
  tee "$log" || status=1
realtime_failed="$(cut -d: -f2- Testing/Temporary/LastTestsFailed.log 2>/dev/null || true)"
ctest --output-on-failure -j "$((jobs + 2))" --timeout 300 -LE realtime "$@" || status=1

# A try that failed shows as "Test #N: NAME ...***Failed" (or ***Timeout);
# a test with such a line that did not fail in the end needed a retry.
retried=()
while IFS= read -r name; do
  if ! grep -qxF "$name" <<<"$realtime_failed"; then retried+=("$name"); fi
done < <(sed -n 's/.*Test *#[0-9]*: \([^ ]*\) .*\*\*\*.*/\1/p' "$log" | sort -u)
echo
if [ ${#retried[@]} -eq 0 ]; then
  echo "test.sh: no test needed a retry"
else
  echo "test.sh: tests that needed a retry (${#retried[@]}):"
  printf '  %s\n' "${retried[@]}"
fi
if [ -n "$realtime_failed" ]; then
  echo "test.sh: real-time tests that FAILED after three tries:"
  printf '  %s\n' $realtime_failed
fi
exit "$status"
