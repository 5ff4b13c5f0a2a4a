#!/usr/bin/env python3
"""tembrial-capture on a private X server: a rehearsal on the captured file
shows what the real run shows and makes the calls that the real run makes.

    capture_x11.py --state DIR --wm WM --bin BIN_DIR --client CLIENT CASE

DIR is the state folder of the case's running server (tests/x11/xserver.sh
run, in the case's namespace): its "display" file names the private server; the environment's own DISPLAY
is never used. CASE is one of:

  dump       `tembrial '!DUMP+' '*'` prints the same bytes on the server and
             on its capture (test client windows and real programs);
  journal    MINIMIZE, MOVE, RENAME and CLOSE make the same calls with the
             same arguments on the capture as on the server;
  hostile    titles longer than the window table reads (up to more than the
             1 MiB a capture keeps) and root lists that a hostile client
             forged: the capture keeps each title whole to 1 MiB, cut on a
             character, names no handle that PM keeps for itself, and its
             rehearsal dumps as the server does;
  lost       the connection cut, and answers held, during the capture: exit
             200, the reason, and the file that was there left whole;
  nodisplay  no server at DISPLAY: exit 200, the reason, nothing written.

Exit 0 when the case holds, 1 with the faults on stderr, 77 when it needs a
program that the machine lacks.
"""

import argparse
import os
import re
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The questions to the server (xprop, xwininfo) are the X11 cases' own.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "x11"))
from x11_case import CaseError, Server, free_display  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PROXY = os.path.join(HERE, "..", "x11", "x11_proxy.py")
# Titles that the window table cuts: at a character that its 299 bytes
# split, long, and longer than a capture keeps (1 MiB).
LONG_TITLES = {
    "L1": b"A" * 298 + "\u00e9".encode(),
    "L2": ("x" + "\u00e9" * 3000 + "\u20ac").encode(),
    "L3": "\u00e9".encode() * ((1 << 19) + 100),
}
LARGEST_TEXT = (1 << 20) - 1  # the most that a capture reads of a text

# The test client's windows: titled and untitled, nested, owned, iconic, a
# title outside ASCII, one with WM_NAME only, one without _NET_WM_PID, one
# that does not take WM_DELETE_WINDOW.
CLIENT_WINDOWS = [
    "A title=Editor x=40 y=50 w=300 h=200",
    "A1 parent=A title=Status x=5 y=5 w=50 h=20",
    "A2 parent=A x=60 y=5 w=50 h=20",
    "A21 parent=A2 title=Deep x=1 y=2 w=10 h=10",
    "B owner=A title=Find x=100 y=120 w=200 h=100",
    "C title=\\xC3\\x84rger\\x20\\xE2\\x82\\xAC x=400 y=300 w=150 h=90",
    "D title=Asleep iconic=yes x=10 y=10 w=120 h=80",
    "E wmname=Plain\\x20name x=500 y=20 w=100 h=60",
    "F title=Stubborn delete=no pid=none x=600 y=400 w=100 h=60",
]
# Real programs, each with the title it is given, and a place of its own (a
# manager such as twm would otherwise wait for the user to place it).
PROGRAMS = [
    ["xlogo", "-title", "logo", "-geometry", "100x100+700+50"],
    ["xclock", "-title", "clock", "-geometry", "120x120+850+50"],
    ["xterm", "-T", "term", "-geometry", "40x10+700+400", "-e", "sleep", "600"],
]
# Each with its exit on the server and on the capture: X11 neither minimizes
# nor closes the child windows ("Status", "Deep"), and the capture keeps
# those refusals.
COMMANDS = [
    (["MINIMIZE", "*"], 100),
    (["MOVE", "*", "30", "40"], 0),
    (["RENAME", "*", "Renamed"], 0),
    (["CLOSE", "*"], 100),
]
SETTLE = 15.0  # seconds for the window manager to take the new windows in
EWMH = ("openbox", "icewm")
CALL = re.compile(r"^((Win|Dos)\w+)\((.*)\) = (.*)$")


class Fault(Exception):
    pass


