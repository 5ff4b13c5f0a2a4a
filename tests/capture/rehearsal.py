#!/usr/bin/env python3
"""The rehearsal against the real run, for every case of rehearsal_cases.py,
on one backend's desktop:

    rehearsal.py x11 --state DIR --wm WM --bin BIN_DIR --client CLIENT [CASE...]
    rehearsal.py wine --work DIR --prefix DIR --program DIR --helpers DIR [CASE...]
    rehearsal.py sway|phoc --bin BIN_DIR --client CLIENT --lister LISTER [CASE...]
    rehearsal.py kde --bin BIN_DIR --x11-client CLIENT [CASE...]
    rehearsal.py gnome --bin BIN_DIR --extensions DIR --client CLIENT --x11-client CLIENT [CASE...]

x11: DIR is the state folder of the case's running server (tests/x11/xserver.sh
run, in the case's namespace: its "display" file names the private server;
the environment's own DISPLAY is never used); the desktop is the test client's windows and a real program.
wine: the Windows programs of --program under Wine, each case on a desktop
of its own (tests/win32/real/real_case.py: an Xvfb, openbox, a copy of the
prefix); the desktop is the real-desktop tests' test program and notepad,
and the rehearsal is the Windows program on the copy.
sway, phoc, kde, gnome: run inside the tests' launcher
(tests/support/in-namespace.sh, as tests/wayland, tests/kde and tests/gnome
do), whose /tmp and XDG_RUNTIME_DIR are the run's own; each case starts a
headless compositor (or GNOME Shell) of its own with the clients of those
tests (DESKS), and takes it down with everything that it left in them.

For each case the desktop is made afresh, captured with tembrial-capture,
the command run on the copy and then for real, and the desktop taken down.
The two runs must print the same bytes, end with the same exit code and
journal the same calls with the same results. Every case is run; those that
differ are listed, and those of KNOWN_DIFFERENCES are reported with why.
Exit 0 when every other case holds, 1 with the faults on stderr, 77 when
the machine lacks what the cases need.
"""

import argparse
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture_x11  # noqa: E402
from capture_x11 import CaseError, Desktop, Fault, run  # noqa: E402
from rehearsal_cases import CASES, KNOWN_DIFFERENCES, command  # noqa: E402

MM_QUERYITEM, MM_QUERYITEMTEXT = "0x00000182", "0x0000018B"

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
            elif name == "DosGiveSharedMem":
                # The block's address is the backend's.
                args = "a block, " + args.split(", ", 1)[1]
            elif name == "WinSendMsg":
                parts = args.split(", ")
                if len(parts) == 4 and parts[1] in (MM_QUERYITEM, MM_QUERYITEMTEXT):
                    args = ", ".join(parts[:3] + ["an address in the block"])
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


def steady_capture(capture, captured, env, deadline=8.0, warning=None):
    """Captures the desktop once two captures in a row are the same: a
    manager may still place and stack new windows after it has taken them
    in (awesome tiles them), and the real run must meet the captured desktop.
    The capture's standard error must be empty, or warning where one is given."""
    import time
    end = time.monotonic() + deadline
    before = None
    while True:
        code, _, err = run([capture, captured], env)
        if code != 0 or err != (warning or b""):
            raise Fault("capture: exit %d, stderr %r" % (code, err))
        with open(captured, "rb") as f:
            now = f.read()
        if now == before:
            return
        if time.monotonic() >= end:
            raise Fault("the desktop did not keep still for two captures within %d seconds" % deadline)
        before = now
        time.sleep(0.3)


def x11_cases(opts, cases, folder):
    try:
        with open(os.path.join(opts.state, "display")) as f:
            display = f.read().strip()
    except OSError:
        raise Fault("the server of %s is not running (%s)" % (opts.wm, opts.state))
    tembrial = os.path.join(opts.bin, "tembrial")
    capture = os.path.join(opts.bin, "tembrial-capture")
    captured = os.path.join(folder, "captured.json")
    sim_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PMSIM_DESKTOP": captured}
    programs = [PROGRAM] if capture_x11.shutil.which(PROGRAM[0]) else []
    results = {}
    for name, args in cases:
        argv = command(args, "x11")
        desktop = Desktop(display, opts.wm, opts.client, folder)
        real_env = dict(desktop.env, TEMBRIAL_BACKEND="x11")
        try:
            desktop.start(programs, WINDOWS)
            desktop.wait_settled()
            steady_capture(capture, captured, real_env)
            rehearsed = tried([tembrial] + argv, sim_env, os.path.join(folder, "rehearsed.journal"))
            real = tried([tembrial] + argv, real_env, os.path.join(folder, "real.journal"))
            results[name] = compare(argv, rehearsed, real)
        except (Fault, CaseError) as fault:
            results[name] = [str(fault)]
        finally:
            desktop.stop()
    return results


