#!/usr/bin/env python3
"""Prints the benchmark figures of a folder of Google Benchmark JSON results
(one file per benchmark program) as one table, each figure beside its target.

Benchmarks run with repetitions report their median; the others their only
run. Exits 1 when a figure is missing or a benchmark reported an error."""

import json
import os
import pathlib
import sys

TO_MICROSECONDS = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


class Results:
    def __init__(self, folder):
        self.runs = {}
        self.spreads = {}
        self.errors = []
        for path in sorted(pathlib.Path(folder).glob("*.json")):
            for run in json.loads(path.read_text())["benchmarks"]:
                if run.get("error_occurred"):
                    self.errors.append(f"{run['name']}: {run.get('error_message', 'error')}")
                    continue
                # "BM_Write/iterations:20000/repeats:9/real_time" is BM_Write;
                # arguments stay ("BM_Read/1/iterations:2" is BM_Read/1).
                parts = run.get("run_name", run["name"]).split("/")
                name = "/".join(part for part in parts if ":" not in part and part != "real_time")
                if run.get("aggregate_name") == "cv":
                    self.spreads[name] = run
                elif run.get("run_type") != "aggregate" or run.get("aggregate_name") == "median":
                    self.runs[name] = run

    def run(self, name):
        if name not in self.runs:
            raise KeyError(f"no result for {name}")
        return self.runs[name]

    def microseconds(self, name, clock="real_time"):
        run = self.run(name)
        return run[clock] * TO_MICROSECONDS[run["time_unit"]]

    def spread(self, name, clock="real_time"):
        """The coefficient of variation over the repetitions, None without."""
        return self.spreads[name][clock] if name in self.spreads else None

    def counter(self, name, counter):
        return self.run(name)[counter]


def counted_instructions(folder, calls, profile="printfr"):
    """The instructions callgrind counted (its summary line), per call."""
    path = pathlib.Path(folder) / f"{profile}.callgrind"
    if not path.exists():
        raise KeyError(f"no callgrind profile {path}")
    for line in path.read_text().splitlines():
        if line.startswith("summary:"):
            return int(line.split()[1]) / calls
    raise KeyError(f"no summary in {path}")


def figures(results, folder):
    """(figure, value, spread, unit, clock, target text, met) rows; spread is
    the coefficient of variation over the repetitions (None without them), met
    is None without a target. The driver's own CPU-bound work is judged on the
    calling thread's CPU time, which other load on the machine does not
    inflate; its wall time is shown beside it."""
    rows = []

    def add(figure, value, unit, clock, limit=None, inclusive=False, spread=None):
        if limit is None:
            rows.append((figure, value, spread, unit, clock, "-", None))
        else:
            sign = "<=" if inclusive else "<"
            met = value <= limit if inclusive else value < limit
            rows.append((figure, value, spread, unit, clock, f"{sign} {limit:g} {unit}", met))

    def timed(figure, name, scale, unit, clock, limit=None, inclusive=False):
        key = "cpu_time" if clock == "CPU" else "real_time"
        add(figure, results.microseconds(name, key) / scale, unit, clock, limit, inclusive,
            spread=results.spread(name, key))

    export = "Export without a device (GETSTATUS, 1 KB request)"
    timed(export, "BM_GetStatusWithoutHandle", 1, "us", "CPU", 20)
    timed(export, "BM_GetStatusWithoutHandle", 1, "us", "wall")
    reading = "Request reading, 1,000 receipt lines"
    timed(reading, "BM_ReadReceipt1000Lines", 1e3, "ms", "CPU", 5)
    timed(reading, "BM_ReadReceipt1000Lines", 1e3, "ms", "wall")
    add("GETSTATUS with the emulator, driver's thread",
        results.counter("BM_GetStatus", "driver_cpu_ms_median"), "ms", "CPU", 1)
    add("GETSTATUS with the emulator", results.counter("BM_GetStatus", "median_ms"), "ms", "wall")
    calls = results.counter("BM_PrintReceipt50LinesCounted", "counted_calls")
    counted = counted_instructions(folder, calls) / 1e3
    add("PRINTFR, 50 lines: driver's own instructions per call", counted, "K", "Ir", 450, inclusive=True)
    one_line = counted_instructions(folder, results.counter("BM_PrintReceipt1LineCounted", "counted_calls"),
                                    "printfr_1line") / 1e3
    add("PRINTFR, 1 line: driver's own instructions per call", one_line, "K", "Ir")
    add("PRINTFR: driver's own instructions per further line", (counted - one_line) / 49, "K", "Ir")
    calm = results.counter("BM_GetStatus100BesideAStalledPrinter/0", "median_ms")
    stalled = results.counter("BM_GetStatus100BesideAStalledPrinter/1", "median_ms")
    add("100 GETSTATUS", calm, "ms", "wall")
    add("100 GETSTATUS while another printer stalls 10 s", stalled, "ms", "wall")
    add("100 GETSTATUS, stalled beside / calm", stalled / calm, "x", "wall", 1.5, inclusive=True)
    printfr = results.microseconds("BM_PrintReceipt50Lines")
    post = results.microseconds("BM_BarePost50Lines")
    timed("PRINTFR, 50 lines", "BM_PrintReceipt50Lines", 1, "us", "wall")
    timed("Bare POST of the same 50-line body", "BM_BarePost50Lines", 1, "us", "wall")
    add("PRINTFR / bare POST, 50 lines", printfr / post, "x", "wall", 1.3, inclusive=True)
    timed("PRINTFR, 1,000 lines", "BM_PrintReceipt1000Lines", 1e3, "ms", "wall", 2, inclusive=True)
    add("PRINTFR, 1,000 lines: peak memory growth of the first call",
        results.counter("BM_PrintReceipt1000Lines", "first_call_peak_rss_growth_kB") / 1024, "MiB", "RSS", 4,
        inclusive=True)
    timed("PRINTFR, 10,000 lines", "BM_PrintReceipt10000Lines", 1e3, "ms", "wall")
    timed("Log writer, enqueue of one line", "BM_Write", 1, "us", "wall", 2)
    timed("Log writer, 10,000 lines queued and drained to disk", "BM_Drain10000", 1e6, "s", "wall", 1)
    return rows


def main():
    results = Results(sys.argv[1])
    try:
        rows = figures(results, sys.argv[1])
    except KeyError as missing:
        print(f"bench_table: {missing.args[0]}", file=sys.stderr)
        return 1
    with open("/proc/loadavg") as load:
        print(f"Load average while measuring: {load.read().split()[0]} on {os.cpu_count()} cores")
    table = [("Figure", "Measured", "Spread", "Clock", "Target", "Met")]
    for figure, value, spread, unit, clock, target, met in rows:
        measured = f"{value:.3g} {unit}" if value < 100 else f"{value:.0f} {unit}"
        spread_text = "-" if spread is None else f"{spread * 100:.0f}%"
        table.append((figure, measured, spread_text, clock, target, "-" if met is None else ("yes" if met else "NO")))
    widths = [max(len(row[column]) for row in table) for column in range(len(table[0]))]
    for index, row in enumerate(table):
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
        if index == 0:
            print("  ".join("-" * width for width in widths))
    print("Spread: coefficient of variation over the repetitions; a wide one means the machine's load")
    print("shaped the wall times.")
    for error in results.errors:
        print(f"bench_table: {error}", file=sys.stderr)
    return 1 if results.errors else 0


if __name__ == "__main__":
    sys.exit(main())
