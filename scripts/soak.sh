#!/usr/bin/env bash
# Soak test: the headless tool against the simulator with a fault mix (drops,
# bad CRC, wrong sequence numbers, garbage, split answers, and a disconnect
# every minute), over TCP and over a pseudo-terminal at the same time, for
# MINUTES (default 30). Prints per link: crashes, reconnects, the longest
# time from a lost link to service again, the tool's memory at start and end,
# and its CPU share. Exits non-zero when the tool crashed.
#
#   scripts/soak.sh [MINUTES]      (uses build/ or $QRM_BUILD_DIR)
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QRM_BUILD_DIR:-$here/build}"
minutes="${1:-30}"
sim_bin="$build/qrm-sim"
tool_bin="$build/qrm-service"
for b in "$sim_bin" "$tool_bin"; do
  [ -x "$b" ] || { echo "soak: $b missing; build first (scripts/build.sh)" >&2; exit 2; }
done

work="$(mktemp -d)"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${QRM_SOAK_KEEP:-}" ] && echo "soak: kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Rates per answer. Connecting reads some 300 values; over Ethernet one fault
# among them starts the connection again, so the rates stay low enough for
# a connection to come through (QRM_SOAK_RATE scales them).
scale="${QRM_SOAK_RATE:-1}"
rate() { awk -v r="$1" -v s="$scale" 'BEGIN { printf "%g", r * s }'; }
faults=(--drop-rate "$(rate 0.001)" --crc-rate "$(rate 0.001)" --seq-rate "$(rate 0.001)"
        --addr-rate "$(rate 0.0005)" --garbage-rate "$(rate 0.003)" --split-rate "$(rate 0.05)"
        --disconnect-every 60)
# A free loopback address away from 127.0.0.x.
ip="127.$((RANDOM % 200 + 20)).$((RANDOM % 250 + 1)).$((RANDOM % 250 + 1))"
pty_link="$work/soak-pty"

# Each line of the tool's standard error with the time it arrived.
stamp() { while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done; }

rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }

last_pid=0
start_sim() {  # name args...
  local name="$1"; shift
  "$sim_bin" "$@" "${faults[@]}" --seed "$RANDOM" >"$work/$name.sim" 2>&1 &
  last_pid=$!
  pids+=("$last_pid")
  for _ in $(seq 100); do grep -q '^ready$' "$work/$name.sim" 2>/dev/null && break; sleep 0.1; done
}

start_tool() {  # name args...
  local name="$1"; shift
  local fifo="$work/$name.$RANDOM.fifo"
  mkfifo "$fifo"
  stamp <"$fifo" >>"$work/$name.log" &
  pids+=("$!")
  "$tool_bin" --headless --verbose "$@" 2>"$fifo" >/dev/null &
  last_pid=$!
  pids+=("$last_pid")
}

declare -A sim_pid tool_pid crashes rss_start cpu_start args_of
args_of[tcp]="/IP $ip"
args_of[pty]="/NoUSBDelay /USBPort $pty_link"
start_sim tcp --listen "$ip:50000"
sim_pid[tcp]=$last_pid
start_sim pty --pty --pty-link "$pty_link"
sim_pid[pty]=$last_pid
for l in tcp pty; do
  : >"$work/$l.log"
  # shellcheck disable=SC2086
  start_tool "$l" ${args_of[$l]}
  tool_pid[$l]=$last_pid
  crashes[$l]=0
done

# Memory at start: once the first connection stands.
for l in tcp pty; do
  for _ in $(seq 300); do grep -q ' status: Connected$' "$work/$l.log" && break; sleep 0.1; done
  rss_start[$l]=$(rss_kib "${tool_pid[$l]}")
  cpu_start[$l]=$(cpu_ticks "${tool_pid[$l]}")
done
t0=$(date +%s)
echo "soak: ${minutes} min, TCP at $ip and a pty; faults: ${faults[*]}"

end=$((t0 + minutes * 60))
while [ "$(date +%s)" -lt "$end" ]; do
  sleep 5
  for l in tcp pty; do
    if ! kill -0 "${tool_pid[$l]}" 2>/dev/null; then
      crashes[$l]=$((crashes[$l] + 1))
      echo "soak: $l: the tool ended; started again" >&2
      # shellcheck disable=SC2086
      start_tool "$l" ${args_of[$l]}
      tool_pid[$l]=$last_pid
    fi
    if ! kill -0 "${sim_pid[$l]}" 2>/dev/null; then
      echo "soak: $l: the simulator ended" >&2
    fi
  done
done
elapsed=$(( $(date +%s) - t0 ))
hz=$(getconf CLK_TCK)

status=0
for l in tcp pty; do
  rss_end=$(rss_kib "${tool_pid[$l]}")
  cpu_end=$(cpu_ticks "${tool_pid[$l]}")
  cpu=$(awk -v a="${cpu_start[$l]:-0}" -v b="${cpu_end:-0}" -v hz="$hz" -v t="$elapsed" \
        'BEGIN { if (t > 0) printf "%.1f", 100 * (b - a) / hz / t; else print "?" }')
  # From each lost link (red panel) to the next "Connected".
  read -r reconnects longest < <(awk '
    $3 == "panel:" && $4 == "red" && lost == 0 && seen { lost = $1 }
    $0 ~ / status: Connected$/ {
      if (seen) { n++; if (lost > 0 && $1 - lost > worst) worst = $1 - lost }
      seen = 1; lost = 0 }
    END { printf "%d %.1f\n", n, worst }' "$work/$l.log")
  printf 'soak: %s: crashes %d, reconnects %d, longest from lost link to service %ss, memory %s KiB -> %s KiB, CPU %s%%\n' \
    "$l" "${crashes[$l]}" "$reconnects" "$longest" "${rss_start[$l]:-?}" "${rss_end:-?}" "$cpu"
  [ "${crashes[$l]}" -eq 0 ] || status=1
done
exit $status
