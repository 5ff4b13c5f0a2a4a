#!/usr/bin/env python3
"""The rehearsal against the real run, for every case of rehearsal_cases.py,
on one backend's desktop:

    rehearsal.py x11 --state DIR --wm WM --bin BIN_DIR --client CLIENT [CASE...]

DIR is the state folder of the running server fixture of tests/x11 (its
"display" file names the private server; the environment's own DISPLAY is
never used). For each case the desktop is made afresh (the test client's
windows and a real program), captured with tembrial-capture, the command run
on the copy and then for real, and the desktop taken down. The two runs must
print the same bytes, end with the same exit code and journal the same calls
with the same results. Every case is run; the differing ones are listed.
Exit 0 when every case holds, 1 with the faults on stderr, 77 when the
machine lacks what the cases need.
"""

import argparse
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture_x11  # noqa: E402
from capture_x11 import CaseError, Desktop, Fault, run  # noqa: E402
from rehearsal_cases import CASES  # noqa: E402

# The test client's windows, all titled "TB ..." so that the commands
# select no window of the window manager's: a top-level window with a
# titled child and an untitled one, an owned window, an iconic one, one that
# takes no close request.
WINDOWS = [
    "A title=TB\\x20Editor x=40 y=50 w=300 h=200",
    "A1 parent=A title=TB\\x20Status x=5 y=5 w=50 h=20",
    "A2 parent=A x=60 y=5 w=50 h=20",
    "B owner=A title=TB\\x20Find x=100 y=120 w=200 h=100",
    "D title=TB\\x20Asleep iconic=yes x=10 y=10 w=120 h=80",
    "F title=TB\\x20Stubborn delete=no pid=none x=600 y=400 w=100 h=60",
]
# A real program beside them.
PROGRAM = ["xlogo", "-title", "TB logo", "-geometry", "100x100+700+50"]
CALL = re.compile(r"^((Win|Dos)\w+)\((.*)\) = (.*)$")


def journal_calls(path):
    """The journal's calls with their results. What is the backend's and not
    the program's is named instead of given: the enumeration handles (by the
    order of the enumeration that got them) and the address of an error
    record. A backend's note lines are left out."""
    names = {}
    begun = 0
    out = []
    if not os.path.exists(path):
        return out
    with open(path, errors="surrogateescape") as f:
        for line in f.read().splitlines():
            m = CALL.match(line)
            if not m:
                continue
            name, args, result = m.group(1), m.group(3), m.group(4)
            if name == "WinBeginEnumWindows" and result != "0x00000000":
                begun += 1
                names[result] = "enumeration %d" % begun
                result = names[result]
            elif name in ("WinGetNextWindow", "WinEndEnumWindows"):
                args = names.get(args, "unknown " + args)
            elif name == "WinGetErrorInfo" and result != "NULL":
                result = "a record"
            elif name == "WinFreeErrorInfo":
                args = "a record"
            out.append("%s(%s) = %s" % (name, args, result))
    return out


def compare(command, rehearsed, real):
    """The faults of one case: each of (exit code, stdout, journal) that differs."""
    faults = []
    (r_code, r_out, r_calls), (x_code, x_out, x_calls) = rehearsed, real
    if r_code != x_code:
        faults.append("exit %d rehearsed, %d for real" % (r_code, x_code))
    if r_out != x_out:
        faults.append("standard output differs:\nreal:\n%s\nrehearsed:\n%s" %
                      (x_out.decode(errors="replace"), r_out.decode(errors="replace")))
    if r_calls != x_calls:
        faults.append("the calls differ:\n" + capture_x11.diff(x_calls, r_calls))
    if not x_calls:
        faults.append("the real run journaled no call")
    return faults


def tried(argv, env, journal):
    """One run's exit code, standard output and journal; stderr must be empty."""
    if os.path.exists(journal):
        os.unlink(journal)
    code, out, err = run(argv, dict(env, TEMBRIAL_NO_POPUPS="1"), journal)
    if err:
        raise Fault("%s: stderr %r" % (" ".join(argv[1:]), err))
    return code, out, journal_calls(journal)


def x11_cases(opts, cases, folder):
    try:
        with open(os.path.join(opts.state, "display")) as f:
            display = f.read().strip()
    except OSError:
        raise Fault("the server fixture of %s is not running" % opts.wm)
    tembrial = os.path.join(opts.bin, "tembrial")
    capture = os.path.join(opts.bin, "tembrial-capture")
    captured = os.path.join(folder, "captured.json")
    sim_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PMSIM_DESKTOP": captured}
    programs = [PROGRAM] if capture_x11.shutil.which(PROGRAM[0]) else []
    results = {}
    for name, command in cases:
        desktop = Desktop(display, opts.wm, opts.client, folder)
        real_env = dict(desktop.env, TEMBRIAL_BACKEND="x11")
        try:
            desktop.start(programs, WINDOWS)
            desktop.wait_settled()
            code, _, err = run([capture, captured], real_env)
            if code != 0 or err:
                raise Fault("capture: exit %d, stderr %r" % (code, err))
            rehearsed = tried([tembrial] + command, sim_env, os.path.join(folder, "rehearsed.journal"))
            real = tried([tembrial] + command, real_env, os.path.join(folder, "real.journal"))
            results[name] = compare(command, rehearsed, real)
        except (Fault, CaseError) as fault:
            results[name] = [str(fault)]
        finally:
            desktop.stop()
    return results


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("backend", choices=["x11"])
    for flag in ("--state", "--wm", "--bin", "--client"):
        parser.add_argument(flag)
    parser.add_argument("cases", nargs="*")
    opts = parser.parse_intermixed_args(argv[1:])
    unknown = [c for c in opts.cases if c not in dict(CASES)]
    if unknown:
        print("rehearsal: no such case: %s" % ", ".join(unknown), file=sys.stderr)
        return 2
    cases = [c for c in CASES if not opts.cases or c[0] in opts.cases]
    with tempfile.TemporaryDirectory(prefix="tembrial-rehearsal-") as folder:
        try:
            results = x11_cases(opts, cases, folder)
        except Fault as fault:
            print("rehearsal: %s" % fault, file=sys.stderr)
            return 1
    differ = [(name, faults) for name, faults in results.items() if faults]
    for name, faults in differ:
        print("%s (%s):\n  %s" % (name, " ".join(dict(CASES)[name]), "\n  ".join(faults)), file=sys.stderr)
    held = len(results) - len(differ)
    where = "%s under %s" % (opts.backend, opts.wm) if opts.wm else opts.backend
    print("rehearsal: %d of %d cases hold on %s" % (held, len(results), where))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
