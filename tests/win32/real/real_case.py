#!/usr/bin/env python3
"""Runs one case of the real-desktop table (real_cases.py) under Wine.

    real_case.py --list                          the case names
    real_case.py --make-prefix DIR               makes the Wine prefix that cases copy
    real_case.py --work DIR --prefix DIR --program DIR --helpers DIR CASE

--program is the folder of tembrial.exe and tembrial-hook.dll, --helpers the
folder of the test program (test_app.exe) and the probe (probe.exe). Each
case has a desktop of its own: an Xvfb on a free display (-displayfd), openbox
on it, a copy of the prefix in DIR and its own wineserver. Every effect is
read back with the probe or from the test program's own report, never
through the program under test. Every wait has a deadline and is for a
definite event (a line of output, a process that ends), never a repeated look.
Exit 0 when the case holds, 1 with the faults on stderr, 77 when the machine
lacks what the case needs.
"""

import os
import selectors
import shutil
import subprocess
import sys
import tempfile
import time

SCREEN = (1280, 1024)
WINE_TIMEOUT = 60  # seconds for any one wine call


class CaseError(Exception):
    """A fault of the case or of its set-up: the case fails with this text."""


class Skip(Exception):
    """The machine lacks something the case needs."""


def read_line(stream, deadline, what):
    """The next line (bytes, without the line end) of a pipe, waiting until deadline."""
    data = b""
    sel = selectors.DefaultSelector()
    sel.register(stream, selectors.EVENT_READ)
    try:
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not sel.select(left):
                raise CaseError(f"no {what} in time (so far {data!r})")
            byte = os.read(stream.fileno(), 1)
            if not byte:
                raise CaseError(f"the stream ended before {what} (so far {data!r})")
            data += byte
    finally:
        sel.close()
    return data.rstrip(b"\r\n")


class Window:
    """One line of the probe's window list."""

    def __init__(self, line):
        f = line.split(" ")
        self.hwnd, self.depth, self.parent, self.owner = int(f[0], 16), int(f[1]), int(f[2], 16), int(f[3], 16)
        self.visible, self.iconic, self.zoomed, self.foreground = (f[i] == "1" for i in range(4, 8))
        self.left, self.top, self.right, self.bottom, self.area = (int(v) for v in f[8:13])
        self.text = b"" if f[13] == "-" else bytes.fromhex(f[13])

    def pm_position(self):
        """Position and size in PM's terms: from the bottom left of the parent."""
        return self.left, self.area - self.bottom, self.right - self.left, self.bottom - self.top


class TestApp:
    """The test program, running, and what it has reported."""

    def __init__(self, desktop, process):
        self.desktop = desktop
        self.process = process
        line = read_line(process.stdout, time.monotonic() + 30, "ready line of the test program")
        while not line.startswith(b"ready "):
            line = read_line(process.stdout, time.monotonic() + 30, "ready line of the test program")
        self.handles = {k: int(v, 16) for k, v in (w.split("=") for w in line.decode().split()[1:])}
        self.serial = 0

    def sync(self, activation=False):
        """Everything the program reported until it handled a message posted now:
        posted messages are handled in order, so all posted before are done.
        The caption's activation (WM_NCACTIVATE) changes as the window manager
        hands the focus around, so it is left out unless asked for."""
        self.serial += 1
        self.desktop.probe("post", "%X" % self.handles["Alpha"], "8001", "%X" % self.serial, "0")
        lines = []
        while True:
            line = read_line(self.process.stdout, time.monotonic() + 10, f"sync {self.serial}").decode()
            if line.startswith(f"sync {self.serial} "):
                return lines, line
            if activation or " WM_NCACTIVATE " not in line:
                lines.append(line)

    def menus(self):
        """(menu bar lines, system menu lines) as the program itself reads its menus."""
        self.desktop.probe("post", "%X" % self.handles["Alpha"], "8002", "0", "0")
        bar, system, part = [], [], None
        part = bar
        while True:
            line = read_line(self.process.stdout, time.monotonic() + 10, "menu report").decode()
            if line == "end":
                return bar, system
            if line == "system":
                part = system
            elif line.startswith("menu "):
                part.append(line)

    def wait_exit(self):
        """The rest of the program's output (activation aside) once it has ended by itself."""
        try:
            out, _ = self.process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            raise CaseError("the test program did not end")
        return [l for l in out.decode().replace("\r", "").splitlines() if " WM_NCACTIVATE " not in l]


