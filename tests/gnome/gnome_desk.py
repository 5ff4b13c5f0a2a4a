#!/usr/bin/env python3
"""The GNOME test bed: a headless GNOME Shell of the case's own, on a private
session bus and a private system bus, with its own HOME and XDG folders,
TEMBRIAL's extension (when wanted) and the test bed's own extension enabled
through gsettings before the start. The test bed's extension shares no code
with ours: it leaves the overview and turns the shell's unsafe mode on, so
that the tests read every result back through org.gnome.Shell.Eval.

Run inside tests/support/in-namespace.sh (mount, network and PID namespaces with a
private /tmp). Two ways to use it:

1. As the launcher of a command, which runs inside the session:

    tests/support/in-namespace.sh python3 gnome_desk.py --extensions BUILD/gnome-shell [--xwayland]
        [--without-ours] [--wayland-client CLIENT] -- COMMAND [ARGS...]

   COMMAND runs with WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS,
   DBUS_SYSTEM_BUS_ADDRESS, HOME, XDG_* (and DISPLAY with --xwayland, where
   the shell starts Xwayland) of the session; the launcher's exit code is
   COMMAND's (77 when the machine lacks gnome-shell, 1 when the session did
   not come up). Inside, `python3 gnome_desk.py eval JS` prints the JSON of
   JS evaluated in the shell, `python3 gnome_desk.py windows` the windows as
   the test bed reads them (JSON, top first).

2. As a module, from a case runner: Desk(extensions=...).start(...), then
   desk.eval(js), desk.windows(), desk.wayland_client(...), desk.foot(...),
   desk.mousepad(...), desk.x11_client(...), desk.run(program, ...), and
   desk.stop() at the end, which stops by pid every process that the session
   started, the services that the buses activated among them.

BUILD/gnome-shell is the build's folder of the extension's forms (43/<uuid>
and 45/<uuid>); the desk installs the form of this gnome-shell.
"""

import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desk_case import Fault, Skip, read_line, wait_line, wait_until  # noqa: E402

OURS = "tembrial-windows@tembrial.org"
TEST_BED = "tembrial-test-bed@tembrial.org"
TEST_BED_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "test-extension")
SCREEN = (1280, 1024)
WAYLAND_DISPLAY = "wl-gnome"
ROOT = "/tmp/gnome"  # HOME, the XDG folders, the logs and the buses' files

# A bus of the case's own: the session's activatable services (dconf-service
# for gsettings, and whatever the shell and the clients ask for), all of them
# children of this bus, stopped by pid at the end.
SESSION_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=%s</listen><auth>EXTERNAL</auth>
<standard_session_servicedirs/>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/><allow receive_sender="*"/><allow user="*"/></policy></busconfig>
"""
# The system bus: nothing on it and nothing activated, but gnome-shell 43
# exits at start without one. A name that is not there is refused at once.
SYSTEM_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><listen>unix:path=%s</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*"/><allow own="*"/><allow receive_sender="*"/>
<allow user="*"/></policy></busconfig>
"""

# The test bed's reader of the windows, evaluated in the shell: every window
# that the shell manages, top first, with the facts that the tests compare.
READER = r"""
(() => {
  const Meta = imports.gi.Meta;
  const all = global.get_window_actors().map(a => a.meta_window);
  return global.display.sort_windows_by_stacking(all).reverse().map(w => {
    const r = w.get_frame_rect(), owner = w.get_transient_for();
    return {id: String(w.get_id()), title: w.get_title(), wm_class: w.get_wm_class(), pid: w.get_pid(),
            type: w.get_window_type(), override: w.is_override_redirect(),
            owner: owner ? String(owner.get_id()) : "0", x: r.x, y: r.y, w: r.width, h: r.height,
            minimized: w.minimized, maximized: w.get_maximized(), focus: w.has_focus(), above: w.is_above(),
            fullscreen: w.is_fullscreen(), attention: w.demands_attention, urgent: w.urgent,
            can_minimize: w.can_minimize(), can_maximize: w.can_maximize(),
            x11: w.get_client_type() === Meta.WindowClientType.X11, description: w.get_description()};
  });
})()
"""


def shell_major():
    """The major version of this machine's gnome-shell, or None."""
    if shutil.which("gnome-shell") is None:
        return None
    out = subprocess.run(["gnome-shell", "--version"], capture_output=True, timeout=30).stdout.decode()
    m = re.search(r"GNOME Shell (\d+)", out)
    return int(m.group(1)) if m else None


