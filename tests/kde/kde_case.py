#!/usr/bin/env python3
"""Runs one KDE case: a private session bus, a headless KWin of its own
(kwin_wayland --virtual, with Xwayland), clients on it (weston-terminal, a
GTK3 program on Wayland, our X11 test client through Xwayland), the built
program against them, and every result read back independently, never
through the program: by a KWin script of this file's own, which prints the
windows' facts into KWin's log, and by getWindowInfo through gdbus.

    kde_case.py --list                               the case names
    kde_case.py --program TEMBRIAL --x11-client CLIENT CASE

Run inside tests/support/in-namespace.sh: the /tmp and XDG_RUNTIME_DIR are the case's own.
Exit 0 when the case holds, 1 with the faults on stderr, 77 when the machine
lacks a program that the case needs.
"""

import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

# The harness that the cases on a real desktop share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desk_case  # noqa: E402
from desk_case import RUNTIME, Fault, Skip, registrar, run_case, wait_until  # noqa: E402

SCREEN = (1280, 1024)
CASES = {}
case = registrar(CASES)


# The test's own reader of KWin's windows: a script that prints one line per
# normal window or dialog into KWin's log. It shares nothing with the backend.
READER = r"""
var list = workspace.clientList ? workspace.clientList() : workspace.windowList();
var out = [];
for (var i = 0; i < list.length; ++i) {
  var w = list[i];
  if (!(w.normalWindow || w.dialog)) continue;
  var g = w.frameGeometry;
  out.push({uuid: String(w.internalId), caption: String(w.caption), pid: w.pid, stack: w.stackingOrder,
            x: g.x, y: g.y, w: g.width, h: g.height, minimized: w.minimized, active: w.active,
            above: w.keepAbove, attention: w.demandsAttention, owner: w.transientFor ? String(w.transientFor.internalId) : "",
            cls: String(w.resourceClass)});
}
print("READER@MARK@ " + JSON.stringify(out));
"""