class Desktop:
    """A private X server with openbox and a Wine prefix with its own wineserver."""

    def __init__(self, work, prefix_template, program, helpers):
        self.work = work
        self.program = program
        self.helpers = helpers
        self.processes = []
        # A set-up that fails half-way ends what it has started: the caller has no object to close.
        try:
            self._set_up(prefix_template)
        except BaseException:
            self.close()
            raise

    def _set_up(self, prefix_template):
        work, program, helpers = self.work, self.program, self.helpers
        for tool in ("Xvfb", "openbox", "wine", "wineserver", "xdotool"):
            if not shutil.which(tool):
                raise Skip(f"{tool} is not installed")
        for f in (os.path.join(program, "tembrial.exe"), os.path.join(program, "tembrial-hook.dll"),
                  os.path.join(helpers, "test_app.exe"), os.path.join(helpers, "probe.exe")):
            if not os.path.exists(f):
                raise Skip(f"{f} is not built")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                                 "%dx%dx24" % SCREEN], pass_fds=[write_end], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "xvfb.log"), "wb"))
        self.processes.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as r:
            self.display = ":" + read_line(r, time.monotonic() + 20, "display number of Xvfb").decode()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": work,
            "DISPLAY": self.display,
            "WINEPREFIX": os.path.join(work, "prefix"),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "winemenubuilder.exe=d",
            "LC_ALL": "C.UTF-8",
            "TEMBRIAL_NO_POPUPS": "1",
        }
        # openbox tells that it manages the screen by running its start-up
        # command, which writes to a FIFO (it closes every inherited descriptor).
        fifo = os.path.join(work, "openbox-started")
        os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        wm = subprocess.Popen(["openbox", "--startup", f"sh -c 'echo up > {fifo}'"], env=self.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(work, "openbox.log"), "wb"))
        self.processes.append(wm)
        with os.fdopen(reader, "rb") as r:
            read_line(r, time.monotonic() + 20, "start of openbox")
        # Its own copy of the prefix, so that cases never share a wineserver or a
        # registry: hard links to the template's files (a full copy is 700 MB),
        # and real copies of the files at its top (the registry), which Wine
        # rewrites as the case runs.
        prefix = self.env["WINEPREFIX"]
        subprocess.run(["cp", "-al", prefix_template, prefix], check=True, timeout=60)
        for name in os.listdir(prefix):
            path = os.path.join(prefix, name)
            if os.path.isfile(path) and not os.path.islink(path):
                os.unlink(path)
                shutil.copy2(os.path.join(prefix_template, name), path)
        # A wineserver that lives for the case spares every wine call its start.
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, timeout=WINE_TIMEOUT)

    def wine(self, exe, *args, timeout=WINE_TIMEOUT):
        """Runs a Windows program to its end: (exit code, standard output with "\\n" line ends)."""
        # The outputs go to files, so that the wait is for the program's end alone: the
        # first program on the prefix starts Wine's session programs (services, the
        # desktop of explorer), which inherit its standard error and outlive it, so a
        # pipe would not end before the case does.
        with tempfile.TemporaryFile(dir=self.work) as out, tempfile.TemporaryFile(dir=self.work) as err:
            try:
                code = subprocess.run(["wine", exe, *args], env=self.env, stdin=subprocess.DEVNULL,
                                      stdout=out, stderr=err, timeout=timeout).returncode
            except subprocess.TimeoutExpired:
                raise CaseError(f"wine {os.path.basename(exe)} {' '.join(args)}: no end within {timeout} s")
            out.seek(0)
            err.seek(0)
            # What Wine itself said goes with a failure's report.
            self.last_stderr = err.read().decode("utf-8", "replace")
            return code, out.read().replace(b"\r\n", b"\n")

    def tembrial(self, *args):
        """Runs the program under test: (exit code, output bytes)."""
        return self.wine(os.path.join(self.program, "tembrial.exe"), *args)

    def probe(self, *args):
        """The probe's output lines; a probe that fails fails the case."""
        code, out = self.wine(os.path.join(self.helpers, "probe.exe"), *args)
        if code != 0:
            raise CaseError(f"probe {' '.join(args)} failed ({code})")
        return out.decode().splitlines()

    def windows(self):
        return [Window(line) for line in self.probe("windows")]

    def window(self, title):
        """The one top-level window with that title."""
        found = [w for w in self.windows() if w.depth == 0 and w.text == title.encode()]
        if len(found) != 1:
            raise CaseError(f"{len(found)} windows titled {title!r}")
        return found[0]

    def start_app(self, *args):
        process = subprocess.Popen(["wine", os.path.join(self.helpers, "test_app.exe"), *args], env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return TestApp(self, process)

    def wait_window(self, title):
        """Returns once a window titled title is on the screen."""
        # Wine maps a window's X window when it is shown: xdotool waits for that event.
        try:
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$"],
                                   env=self.env, capture_output=True, timeout=30)
        except subprocess.TimeoutExpired:
            raise CaseError(f"no window {title!r} within 30 s")
        if found.returncode != 0:
            raise CaseError(f"xdotool found no window {title!r}")

    def start(self, command, title):
        """Starts one of Wine's programs and returns its process id once its
        window titled title is on the screen and its thread handles messages."""
        # The program inherits the probe's output: a file, since a pipe would stay open while it runs.
        out = os.path.join(self.work, "started.txt")
        with open(out, "wb") as f:
            try:
                code = subprocess.run(["wine", os.path.join(self.helpers, "probe.exe"), "start", command],
                                      env=self.env, stdin=subprocess.DEVNULL, stdout=f, stderr=subprocess.DEVNULL,
                                      timeout=WINE_TIMEOUT).returncode
            except subprocess.TimeoutExpired:
                raise CaseError(f"probe start {command}: no end within {WINE_TIMEOUT} s")
        if code != 0:
            raise CaseError(f"probe start {command} failed ({code})")
        self.wait_window(title)
        self.probe("answer", title)
        with open(out) as f:
            return int(f.read().split()[0])

    def close(self):
        if "WINEPREFIX" in getattr(self, "env", {}):
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=WINE_TIMEOUT, check=False)
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        # The prefix goes; the logs of the X server and the window manager stay.
        if "WINEPREFIX" in getattr(self, "env", {}):
            shutil.rmtree(self.env["WINEPREFIX"], ignore_errors=True)


