#!/usr/bin/env bash
# Runs the benchmarks and prints every figure beside its budget from the table
# in docs/performance.md, marking each PASS, FAIL or MISSING.
#
#   scripts/bench.sh [--update] [--check-names] [--build DIR] [--only PROGRAM]...
#
#   --update       also writes this run's figures into the table's "latest"
#                  column (and the date line above it); the old file stays
#                  whole on failure. A row nothing produced is emptied.
#   --check-names  no timing: lists each program's benchmarks and makes one
#                  dry run of each (the shortest time Google Benchmark
#                  takes) to see its counters, and fails when a row names a
#                  program, benchmark or counter that does not exist
#   --build        the build folder (default: $QRM_BUILD_DIR or build/)
#   --only         run only the named benchmark programs (repeatable); the
#                  rows of the others show "not run" and keep their figures
#   Extra arguments for every benchmark program come from $QRM_BENCH_ARGS,
#   e.g. QRM_BENCH_ARGS=--benchmark_repetitions=5 (the median is reported).
#
# Each row of the table names "program/benchmark/counter": the program under
# <build>/bench, the Google Benchmark name (a pattern with * is allowed; a
# plain name also takes the suffixes Google Benchmark adds, such as
# /real_time), and a counter the benchmark reports (or real_time / cpu_time in
# the benchmark's own time unit). A row whose program is not built, whose
# benchmark does not exist or whose counter is not reported is MISSING and
# fails the run, as does a figure over its budget or a program that fails.
# The table reader is scripts/bench_table.py; CI runs --check-names as the
# CTest test bench_table_names.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QRM_BUILD_DIR:-$here/build}"
update=0
check_names=0
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --update) update=1 ;;
    --check-names) check_names=1 ;;
    --build)
      build="$2"
      shift
      ;;
    --only)
      only+=("$2")
      shift
      ;;
    -h | --help)
      sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "bench.sh: unknown argument $1" >&2
      exit 2
      ;;
  esac
  shift
done
build="$(cd "$build" && pwd)"

if ! command -v python3 >/dev/null 2>&1; then
  echo "bench.sh: python3 is needed to read the benchmark output" >&2
  exit 2
fi

table="$here/scripts/bench_table.py"
doc="$here/docs/performance.md"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

mapfile -t programs < <(python3 "$table" programs "$doc")

for program in "${programs[@]}"; do
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $program "* ]]; then
    continue
  fi
  exe="$build/bench/$program"
  [ -x "$exe" ] || continue
  if [ "$check_names" = 1 ]; then
    "$exe" --benchmark_list_tests >"$out/$program.list" 2>"$out/$program.log" || touch "$out/$program.failed"
    # The dry run: the shortest run each benchmark makes, and a short idle
    # window where a benchmark measures one.
    args=(--benchmark_min_time=0.001)
    export QRM_BENCH_IDLE_SECONDS=1
  else
    echo "running $program ..." >&2
    # shellcheck disable=SC2206
    args=(${QRM_BENCH_ARGS:-})
  fi
  if ! QT_QPA_PLATFORM=offscreen "$exe" --benchmark_out="$out/$program.json" --benchmark_out_format=json \
    "${args[@]}" >>"$out/$program.log" 2>&1; then
    echo "bench.sh: $program failed; its last lines:" >&2
    tail -5 "$out/$program.log" >&2
    touch "$out/$program.failed"
  fi
done

if [ "$check_names" = 1 ]; then
  python3 "$table" check-names "$doc" "$out" "$build"
  exit $?
fi
extra=()
[ "$update" = 1 ] && extra+=(--update)
python3 "$table" report "$doc" "$out" "$build" "${extra[@]}"