class Desk:
    """One private bus, one headless KWin, its clients, and the program's runs."""

    def __init__(self, program, x11_client):
        self.program = program
        self.x11_client_program = x11_client
        self.processes = []
        self.bus = None
        self.kwin = None
        self.reads = 0
        self.env = {k: os.environ[k] for k in ("PATH", "HOME", "XDG_RUNTIME_DIR", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS")
                    if k in os.environ}

    # --- the bus and KWin ----------------------------------------------------
    def start_bus(self):
        # A bus of the case's own with the session's policy and no activatable
        # services: nothing is started on it that the case did not start.
        config = "/tmp/bus.conf"
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" '
                    '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    '<busconfig><type>session</type><listen>unix:path=/tmp/run/bus</listen>'
                    '<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n')
        self.bus = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + config, "--print-address"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.env)
        address = desk_case.read_line(self.bus.stdout, "the private bus").decode().strip()
        if not address:
            raise Fault("the private bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def start(self, xwayland=True):
        for tool in ("kwin_wayland", "dbus-daemon", "gdbus"):
            if shutil.which(tool) is None:
                raise Skip(tool + " is not installed")
        self.start_bus()
        # Debian's binary carries a file capability that exec refuses here; a copy has none.
        shutil.copy("/usr/bin/kwin_wayland", "/tmp/kwin_wayland")
        env = dict(self.env, QT_LOGGING_RULES="kwin_scripting=true", KWIN_XKB_DEFAULT_KEYMAP="1")
        self.kwin_log = "/tmp/kwin.log"
        log = open(self.kwin_log, "w")
        argv = ["/tmp/kwin_wayland", "--virtual", "--width", str(SCREEN[0]), "--height", str(SCREEN[1]),
                "--socket", "wl-kde"]
        if xwayland:
            argv.append("--xwayland")
        self.kwin = subprocess.Popen(argv, env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        wait_until("KWin on the bus", lambda: self.kwin_alive() and self.gdbus_ok(
            "/KWin", "org.kde.KWin.currentDesktop"), 30)
        self.env["WAYLAND_DISPLAY"] = "wl-kde"
        if xwayland:
            display = wait_until("Xwayland's socket", lambda: next(
                (n for n in os.listdir("/tmp/.X11-unix") if n.startswith("X")), None), 30)
            self.env["DISPLAY"] = ":" + display[1:]

    def kwin_alive(self):
        if self.kwin.poll() is not None:
            raise Fault("KWin ended: " + open(self.kwin_log, errors="replace").read()[-2000:])
        return True

    def gdbus(self, path, method, *args, dest="org.kde.KWin"):
        done = subprocess.run(["gdbus", "call", "--session", "-d", dest, "-o", path, "-m", method] + list(args),
                              env=self.env, capture_output=True, timeout=30)
        return done.returncode, done.stdout.decode(errors="replace")

    def gdbus_ok(self, path, method, *args):
        return self.gdbus(path, method, *args)[0] == 0

    def stop(self):
        for p in self.processes + [self.kwin, self.bus]:
            if p is not None and p.poll() is None:
                p.send_signal(signal.SIGCONT)
                p.terminate()
        for p in self.processes + [self.kwin, self.bus]:
            if p is not None:
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()

    # --- independent read-back ---------------------------------------------
    def windows(self):
        """Every normal window and dialog, as the test's own script reads them."""
        self.reads += 1
        mark = "%d-%d" % (os.getpid(), self.reads)
        path = "/tmp/reader-%s.js" % mark
        with open(path, "w") as f:
            f.write(READER.replace("@MARK@", mark))
        name = "reader-" + mark
        code, out = self.gdbus("/Scripting", "org.kde.kwin.Scripting.loadScript", path, name)
        number = re.match(r"\((-?\d+),\)", out.strip())
        if code != 0 or not number or int(number.group(1)) < 0:
            raise Fault("the test's reader did not load: " + out)
        if not self.gdbus_ok("/" + number.group(1), "org.kde.kwin.Script.run"):
            self.gdbus("/Scripting/Script" + number.group(1), "org.kde.kwin.Script.run")
        prefix = "READER%s " % mark

        def line():
            for text in open(self.kwin_log, errors="surrogateescape"):
                at = text.find(prefix)
                if at >= 0:
                    return text[at + len(prefix):].strip()
            return None
        found = wait_until("the test's reader", line)
        self.gdbus("/Scripting", "org.kde.kwin.Scripting.unloadScript", name)
        return json.loads(found)

    def window(self, caption):
        for w in self.windows():
            if w["caption"] == caption:
                return w
        return None

    def maximized(self, uuid):
        code, out = self.gdbus("/KWin", "org.kde.KWin.getWindowInfo", uuid)
        # A boolean, or (KWin 5.27) the mode's bit as a number.
        h = re.search(r"'maximizeHorizontal': <(true|false|\d+)>", out)
        v = re.search(r"'maximizeVertical': <(true|false|\d+)>", out)
        if code != 0 or not h or not v:
            raise Fault("getWindowInfo gave no maximized state: " + out)
        return h.group(1) not in ("false", "0"), v.group(1) not in ("false", "0")

    def loaded_scripts(self):
        """The scripts that KWin serves on the bus: its numbered objects."""
        code, out = self.gdbus("/", "org.freedesktop.DBus.Introspectable.Introspect")
        return re.findall(r'<node name=\\"(\d+)\\"', out) + re.findall(r"<node name=\"(\d+)\"", out)

    @staticmethod
    def pm_place(w):
        """The place that PM gives a window that KWin draws without decoration."""
        return (w["x"], SCREEN[1] - w["y"] - w["h"], w["w"], w["h"])

    # --- clients -------------------------------------------------------------
    def spawn(self, argv, env=None, **kw):
        p = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, **kw)
        self.processes.append(p)
        return p

    def weston_terminal(self, title):
        if shutil.which("weston-terminal") is None:
            raise Skip("weston-terminal is not installed")
        # weston-terminal takes no title; its shell sets it with the escape sequence.
        p = self.spawn(["weston-terminal", "--shell=/tmp/wt-shell.sh"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL) if self.write_shell(title) else None
        return p, wait_until("weston-terminal's window", lambda: self.window(title))

    def write_shell(self, title):
        with open("/tmp/wt-shell.sh", "w") as f:
            f.write("#!/bin/sh\nprintf '\\033]2;%s\\007'\nexec sleep 600\n" % title)
        os.chmod("/tmp/wt-shell.sh", 0o755)
        return True

    def gtk(self, title):
        program = shutil.which("yad") or shutil.which("zenity")
        if program is None:
            raise Skip("neither yad nor zenity is installed")
        env = dict(self.env, GDK_BACKEND="wayland", NO_AT_BRIDGE="1")
        argv = [program, "--title", title, "--text", "a GTK3 window"]
        argv += ["--no-buttons"] if program.endswith("yad") else ["--info"]
        p = self.spawn(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return p, wait_until("the GTK window", lambda: self.window(title))

    def x11_client(self, *lines, log="/tmp/x11client.log"):
        """Our X11 test client through Xwayland; lines as its descriptions."""
        p = self.spawn([self.x11_client_program, "--log", log] + list(lines), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
        desk_case.wait_line(p, b"ready", "the X11 test client")
        return p

    # --- the program ---------------------------------------------------------
    def run(self, *args, env=None, timeout=30):
        use = dict(env if env is not None else self.env, TEMBRIAL_NO_POPUPS="1")
        start = time.monotonic()
        done = subprocess.run([self.program] + list(args), env=use, capture_output=True, timeout=timeout)
        self.last_time = time.monotonic() - start
        return done.returncode, done.stdout.decode("utf-8", "surrogateescape"), done.stderr.decode(errors="replace")

    def kde(self, *args):
        return self.run(*args, env=dict(self.env, TEMBRIAL_BACKEND="kde"))


def expect(what, got, wanted):
    if got != wanted:
        raise Fault("%s: wanted %r, got %r" % (what, wanted, got))


def dump_entries(out):
    """The DUMP+ report as {title: (handle, owner, place, states)}."""
    entries, current = {}, None
    for line in out.splitlines():
        m = re.match(r'Window \(0x([0-9A-F]{8}), (Not owned|    owned)\): "(.*)"$', line)
        if m:
            current = {"handle": int(m.group(1), 16), "owner": None}
            entries[m.group(3)] = current
            continue
        m = re.match(r"\t\* Owner  : 0x([0-9A-F]{8})$", line)
        if m and current is not None:
            current["owner"] = int(m.group(1), 16)
        m = re.match(r"\t\* Posn   : \((-?\d+),(-?\d+)\), Size: \((-?\d+),(-?\d+)\)(.*)\.$", line)
        if m and current is not None:
            current["place"] = tuple(int(m.group(i)) for i in range(1, 5))
            current["states"] = m.group(5)
    return entries


# --- cases -------------------------------------------------------------------

@case
def dump(desk):
    """Handles the same in two runs, titles, owners, places, sizes and states
    of a Wayland terminal, a GTK3 window and X11 windows through Xwayland."""
    desk.start()
    desk.weston_terminal("Wayland Terminal One")
    desk.gtk("GTK Dialog \u00e9")
    # A title that would break out of a script's string, were it ever written into one.
    hostile = "X11 \"');callDBus(\\ `${x}` */"
    desk.x11_client("A title=X11\\x20Owner x=40 y=50 w=300 h=200", "B owner=A title=X11\\x20Owned w=150 h=90",
                    "C title=X11\\x20\"');callDBus(\\\\\\x20`${x}`\\x20*/ x=500 y=500 w=100 h=50")
    wait_until("the X11 windows", lambda: desk.window("X11 Owned") and desk.window(hostile))
    code, first, err = desk.kde("!DUMP+", "*")
    expect("DUMP+'s exit code (stderr %s)" % err, code, 0)
    code, second, _ = desk.kde("!DUMP+", "*")
    expect("the second DUMP+'s exit code", code, 0)
    a, b = dump_entries(first), dump_entries(second)
    for title in ("Wayland Terminal One", "GTK Dialog \u00e9", "X11 Owner", "X11 Owned", hostile):
        if title not in a:
            raise Fault("DUMP+ does not list %r:\n%s" % (title, first))
        expect("the handle of %r in two runs" % title, b[title]["handle"], a[title]["handle"])
    expect("the owner of the X11 dialog", a["X11 Owned"]["owner"], a["X11 Owner"]["handle"])
    expect("the owner of the X11 owner", a["X11 Owner"]["owner"], None)
    facts = {w["caption"]: w for w in desk.windows()}
    for title in a:
        if title in facts:
            expect("the place of %r" % title, a[title]["place"], Desk.pm_place(facts[title]))
            expect("the states of %r" % title, a[title]["states"], "" if facts[title]["active"] else ", DEACTIVE")
    # Top first: KWin's stacking numbers fall down the list.
    order = [t for t in re.findall(r'^Window \(0x[0-9A-F]{8}, [^)]*\): "(.*)"$', first, re.M) if t in facts]
    expect("the order, top first", order, sorted(order, key=lambda t: -facts[t]["stack"]))
    # Without the all-windows flag the owned dialog is not listed.
    code, plain, _ = desk.kde("DUMP", "X11*")
    expect("DUMP X11*: the unowned ones", sorted(dump_entries(plain)), sorted(["X11 Owner", hostile]))


@case
def states(desk):
    """MINIMIZE, RESTORE, MAXIMIZE and RESTORE on a Wayland and an X11
    window, each read back by the test's reader and by getWindowInfo, and the
    states as DUMP+ shows them."""
    desk.start()
    desk.weston_terminal("Term States")
    desk.x11_client("A title=X11\\x20States x=40 y=50 w=300 h=200")
    wait_until("the X11 window", lambda: desk.window("X11 States"))
    for title in ("Term States", "X11 States"):
        expect("MINIMIZE", desk.kde("MINIMIZE", title)[:2], (0, 'MINIMIZE sent to "%s"\n' % title))
        wait_until("%s minimized" % title, lambda: desk.window(title)["minimized"])
        code, out, _ = desk.kde("DUMP+", title)
        if ", MINIMIZED" not in out:
            raise Fault("DUMP+ of a minimized window: " + out)
        expect("RESTORE", desk.kde("RESTORE", title)[0], 0)
        wait_until("%s shown again" % title, lambda: not desk.window(title)["minimized"])
        expect("MAXIMIZE", desk.kde("MAXIMIZE", title)[:2], (0, 'MAXIMIZE sent to "%s"\n' % title))
        uuid = desk.window(title)["uuid"]
        expect("maximized as getWindowInfo says", desk.maximized(uuid), (True, True))
        code, out, _ = desk.kde("DUMP+", title)
        if ", MAXIMIZED" not in out:
            raise Fault("DUMP+ of a maximized window: " + out)
        expect("RESTORE from maximized", desk.kde("RESTORE", title)[0], 0)
        expect("restored as getWindowInfo says", desk.maximized(uuid), (False, False))


@case
def places(desk):
    """MOVE puts the bottom left corner at PM's (x, y); SIZE keeps that
    corner; both read back by the test's reader, then by DUMP+. The X11
    client takes any size; the terminal takes whole cells, the nearest."""
    desk.start()
    desk.weston_terminal("Term Places")
    desk.x11_client("A title=X11\\x20Places x=40 y=50 w=300 h=200")
    wait_until("the X11 window", lambda: desk.window("X11 Places"))
    for title, cell in (("X11 Places", 0), ("Term Places", 30)):
        expect("MOVE", desk.kde("MOVE", title, "100", "150")[:2], (0, 'MOVE sent to "%s"\n' % title))
        w = desk.window(title)
        expect("the place after MOVE", Desk.pm_place(w)[:2], (100, 150))
        expect("SIZE", desk.kde("SIZE", title, "420", "260")[:2], (0, 'SIZE sent to "%s"\n' % title))
        place = Desk.pm_place(desk.window(title))
        expect("the corner after SIZE", place[:2], (100, 150))
        if abs(place[2] - 420) > cell or abs(place[3] - 260) > cell:
            raise Fault("the size after SIZE of %r: %r" % (title, place[2:]))
        entry = dump_entries(desk.kde("DUMP+", title)[1])[title]
        expect("DUMP+ after MOVE and SIZE", entry["place"], place)


@case
def focus_and_marks(desk):
    """SETFOCUS, FLASH ON and OFF, SYSMODAL ON and OFF, read back."""
    desk.start()
    desk.weston_terminal("Term Focus")
    desk.gtk("GTK Focus")
    other = "GTK Focus" if desk.window("Term Focus")["active"] else "Term Focus"
    expect("SETFOCUS", desk.kde("SETFOCUS", other)[:2], (0, 'SETFOCUS sent to "%s"\n' % other))
    wait_until("%s active" % other, lambda: desk.window(other)["active"])
    back = "Term Focus" if other == "GTK Focus" else "GTK Focus"
    expect("FLASH ON", desk.kde("FLASH", back, "ON")[0], 0)
    expect("demands attention", desk.window(back)["attention"], True)
    expect("FLASH OFF", desk.kde("FLASH", back, "OFF")[0], 0)
    expect("no longer demands attention", desk.window(back)["attention"], False)
    code, out, _ = desk.kde("FLASH", other, "ON")
    expect("FLASH ON of the active window", (code, out),
           (100, 'FLASH sent to "%s", FAILED ((0x500B)KWin draws no attention to the active window)\n' % other))
    expect("SYSMODAL ON", desk.kde("SYSMODAL", back, "ON")[0], 0)
    expect("kept above", desk.window(back)["above"], True)
    expect("SYSMODAL OFF", desk.kde("SYSMODAL", back, "OFF")[0], 0)
    expect("no longer kept above", desk.window(back)["above"], False)


@case
def close(desk):
    """CLOSE closes a Wayland window and an X11 window that takes the close
    request; one that does not is refused with a reason and lives on."""
    desk.start()
    term, _ = desk.weston_terminal("Term Close")
    client = desk.x11_client("A title=X11\\x20Closes", "B title=X11\\x20Stays delete=no")
    wait_until("the X11 windows", lambda: desk.window("X11 Stays"))
    expect("CLOSE of the terminal", desk.kde("CLOSE", "Term Close")[:2], (0, 'CLOSE sent to "Term Close"\n'))
    wait_until("the terminal gone", lambda: desk.window("Term Close") is None)
    expect("CLOSE of the X11 window", desk.kde("CLOSE", "X11 Closes")[0], 0)
    wait_until("the close request in the client's log", lambda: "close A" in open("/tmp/x11client.log").read())
    code, out, _ = desk.kde("CLOSE", "X11 Stays")
    expect("CLOSE of an X11 window without WM_DELETE_WINDOW", (code, out),
           (100, 'CLOSE sent to "X11 Stays", FAILED ((0x500C)The X11 window takes no close request, and KWin would '
                 'kill it)\n'))
    time.sleep(0.3)
    if desk.window("X11 Stays") is None or "connection-lost" in open("/tmp/x11client.log").read():
        raise Fault("the X11 window without WM_DELETE_WINDOW was killed")
    # Without DISPLAY the window's protocols cannot be read: refused too, never a kill.
    env = dict(desk.env, TEMBRIAL_BACKEND="kde")
    env.pop("DISPLAY")
    expect("CLOSE without DISPLAY", desk.run("CLOSE", "X11 Stays", env=env)[0], 100)
    expect("the client alive", client.poll(), None)


@case
def x11_through_xwayland(desk):
    """NEWTITLE, REFRESH and a posted message of an X11 window go through
    KWin's Xwayland at DISPLAY, each seen by the client or the reader; a
    Wayland window's are refused with the reason."""
    desk.start()
    client = desk.x11_client("A title=X11\\x20Named x=40 y=50 w=300 h=200", log="/tmp/x11msg.log")
    wait_until("the X11 window", lambda: desk.window("X11 Named"))
    expect("NEWTITLE", desk.kde("NEWTITLE", "X11 Named", "X11 Renamed")[:2],
           (0, 'NEWTITLE sent to "X11 Named"\n'))
    wait_until("the new title in KWin", lambda: desk.window("X11 Renamed"))
    expect("REFRESH", desk.kde("REFRESH", "X11 Renamed")[0], 0)
    wait_until("the exposure", lambda: "expose A" in open("/tmp/x11msg.log").read())
    code, out, _ = desk.kde("SPECIFIEDID", "X11 Renamed", "NOFID", "0x20", "0x2c1", "0x10002")
    expect("SPECIFIEDID", (code, out), (0, 'MsgId 0x20 (MP1=0x2C1, MP2=0x10002) sent to "X11 Renamed"\n'))
    wait_until("the message", lambda: re.search(r"^client-message A \S+ 0x00000020 0x000002C1 0x00010002 ",
                                                open("/tmp/x11msg.log").read(), re.M))
    # Without DISPLAY the window is out of reach: refused with the reason.
    env = dict(desk.env, TEMBRIAL_BACKEND="kde")
    env.pop("DISPLAY")
    code, out, _ = desk.run("NEWTITLE", "X11 Renamed", "Other", env=env)
    expect("NEWTITLE without DISPLAY", (code, out),
           (100, 'NEWTITLE sent to "X11 Renamed", FAILED ((0x5010)That X11 window is reached only on KWin\'s '
                 'Xwayland, and DISPLAY is not it)\n'))
    expect("the client alive", client.poll(), None)


def rehearsals(desk, commands):
    """The commands rehearsed on a capture of KWin's windows and run on KWin
    (desk_case.rehearsals); the rehearsal runs without a Wayland or X display."""
    on_kde = dict(desk.env, TEMBRIAL_BACKEND="kde")
    sim = {k: v for k, v in desk.env.items() if k not in ("WAYLAND_DISPLAY", "DISPLAY")}
    desk_case.rehearsals(desk.program, commands, on_kde, desk.windows,
                         lambda command, env: desk.run(*command, env=env), sim, on_kde, refusals_known=True)

@case
def capture(desk):
    """tembrial-capture writes KWin's windows: a dump of the capture is the
    dump of KWin, and a rehearsal on it makes the calls of the real run."""
    desk.start()
    desk.weston_terminal("Term Capture")
    desk.x11_client("A title=X11\\x20Capture x=40 y=50 w=300 h=200", "B owner=A title=X11\\x20Dialog w=150 h=90")
    wait_until("the X11 windows", lambda: desk.window("X11 Dialog"))
    capture = os.path.join(os.path.dirname(desk.program), "tembrial-capture")
    subprocess.run([capture, "/tmp/captured.json"], env=dict(desk.env, TEMBRIAL_BACKEND="kde"), check=True,
                   timeout=60, capture_output=True)
    real = desk.kde("!DUMP+", "*")
    sim = {k: v for k, v in desk.env.items() if k not in ("WAYLAND_DISPLAY", "DISPLAY")}
    rehearsed = desk.run("!DUMP+", "*", env=dict(sim, PMSIM_DESKTOP="/tmp/captured.json"))
    expect("the dump of the capture", rehearsed[:2], real[:2])
    rehearsals(desk, [(["!DUMP+", "*"], 0), (["MOVE", "X11 Capture", "40", "30"], 0), (["HIDE", "Term*"], 100),
                      (["SETFOCUS", "Term Capture"], 0), (["!MINIMIZE", "*"], 0)])


REASONS = [
    # (arguments, the FAILED text)
    (["HIDE", "@"], "(0x5005)KWin cannot hide or show a window"),
    (["SHOW", "@"], "(0x5005)KWin cannot hide or show a window"),
    (["NEWTITLE", "@", "New"], "(0x5006)KWin cannot change a Wayland window's title"),
    (["REFRESH", "@"], "(0x5009)KWin cannot pass messages to a Wayland window"),
    (["SETSYSVALUE", "@", "1", "2"], "(0x5008)KWin has no PM system values"),
]


@case
def reasons(desk):
    """What KWin cannot do fails with its reason and exit code 100."""
    desk.start()
    title = "Term Reasons"
    desk.weston_terminal(title)
    before = desk.window(title)
    for args in REASONS:
        argv = [title if a == "@" else a for a in args[0]]
        code, out, _ = desk.kde(*argv)
        word = args[0][0]
        expect(word, (code, out), (100, '%s sent to "%s", FAILED (%s)\n' % (word, title, args[1])))
    code, out, _ = desk.kde("SPECIFIEDID", title, "5", "0x29", "0", "0")
    expect("SPECIFIEDID with a child id", (code, out[:10]), (100, ", FAILED ("))
    code, out, _ = desk.kde("SPECIFIEDID", title, "NOFID", "0x1234", "0", "0")
    if code != 100 or "(0x5009)" not in out:
        raise Fault("SPECIFIEDID NOFID: %d %r" % (code, out))
    after = desk.window(title)
    for key in ("x", "y", "w", "h", "minimized", "caption"):
        expect("the window after the refusals: " + key, after[key], before[key])


@case
def faults(desk):
    """No bus, a bus that never greets, no KWin, a KWin that does not answer:
    exit 200 with the reason within the bounded wait; nothing left loaded."""
    no_bus = dict(desk.env, TEMBRIAL_BACKEND="kde", DBUS_SESSION_BUS_ADDRESS="unix:path=/tmp/run/none")
    code, out, _ = desk.run("DUMP", "*", env=no_bus)
    expect("no bus", code, 200)
    if "(0x5001)The session bus cannot be reached" not in out:
        raise Fault("no bus: " + out)
    silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    silent.bind("/tmp/run/silent")
    silent.listen(4)
    code, out, _ = desk.run("DUMP", "*", env=dict(no_bus, DBUS_SESSION_BUS_ADDRESS="unix:path=/tmp/run/silent"))
    expect("a silent bus", code, 200)
    if "did not greet" not in out or desk.last_time > 3:
        raise Fault("a silent bus: %r after %.1f s" % (out, desk.last_time))
    desk.start_bus()
    code, out, _ = desk.kde("DUMP", "*")
    expect("a bus without KWin", code, 200)
    if "(0x5002)KWin does not offer its scripting on the session bus" not in out:
        raise Fault("no KWin: " + out)
    # WAYLAND_DISPLAY without KWin: the rule goes on to X11 or the sample desktop, not to KDE.
    code, out, _ = desk.run("DUMP", "*", env=dict(desk.env, WAYLAND_DISPLAY="wl-none"))
    if "0x5002" in out:
        raise Fault("the rule chose KDE without a KWin: " + out)
    desk.bus.terminate()
    desk.bus.wait()
    desk.start(xwayland=False)
    desk.weston_terminal("Term Faults")
    desk.kwin.send_signal(signal.SIGSTOP)
    try:
        code, out, _ = desk.kde("DUMP", "*")
    finally:
        desk.kwin.send_signal(signal.SIGCONT)
    expect("a KWin that does not answer", code, 200)
    if "KWin" not in out or desk.last_time > 6:
        raise Fault("a stopped KWin: %r after %.1f s" % (out, desk.last_time))
    expect("the terminal seen after KWin goes on", desk.kde("DUMP", "Term Faults")[0], 0)
    wait_until("no script of TEMBRIAL's left in KWin", lambda: not desk.loaded_scripts(), 5)
    if os.listdir(RUNTIME) and any(n.startswith("tembrial-kwin-") for n in os.listdir(RUNTIME)):
        raise Fault("a script folder was left: %s" % os.listdir(RUNTIME))


@case
def rule(desk):
    """WAYLAND_DISPLAY with KWin's scripting chooses KDE (Wayland windows
    seen); DISPLAY alone keeps X11 (only Xwayland's)."""
    desk.start()
    desk.weston_terminal("Term Rule")
    desk.x11_client("A title=X11\\x20Rule")
    wait_until("the X11 window", lambda: desk.window("X11 Rule"))
    code, out, _ = desk.run("DUMP", "*")
    if code != 0 or "Term Rule" not in out or "X11 Rule" not in out:
        raise Fault("WAYLAND_DISPLAY on KWin: %d %r" % (code, out))
    env = dict(desk.env)
    env.pop("WAYLAND_DISPLAY")
    code, out, _ = desk.run("DUMP", "*", env=env)
    if code != 0 or "Term Rule" in out or "X11 Rule" not in out:
        raise Fault("DISPLAY alone: %d %r" % (code, out))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--program")
    parser.add_argument("--x11-client")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(sorted(CASES)))
        return 0
    desk = Desk(args.program, args.x11_client)
    return run_case(lambda: CASES[args.case](desk), desk.stop, ["/tmp/kwin.log"])


if __name__ == "__main__":
    sys.exit(main())
