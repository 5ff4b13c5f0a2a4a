#!/usr/bin/env python3
"""The report of a desktop benchmark's hyperfine runs (bench/kde, bench/gnome).

    desktop-report.py WINDOWS LABEL=RUN.json [LABEL=RUN.json ...]

Each run's second command is the minimal client that the others are measured
against. One line per command: its median and range (min-max) in ms and its
ratio (median to median) to that client, and the mean CPU time (user and
system) that it took, which a loaded machine disturbs less than the wall time. A command of TEMBRIAL_BENCH_BASELINE
(another build's program) is named "baseline".
"""
import json
import os
import sys


def name(command, baseline):
    if baseline and command.startswith(baseline + " "):
        return "baseline " + command[len(baseline) + 1:]
    program, _, rest = command.partition(" ")
    return (os.path.basename(program) + " " + rest).strip()


def main():
    windows, runs = sys.argv[1], sys.argv[2:]
    baseline = os.environ.get("TEMBRIAL_BENCH_BASELINE", "")
    for run in runs:
        label, _, path = run.rpartition("=")
        results = json.load(open(path))["results"]
        floor = results[1]["median"]
        print("%s windows, %s:" % (windows, label))
        for r in results:
            print("  %-34s %8.2f ms [%7.2f-%7.2f] %6.2fx   cpu %6.2f ms" % (
                name(r["command"], baseline), r["median"] * 1000, r["min"] * 1000, r["max"] * 1000, r["median"] / floor,
                (r["user"] + r["system"]) * 1000))


main()