class Desktop:
    """The test client's windows and real programs on the private server."""

    def __init__(self, display, wm, client, folder):
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display,
                    "HOME": folder}
        self.wm = wm
        self.client = client
        self.folder = folder
        self.processes = []
        self.server = Server(display, wm)
        self.client_windows = []  # the X ids of the test client's top-level windows
        self.titles = []          # the titles of the real programs

    def start(self, programs, windows=CLIENT_WINDOWS):
        argv = [self.client] + (["--managed"] if self.wm != "none" else [])
        if windows is CLIENT_WINDOWS:
            argv += windows
        else:
            # Long descriptions go in a file: a command line's argument cannot hold a 1.5 MiB title.
            path = os.path.join(self.folder, "windows.txt")
            with open(path, "w") as f:
                f.write("\n".join(windows) + "\n")
            argv += ["--file", path]
        self.windows_described = windows
        proc = subprocess.Popen(argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.processes.append(proc)
        self.read_ready(proc)
        self.titles = [argv[argv.index("-title" if "-title" in argv else "-T") + 1] for argv in programs]
        for argv in programs:
            self.processes.append(subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL, cwd=self.folder))

    def read_ready(self, proc):
        deadline = time.monotonic() + 20
        sel = selectors.DefaultSelector()
        sel.register(proc.stdout, selectors.EVENT_READ)
        buffer = b""
        while time.monotonic() < deadline and sel.select(timeout=max(0.0, deadline - time.monotonic())):
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            buffer += chunk
            if b"\nready\n" in b"\n" + buffer:
                ids = dict(line.split()[1:] for line in buffer.decode().splitlines() if line.startswith("window "))
                self.ids = {name: int(ids[name], 16) for name in ids}
                self.client_windows = [int(ids[line.split()[0]], 16) for line in self.windows_described
                                       if "parent=" not in line]
                return
        ended = proc.poll()
        said = proc.stderr.read() if ended is not None else b""
        raise Fault("the test client did not get its windows up: %r (%s%s)" %
                    (buffer, "running" if ended is None else "exit %d" % ended, ", stderr %r" % said if said else ""))

    def wait_settled(self):
        """Waits until the window manager has taken every window in: each
        real program's window carries WM_STATE (without a manager: is mapped
        at the top level), an EWMH manager lists them and the test client's
        windows, and names as active the window that it gave the input focus.
        The test client's windows carry WM_STATE once it is ready."""
        deadline = time.monotonic() + SETTLE
        while True:
            windows = [self.program_window(t) for t in self.titles]
            if None not in windows and self.listed(self.client_windows + windows):
                return
            if time.monotonic() >= deadline:
                raise Fault("the window manager did not take in every window in %d seconds (programs: %s)" %
                            (SETTLE, dict(zip(self.titles, windows))))
            time.sleep(0.05)

    def program_window(self, title):
        tree = self.server.tree()
        for depth, window, label in tree:
            if not label.startswith('"%s"' % title):
                continue
            if self.wm != "none" and self.server.wm_state(window):
                return window
            if self.wm == "none" and depth == 1 and (self.server.geometry(window) or [None] * 7)[6] == "IsViewable":
                return window
        return None

    def listed(self, wanted):
        if self.wm not in EWMH:
            return True
        listed = self.server.numbers("root", "_NET_CLIENT_LIST_STACKING") or []
        if not all(w in listed for w in wanted):
            return False
        code, out = self.server.run([self.client, "--focus"])
        if code != 0:
            raise Fault("the test client could not read the input focus")
        focus = int(out, 16)
        return focus in listed and self.server.numbers("root", "_NET_ACTIVE_WINDOW") == [focus]

    def stop(self):
        for proc in self.processes:
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
        for proc in self.processes:
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        self.processes = []