def wine_path(path):
    """The Windows name of a file of ours under Wine (drive Z: is the root)."""
    return "Z:" + path.replace("/", "\\")


def wine_cases(opts, cases, folder):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "win32", "real"))
    import real_case
    import real_cases

    capture = os.path.join(opts.program, "tembrial-capture.exe")
    if not os.path.exists(capture):
        raise real_case.Skip("%s is not built" % capture)
    captured = os.path.join(folder, "captured.json")
    results = {}
    for name, args in cases:
        argv = command(args, "wine")
        desktop = None
        try:
            # A desktop that does not come up (Wine under load: a program
            # that never shows its window) is made once more; the rehearsal
            # and the real run are never tried twice.
            for attempt in (1, 2):
                try:
                    desktop = real_case.Desktop(os.path.join(opts.work, name), opts.prefix, opts.program, opts.helpers)
                    desktop.start_app()
                    desktop.start("notepad", real_cases.NOTEPAD)
                    break
                except real_case.CaseError:
                    if desktop:
                        desktop.close()
                        desktop = None
                    if attempt == 2:
                        raise
            code, out = desktop.wine(capture, wine_path(captured))
            if code != 0 or desktop.last_stderr:
                raise Fault("capture: exit %d, stdout %r, stderr %r" % (code, out, desktop.last_stderr))
            real_env = dict(desktop.env)
            runs = []
            for journal, env in ((os.path.join(folder, "rehearsed.journal"), dict(real_env, PMSIM_DESKTOP=wine_path(captured))),
                                 (os.path.join(folder, "real.journal"), real_env)):
                if os.path.exists(journal):
                    os.unlink(journal)
                desktop.env = dict(env, PMSIM_JOURNAL=wine_path(journal))
                code, out = desktop.tembrial(*argv)
                if desktop.last_stderr:
                    raise Fault("%s: stderr %r" % (" ".join(argv), desktop.last_stderr))
                runs.append((code, out, journal_calls(journal)))
            desktop.env = real_env
            results[name] = compare(argv, runs[0], runs[1])
        except (Fault, real_case.CaseError) as fault:
            results[name] = [str(fault)]
        finally:
            if desktop:
                desktop.close()
    return results


# --- the desktops of tests/wayland and tests/kde ----------------------------

HERE = os.path.dirname(os.path.abspath(__file__))


