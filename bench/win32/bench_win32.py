#!/usr/bin/env python3
"""Benchmark of tembrial.exe under Wine: one row per action on 100 windows.

    bench_win32.py --program DIR --helpers DIR --work DIR [--windows N] [--runs R]

DIR of --program holds tembrial.exe and tembrial-hook.dll (the Windows build),
--helpers the test program and probe of tests/win32/real (built by the host
build). The desktop is the one the real-desktop tests use: a private Xvfb
with openbox, a fresh Wine prefix and a wineserver kept for the whole run.
The test program shows N frames "TB Extra nnn", each with a menu bar and a
system menu; every row runs the program R times on all of them and gives the
median time, and the floor: the median of running a program that ends at once
(floor.cc) the same way. Rows of actions that use the windows up (CLOSE, the
removals) get fresh windows before each run, outside the timing.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "win32", "real"))
import real_case  # noqa: E402

PATTERN = "TB Extra*"
# action word and its arguments; True where the windows must be made anew before each run
ROWS = [
    (["DUMP"], False), (["DUMP+"], False), (["MINIMIZE"], False), (["RESTORE"], False),
    (["MAXIMIZE"], False), (["HIDE"], False), (["SHOW"], False), (["SIZE", "320", "220"], False),
    (["MOVE", "30", "40"], False), (["SETFOCUS"], False), (["NEWTITLE", "TB Extra renamed"], True),
    (["SPECIFIEDID", "NOFID", "0x1000", "1", "2"], False), (["FLASH", "ON"], False), (["FLASH", "OFF"], False),
    (["REFRESH"], False), (["SYSMODAL", "OFF"], False), (["SETSYSVALUE", "1", "500"], False),
    (["DUMPMENU"], False), (["DUMPSYSMENU"], False), (["REMOVEMENU1", "301"], True),
    (["REMOVESYSMENU1", "0x8004"], True), (["REMOVEMENU"], True), (["REMOVESYSMENU"], True), (["CLOSE"], True),
]


def timed(desktop, exe, args):
    start = time.monotonic()
    code, _ = desktop.wine(exe, *args)
    return time.monotonic() - start, code


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--helpers", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--windows", type=int, default=100)
    ap.add_argument("--runs", type=int, default=5)
    opts = ap.parse_args()
    os.makedirs(opts.work, exist_ok=True)
    floor_exe = os.path.join(opts.work, "floor.exe")
    subprocess.run(["x86_64-w64-mingw32-g++", "-O1", os.path.join(HERE, "floor.cc"), "-o", floor_exe, "-static"],
                   check=True)
    template = os.path.join(opts.work, "prefix-template")
    real_case.make_prefix(template)
    desktop = real_case.Desktop(os.path.join(opts.work, "desktop"), template, opts.program, opts.helpers)
    tembrial = os.path.join(opts.program, "tembrial.exe")
    try:
        app = desktop.start_app("extra", str(opts.windows))
        floor = statistics.median(timed(desktop, floor_exe, [])[0] for _ in range(opts.runs))
        print(f"{opts.windows} windows, median of {opts.runs} runs; floor (a program that ends at once) "
              f"{floor * 1000:.0f} ms")
        print(f"{'action':<40} {'ms':>8} {'over floor':>11} exit")
        for args, uses_up in ROWS:
            times, codes = [], set()
            for _ in range(opts.runs):
                if uses_up:
                    app.process.kill()
                    app.process.wait()
                    app = desktop.start_app("extra", str(opts.windows))
                t, code = timed(desktop, tembrial, [args[0], PATTERN, *args[1:]])
                times.append(t)
                codes.add(code)
            median = statistics.median(times)
            label = " ".join(args)
            print(f"{label:<40} {median * 1000:8.0f} {(median - floor) * 1000:11.0f} {','.join(map(str, sorted(codes)))}")
            sys.stdout.flush()
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
