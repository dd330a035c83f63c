"""The budget table of docs/performance.md against what the benchmark programs
report.

scripts/bench.sh runs the programs and leaves their output in one folder per
run; this module reads the table, finds each row's figures there and judges
them. Commands:

  bench_table.py programs DOC
      the programs the table names, one a line

  bench_table.py report DOC OUT BUILD [--update]
      every figure beside its budget, PASS / FAIL / MISSING; --update writes
      the figures of this run into the "latest" column
  bench_table.py check-names DOC OUT BUILD
      no timing: every row's program, benchmark and counter must exist

OUT holds, per program, PROGRAM.json (Google Benchmark's JSON output of a run
or of a dry run), PROGRAM.list (its --benchmark_list_tests output) and
PROGRAM.failed (the run exited non-zero). A row names
"program/benchmark/counter": a benchmark with * ? [ is a pattern, a plain
name also takes the suffixes Google Benchmark adds (/real_time, /0, ...).
"""

import datetime
import fnmatch
import json
import os
import platform
import re
import statistics
import sys
import tempfile

KEY_COLUMN, BUDGET_COLUMN, LATEST_COLUMN, WHAT_COLUMN = "benchmark/counter", "budget", "latest", "what"


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


class Row:
    def __init__(self, index, row, columns):
        self.index = index
        self.cells = row
        self.columns = columns
        self.key = row[columns[KEY_COLUMN]].strip("`")
        self.program, _, rest = self.key.partition("/")
        self.pattern, _, self.counter = rest.rpartition("/")
        self.budget = row[columns[BUDGET_COLUMN]]
        self.what = row[columns[WHAT_COLUMN]] if WHAT_COLUMN in columns else ""

    def set_latest(self, text):
        self.cells[self.columns[LATEST_COLUMN]] = text

    def line(self):
        return "| " + " | ".join(self.cells) + " |"


def read_table(lines):
    """The rows of the table whose header has a benchmark/counter column."""
    header = next((i for i, l in enumerate(lines) if l.startswith("|") and KEY_COLUMN in cells(l)), None)
    if header is None:
        raise ValueError("no table with a benchmark/counter column")
    names = cells(lines[header])
    for needed in (KEY_COLUMN, BUDGET_COLUMN, LATEST_COLUMN):
        if needed not in names:
            raise ValueError("the table has no " + needed + " column")
    columns = {n: i for i, n in enumerate(names)}
    rows = []
    for i in range(header + 2, len(lines)):
        if not lines[i].startswith("|"):
            break
        row = cells(lines[i])
        row += [""] * (len(names) - len(row))
        rows.append(Row(i, row, columns))
    return rows


def programs(rows):
    """The programs the table names, in table order, each once."""
    seen = []
    for r in rows:
        if r.program not in seen:
            seen.append(r.program)
    return seen


def matches(pattern, name):
    if any(c in pattern for c in "*?["):
        return fnmatch.fnmatchcase(name, pattern)
    return name == pattern or name.startswith(pattern + "/")


class Output:
    """What one run of bench.sh left in its folder."""

    def __init__(self, folder):
        self.results = {}  # program -> benchmark entries of its JSON
        self.listing = {}  # program -> benchmark names it lists
        self.failed = set()
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            program, ext = os.path.splitext(name)
            if ext == ".json":
                try:
                    with open(path, encoding="utf-8") as f:
                        self.results[program] = json.load(f).get("benchmarks", [])
                except (OSError, ValueError):
                    self.failed.add(program)
            elif ext == ".list":
                with open(path, encoding="utf-8") as f:
                    self.listing[program] = [l.strip() for l in f if l.strip()]
            elif ext == ".failed":
                self.failed.add(program)

    def ran(self, program):
        return program in self.results or program in self.failed

    def broke(self, program):
        """The program exited non-zero and left no figures."""
        return program in self.failed and program not in self.results

    def entries(self, row):
        """The row's benchmark entries: the medians of repetitions, or the
        single runs."""
        out = []
        for b in self.results.get(row.program, []):
            name = b.get("run_name", b.get("name", ""))
            if not matches(row.pattern, name):
                continue
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            out.append((name, b))
        return out

    def figures(self, row):
        """[(benchmark name, value or "error: ..." text)] for one row."""
        found = {}
        for name, b in self.entries(row):
            if b.get("error_occurred"):
                found.setdefault(name, []).append("error: " + b.get("error_message", "?"))
            elif row.counter in b:
                found.setdefault(name, []).append(float(b[row.counter]))
        rows = []
        for name, values in found.items():
            errors = [v for v in values if isinstance(v, str)]
            numbers = [v for v in values if not isinstance(v, str)]
            rows.append((name, errors[0] if errors else statistics.median(numbers)))
        return rows