def run(argv, env, journal=None):
    env = dict(env)
    if journal:
        env["PMSIM_JOURNAL"] = journal
    # A sanitized build's settings reach the program, as in the X11 cases.
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    try:
        done = subprocess.run(argv, env=env, capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        raise Fault("%s did not end in 60 seconds" % " ".join(argv))
    return done.returncode, done.stdout, done.stderr


def run_ok(argv, env, journal=None, exit_code=0):
    """A run that must end with exit_code and write nothing to stderr: its stdout."""
    code, out, err = run(argv, env, journal)
    if code != exit_code or err:
        raise Fault("%s: exit %d (expected %d), stderr %r" % (" ".join(argv[1:]), code, exit_code, err))
    return out


def calls(journal):
    """The journal's calls with their arguments, results aside. Two things in
    them are the backend's and not the program's: the enumeration handles it
    hands out (each is named by the order of the enumeration that got it), and
    the reading of an error that only one side recorded (the program asks for
    the error text after a call that failed)."""
    names = {}
    begun = 0
    out = []
    with open(journal, errors="surrogateescape") as f:
        for line in f.read().splitlines():
            m = CALL.match(line)
            if not m:
                continue  # a backend's note
            name, args, result = m.group(1), m.group(3), m.group(4)
            if name == "WinFreeErrorInfo" or (name == "WinGetErrorInfo" and result != "NULL"):
                continue
            if name in ("WinGetNextWindow", "WinEndEnumWindows"):
                args = names.get(args, "unknown " + args)
            out.append("%s(%s)" % (name, args))
            if name == "WinBeginEnumWindows":
                begun += 1
                names[result] = "enumeration %d" % begun
    return out


def main(argv):
    parser = argparse.ArgumentParser()
    for flag in ("--state", "--wm", "--bin", "--client"):
        parser.add_argument(flag, required=True)
    parser.add_argument("case", choices=["dump", "journal", "hostile", "lost", "nodisplay"])
    opts = parser.parse_args(argv[1:])
    tembrial = os.path.join(opts.bin, "tembrial")
    capture = os.path.join(opts.bin, "tembrial-capture")
    faults = []

    with tempfile.TemporaryDirectory(prefix="tembrial-capture-x11-") as folder:
        captured = os.path.join(folder, "captured.json")
        # The rehearsal never reaches a server.
        sim_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PMSIM_DESKTOP": captured}

        if opts.case == "nodisplay":
            for display in (None, free_display()):
                env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TEMBRIAL_BACKEND": "x11"}
                if display:
                    env["DISPLAY"] = display
                code, _, err = run([capture, captured], env)
                err = err.decode(errors="replace")
                if code != 200 or not err.startswith("tembrial-capture: PM cannot start: "):
                    faults.append("DISPLAY=%s: exit %d, stderr %r" % (display, code, err))
                if display and display not in err:
                    faults.append("DISPLAY=%s: the message does not name the display: %r" % (display, err))
                if os.path.exists(captured):
                    faults.append("DISPLAY=%s: a file was written" % display)
            return report(faults, opts)

        try:
            with open(os.path.join(opts.state, "display")) as f:
                display = f.read().strip()
        except OSError:
            print("capture_x11: the server of %s is not running (%s)" % (opts.wm, opts.state), file=sys.stderr)
            return 1
        programs = [p for p in PROGRAMS if shutil.which(p[0])]
        if opts.case == "dump" and len(programs) < len(PROGRAMS):
            print("capture_x11: skipped: %s not installed" %
                  ", ".join(p[0] for p in PROGRAMS if p not in programs))
            return 77
        desktop = Desktop(display, opts.wm, opts.client, folder)
        real_env = dict(desktop.env, TEMBRIAL_BACKEND="x11")
        try:
            if opts.case == "dump":
                desktop.start(programs)
                desktop.wait_settled()
                real = run_ok([tembrial, "!DUMP+", "*"], real_env)
                code, _, err = run([capture, captured], real_env)
                if code != 0 or err:
                    raise Fault("capture: exit %d, stderr %r" % (code, err))
                rehearsed = run_ok([tembrial, "!DUMP+", "*"], sim_env)
                after = run_ok([tembrial, "!DUMP+", "*"], real_env)
                if after != real:
                    raise Fault("the desktop changed during the case:\n%s\n%s" % (real.decode(), after.decode()))
                if rehearsed != real:
                    faults.append("the dumps differ:\nreal:\n%s\nrehearsed:\n%s" %
                                  (real.decode(errors="replace"), rehearsed.decode(errors="replace")))
            elif opts.case == "hostile":
                hostile(desktop, tembrial, capture, captured, real_env, sim_env, faults)
            elif opts.case == "lost":
                lost(desktop, display, capture, captured, real_env, faults)
            else:
                for command, real_exit in COMMANDS:
                    desktop.start(programs[:1])
                    desktop.wait_settled()
                    run_ok([capture, captured], real_env)
                    rehearsal = os.path.join(folder, "rehearsed.journal")
                    reality = os.path.join(folder, "real.journal")
                    for path in (rehearsal, reality):
                        if os.path.exists(path):
                            os.unlink(path)
                    run_ok([tembrial] + command, sim_env, rehearsal, real_exit)
                    run_ok([tembrial] + command, real_env, reality, real_exit)
                    desktop.stop()
                    expected, got = calls(reality), calls(rehearsal)
                    if not expected:
                        faults.append("%s: the real run journaled no call" % " ".join(command))
                    if got != expected:
                        faults.append("%s: the calls differ:\n%s" % (" ".join(command), diff(expected, got)))
        except (Fault, CaseError) as fault:
            faults.append(str(fault))
        finally:
            desktop.stop()
    return report(faults, opts)


def escaped(data):
    """A title as the test client's description writes it."""
    return "".join(chr(b) if 0x20 < b < 0x7F and b != 0x5C else "\\x%02X" % b for b in data)


def set_root(desktop, name, values):
    code, _ = desktop.server.run([desktop.client, "--set-property", "root", name, "WINDOW", values])
    if code != 0:
        raise Fault("the test client could not set %s on the root" % name)


def hostile(desktop, tembrial, capture, captured, real_env, sim_env, faults):
    desktop.start([], ["%s title=%s x=%d y=40 w=120 h=60" % (name, escaped(title), 40 + 150 * i)
                       for i, (name, title) in enumerate(LONG_TITLES.items())])
    desktop.wait_settled()
    root = desktop.server.root()
    first = "0x%x" % desktop.ids["L1"]
    try:
        # What a hostile client may leave on the root: the root, the desktop's
        # handle and 0 among our lists' windows.
        set_root(desktop, "_TEMBRIAL_HIDDEN", "0x%x,1,0,%s" % (root, first))
        set_root(desktop, "_TEMBRIAL_SYSMODAL", "0x%x,3" % root)
        real = run_ok([tembrial, "!DUMP+", "*"], real_env)
        code, _, err = run([capture, captured], real_env)
        if code != 0 or err:
            raise Fault("capture: exit %d, stderr %r" % (code, err))
        rehearsed = run_ok([tembrial, "!DUMP+", "*"], sim_env)
        if rehearsed != real:
            faults.append("the dumps differ:\nreal:\n%s\nrehearsed:\n%s" %
                          (real.decode(errors="replace"), rehearsed.decode(errors="replace")))
    finally:
        set_root(desktop, "_TEMBRIAL_HIDDEN", "")
        set_root(desktop, "_TEMBRIAL_SYSMODAL", "")
    import json
    with open(captured, encoding="utf-8") as f:
        saved = json.load(f)
    handles = []
    texts = {}

    def walk(windows):
        for w in windows:
            handles.append(int(w["hwnd"], 16))
            texts[int(w["hwnd"], 16)] = w.get("text", "").encode("latin-1")
            walk(w.get("children", []))
    walk(saved["windows"])
    if any(h <= 5 for h in handles) or len(handles) != len(set(handles)):
        faults.append("the capture names a reserved handle or a window twice: %s" % ["0x%X" % h for h in handles])
    for name, title in LONG_TITLES.items():
        got = texts.get(desktop.ids[name])
        want = title if len(title) <= LARGEST_TEXT else title[:LARGEST_TEXT - LARGEST_TEXT % 2]
        if got != want:
            faults.append("%s: the captured title has %s bytes (%r...%r), not the %d of the whole title to 1 MiB"
                          % (name, None if got is None else len(got), got and got[:8], got and got[-8:], len(want)))


def lost(desktop, display, capture, captured, real_env, faults):
    """The connection cut, then answers held, part way through a capture."""
    desktop.start([])
    desktop.wait_settled()
    before = b'{"windows": []}\n'
    for fault, reason in ((["--cut-after-requests", "150"], "the server closed it, or it broke"),
                          (["--hold-after-replies", "150"], "the X server did not answer within 0.5 seconds")):
        with open(captured, "wb") as f:
            f.write(before)
        proxy = subprocess.Popen([sys.executable, PROXY, "--server", "/tmp/.X11-unix/X" + display.lstrip(":")] + fault,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        try:
            words = proxy.stdout.readline().decode().split()
            if not words or words[0] != "display":
                raise Fault("the proxy did not start: %r" % words)
            env = dict(real_env, DISPLAY=words[1], TEMBRIAL_X11_TIMEOUT="0.5")
            code, _, err = run([capture, captured], env)
        finally:
            out, _ = proxy.communicate(timeout=20)
        said = out.decode().split()
        if ("cut" if "--cut-after-requests" in fault else "held") not in said:
            faults.append("%s: the proxy did not make its fault: %r" % (fault[0], said))
        err = err.decode(errors="replace")
        # The window whose question met the fault is named, when one did.
        expected = (r"tembrial-capture: cannot capture the desktop: (window 0x[0-9A-F]{8}: )?"
                    r"The connection to the X server was lost: %s \(error 0x00002002\)\n" % re.escape(reason))
        if code != 200 or not re.fullmatch(expected, err):
            faults.append("%s: exit %d, stderr %r" % (fault[0], code, err))
        with open(captured, "rb") as f:
            if f.read() != before:
                faults.append("%s: the file that was there was changed" % fault[0])
        leftovers = [p for p in os.listdir(os.path.dirname(captured)) if p.startswith("captured.json.")]
        if leftovers:
            faults.append("%s: files left behind: %s" % (fault[0], leftovers))


def diff(expected, got):
    import difflib
    return "\n".join(difflib.unified_diff(expected, got, "real", "rehearsed", lineterm="", n=2))


def report(faults, opts):
    if faults:
        print("\n".join(faults), file=sys.stderr)
        return 1
    print("capture_x11: %s under %s holds" % (opts.case, opts.wm))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
