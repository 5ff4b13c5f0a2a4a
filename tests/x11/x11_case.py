#!/usr/bin/env python3
"""Runs one case of the X11 table (x11_cases.py) under one window manager.

    x11_case.py --list                                  the "case wm" pairs
    x11_case.py --state DIR --wm WM --program TEMBRIAL --client CLIENT CASE

DIR is the state folder of the case's running server (xserver.sh run, in
the case's namespace): its "display" file names the private server. The
environment's own DISPLAY is never used. Every result is read back from the
server with xprop and xwininfo, not through the program; a check of an effect
that the window manager carries out after the program has ended is retried
until its deadline.
Exit 0 when the case holds, 1 with the faults on stderr, 77 when the case
needs something the machine lacks (a program that is not installed).
"""

import os
import selectors
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import x11_cases as table

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN_HEIGHT = 1024  # xserver.sh's Xvfb screen is 1280x1024
DEADLINE = 8.0        # seconds that a window manager gets to carry a request out
PER_WINDOW = 0.03     # seconds more for each window that a client makes or a manager lists


class CaseError(Exception):
    """A fault of the case or of its set-up: the case fails with this text."""


class Server:
    """Questions to the case's server, through xprop and xwininfo only."""

    def __init__(self, display, wm):
        self.display = display
        self.wm = wm
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": display}

    def run(self, argv):
        try:
            done = subprocess.run(argv, env=self.env, capture_output=True, timeout=30)
        except subprocess.TimeoutExpired:
            raise CaseError("%s got no answer from the server in 30 seconds (is it grabbed?)" % argv[0])
        return done.returncode, done.stdout.decode("utf-8", "surrogateescape")

    def prop(self, window, name, fmt):
        """The items of a property as xprop prints them in the format fmt
        ("32x", "32a", "8x"), or None when the window lacks it."""
        target = ["-root"] if window == "root" else ["-id", str(window)]
        # A format of our own: xprop prints some types (WINDOW) in words otherwise.
        code, out = self.run(["xprop", *target, "-notype", "-f", name, fmt, " = $0+\n", name])
        if code != 0 or "not found" in out or "no such atom" in out or "=" not in out:
            return None
        items = out.split("=", 1)[1].strip()
        return [i.strip() for i in items.split(",")] if items else []

    def numbers(self, window, name):
        items = self.prop(window, name, "32x")
        return None if items is None else [int(i, 16) for i in items]

    def text(self, window, name):
        """A text property's bytes, or None."""
        items = self.prop(window, name, "8x")
        return None if items is None else bytes(int(i, 16) for i in items if i)

    def atom_number(self, name):
        """The server's number for the atom name, or None when it has none."""
        code, out = self.run(["xlsatoms", "-name", name])
        fields = out.split()
        return int(fields[0]) if code == 0 and len(fields) == 2 and fields[1] == name else None

    def atoms(self, window, name):
        items = self.prop(window, name, "32a")
        return None if items is None else [i for i in items if i]

    def wm_state(self, window):
        values = self.numbers(window, "WM_STATE")
        if not values:
            return None
        return {0: "Withdrawn", 1: "Normal", 3: "Iconic"}.get(values[0], str(values[0]))

    def geometry(self, window):
        """(absolute x, absolute y, relative x, relative y, width, height, map
        state) from xwininfo, or None when the window is gone."""
        code, out = self.run(["xwininfo", "-id", str(window)])
        if code != 0:
            return None
        field = lambda label: re.search(label + r":\s+(\S+)", out).group(1)
        return (int(field("Absolute upper-left X")), int(field("Absolute upper-left Y")),
                int(field("Relative upper-left X")), int(field("Relative upper-left Y")),
                int(field("Width")), int(field("Height")), field("Map State"))

    def tree(self):
        """Every window below the root as (depth, id, name), topmost first."""
        # A window that goes while xwininfo walks the tree fails the walk: once more.
        for _ in range(3):
            code, out = self.run(["xwininfo", "-root", "-tree"])
            if code == 0:
                break
        else:
            raise CaseError("xwininfo -root -tree failed")
        windows = []
        for line in out.splitlines():
            m = re.match(r"^(\s+)(0x[0-9a-f]+) (.*)$", line)
            if m:
                windows.append(((len(m.group(1)) - 2) // 3, int(m.group(2), 16), m.group(3)))
        return windows

    def root(self):
        """The root window's id."""
        code, out = self.run(["xwininfo", "-root"])
        m = re.search(r"Window id: (0x[0-9a-f]+)", out)
        if code != 0 or not m:
            raise CaseError("xwininfo -root failed")
        return int(m.group(1), 16)

    def pm_rect(self, window, parent_height=SCREEN_HEIGHT, top_level=True):
        """The window's position and size in PM's coordinates: origin at the
        parent's bottom left, y upwards."""
        g = self.geometry(window)
        if g is None:
            return None
        x, y = (g[0], g[1]) if top_level else (g[2], g[3])
        return (x, parent_height - y - g[5], g[4], g[5])


class Run:
    """One case under one window manager: its clients, its runs, its checks."""

    def __init__(self, case, server, program, client, folder):
        self.case = case
        self.server = server
        self.program = program
        self.client = client
        self.folder = folder
        self.windows = {}     # name -> X window id
        self.parents = {}     # name -> the name of its X parent (children only)
        self.unmapped = set() # names of the windows that are never mapped
        self.processes = {}   # client name -> Popen
        self.logs = {}        # client name -> log path
        self.log_marks = {}   # client name -> log size when the step began
        self.gone = {}        # name -> the X window id of a window of a client that a step ended
        self.faults = []
        self.run_pid = 0      # the process id of the step's run of the program
        self.run_display = server.display  # the DISPLAY of the step's run (a proxy's, when it has one)
        self.xvfb_pid = 0     # the server's process, when the case has a server of its own
        self.server_stopped = False  # stopped by a step (SIGSTOP), to be continued when the step ends

    # --- set-up -------------------------------------------------------
    def start_clients(self):
        for client_name in self.case.clients:
            self.start_client(client_name, self.case.clients[client_name])
        for name, argv in self.case.programs.items():
            if shutil.which(argv[0]) is None:
                raise SkipCase(argv[0] + " is not installed")
            env = dict(self.server.env, HOME=self.folder, XDG_CONFIG_HOME=self.folder, XDG_CACHE_HOME=self.folder)
            env.update(self.case.program_env.get(name, {}))
            self.processes[name] = subprocess.Popen(argv, env=env, cwd=self.folder, stdout=subprocess.DEVNULL,
                                                    stderr=subprocess.DEVNULL)
            self.windows[name] = self.find_program_window(name, argv)
        self.wait_listed()

    def start_client(self, client_name, lines):
        """Starts one test client and waits until its windows are up."""
        log = os.path.join(self.folder, client_name + ".log")
        self.logs[client_name] = log
        argv = [self.client, "--log", log] + (["--managed"] if self.server.wm != "none" else []) + lines
        proc = subprocess.Popen(argv, env=self.server.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.processes[client_name] = proc
        for line in lines:
            m = re.search(r"\bparent=(\S+)", line)
            if m:
                self.parents[line.split()[0]] = m.group(1)
            if re.search(r"\bmap=no\b", line):
                self.unmapped.add(line.split()[0])
        self.read_ready(client_name, proc, len(lines))

    def stop_client(self, client_name):
        """Ends one test client and waits until the server has dropped its windows."""
        proc = self.processes[client_name]
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=10)
        names = [line.split()[0] for line in self.case.clients.get(client_name, self.case.later.get(client_name, []))]
        deadline = time.monotonic() + DEADLINE
        while any(self.server.geometry(self.windows[n]) is not None for n in names):
            if time.monotonic() >= deadline:
                raise CaseError("the windows of client %s did not go" % client_name)
            time.sleep(0.05)
        for n in names:
            self.gone[n] = self.windows.pop(n)

    def read_ready(self, client_name, proc, count):
        """Reads the client's "window NAME ID" lines up to "ready"; the
        deadline grows with the count of its windows."""
        deadline = time.monotonic() + 20 + PER_WINDOW * count
        sel = selectors.DefaultSelector()
        sel.register(proc.stdout, selectors.EVENT_READ)
        buffer = b""
        while time.monotonic() < deadline:
            if not sel.select(timeout=max(0.0, deadline - time.monotonic())):
                break
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            buffer += chunk
            lines = buffer.decode().splitlines()
            if "ready" in lines:
                for line in lines:
                    parts = line.split()
                    if len(parts) == 3 and parts[0] == "window":
                        self.windows[parts[1]] = int(parts[2], 16)
                return
        raise CaseError("client %s did not get its windows up: %s %s" %
                        (client_name, buffer.decode(errors="replace"), proc.stderr.read1().decode(errors="replace")
                         if proc.poll() is not None else ""))

    def find_program_window(self, name, argv):
        """The client window of a real program: the window named with the
        title that the case gave it, carrying WM_STATE under a manager."""
        if name in self.case.program_titles:
            title = self.case.program_titles[name]
        else:
            title = argv[argv.index(self.case.title_flags.get(argv[0], "-title")) + 1]
        pid = self.processes[name].pid
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            for _, window, label in self.server.tree():
                # A title that xwininfo does not print (compound text in
                # other scripts than Latin-1): the window of the program's process.
                if title is None:
                    if self.server.numbers(window, "_NET_WM_PID") != [pid]:
                        continue
                elif not label.startswith('"%s"' % title):
                    continue
                # Managed (WM_STATE) under a manager; without one, a mapped top-level window.
                if self.server.wm != "none" and self.server.wm_state(window):
                    return window
                if self.server.wm == "none" and window in self.top_level_ids() and \
                        (self.server.geometry(window) or [None] * 7)[6] == "IsViewable":
                    return window
            time.sleep(0.1)
        raise CaseError("%s did not map a window titled %r" % (argv[0], title))

    def top_level_ids(self):
        return [w for depth, w, _ in self.server.tree() if depth == 1]

    def wait_listed(self):
        """Under an EWMH manager, waits until every managed window of the case
        is in the manager's client list, which the manager may update late,
        and until its active window is the one that it gave the input focus."""
        if self.server.wm not in table.EWMH:
            return
        wanted = [w for n, w in self.windows.items() if n not in self.parents and n not in self.unmapped]
        deadline = time.monotonic() + DEADLINE + PER_WINDOW * len(wanted)
        while time.monotonic() < deadline:
            listed = self.server.numbers("root", "_NET_CLIENT_LIST_STACKING") or []
            if all(w in listed for w in wanted) and (not wanted or not self.case.focus_settles or
                                                     self.active_settled(listed)):
                return
            time.sleep(0.05)
        raise CaseError("the window manager never listed all windows of the case with the active one settled")

    def active_settled(self, listed):
        """The manager has given the input focus to one of the new windows
        (it does so as it maps them) and names it in _NET_ACTIVE_WINDOW,
        which it sets only once the focus has arrived."""
        code, out = self.server.run([self.client, "--focus"])
        if code != 0:
            raise CaseError("the test client could not read the input focus")
        focus = int(out, 16)
        return focus in listed and self.server.numbers("root", "_NET_ACTIVE_WINDOW") == [focus]

    def check_same_ids(self):
        """A case about a new window that the server gave a gone window's id
        tests nothing when the server handed out another one."""
        for new, old in self.case.same_id.items():
            if new in self.windows and old in self.gone and self.windows[new] != self.gone[old]:
                raise CaseError("the server gave %s the id 0x%x, not the id 0x%x of the gone %s: the case tests nothing"
                                % (new, self.windows[new], self.gone[old], old))

    def stop_clients(self):
        for proc in self.processes.values():
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
        for proc in self.processes.values():
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()

    # --- expected text ------------------------------------------------
    def expand(self, template):
        """Fills {NAME} (a handle), {NAME.posn} (PM position and size as the
        dump prints them), {desktop} and {display} from the server."""

        def value(m):
            key = m.group(1)
            if key == "desktop":
                return "0x%08X" % table.desktop_handle(self)
            if key == "free_display":
                return free_display()
            if key == "display":
                return self.run_display
            if key == "root":
                return "0x%x" % self.server.root()
            if key in self.windows:
                return "0x%08X" % self.windows[key]
            name, _, what = key.rpartition(".")
            if name not in self.windows:
                raise CaseError("the template names no window of the case: {%s}" % key)
            if what == "posn":
                x, y, cx, cy = self.rect(name)
                return "(%d,%d), Size: (%d,%d)" % (x, y, cx, cy)
            if what == "state":
                return self.size_word(name) + self.activity_word(name)
            if what == "deactive":
                return self.activity_word(name)
            raise CaseError("unknown template field {%s}" % key)

        return re.sub(r"\{([A-Za-z0-9_.]+)\}", value, template)

    def size_word(self, name):
        """The dump's size-state word, from WM_STATE and _NET_WM_STATE."""
        window = self.windows[name]
        atoms = self.server.atoms(window, "_NET_WM_STATE") or []
        if "_NET_WM_STATE_MAXIMIZED_VERT" in atoms and "_NET_WM_STATE_MAXIMIZED_HORZ" in atoms:
            return ", MAXIMIZED"
        if self.server.wm_state(window) == "Iconic" or "_NET_WM_STATE_HIDDEN" in atoms:
            return ", MINIMIZED"
        return ""

    def activity_word(self, name):
        """The dump's activity word: the active window is _NET_ACTIVE_WINDOW
        under an EWMH manager, else the one that the client saw get the focus
        last (a child window is never the active window)."""
        if name in self.parents:
            return ", DEACTIVE"
        if self.server.wm in table.EWMH:
            return "" if self.server.numbers("root", "_NET_ACTIVE_WINDOW") == [self.windows[name]] else ", DEACTIVE"
        focused = None
        for client_name, log in self.logs.items():
            with open(log, errors="replace") as f:
                for line in f.read().splitlines():
                    if line.startswith("focus "):
                        focused = line[len("focus "):]
        return "" if focused == name else ", DEACTIVE"

    def rect(self, name):
        """A window of the case in PM's coordinates, read with xwininfo."""
        window = self.windows[name]
        if name in self.parents:
            parent = self.server.geometry(self.windows[self.parents[name]])
            return self.server.pm_rect(window, parent[5], top_level=False)
        return self.server.pm_rect(window)

    # --- the steps ----------------------------------------------------
    def log_since_mark(self, client_name):
        with open(self.logs[client_name], "rb") as f:
            f.seek(self.log_marks.get(client_name, 0))
            return f.read().decode("utf-8", "surrogateescape").splitlines()

    def run_step(self, number, step):
        for client_name, log in self.logs.items():
            self.log_marks[client_name] = os.path.getsize(log)
        for what, *rest in step.before:
            client_name = rest[0]
            if what == "stop":
                self.stop_client(client_name)
            elif what == "property":
                # A hostile client of the display writes a property.
                window, name, kind, values = (self.expand(v) for v in rest)
                code, _ = self.server.run([self.client, "--set-property", window, name, kind, values])
                if code != 0:
                    raise CaseError("the test client could not set %s on %s" % (name, window))
            else:
                self.start_client(client_name, self.case.later[client_name])
                self.wait_listed()
                self.check_same_ids()
        for file_name, text in step.files.items():
            with open(os.path.join(self.folder, file_name), "w") as f:
                f.write(text)
        before = snapshot(self) if step.unchanged else None
        journal = os.path.join(self.folder, "step%d.journal" % number)
        env = {"PATH": self.server.env["PATH"], "DISPLAY": self.server.display, "TEMBRIAL_BACKEND": "x11",
               "TEMBRIAL_NO_POPUPS": "", "PMSIM_JOURNAL": journal}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        for name, value in step.env.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = self.expand(value)
        if step.parallel:
            self.run_parallel(number, step, env)
            return
        args = [self.expand(a) for a in step.args]
        where = "step %d (%s)" % (number, " ".join(args))
        if step.box:
            env.pop("TEMBRIAL_NO_POPUPS")
        proxy = self.start_proxy(step.proxy, env) if step.proxy else None
        if step.server_signal:
            os.kill(self.xvfb_pid, getattr(signal, "SIG" + step.server_signal))
        program = os.path.join(os.path.dirname(self.program), step.tool) if step.tool else self.program
        proc = subprocess.Popen([program] + args, env=env, cwd=self.folder, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.run_pid = proc.pid
        try:
            if step.box:
                self.close_box(where, proc, table.pick(step.box, self.server.wm))
            if step.kill_when_held:
                # The server is killed while the run waits for an answer that the proxy holds.
                self.proxy_says(proxy, "held")
                os.kill(self.xvfb_pid, signal.SIGKILL)
            out, err = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            raise CaseError("%s: the run did not end in 60 seconds" % where)
        finally:
            # A run that a fault left waiting must not outlive its step.
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            if step.server_signal or self.server_stopped:
                os.kill(self.xvfb_pid, signal.SIGCONT)
                self.server_stopped = False
            if proxy:
                self.stop_proxy(proxy, step.proxy)
        done = subprocess.CompletedProcess(proc.args, proc.returncode, out, err)
        if step.box:
            # The box changes nothing of the output: it is the run's without a box.
            env["TEMBRIAL_NO_POPUPS"] = ""
            quiet = subprocess.run([self.program] + args, env=env, cwd=self.folder, capture_output=True,
                                   stdin=subprocess.DEVNULL, timeout=60)
            # A box whose server stopped ends the run with the lost connection, after that output.
            stopped = table.pick(step.box, self.server.wm) == "stop-server"
            if (done.stdout[:len(quiet.stdout)] if stopped else done.stdout) != quiet.stdout:
                self.faults.append("%s: the output with the box differs from the one without\nwith:    %r\n"
                                   "without: %r" % (where, done.stdout, quiet.stdout))
        exit_code = table.pick(step.exit, self.server.wm)
        if done.returncode != exit_code:
            self.faults.append("%s: expected exit %d, got %d" % (where, exit_code, done.returncode))
        if done.stderr:
            self.faults.append("%s: wrote to stderr: %r" % (where, done.stderr))
        stdout = table.pick(step.stdout, self.server.wm)
        if stdout is not None:
            expected = self.expand(stdout).encode("utf-8")
            if done.stdout != expected:
                self.faults.append("%s: stdout differs\nexpected: %r\nactual:   %r" % (where, expected, done.stdout))
        if step.output is not None:
            ok, seen = step.output.test(self, done.stdout.decode("utf-8", "surrogateescape"))
            if not ok:
                self.faults.append("%s: stdout is not %s; found %r" % (where, step.output.what, seen))
        self.run_checks(where, table.pick(step.checks, self.server.wm), journal)
        if before is not None:
            after = snapshot(self)
            if after != before:
                changed = [k for k in before if before.get(k) != after.get(k)]
                self.faults.append("%s: the X server changed: %s" % (where, changed[:5]))

    def start_proxy(self, fault, env):
        """Our faulty proxy (x11_proxy.py) between the run and the server:
        the run's DISPLAY becomes the proxy's."""
        socket_path = "/tmp/.X11-unix/X" + self.server.display.lstrip(":")
        argv = [sys.executable, os.path.join(HERE, "x11_proxy.py"), "--server", socket_path]
        for key, value in fault.items():
            # A record of the requests is written to the case's folder.
            if key == "record_windows":
                value = os.path.join(self.folder, value)
            argv += ["--" + key.replace("_", "-"), str(value)]
        proxy = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        proxy.said = []
        words = self.proxy_says(proxy, "display")
        self.run_display = env["DISPLAY"] = words[1]
        return proxy

    def proxy_says(self, proxy, word):
        """Reads the proxy's lines until one begins with word; its words."""
        sel = selectors.DefaultSelector()
        sel.register(proxy.stdout, selectors.EVENT_READ)
        deadline = time.monotonic() + 20
        while sel.select(timeout=max(0.0, deadline - time.monotonic())):
            words = proxy.stdout.readline().decode().split()
            if not words:
                break
            proxy.said.append(words[0])
            if words[0] == word:
                return words
        raise CaseError("the proxy never said %r: %s" % (word, proxy.stderr.read1().decode(errors="replace")
                                                          if proxy.poll() is not None else "it runs on"))

    def stop_proxy(self, proxy, fault):
        """Ends the proxy; a fault that it never made tests nothing."""
        try:
            out, err = proxy.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            proxy.kill()
            out, err = proxy.communicate()
        said = proxy.said + out.decode().split()
        wanted = "cut" if "cut_after_requests" in fault else "recorded" if "record_windows" in fault else "held"
        if wanted not in said:
            raise CaseError("the proxy did not make its fault (%s); it said %r %r" % (wanted, out, err))
        self.run_display = self.server.display

    def run_parallel(self, number, step, env):
        """Starts every run of the step at once, as scripts started together
        would, then checks each run and the step's checks."""
        procs = []
        for index, (args, _) in enumerate(step.parallel):
            run_env = dict(env, PMSIM_JOURNAL="step%d.%d.journal" % (number, index + 1))
            procs.append(subprocess.Popen([self.program] + args, env=run_env, cwd=self.folder, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL))
        try:
            for proc, (args, expected) in zip(procs, step.parallel):
                out, err = proc.communicate(timeout=60)
                where = "step %d (%s, one of %d at once)" % (number, " ".join(args), len(procs))
                if proc.returncode != step.exit:
                    self.faults.append("%s: expected exit %d, got %d" % (where, step.exit, proc.returncode))
                if err:
                    self.faults.append("%s: wrote to stderr: %r" % (where, err))
                if out != expected.encode("utf-8"):
                    self.faults.append("%s: stdout differs\nexpected: %r\nactual:   %r" % (where, expected, out))
        except subprocess.TimeoutExpired as timeout:
            raise CaseError("step %d: a run of %s did not end in 60 seconds" % (number, " ".join(timeout.cmd[1:])))
        finally:
            # Runs that a fault left waiting must not outlive their step.
            for proc in procs:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
        self.run_checks("step %d" % number, table.pick(step.checks, self.server.wm),
                        os.path.join(self.folder, "step%d.1.journal" % number))

    def close_box(self, where, proc, how):
        """Waits for the program's message box, sees that the program waits
        for it, and closes it as a user would (how: key, delete, wm-close)."""
        deadline = time.monotonic() + DEADLINE
        box = None
        while box is None and time.monotonic() < deadline and proc.poll() is None:
            for _, window, label in self.server.tree():
                if label.startswith('"%s"' % table.BOX_CAPTION):
                    box = window
            if box is None:
                time.sleep(0.05)
        if box is None:
            self.faults.append("%s: no message box came up (the program %s)" %
                               (where, "ended" if proc.poll() is not None else "runs on"))
            return
        # Closed only once it is up as a user sees it: a manager that has not
        # framed the box yet would take the key or the close request from us.
        deadline = time.monotonic() + DEADLINE
        while proc.poll() is None and not self.box_up(box):
            if time.monotonic() >= deadline:
                self.faults.append("%s: the message box did not come up in full (mapped, managed)" % where)
                return
            time.sleep(0.05)
        if proc.poll() is not None:
            self.faults.append("%s: the program did not wait for its message box" % where)
        if how == "stop-server":
            # A server that stops while the box waits for its user: the run
            # gives up once the server no longer answers.
            os.kill(self.xvfb_pid, signal.SIGSTOP)
            self.server_stopped = True
            return
        code, _ = self.server.run([self.client, "--send", "%x" % box, how])
        if code != 0:
            raise CaseError("the test client could not send %s to the box" % how)
        try:
            proc.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.faults.append("%s: the box did not close on %s" % (where, how))
            proc.kill()
            return
        if self.server.geometry(box) is not None:
            self.faults.append("%s: the box window is still there after the program ended" % where)

    def box_up(self, box):
        """The box is mapped; under a manager it carries WM_STATE Normal, and
        an EWMH manager lists it among its clients."""
        if self.server.wm == "none":
            return (self.server.geometry(box) or [None] * 7)[6] == "IsViewable"
        if self.server.wm_state(box) != "Normal":
            return False
        return self.server.wm not in table.EWMH or box in (self.server.numbers("root", "_NET_CLIENT_LIST") or [])

    def run_checks(self, where, checks, journal):
        """The step's checks in order; a check that nothing happened comes
        only once everything sent before it has arrived."""
        settled = False
        for check in checks:
            if check.settled and not settled:
                self.settle()
                settled = True
            self.check(where, check, journal)

    def settle(self):
        """Waits until what the run sent has been carried out: a round trip
        through the window manager (it frames a probe window only after the
        requests that came before), then a marker to each running client,
        which logs it after every event that reached it earlier."""
        if self.server.wm != "none":
            code, _ = self.server.run([self.client, "--wait-manager", str(DEADLINE)])
            if code != 0:
                raise CaseError("the window manager did not frame a probe window in %d seconds" % DEADLINE)
        for client_name, proc in self.processes.items():
            if client_name not in self.logs or proc.poll() is not None:
                continue
            lines = self.case.clients.get(client_name, self.case.later.get(client_name, []))
            names = [line.split()[0] for line in lines]
            window = next((self.windows[n] for n in names if n in self.windows and n not in self.parents
                           and self.server.geometry(self.windows[n]) is not None), None)
            if window is None:
                continue
            code, _ = self.server.run([self.client, "--send", "%x" % window, "mark"])
            if code != 0:
                raise CaseError("the test client could not send a marker to client %s" % client_name)
            deadline = time.monotonic() + DEADLINE
            while "mark" not in self.log_since_mark(client_name):
                if time.monotonic() >= deadline:
                    raise CaseError("client %s did not log the marker" % client_name)
                time.sleep(0.05)

    def check(self, where, check, journal):
        """One check, retried until its deadline: the window manager may carry
        a request out after the program has ended."""
        deadline = time.monotonic() + (0 if check.at_once else DEADLINE)
        while True:
            ok, seen = check.test(self, journal)
            if ok:
                return
            if time.monotonic() >= deadline:
                self.faults.append("%s: %s; found %s" % (where, check.what, seen))
                return
            time.sleep(0.05)


class SkipCase(Exception):
    """The case needs something that this machine lacks."""


def free_display():
    """A display number that no server on this machine serves."""
    for number in range(90, 400):
        if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
            return ":%d" % number
    raise CaseError("no free display number")


def snapshot(run):
    """The server's visible state of the case's windows and the root: every
    property and the geometry, for "the run changed nothing"."""
    state = {}
    for name, window in run.windows.items():
        code, out = run.server.run(["xprop", "-id", str(window)])
        state[name + " properties"] = out
        state[name + " geometry"] = run.server.geometry(window)
    code, out = run.server.run(["xprop", "-root"])
    state["root"] = out
    return state


def main(argv):
    if argv[1:] == ["--list"]:
        for case in table.CASES:
            for wm in case.wms:
                print(case.name, wm)
        return 0
    import argparse
    parser = argparse.ArgumentParser()
    for flag in ("--state", "--wm", "--program", "--client"):
        parser.add_argument(flag, required=True)
    parser.add_argument("case")
    opts = parser.parse_args(argv[1:])
    cases = {c.name: c for c in table.CASES}
    if opts.case not in cases:
        print("x11_case: no case %s" % opts.case, file=sys.stderr)
        return 2
    case = cases[opts.case]
    try:
        with open(os.path.join(opts.state, "display")) as f:
            display = f.read().strip()
    except OSError:
        print("x11_case: the server of %s is not running (%s)" % (opts.wm, opts.state), file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory(prefix="tembrial-x11-") as folder:
        own = os.path.join(folder, "server")
        if case.own_server:
            # A server of the case's own, which it may stop or kill by its pid.
            started = subprocess.run(["bash", os.path.join(HERE, "xserver.sh"), "start", own, "none", opts.client],
                                     capture_output=True, timeout=90)
            if started.returncode != 0:
                print("x11_case: the case's own server did not start: %s" % started.stderr.decode(errors="replace"),
                      file=sys.stderr)
                return 1
            with open(os.path.join(own, "display")) as f:
                display = f.read().strip()
        server = Server(display, opts.wm)
        run = Run(case, server, opts.program, opts.client, folder)
        if case.own_server:
            with open(os.path.join(own, "xvfb.pid")) as f:
                run.xvfb_pid = int(f.read())
        try:
            run.start_clients()
            for number, step in enumerate(case.steps, 1):
                run.run_step(number, step)
        except SkipCase as skip:
            print("x11_case: skipped: %s" % skip)
            return 77
        except CaseError as error:
            run.faults.append(str(error))
        finally:
            run.stop_clients()
            if case.own_server:
                try:
                    os.kill(run.xvfb_pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass
                subprocess.run(["bash", os.path.join(HERE, "xserver.sh"), "stop", own], capture_output=True, timeout=60)
        for client_name, log in run.logs.items():
            if os.path.exists(log) and run.faults:
                with open(log, errors="replace") as f:
                    run.faults.append("log of %s:\n%s" % (client_name, f.read()))
        for journal in sorted(p for p in os.listdir(folder) if p.endswith(".journal")):
            if run.faults:
                with open(os.path.join(folder, journal), errors="replace") as f:
                    run.faults.append("%s:\n%s" % (journal, f.read()))
    if run.faults:
        print("\n".join(run.faults), file=sys.stderr)
        return 1
    print("x11_case: %s under %s holds" % (case.name, opts.wm))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
