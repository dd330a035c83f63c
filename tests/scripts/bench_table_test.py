"""The budget table reader of scripts/bench.sh against a small fake run: a
listing and a dry run's JSON of two programs, one of them built."""

import io
import json
import os
import tempfile
import unittest

import bench_table

LISTING = ["BM_Query/0/real_time", "BM_Query/1/real_time", "BM_Walk"]
RESULTS = [
    {"name": "BM_Query/0/real_time", "run_name": "BM_Query/0/real_time", "run_type": "iteration",
     "ratio_to_plain": 1.1, "plain_us": 30.0},
    {"name": "BM_Query/1/real_time", "run_name": "BM_Query/1/real_time", "run_type": "iteration",
     "ratio_to_plain": 1.4, "plain_us": 40.0},
    {"name": "BM_Walk", "run_name": "BM_Walk", "run_type": "iteration", "us_per_walk": 9.0},
]


class Rig:
    """A folder with a build holding one program (link_bench), a run's
    output of it, and a table of the given rows."""

    def __init__(self, rows, ran=True):
        self.dir = tempfile.TemporaryDirectory()
        root = self.dir.name
        self.build = os.path.join(root, "build")
        self.out = os.path.join(root, "out")
        os.makedirs(os.path.join(self.build, "bench"))
        os.makedirs(self.out)
        exe = os.path.join(self.build, "bench", "link_bench")
        with open(exe, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(exe, 0o755)
        if ran:
            with open(os.path.join(self.out, "link_bench.list"), "w") as f:
                f.write("\n".join(LISTING) + "\n")
            with open(os.path.join(self.out, "link_bench.json"), "w") as f:
                json.dump({"benchmarks": RESULTS}, f)
        self.doc = os.path.join(root, "performance.md")
        table = ["# Performance", "", "Latest figures: never.", "",
                 "| what | benchmark/counter | budget | latest |", "|---|---|---|---|"]
        table += [f"| {what} | `{key}` | {budget} | {latest} |" for what, key, budget, latest in rows]
        with open(self.doc, "w") as f:
            f.write("\n".join(table + ["", "After the table."]))

    def lines(self):
        with open(self.doc, encoding="utf-8") as f:
            return f.read().split("\n")

    def run(self, *command):
        out = io.StringIO()
        rows = bench_table.read_table(self.lines())
        report, failed = bench_table.judge(rows, bench_table.Output(self.out), self.build,
                                           names_only=command == ("check-names",))
        bench_table.print_report(report, out)
        return report, failed

    def close(self):
        self.dir.cleanup()


class CheckNames(unittest.TestCase):
    CASES = [
        # (row key, resolves, why not)
        ("link_bench/BM_Query/0/ratio_to_plain", True, ""),  # suffix /real_time taken
        ("link_bench/BM_Query/*/ratio_to_plain", True, ""),  # pattern
        ("link_bench/BM_Walk/us_per_walk", True, ""),
        ("link_bench/BM_Walk/real_time", False, "no such counter"),  # not in this JSON
        ("link_bench/BM_Query/0/ratio_to_raw", False, "no such counter"),
        ("link_bench/BM_Wal/us_per_walk", False, "no such benchmark"),  # no prefix match
        ("link_bench/BM_Tcp*/ratio_to_plain", False, "no such benchmark"),
        ("gone_bench/BM_Query/0/ratio_to_plain", False, "program not built"),
    ]

    def test_every_row_resolves_or_is_missing(self):
        for key, resolves, why in self.CASES:
            with self.subTest(key=key):
                rig = Rig([("x", key, "<= 1.2", "")])
                try:
                    report, failed = rig.run("check-names")
                finally:
                    rig.close()
                self.assertEqual(failed, not resolves)
                verdicts = {r[0] for r in report}
                if resolves:
                    self.assertEqual(verdicts, {"ok"})
                else:
                    self.assertEqual(report[0][:2], ("MISSING", why))

    def test_a_program_not_run_is_checked_by_its_build_only(self):
        rig = Rig([("x", "link_bench/BM_Query/0/ratio_to_plain", "<= 1.2", "1.1"),
                   ("y", "gone_bench/BM_Walk/us_per_walk", "<= 25", "9")], ran=False)
        try:
            report, failed = rig.run("report")
        finally:
            rig.close()
        self.assertTrue(failed)
        self.assertEqual([r[0] for r in report], ["", "MISSING"])


class Report(unittest.TestCase):
    def test_figures_are_judged_against_their_budgets(self):
        rig = Rig([("short", "link_bench/BM_Query/0/ratio_to_plain", "<= 1.2", ""),
                   ("all", "link_bench/BM_Query/*/ratio_to_plain", "<= 1.2", ""),
                   ("walk", "link_bench/BM_Walk/us_per_walk", "-", "")])
        try:
            report, failed = rig.run("report")
        finally:
            rig.close()
        self.assertTrue(failed)
        self.assertEqual([(r[0], r[1], r[3]) for r in report], [
            ("PASS", "1.1", "link_bench/BM_Query/0/real_time/ratio_to_plain"),
            ("PASS", "1.1", "link_bench/BM_Query/0/real_time/ratio_to_plain"),
            ("FAIL", "1.4", "link_bench/BM_Query/1/real_time/ratio_to_plain"),
            ("info", "9", "link_bench/BM_Walk/us_per_walk"),
        ])

    def test_update_keeps_no_figure_nothing_produced(self):
        rig = Rig([("short", "link_bench/BM_Query/0/ratio_to_plain", "<= 1.2", "0.996"),
                   ("old", "link_bench/BM_Query/0/ratio_to_raw", "<= 1.2", "1.12")])
        try:
            rows = bench_table.read_table(rig.lines())
            bench_table.update_latest(rows, bench_table.Output(rig.out))
        finally:
            rig.close()
        self.assertEqual([r.cells[3] for r in rows], ["1.1", ""])

    def test_error_of_a_benchmark_fails_its_row(self):
        rig = Rig([("walk", "link_bench/BM_Walk/us_per_walk", "<= 25", "")])
        try:
            with open(os.path.join(rig.out, "link_bench.json"), "w") as f:
                json.dump({"benchmarks": [{"name": "BM_Walk", "run_name": "BM_Walk", "error_occurred": True,
                                           "error_message": "simulator not ready"}]}, f)
            report, failed = rig.run("check-names")
        finally:
            rig.close()
        self.assertTrue(failed)
        self.assertEqual(report[0][:2], ("FAIL", "error: simulator not ready"))


if __name__ == "__main__":
    unittest.main()
