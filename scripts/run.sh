#!/usr/bin/env bash
# Builds the tool and runs it on its built-in simulator. Extra arguments are
# passed on (for example --headless).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QRM_BUILD_DIR:-$here/build}"
"$here/scripts/build.sh" >&2
exec "$build/qrm-service" --demo "$@"