def make_prefix(folder):
    """The prefix that every case copies: made once per test run."""
    if not shutil.which("wine"):
        return 77
    if os.path.exists(os.path.join(folder, "system.reg")):
        return 0
    shutil.rmtree(folder, ignore_errors=True)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": os.path.dirname(folder) or ".",
           "WINEPREFIX": folder, "WINEDEBUG": "-all",
           # No installing of the .NET and HTML runtimes, which could wait for an answer.
           "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d", "LC_ALL": "C.UTF-8"}
    subprocess.run(["wineboot", "-i"], env=env, timeout=300, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=env, timeout=300, check=True)
    return 0


def main(argv):
    import real_cases

    if argv[1:] == ["--list"]:
        print("\n".join(real_cases.CASES))
        return 0
    if len(argv) == 3 and argv[1] == "--make-prefix":
        return make_prefix(argv[2])
    opts = dict(zip(argv[1:-1:2], argv[2:-1:2]))
    name = argv[-1]
    if name not in real_cases.CASES:
        print(f"no case {name}", file=sys.stderr)
        return 2
    desktop = None
    try:
        desktop = Desktop(opts["--work"], opts["--prefix"], opts["--program"], opts["--helpers"])
        real_cases.CASES[name](desktop)
    except Skip as e:
        print(f"skipped: {e}", file=sys.stderr)
        return 77
    except CaseError as e:
        print(f"{name}: {e}", file=sys.stderr)
        return 1
    finally:
        if desktop:
            desktop.close()
    return 0


if __name__ == "__main__":
    # The cases import this file as real_case: run that one, so that they share its classes.
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import real_case

    sys.exit(real_case.main(sys.argv))
