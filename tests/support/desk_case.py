"""The harness that the cases on a real desktop share (tests/kde, tests/wayland):
how a case is entered in its runner's table, how it says that it does not
hold or cannot run, the bounded wait for a desktop to carry a change out,
and the exit codes that ctest reads: 0 the case holds, 1 it does not (the
fault and the ends of the logs on stderr), 77 the machine lacks a program.
"""

import os
import select
import subprocess
import sys
import time

# The journal's calls, results aside, as the capture cases of X11 read them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "capture"))
from capture_x11 import calls  # noqa: E402

RUNTIME = os.environ.get("XDG_RUNTIME_DIR", "/tmp/run")
DEADLINE = 8.0  # seconds that a compositor and its clients get to carry a change out


class Fault(Exception):
    """The case does not hold: the text says what was expected and found."""


class Skip(Exception):
    """The machine lacks something the case needs."""


def registrar(table, prefix=""):
    """A decorator that enters a case function in table as prefix + its name."""
    def enter(function):
        table[prefix + function.__name__] = function
        return function
    return enter


def wait_until(what, probe, deadline=DEADLINE):
    """probe() until it gives a true value; a Fault naming what otherwise."""
    end = time.monotonic() + deadline
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= end:
            raise Fault("waited %.0f s in vain for %s" % (deadline, what))
        time.sleep(0.05)


def read_line(stream, what, deadline=20.0):
    """One line of a child's output pipe (its end included), within deadline
    seconds: b"" when the child closed the pipe first, a Fault naming what
    when the line does not come in time (a child that hangs before its
    "ready"). It reads the pipe byte by byte, past Python's buffer, so that
    what follows the line stays in the pipe for the next reader."""
    fd = stream.fileno()
    end = time.monotonic() + deadline
    line = b""
    while not line.endswith(b"\n"):
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise Fault("%s said no whole line within %.0f s (so far %r)" % (what, deadline, line))
        byte = os.read(fd, 1)
        if not byte:
            break
        line += byte
    return line


def wait_line(proc, wanted, what, deadline=20.0):
    """Reads proc's stdout until the line wanted (our test clients' b"ready"),
    all of it within deadline seconds; a Fault naming what when the process
    ends first (with its stderr, where that is a pipe) or the line does not
    come in time."""
    end = time.monotonic() + deadline
    while True:
        try:
            line = read_line(proc.stdout, what, end - time.monotonic())
        except Fault:
            raise Fault("%s did not say %r within %.0f s" % (what, wanted, deadline))
        if not line:
            said = b""
            if proc.stderr is not None:
                try:
                    said = read_line(proc.stderr, what + "'s standard error", 2)
                except Fault:
                    pass
            raise Fault("%s ended before it said %r: %s" % (what, wanted, said.decode(errors="replace")))
        if line.strip() == wanted:
            return


def remove(*paths):
    """Removes the files of paths that are there (a journal of an earlier run)."""
    for path in paths:
        if os.path.exists(path):
            os.unlink(path)


def rehearsals(program, commands, capture_env, facts, run, sim_env, real_env, warning=b"", refusals_known=False,
               settle=None):
    """For each (command, exit on the desktop[, exit of the rehearsal]): a
    capture by the tembrial-capture beside program (run with capture_env; its
    standard error must be warning), then the command rehearsed on the
    capture and run for real, each journaled, through run(command, env) with
    sim_env and real_env. The rehearsal exits 0 (with refusals_known, where
    the capture keeps the backend's refusals: as the real run is to exit,
    unless the command names the exit of a refusal learnt only by asking) and
    leaves facts() as they were; the real run exits as said; the calls of the
    two are the same, and there are some. settle(), where given, waits before
    each capture until the desktop has carried out the run before."""
    capture = os.path.join(os.path.dirname(program), "tembrial-capture")
    for command, real_exit, *rehearsed_exit in commands:
        if settle:
            settle()
        done = subprocess.run([capture, "/tmp/captured.json"], env=capture_env, capture_output=True, timeout=60)
        if done.returncode != 0 or done.stderr != warning:
            raise Fault("capture: exit %d, stderr %r" % (done.returncode, done.stderr))
        remove("/tmp/rehearsed.journal", "/tmp/real.journal")
        before = facts()
        rehearsed = run(command, dict(sim_env, PMSIM_DESKTOP="/tmp/captured.json",
                                      PMSIM_JOURNAL="/tmp/rehearsed.journal"))
        expected_exit = rehearsed_exit[0] if rehearsed_exit else real_exit if refusals_known else 0
        if rehearsed[0] != expected_exit or facts() != before:
            raise Fault("the rehearsal of %s: exit %d (expected %d) and %r, or it changed the desktop's windows" %
                        (command, rehearsed[0], expected_exit, rehearsed[1]))
        code = run(command, dict(real_env, PMSIM_JOURNAL="/tmp/real.journal"))[0]
        expected, got = calls("/tmp/real.journal"), calls("/tmp/rehearsed.journal")
        if code != real_exit or not expected or got != expected:
            raise Fault("%s: exit %d (expected %d); the real calls:\n%s\nthe rehearsed ones:\n%s" %
                        (" ".join(command), code, real_exit, "\n".join(expected), "\n".join(got)))


def run_case(body, stop, logs=()):
    """Runs body(), then stop() whatever happened; the case's exit code, with
    the fault and the last 3000 characters of each log there on stderr."""
    try:
        body()
    except Skip as skip:
        print("skipped: %s" % skip, file=sys.stderr)
        return 77
    except Fault as fault:
        print("FAULT: %s" % fault, file=sys.stderr)
        for log in logs:
            try:
                print(log + " ends:\n" + open(log, errors="replace").read()[-3000:], file=sys.stderr)
            except OSError:
                pass
        return 1
    finally:
        stop()
    return 0