def become_subreaper():
    """Makes the processes that the session orphans (a service whose launcher
    ended, a forked daemon) children of this one, so that stop() finds them."""
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_CHILD_SUBREAPER = 36
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def descendants(root):
    """The pids of every living process below root, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = open("/proc/%s/stat" % entry).read()
        except OSError:
            continue
        # The command's name is in parentheses and may hold anything: the fields after its last ')'.
        fields = stat[stat.rfind(")") + 2:].split()
        if fields[0] != "Z":
            children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def command_of(pid):
    try:
        return open("/proc/%d/cmdline" % pid, "rb").read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


class Desk:
    """One headless GNOME Shell on private buses, its clients, and the program's runs."""

    def __init__(self, extensions=None, wayland_client=None, x11_client=None, inside=False):
        """inside: in a session that runs already (the helpers of a COMMAND),
        whose environment this process has."""
        self.extensions = extensions
        self.wayland_client_program = wayland_client
        self.x11_client_program = x11_client
        self.processes = []
        self.buses = []
        self.shell = None
        self.shell_log = os.path.join(ROOT, "shell.log")
        self.stopped = []  # (pid, command) of every process stop() ended
        self.env = {k: os.environ[k] for k in ("PATH", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS") if k in os.environ}
        if inside:
            self.env = dict(os.environ)

    # --- the session -------------------------------------------------------
    def start(self, xwayland=False, ours=True):
        """Starts the buses and the shell; returns once the shell answers,
        the overview is left and (ours) our object is on the bus."""
        for tool in ("gnome-shell", "dbus-daemon", "gdbus", "gsettings"):
            if shutil.which(tool) is None:
                raise Skip(tool + " is not installed")
        major = shell_major()
        if major is None:
            raise Skip("the version of gnome-shell is unknown")
        form = "43" if major < 45 else "45"
        become_subreaper()
        home = os.path.join(ROOT, "home")
        folders = {"HOME": home, "XDG_CONFIG_HOME": home + "/.config", "XDG_DATA_HOME": home + "/.local/share",
                   "XDG_CACHE_HOME": home + "/.cache", "XDG_STATE_HOME": home + "/.local/state",
                   "XDG_RUNTIME_DIR": os.path.join(ROOT, "run")}
        for path in folders.values():
            os.makedirs(path, mode=0o700, exist_ok=True)
        self.env.update(folders)
        self.env.update(XDG_DATA_DIRS="/usr/local/share:/usr/share", XDG_CONFIG_DIRS="/etc/xdg",
                        XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.start_bus("session", SESSION_BUS)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.start_bus("system", SYSTEM_BUS)

        # The extensions, in the form of this shell, enabled before the start.
        target = os.path.join(folders["XDG_DATA_HOME"], "gnome-shell", "extensions")
        os.makedirs(target, exist_ok=True)
        enabled = [TEST_BED]
        shutil.copytree(os.path.join(TEST_BED_DIR, form), os.path.join(target, TEST_BED))
        if ours:
            if self.extensions is None:
                raise Fault("no folder of the extension's forms was given")
            shutil.copytree(os.path.join(self.extensions, form, OURS), os.path.join(target, OURS))
            enabled.append(OURS)
        self.gsettings("set", "org.gnome.shell", "enabled-extensions", str(enabled))
        self.gsettings("set", "org.gnome.shell", "disable-user-extensions", "false")
        # No welcome tour over the first session's windows.
        self.gsettings("set", "org.gnome.shell", "welcome-dialog-last-shown-version", "'999'")

        argv = ["gnome-shell", "--headless", "--wayland", "--virtual-monitor", "%dx%d" % SCREEN,
                "--wayland-display", WAYLAND_DISPLAY]
        if not xwayland:
            argv.append("--no-x11")
        log = open(self.shell_log, "w")
        started = time.monotonic()
        self.shell = subprocess.Popen(argv, env=self.env, stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        wait_until("the shell to answer Eval", lambda: self.shell_alive() and self.try_eval("true") is True, 60)
        self.started_in = time.monotonic() - started
        wait_until("the shell to leave the overview",
                   lambda: self.eval("!imports.ui.main.layoutManager._startingUp && "
                                     "!imports.ui.main.overview.visible"), 30)
        self.env["WAYLAND_DISPLAY"] = WAYLAND_DISPLAY
        if xwayland:
            self.env["DISPLAY"] = wait_until("the shell's X display", self.x_display, 30)
            # Xwayland takes the clients that hold the cookie of mutter's file.
            self.env["XAUTHORITY"] = wait_until("the shell's X authority file", lambda: next(
                (os.path.join(folders["XDG_RUNTIME_DIR"], n) for n in sorted(os.listdir(folders["XDG_RUNTIME_DIR"]))
                 if n.startswith(".mutter-Xwaylandauth.")), None), 30)
        if ours:
            wait_until("our extension's object on the bus",
                       lambda: self.gdbus("/org/tembrial/Windows", "org.tembrial.Windows.Version")[0] == 0, 30)

    def start_bus(self, kind, config):
        path = os.path.join(ROOT, "run", kind + "_bus")
        conf = os.path.join(ROOT, kind + "-bus.conf")
        with open(conf, "w") as f:
            f.write(config % path)
        bus = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + conf, "--print-address"],
                               stdout=subprocess.PIPE, stderr=open(os.path.join(ROOT, kind + "-bus.log"), "w"),
                               env=self.env)
        self.buses.append(bus.pid)
        address = read_line(bus.stdout, "the private %s bus" % kind).decode().strip()
        if not address:
            raise Fault("the private %s bus did not start" % kind)
        return address

    def gsettings(self, *args):
        done = subprocess.run(["gsettings"] + list(args), env=self.env, capture_output=True, timeout=30)
        if done.returncode != 0:
            raise Fault("gsettings %s: %s" % (" ".join(args), done.stderr.decode(errors="replace")))

    def shell_alive(self):
        if self.shell.poll() is not None:
            raise Fault("gnome-shell ended with %s" % self.shell.returncode)
        return True

    def x_display(self):
        """The X display that the shell serves (":N"), once its socket is there."""
        sockets = "/tmp/.X11-unix"
        names = sorted(n for n in os.listdir(sockets) if re.match(r"X\d+$", n)) if os.path.isdir(sockets) else []
        return ":" + names[0][1:] if names else None

    def stop(self):
        """Ends every process below this one by pid: the clients, the shell
        (and the Xwayland it started), the services that the buses activated
        (dconf-service, gvfsd and its kin, xdg-permission-store,
        at-spi-bus-launcher and its dbus-daemon, at-spi2-registryd, the
        shell's notifications), the buses last; SIGKILL what outlives 10 s."""
        me = os.getpid()
        buses = self.buses
        for wave in ("session", "buses"):
            pids = [p for p in descendants(me) if (p in buses) == (wave == "buses")]
            commands = {p: command_of(p) for p in pids}
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGCONT)
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
            end = time.monotonic() + 10
            while time.monotonic() < end and any(p in descendants(me) for p in pids):
                self.reap()
                time.sleep(0.05)
            for pid in pids:
                if pid in descendants(me):
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
            self.stopped += [(p, commands[p]) for p in pids]
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and descendants(me):
            self.reap()
            time.sleep(0.05)
        self.reap()

    @staticmethod
    def reap():
        """Collects the ended children, ours and the orphans this process adopted."""
        while True:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return

    # --- the shell's answers, independent of our extension ----------------
    def gdbus(self, path, method, *args, dest="org.gnome.Shell", timeout=30):
        """gdbus call on the session bus: (exit code, stdout, stderr)."""
        done = subprocess.run(["gdbus", "call", "--session", "-d", dest, "-o", path, "-m", method, "--"] +
                              [str(a) for a in args], env=self.env, capture_output=True, timeout=timeout)
        return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")

    def try_eval(self, js):
        """The value of js evaluated in the shell, or None when the shell does not evaluate it."""
        code, out, _ = self.gdbus("/org/gnome/Shell", "org.gnome.Shell.Eval", js)
        if code != 0:
            return None
        from gi.repository import GLib
        ok, text = GLib.Variant.parse(None, out.strip(), None, None).unpack()
        if not ok:
            return None
        return json.loads(text) if text else None

    def eval(self, js):
        """The value of js evaluated in the shell (its JSON, decoded); a Fault when it throws."""
        code, out, err = self.gdbus("/org/gnome/Shell", "org.gnome.Shell.Eval", js)
        if code != 0:
            raise Fault("Eval did not answer: " + err)
        from gi.repository import GLib
        ok, text = GLib.Variant.parse(None, out.strip(), None, None).unpack()
        if not ok:
            raise Fault("Eval of %r failed: %s" % (js[:200], text))
        return json.loads(text) if text else None

    def windows(self):
        """Every window that the shell manages, top first, as the test bed reads them."""
        return self.eval(READER)

    def window(self, title):
        """The window of that title, or None."""
        return next((w for w in self.windows() if w["title"] == title), None)

    # --- clients -----------------------------------------------------------
    def spawn(self, argv, env=None, **kw):
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        p = subprocess.Popen(argv, env=dict(self.env, **(env or {})), stdin=subprocess.DEVNULL, **kw)
        self.processes.append(p)
        return p

    def wait_ready(self, proc, what):
        """Reads proc's stdout until its "ready" line (our test clients), bounded."""
        wait_line(proc, b"ready", what)

    def wayland_client(self, *windows, parents=(), log="/tmp/gnome/client.log"):
        """Our Wayland test client with (name, title, app id) windows, each
        (child, parent) of parents a child of the other; returns once the
        shell shows them all."""
        if self.wayland_client_program is None:
            raise Skip("the Wayland test client is not built")
        argv = [self.wayland_client_program, "--log", log]
        for child, parent in parents:
            argv += ["--parent", child, parent]
        for window in windows:
            argv += list(window)
        p = self.spawn([os.fsencode(a) for a in argv], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.wait_ready(p, "the Wayland test client")
        for _, title, _ in windows:
            wait_until("the window " + title, lambda: self.window(title))
        return p

    def x11_client(self, *lines, log="/tmp/gnome/x11client.log"):
        """Our X11 test client through Xwayland, lines as its descriptions."""
        if self.x11_client_program is None:
            raise Skip("the X11 test client is not built")
        if "DISPLAY" not in self.env:
            raise Fault("the session has no X display: start(xwayland=True)")
        p = self.spawn([self.x11_client_program, "--log", log] + list(lines), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
        self.wait_ready(p, "the X11 test client")
        return p

    def foot(self, title, app_id="foot"):
        """foot, a Wayland terminal, titled so; returns once the shell shows it."""
        if shutil.which("foot") is None:
            raise Skip("foot is not installed")
        # The shell in it ends well when foot, closing, ends it: foot's exit is then 0.
        p = self.spawn(["foot", "--app-id", app_id, "--title", title, "sh", "-c",
                        "trap 'exit 0' HUP TERM; sleep 600 & wait"])
        wait_until("foot's window", lambda: self.window(title), 30)
        return p

    def mousepad(self, name):
        """mousepad (GTK3) on Wayland with the file /tmp/gnome/NAME; returns
        (the process, its window's title) once the shell shows the window."""
        if shutil.which("mousepad") is None:
            raise Skip("mousepad is not installed")
        path = os.path.join(ROOT, name)
        with open(path, "w") as f:
            f.write("text\n")
        known = {w["id"] for w in self.windows()}
        p = self.spawn(["mousepad", "--disable-server", path], env={"GDK_BACKEND": "wayland"})
        found = wait_until("mousepad's window", lambda: next(
            (w for w in self.windows() if w["id"] not in known and name in (w["title"] or "")), None), 30)
        return p, found["title"]

    # --- the program -------------------------------------------------------
    def run(self, argv, env=None, timeout=60):
        """Runs a program in the session: (exit code, stdout, stderr) as text."""
        use = dict(self.env, **(env or {}))
        use = {k: v for k, v in use.items() if v is not None}
        done = subprocess.run(argv, env=use, capture_output=True, timeout=timeout)
        return (done.returncode, done.stdout.decode("utf-8", "surrogateescape"),
                done.stderr.decode("utf-8", "surrogateescape"))


def launch(argv):
    """The launcher: the session, COMMAND in it, the session's end; COMMAND's exit code."""
    import argparse
    parser = argparse.ArgumentParser(prog="gnome_desk.py")
    parser.add_argument("--extensions", help="the build's folder of the extension's forms (BUILD/gnome-shell)")
    parser.add_argument("--xwayland", action="store_true", help="the shell starts Xwayland (DISPLAY)")
    parser.add_argument("--without-ours", action="store_true", help="the shell without TEMBRIAL's extension")
    parser.add_argument("--wayland-client", help="our Wayland test client, for desk.wayland_client")
    parser.add_argument("--x11-client", help="our X11 test client, for desk.x11_client")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args(argv)
    desk = Desk(args.extensions, args.wayland_client, args.x11_client)
    try:
        desk.start(xwayland=args.xwayland, ours=not args.without_ours)
        env = dict(desk.env, GNOME_DESK_LOG=desk.shell_log)
        return subprocess.run(args.command, env=env).returncode
    except Skip as skip:
        print("skipped: %s" % skip, file=sys.stderr)
        return 77
    except Fault as fault:
        print("FAULT: %s\n%s ends:\n%s" % (fault, desk.shell_log, tail(desk.shell_log)), file=sys.stderr)
        return 1
    finally:
        desk.stop()


def tail(path, size=3000):
    try:
        return open(path, errors="replace").read()[-size:]
    except OSError:
        return ""


def main(argv):
    # Inside a session: the helpers that a shell script calls.
    if argv[:1] == ["eval"] and len(argv) == 2:
        print(json.dumps(Desk(inside=True).eval(argv[1])))
        return 0
    if argv == ["windows"]:
        print(json.dumps(Desk(inside=True).windows()))
        return 0
    return launch(argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
