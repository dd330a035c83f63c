#!/usr/bin/env bash
# Builds every fuzz target (fuzz/*_fuzz.cpp) with clang into build-fuzz/ (or
# $QRM_FUZZ_BUILD_DIR) and runs each for SECONDS (default 30) on its seed
# corpus fuzz/corpus/<target>/. New inputs go to a scratch folder, so the
# seeds in the tree stay as they are; a crash leaves its input in
# build-fuzz/crashes/<target>/ and makes the script fail.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
build="${QRM_FUZZ_BUILD_DIR:-$here/build-fuzz}"
jobs="${QRM_JOBS:-$(nproc)}"

targets=()
for src in "$here"/fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets" >&2
  exit 1
fi

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQRM_BUILD_FUZZ=ON -DQRM_BUILD_UI=OFF -DQRM_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failed=()
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t" "$build/crashes/$t" "$here/fuzz/corpus/$t"
  echo "fuzz: $t for ${seconds}s"
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/crashes/$t/" -print_final_stats=1 \
      "$scratch/$t" "$here/fuzz/corpus/$t" >"$scratch/$t.log" 2>&1; then
    tail -n 40 "$scratch/$t.log" >&2
    failed+=("$t")
  fi
  grep -E "^stat::number_of_executed_units|^#[0-9]+ +DONE" "$scratch/$t.log" | tail -n 2 | sed "s/^/fuzz: $t: /"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: ${#targets[@]} targets, ${seconds}s each, no crash"