def sway_desk(opts):
    """sway with our Wayland test client's windows (one floating, the others
    tiled, one a child of another), with the X11 windows of the X11 tests'
    client through sway's Xwayland where that client is built (an owned one,
    one that takes no close request), and foot, which is focused. The real
    run's DISPLAY is sway's Xwayland."""
    sys.path.insert(0, os.path.join(HERE, "..", "wayland"))
    import subprocess
    import wayland_case
    desk = wayland_case.Desk(os.path.join(opts.bin, "tembrial"), opts.client)

    def start():
        desk.start(xwayland=bool(opts.x11_client))
        desk.client(("tbeditor", b"TB Editor"), ("tbfind", b"TB Find"), ("tbstatus", b"TB Status"),
                    parents=[("tbfind", "tbeditor")])
        desk.float("tbeditor", 100, 50, 320, 240)
        env = desk.env
        if opts.x11_client:
            env = dict(desk.env, DISPLAY=desk.x_display())
            client = subprocess.Popen([opts.x11_client, "--log", "/tmp/x11-client.log",
                                       "M title=TB\\x20Legacy x=10 y=10 w=200 h=120",
                                       "D owner=M title=TB\\x20Dialog x=30 y=30 w=150 h=80",
                                       "S title=TB\\x20Stubborn delete=no x=50 y=50 w=150 h=80"],
                                      env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            desk.processes.append(client)
            wayland_case.desk_case.wait_line(client, b"ready", "the X11 client")
            for title in ("TB Legacy", "TB Dialog", "TB Stubborn"):
                wayland_case.wait_until("the window " + title, lambda: any(v["name"] == title for v in desk.views()))
        desk.foot("tbterm", "TB Term")
        return env, None
    return desk, start


def phoc_desk(opts):
    """phoc with our Wayland test client's windows (one a child of another)
    and foot; the protocol tells no place, which the capture says."""
    sys.path.insert(0, os.path.join(HERE, "..", "wayland"))
    import wayland_case
    desk = wayland_case.PhocDesk(os.path.join(opts.bin, "tembrial"), opts.client, opts.lister)

    def start():
        desk.start()
        desk.client(("tbeditor", b"TB Editor"), ("tbfind", b"TB Find"), parents=[("tbfind", "tbeditor")])
        desk.foot("tbterm", "TB Term")
        warning = (b"tembrial-capture: warning: 3 windows without a place or size (The compositor tells other "
                   b"programs no window's place or size (error 0x00004012)): written at (0,0) of size (0,0)\n")
        return desk.env, warning
    return desk, start


def kde_desk(opts):
    """A headless KWin with Xwayland: weston-terminal, a GTK3 dialog on
    Wayland, and our X11 test client's windows (an owned one, one that takes
    no close request and cannot be maximized, which is the active one)."""
    sys.path.insert(0, os.path.join(HERE, "..", "kde"))
    import kde_case
    desk = kde_case.Desk(os.path.join(opts.bin, "tembrial"), opts.x11_client)

    def start():
        desk.start()
        desk.weston_terminal("TB Term")
        desk.gtk("TB Dialog")
        desk.x11_client("A title=TB\\x20Editor x=40 y=50 w=300 h=200", "B owner=A title=TB\\x20Find w=200 h=100",
                        "F title=TB\\x20Stubborn delete=no fixed=yes x=600 y=400 w=100 h=60")
        for title in ("TB Editor", "TB Find", "TB Stubborn"):
            kde_case.wait_until("the window " + title, lambda: desk.window(title))
        return dict(desk.env, TEMBRIAL_BACKEND="kde"), None
    return desk, start


def gnome_desk(opts):
    """A headless GNOME Shell 43 with TEMBRIAL's extension and Xwayland (the
    test bed of tests/gnome): our Wayland test client's windows (one a
    child of another), foot, which is focused, and our X11 test client's
    windows through Xwayland (an owned one, one that takes no close
    request). The real run's DISPLAY is the shell's Xwayland."""
    sys.path.insert(0, os.path.join(HERE, "..", "gnome"))
    import gnome_desk as bed
    desk = bed.Desk(opts.extensions, opts.client, opts.x11_client)

    def start():
        desk.start(xwayland=True)
        desk.wayland_client(("tbeditor", "TB Editor", "tb.editor"), ("tbfind", "TB Find", "tb.editor"),
                            ("tbstatus", "TB Status", "tb.status"), parents=[("tbfind", "tbeditor")])
        desk.x11_client("M title=TB\\x20Legacy x=10 y=10 w=200 h=120", "D owner=M title=TB\\x20Dialog x=30 y=30 w=150 h=80",
                        "S title=TB\\x20Stubborn delete=no x=50 y=50 w=150 h=80")
        for title in ("TB Legacy", "TB Dialog", "TB Stubborn"):
            bed.wait_until("the window " + title, lambda: desk.window(title))
        desk.foot("TB Term")
        bed.wait_until("foot's window focused", lambda: (desk.window("TB Term") or {}).get("focus"))
        return dict(desk.env, TEMBRIAL_BACKEND="gnome"), None
    return desk, start


# Each backend whose desktop the tests of this folder's neighbours start:
# the function that makes its desktop for one case, (desk, start), where
# start() brings it up and gives the real run's environment and the
# capture's warning. One more backend is one more entry (and its PLACES).
DESKS = {"sway": sway_desk, "phoc": phoc_desk, "kde": kde_desk, "gnome": gnome_desk}


def in_namespace():
    """Whether this runs in a namespace of in-namespace.sh: its runtime
    folder in /tmp, a /tmp of its own, and a network with loopback only."""
    try:
        with open("/proc/self/net/dev") as f:
            interfaces = [line.split(":")[0].strip() for line in f.read().splitlines()[2:]]
    except OSError:
        return False
    return os.environ.get("XDG_RUNTIME_DIR") == "/tmp/run" and os.path.ismount("/tmp") and interfaces == ["lo"]


def fresh_namespace():
    """Removes what a compositor left in the namespace's own folders (its
    sockets, an Xwayland's display and lock, phoc's settings, the GNOME
    test bed's session folder), so that the next case's compositor finds
    only its own."""
    import shutil
    if not in_namespace():
        return  # never the folders of a desktop outside it
    for folder in (os.environ.get("XDG_RUNTIME_DIR", "/tmp/run"), "/tmp/.X11-unix"):
        if os.path.isdir(folder):
            for name in os.listdir(folder):
                path = os.path.join(folder, name)
                shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.unlink(path)
    for name in os.listdir("/tmp"):
        if re.match(r"^\.X\d+-lock$", name) or name in ("config", "gnome"):
            path = os.path.join("/tmp", name)
            shutil.rmtree(path) if os.path.isdir(path) else os.unlink(path)


def desk_cases(opts, cases, folder):
    sys.path.insert(0, os.path.join(HERE, "..", "support"))
    import desk_case
    if not in_namespace():
        raise Fault("the %s cases run inside in-namespace.sh, which gives them a /tmp and a network of their own"
                    % opts.backend)
    tembrial = os.path.join(opts.bin, "tembrial")
    capture = os.path.join(opts.bin, "tembrial-capture")
    captured = os.path.join(folder, "captured.json")
    sim_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PMSIM_DESKTOP": captured}
    results = {}
    for name, args in cases:
        argv = command(args, opts.backend)
        desk, start = DESKS[opts.backend](opts)
        try:
            real_env, warning = start()
            steady_capture(capture, captured, real_env, warning=warning)
            rehearsed = tried([tembrial] + argv, sim_env, os.path.join(folder, "rehearsed.journal"))
            real = tried([tembrial] + argv, real_env, os.path.join(folder, "real.journal"))
            if opts.verbose:
                print("%s: exit %d\n%s" % (name, real[0], real[1].decode(errors="replace")), end="")
            results[name] = compare(argv, rehearsed, real)
        except (Fault, desk_case.Fault) as fault:
            results[name] = [str(fault)]
        finally:
            desk.stop()
            fresh_namespace()
    return results


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("backend", choices=["x11", "wine"] + sorted(DESKS))
    for flag in ("--state", "--wm", "--bin", "--client", "--work", "--prefix", "--program", "--helpers", "--lister",
                 "--x11-client", "--extensions"):
        parser.add_argument(flag)
    parser.add_argument("--verbose", action="store_true", help="print each real run's exit code and output")
    parser.add_argument("cases", nargs="*")
    opts = parser.parse_intermixed_args(argv[1:])
    unknown = [c for c in opts.cases if c not in dict(CASES)]
    if unknown:
        print("rehearsal: no such case: %s" % ", ".join(unknown), file=sys.stderr)
        return 2
    cases = [c for c in CASES if not opts.cases or c[0] in opts.cases]
    with tempfile.TemporaryDirectory(prefix="tembrial-rehearsal-") as folder:
        try:
            runner = {"x11": x11_cases, "wine": wine_cases}.get(opts.backend, desk_cases)
            results = runner(opts, cases, folder)
        except Fault as fault:
            print("rehearsal: %s" % fault, file=sys.stderr)
            return 1
        except Exception as e:
            if type(e).__name__ != "Skip":
                raise
            print("rehearsal: skipped: %s" % e)
            return 77
    known = dict(KNOWN_DIFFERENCES.get(opts.backend, {}))
    known.update(KNOWN_DIFFERENCES.get("%s %s" % (opts.backend, opts.wm), {}))
    for name, why in known.items():
        if name in results:
            print("rehearsal: %s %s on %s: %s" % (name, "differs" if results[name] else "holds", opts.backend, why))
    differ = [(name, faults) for name, faults in results.items() if faults and name not in known]
    for name, faults in differ:
        print("%s (%s):\n  %s" % (name, " ".join(command(dict(CASES)[name], opts.backend)), "\n  ".join(faults)),
              file=sys.stderr)
    known_differ = [name for name in known if results.get(name)]
    held = len(results) - len(differ) - len(known_differ)
    where = "%s under %s" % (opts.backend, opts.wm) if opts.wm else opts.backend
    print("rehearsal: %d of %d cases hold on %s, %d differ as known" % (held, len(results), where, len(known_differ)))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
