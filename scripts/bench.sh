#!/usr/bin/env bash
# Runs the benchmarks and prints every figure beside its budget from the table
# in docs/performance.md, marking each PASS or FAIL.
#
#   scripts/bench.sh [--update] [--build DIR] [--only EXECUTABLE]...
#
#   --update   also writes the figures into the table's "latest" column (and
#              the date line above it); the old file stays whole on failure
#   --build    the build folder (default: $QRM_BUILD_DIR or build/)
#   --only     run only the named benchmark programs (repeatable)
#   Extra arguments for every benchmark program come from $QRM_BENCH_ARGS,
#   e.g. QRM_BENCH_ARGS=--benchmark_repetitions=5 (the median is reported).
#
# Each row of the table names "program/benchmark/counter": the program under
# <build>/bench, the Google Benchmark name (a pattern with * is allowed; a
# plain name also takes the suffixes Google Benchmark adds, such as
# /real_time), and a counter the benchmark reports (or real_time / cpu_time in
# the benchmark's own time unit). A program that is not built, a benchmark it
# does not have, or a counter it does not report prints "not built" and
# counts neither as a pass nor as a failure. The exit status is 1 when any
# figure misses its budget.
#
# Needs python3 to read the JSON output. A fresh Debian 12 CI machine does not
# necessarily have it; this script is for people measuring, CI does not run
# it (CI runs each benchmark once as a smoke test through ctest).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${QRM_BUILD_DIR:-$here/build}"
update=0
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --update) update=1 ;;
    --build)
      build="$2"
      shift
      ;;
    --only)
      only+=("$2")
      shift
      ;;
    -h | --help)
      sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "bench.sh: unknown argument $1" >&2
      exit 2
      ;;
  esac
  shift
done

if ! command -v python3 >/dev/null 2>&1; then
  echo "bench.sh: python3 is needed to read the benchmark output" >&2
  exit 2
fi

doc="$here/docs/performance.md"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# The programs the table names, in table order.
mapfile -t programs < <(python3 - "$doc" <<'EOF'
import re, sys
seen = []
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.search(r"`([A-Za-z0-9_]+)/[^`]+`", line)
    if line.startswith("|") and m and m.group(1) not in seen:
        seen.append(m.group(1))
print("\n".join(seen))
EOF
)

for program in "${programs[@]}"; do
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $program "* ]]; then
    continue
  fi
  exe="$build/bench/$program"
  [ -x "$exe" ] || continue
  echo "running $program ..." >&2
  # shellcheck disable=SC2086
  if ! QT_QPA_PLATFORM=offscreen "$exe" --benchmark_out="$out/$program.json" --benchmark_out_format=json \
    ${QRM_BENCH_ARGS:-} >"$out/$program.log" 2>&1; then
    echo "bench.sh: $program failed; its last lines:" >&2
    tail -5 "$out/$program.log" >&2
    touch "$out/$program.failed"
  fi
done

python3 - "$doc" "$out" "$update" "$build" <<'EOF'
import datetime, fnmatch, json, os, platform, re, statistics, sys, tempfile

doc, out, update, build = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4]
lines = open(doc, encoding="utf-8").read().split("\n")

def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]

# The table whose header has a "benchmark/counter" column.
header = next((i for i, l in enumerate(lines)
               if l.startswith("|") and "benchmark/counter" in cells(l)), None)
if header is None:
    sys.exit("bench.sh: no table with a benchmark/counter column in " + doc)
columns = cells(lines[header])
key_col, budget_col, latest_col = (columns.index(n) for n in ("benchmark/counter", "budget", "latest"))
what_col = columns.index("what") if "what" in columns else None

results = {}  # program -> list of benchmark entries
for name in os.listdir(out):
    if name.endswith(".json"):
        try:
            with open(os.path.join(out, name), encoding="utf-8") as f:
                results[name[:-5]] = json.load(f).get("benchmarks", [])
        except (OSError, ValueError):
            pass

def matches(pattern, name):
    if any(c in pattern for c in "*?["):
        return fnmatch.fnmatchcase(name, pattern)
    return name == pattern or name.startswith(pattern + "/")

def figures(program, pattern, counter):
    """[(benchmark name, value or error text)] for one row."""
    found = {}
    for b in results.get(program, []):
        name = b.get("run_name", b.get("name", ""))
        if not matches(pattern, name):
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):
            found.setdefault(name, []).append("error: " + b.get("error_message", "?"))
        elif counter in b:
            found.setdefault(name, []).append(float(b[counter]))
    rows = []
    for name, values in found.items():
        errors = [v for v in values if isinstance(v, str)]
        numbers = [v for v in values if not isinstance(v, str)]
        rows.append((name, errors[0] if errors else statistics.median(numbers)))
    return rows

def check(value, budget):
    m = re.match(r"^(<=|>=|==|<|>)\s*([-+0-9.eE]+)", budget.replace("≤", "<=").replace("≥", ">="))
    if not m:
        return "info"
    op, limit = m.group(1), float(m.group(2))
    ok = {"<=": value <= limit, ">=": value >= limit, "==": value == limit,
          "<": value < limit, ">": value > limit}[op]
    return "PASS" if ok else "FAIL"

def show(value):
    if value == 0 or 0.01 <= abs(value) < 1e6:
        return f"{value:.3g}" if abs(value) < 100 else f"{value:.0f}"
    return f"{value:.3e}"

failed = False
report = []
for i in range(header + 2, len(lines)):
    line = lines[i]
    if not line.startswith("|"):
        break
    row = cells(line)
    key = row[key_col].strip("`")
    program, _, rest = key.partition("/")
    pattern, _, counter = rest.rpartition("/")
    budget = row[budget_col]
    what = row[what_col] if what_col is not None else ""
    if program not in results:
        if os.path.exists(os.path.join(out, program + ".failed")):
            state = "failed"
            failed = True
        elif os.access(os.path.join(build, "bench", program), os.X_OK):
            state = "not run"
        else:
            state = "not built"
        report.append((what, key, state, budget, ""))
        continue
    found = figures(program, pattern, counter)
    if not found:
        report.append((what, key, "not built", budget, ""))
        continue
    shown = []
    for name, value in found:
        if isinstance(value, str):
            report.append((what, f"{program}/{name}/{counter}", value, budget, "FAIL"))
            failed = True
            shown.append("error")
            continue
        verdict = check(value, budget)
        failed = failed or verdict == "FAIL"
        report.append((what, f"{program}/{name}/{counter}", show(value), budget, verdict))
        shown.append(show(value))
    if update:
        row[latest_col] = ", ".join(shown)
        lines[i] = "| " + " | ".join(row) + " |"

# Verdict, figure, budget, name, what: the verdicts line up on the left.
order = (4, 2, 3, 1, 0)
titles = ("what", "benchmark/counter", "figure", "budget", "")
widths = {c: max(len(r[c]) for r in report + [titles]) for c in order}
def fmt(r):
    return "  ".join(r[c].ljust(widths[c]) for c in order).rstrip()
print(fmt(titles))
for r in report:
    print(fmt(r))

if update:
    stamp = (f"Latest figures: {datetime.date.today().isoformat()}, "
             f"{platform.machine()}, {os.cpu_count()} CPUs, `scripts/bench.sh --update`.")
    lines = [stamp if l.startswith("Latest figures:") else l for l in lines]
    folder = os.path.dirname(doc)
    fd, tmp = tempfile.mkstemp(prefix=".performance.", dir=folder)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, 0o644)
        os.replace(tmp, doc)
    except BaseException:
        os.unlink(tmp)
        raise
sys.exit(1 if failed else 0)
EOF
