#!/usr/bin/env python3
"""Prints the benchmark table from the files that run-bench.sh collected.

  report.py WORK_DIR FLOOR_KIB

WORK_DIR holds, per desktop NAME, NAME.json (the desktop), NAME.hf.json
(hyperfine's export) and NAME.mem (lines "command peak-KiB"). FLOOR_KIB is the
program's peak on an empty desktop: what any run costs before the desktop
adds anything, so memory growth is judged against the file size above it.

Times are hyperfine's medians, which stay steady when other work shares the
machine; the table shows the mean and standard deviation beside them. The
memory target is judged only for files of at least MEMORY_MIN_FILE bytes: below
that, the growth over the floor is made of whole pages of code and heap that
any first use touches, not of the file, and says nothing about the desktop.
"""
import json
import os
import sys

DESKTOPS = ["sample", "w10", "w100", "w1000", "w10000", "menu"]
GENERATED = ["w10", "w100", "w1000", "w10000"]
RATIO_TARGET = 3.0        # a run within 3 bare process starts
MEMORY_FACTOR = 10.0      # peak growth within 10 times the file size
LINEAR_TOLERANCE = 1.25   # timing noise allowed on top of linear growth
MEMORY_MIN_FILE = 64 * 1024  # smaller files are below page and code granularity


def count_windows(windows):
    # Windows in the tree below the desktop; inline sub-menus are not windows
    # of the tree and are not counted.
    return sum(1 + count_windows(w.get("children", [])) for w in windows)


def load(work, name):
    with open(os.path.join(work, name + ".json"), encoding="utf-8") as f:
        desktop = json.load(f)
    with open(os.path.join(work, name + ".hf.json"), encoding="utf-8") as f:
        results = {r["command"]: r for r in json.load(f)["results"]}
    mem = {}
    with open(os.path.join(work, name + ".mem"), encoding="utf-8") as f:
        for line in f:
            cmd, kib = line.split()
            mem[cmd] = int(kib)
    size = os.path.getsize(os.path.join(work, name + ".json"))
    return count_windows(desktop.get("windows", [])), size, results, mem


def main(argv):
    work, floor = argv[1], int(argv[2])
    data = {name: load(work, name) for name in DESKTOPS}
    misses = []

    head = "%-8s %7s %8s  %-9s %9s %13s %7s %8s %8s %7s" % (
        "desktop", "windows", "file KiB", "command", "median ms", "mean±sd ms", "x true",
        "peak KiB", "grow KiB", "grow/f")
    print(head)
    print("-" * len(head))
    for name in DESKTOPS:
        windows, size, results, mem = data[name]
        true_median = results["true"]["median"]
        for cmd, r in results.items():
            ratio = r["median"] / true_median
            grow = max(mem[cmd] - floor, 0) if cmd != "true" else 0
            print("%-8s %7d %8.1f  %-9s %9.2f %6.2f±%-6.2f %7.2f %8d %8s %7s" % (
                name, windows, size / 1024.0, cmd, r["median"] * 1e3, r["mean"] * 1e3,
                r["stddev"] * 1e3, ratio, mem[cmd], "" if cmd == "true" else grow,
                "" if cmd == "true" else "%.2f" % (grow * 1024.0 / size)))
            if cmd == "true":
                continue
            if name in ("sample", "w100") and ratio > RATIO_TARGET:
                misses.append("%s on %s: %.2f x /bin/true (target %.0f)" % (cmd, name, ratio, RATIO_TARGET))
            if size >= MEMORY_MIN_FILE and grow * 1024.0 > MEMORY_FACTOR * size:
                misses.append("%s on %s: peak grows %d KiB over the floor, %.1f x the file (target %.0f)"
                              % (cmd, name, grow, grow * 1024.0 / size, MEMORY_FACTOR))
        print()

    print("program floor (empty desktop): %d KiB peak; memory judged for files of %d KiB and more"
          % (floor, MEMORY_MIN_FILE // 1024))
    print()
    print("growth of the cost above /bin/true between desktop sizes (linear: equal to the size ratio)")
    for cmd in ("dump-all", "dump-one", "minimize"):
        parts = []
        for a, b in zip(GENERATED, GENERATED[1:]):
            ca = data[a][2][cmd]["median"] - data[a][2]["true"]["median"]
            cb = data[b][2][cmd]["median"] - data[b][2]["true"]["median"]
            size_ratio = data[b][0] / data[a][0]
            growth = cb / ca if ca > 0 else float("inf")
            parts.append("%s->%s x%.2f (size x%.0f)" % (a[1:], b[1:], growth, size_ratio))
            if growth > size_ratio * LINEAR_TOLERANCE:
                misses.append("%s: cost grows x%.2f from %s to %s windows, faster than linear (x%.0f)"
                              % (cmd, growth, a[1:], b[1:], size_ratio))
        print("  %-9s %s" % (cmd, ", ".join(parts)))
    print()
    if misses:
        print("targets missed:")
        for m in misses:
            print("  " + m)
        return 1
    print("all targets met: within %.0f x /bin/true on the sample and 100-window desktops, "
          "no faster than linear, peak growth within %.0f x the file size" % (RATIO_TARGET, MEMORY_FACTOR))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
