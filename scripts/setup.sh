#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing.
# Safe to run again: it installs only what is not there yet and says what.
#
#   scripts/setup.sh            everything: build, tests, benchmarks, the
#                               sanitizer and fuzzing build (test.sh, CI)
#   scripts/setup.sh --runtime  only what building and running qrm-service
#                               and qrm-sim and making their package needs
#                               (run.sh, README "Installing")
set -euo pipefail

runtime=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libqcustomplot-dev
  fonts-dejavu-core
  libsodium-dev
  libcpp-httplib-dev libmosquitto-dev  # telemetry: /metrics and MQTT
  libsystemd-dev  # readiness and watchdog of the headless tool as a systemd service
  dpkg-dev  # cpack's dpkg-shlibdeps finds the package's dependencies
)
development=(
  libgtest-dev libgmock-dev libbenchmark-dev
  systemd  # systemd-analyze verify checks the service unit in the package test
  python3  # runs examples/remote_client.py in its end-to-end test
  python3-venv python3-setuptools  # the Python client library's install test
  binutils  # objcopy makes the firmware images of the end-to-end tests
  clang libclang-rt-14-dev  # the sanitizer and fuzzing build (scripts/fuzz.sh, .ci/run)
  lintian devscripts  # the package test's lintian and hardening-check
  mosquitto mosquitto-clients prometheus  # the real servers of the telemetry tests
  tzdata  # the named time zones the time-format tests step through
)

case "${1:-}" in
  --runtime) packages=("${runtime[@]}") ;;
  "") packages=("${runtime[@]}" "${development[@]}") ;;
  *) echo "usage: scripts/setup.sh [--runtime]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