def missing(row, output, build):
    """Why the row cannot be measured, or None when it resolves (or when this
    run cannot tell: not run, or failed, which is reported as a failure)."""
    if not os.access(os.path.join(build, "bench", row.program), os.X_OK):
        return "program not built"
    listed = output.listing.get(row.program)
    if listed is not None and not any(matches(row.pattern, n) for n in listed):
        return "no such benchmark"
    if output.broke(row.program) or not output.ran(row.program):
        return None
    entries = output.entries(row)
    if not entries:
        return "no such benchmark"
    if any(b.get("error_occurred") for _, b in entries):
        return None
    if not any(row.counter in b for _, b in entries):
        return "no such counter"
    return None


def check(value, budget):
    m = re.match(r"^(<=|>=|==|<|>)\s*([-+0-9.eE]+)", budget.replace("≤", "<=").replace("≥", ">="))
    if not m:
        return "info"
    op, limit = m.group(1), float(m.group(2))
    ok = {"<=": value <= limit, ">=": value >= limit, "==": value == limit, "<": value < limit,
          ">": value > limit}[op]
    return "PASS" if ok else "FAIL"


def show(value):
    if value == 0 or 0.01 <= abs(value) < 1e6:
        return f"{value:.3g}" if abs(value) < 100 else f"{value:.0f}"
    return f"{value:.3e}"


def judge(rows, output, build, names_only=False):
    """([(verdict, figure, budget, key, what)], failed). With names_only the
    figures are not judged: a dry run only shows what exists."""
    failed = False
    report = []
    for row in rows:
        why = missing(row, output, build)
        if why:
            report.append(("MISSING", why, row.budget, row.key, row.what))
            failed = True
        elif output.broke(row.program):
            report.append(("FAIL", "run failed", row.budget, row.key, row.what))
            failed = True
        elif not output.ran(row.program):
            report.append(("", "not run", row.budget, row.key, row.what))
        else:
            for name, value in output.figures(row):
                key = f"{row.program}/{name}/{row.counter}"
                if isinstance(value, str):
                    report.append(("FAIL", value, row.budget, key, row.what))
                    failed = True
                elif names_only:
                    report.append(("ok", "", row.budget, key, row.what))
                else:
                    verdict = check(value, row.budget)
                    failed = failed or verdict == "FAIL"
                    report.append((verdict, show(value), row.budget, key, row.what))
    return report, failed


def update_latest(rows, output):
    """Writes this run's figures into the rows of every program that ran; a
    row nothing produced is emptied rather than left with an old figure."""
    for row in rows:
        if not output.ran(row.program):
            continue  # not run this time (--only): its figures stay as measured
        shown = ["error" if isinstance(v, str) else show(v) for _, v in output.figures(row)]
        row.set_latest(", ".join(shown))


def print_report(report, out=sys.stdout):
    titles = ("", "figure", "budget", "benchmark/counter", "what")
    widths = [max(len(r[c]) for r in report + [titles]) for c in range(5)]
    for r in [titles] + report:
        out.write("  ".join(r[c].ljust(widths[c]) for c in range(5)).rstrip() + "\n")


def write_whole(path, text):
    """Replaces the file whole or leaves the old one as it was."""
    fd, tmp = tempfile.mkstemp(prefix=".performance.", dir=os.path.dirname(os.path.abspath(path)))
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main(argv):
    commands = {"programs": 2, "report": 4, "check-names": 4}
    if not argv or argv[0] not in commands or len(argv) < commands[argv[0]]:
        sys.stderr.write(__doc__)
        return 2
    command, doc = argv[:2]
    with open(doc, encoding="utf-8") as f:
        lines = f.read().split("\n")
    try:
        rows = read_table(lines)
    except ValueError as e:
        sys.stderr.write(f"bench.sh: {doc}: {e}\n")
        return 2
    if command == "programs":
        print("\n".join(programs(rows)))
        return 0
    out, build = argv[2:4]
    output = Output(out)
    report, failed = judge(rows, output, build, names_only=command == "check-names")
    print_report(report)
    if command == "report" and "--update" in argv[4:]:
        update_latest(rows, output)
        for row in rows:
            lines[row.index] = row.line()
        stamp = (f"Latest figures: {datetime.date.today().isoformat()}, "
                 f"{platform.machine()}, {os.cpu_count()} CPUs, `scripts/bench.sh --update`.")
        lines = [stamp if l.startswith("Latest figures:") else l for l in lines]
        write_whole(doc, "\n".join(lines))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
