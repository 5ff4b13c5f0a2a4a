#!/usr/bin/env python3
"""Runs one Wayland case: a headless compositor of its own (sway, or phoc
for wlr-foreign-toplevel-management), our test client and foot on it, the
built program against them, and every result read back independently,
never through the program: with swaymsg on sway, with our own lister of
foreign toplevels on phoc.

    wayland_case.py --list                          the case names, COMPOSITOR.CASE
    wayland_case.py --program TEMBRIAL --client CLIENT --lister LISTER [--fake-compositor FAKE] COMPOSITOR.CASE

Run inside tests/support/in-namespace.sh: the /tmp and XDG_RUNTIME_DIR are the case's own.
Exit 0 when the case holds, 1 with the faults on stderr, 77 when the machine
lacks a program that the case needs.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time

# The harness that the cases on a real desktop share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import desk_case  # noqa: E402
from desk_case import RUNTIME, Fault, Skip, registrar, run_case, wait_until  # noqa: E402

CASES = {}
case = registrar(CASES, "sway.")  # a case on sway
phoc_case = registrar(CASES, "phoc.")  # a case on phoc


def pm_title(title):
    """A title as the program prints it: line feed 0x19, carriage return 0x1B."""
    return title.replace(b"\n", b"\x19").replace(b"\r", b"\x1b")


class Desk:
    """One headless sway, its clients, and the runs of the program on it."""

    def __init__(self, program, client, lister=None):
        self.program = program
        self.client_program = client
        self.lister_program = lister
        self.processes = []
        self.sway = None
        self.socket = None
        self.env = {k: os.environ[k] for k in ("PATH", "HOME", "XDG_RUNTIME_DIR", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS")
                    if k in os.environ}

    # --- sway --------------------------------------------------------------
    def start(self, xwayland=False):
        if shutil.which("sway") is None or shutil.which("swaymsg") is None:
            raise Skip("sway is not installed")
        if xwayland and shutil.which("Xwayland") is None:
            raise Skip("Xwayland is not installed")
        config = "/tmp/sway.conf"
        with open(config, "w") as f:
            # One output of a known size; no bar; new windows tiled; X11
            # (Xwayland, started at once) only for the cases that ask for it.
            f.write("output HEADLESS-1 resolution 1280x800 position 0 0\nxwayland %s\n"
                    "focus_on_window_activation none\n" % ("force" if xwayland else "disable"))
        env = dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        log = open("/tmp/sway.log", "w")
        self.sway = subprocess.Popen(["sway", "-c", config], env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        self.socket = wait_until("sway's IPC socket", self.find_socket, 30)
        display = wait_until("sway's Wayland socket", lambda: next(
            (n for n in sorted(os.listdir(RUNTIME)) if n.startswith("wayland-") and not n.endswith(".lock")), None), 30)
        self.env["WAYLAND_DISPLAY"] = display
        wait_until("sway's answer", lambda: self.swaymsg_raw(["-t", "get_version"])[0] == 0, 30)

    def find_socket(self):
        if self.sway.poll() is not None:
            raise Fault("sway ended at its start: " + open("/tmp/sway.log", errors="replace").read()[-2000:])
        names = [n for n in os.listdir(RUNTIME) if n.startswith("sway-ipc.") and n.endswith(".sock")]
        return os.path.join(RUNTIME, names[0]) if names else None

    def swaymsg_raw(self, args):
        done = subprocess.run(["swaymsg", "-s", self.socket, "-r"] + args, capture_output=True, timeout=30)
        return done.returncode, done.stdout

    def swaymsg(self, *args):
        code, out = self.swaymsg_raw(list(args))
        if code != 0:
            raise Fault("swaymsg %s failed: %s" % (" ".join(args), out.decode(errors="replace")))
        return json.loads(out.decode("utf-8", "surrogateescape"))

    def command(self, text):
        for result in self.swaymsg(text):
            if not result.get("success"):
                raise Fault("sway refused the set-up command %r: %s" % (text, result))

    def views(self):
        """Every view in sway's focus order, most recent first, as dicts with
        the PM place ("pm": x, y, cx, cy from the layout's bottom left) and
        the workspace ("scratch": in the scratchpad)."""
        tree = self.swaymsg("-t", "get_tree")
        root = tree["rect"]
        found = []

        def visit(node, workspace, floating):
            if node.get("type") == "workspace":
                workspace = node.get("name")
            if node.get("type") in ("con", "floating_con") and "shell" in node:
                r, w = node["rect"], node["window_rect"]
                top = r["y"] + w["y"]
                found.append(dict(node, workspace=workspace, scratch=workspace == "__i3_scratch",
                                  floating=floating or node["type"] == "floating_con",
                                  pm=(r["x"] + w["x"] - root["x"], root["y"] + root["height"] - top - w["height"],
                                      w["width"], w["height"])))
                return
            children = [(c, False) for c in node.get("nodes", [])] + [(c, True) for c in node.get("floating_nodes", [])]
            order = {cid: i for i, cid in enumerate(node.get("focus", []))}
            children.sort(key=lambda c: order.get(c[0]["id"], len(order)))
            for child, is_floating in children:
                visit(child, workspace, floating or is_floating)

        visit(tree, None, False)
        return found

    def facts(self):
        """What an action could change of the windows (and nothing that a
        program may change by itself, such as its own area's details)."""
        keys = ("id", "name", "pm", "focused", "urgent", "scratch", "marks", "fullscreen_mode", "floating", "states")
        return [{k: v[k] for k in keys if k in v} for v in self.views()]

    def settle(self):
        """Waits until sway's tree stays the same for 0.2 s: a new window is
        given its border and place in a few steps after it first shows."""
        last = [None]

        def same():
            time.sleep(0.2)
            now = self.swaymsg("-t", "get_tree")
            unchanged, last[0] = now == last[0], now
            return unchanged
        wait_until("sway's tree to settle", same)

    def view(self, app_id):
        for v in self.views():
            if v.get("app_id") == app_id:
                return v
        return None

    # --- clients -----------------------------------------------------------
    def client(self, *windows, log="/tmp/client.log", parents=()):
        """Starts our test client with (app id, title bytes) windows, each
        (child, parent) of parents made a child of the other; waits until the
        compositor shows them all."""
        argv = [self.client_program, "--log", log]
        for child, parent in parents:
            argv += ["--parent", child, parent]
        for app_id, title in windows:
            argv += [app_id, title, app_id]
        proc = subprocess.Popen([os.fsencode(a) for a in argv], env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.processes.append(proc)
        desk_case.wait_line(proc, b"ready", "the test client")
        for app_id, _ in windows:
            wait_until("the window " + app_id, lambda: self.view(app_id))
        self.settle()
        return proc

    def client_log(self):
        """The lines that our client logged: the requests it got."""
        return open("/tmp/client.log", "rb").read().splitlines()

    def x_display(self):
        """The X display of sway's Xwayland, once it takes clients (":N")."""
        def found():
            names = [n for n in os.listdir("/tmp/.X11-unix") if n.startswith("X")] if os.path.isdir("/tmp/.X11-unix") else []
            return ":" + names[0][1:] if names else None
        return wait_until("Xwayland's display", found, 30)

    def launch(self, argv, env=None):
        """Starts a program of others; waits until sway shows a new window
        of it. (the process, the window's title)."""
        known = {v["id"] for v in self.views()}
        proc = subprocess.Popen(argv, env=dict(self.env, **(env or {})), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.processes.append(proc)
        wait_until("a window of " + argv[0], lambda: any(v["id"] not in known and v["name"] for v in self.views()), 30)
        self.settle()
        return proc, next(v["name"] for v in self.views() if v["id"] not in known)

    def foot(self, app_id, title):
        if shutil.which("foot") is None:
            raise Skip("foot is not installed")
        # The shell ends well when foot, closing, ends it: foot's exit is then 0.
        proc = subprocess.Popen(["foot", "--app-id", app_id, "--title", title, "sh", "-c",
                                 "trap 'exit 0' HUP TERM; sleep 600 & wait"], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(proc)
        wait_until("foot's window", lambda: self.view(app_id), 30)
        self.settle()
        return proc

    def float(self, app_id, x, y, width, height):
        """Makes a view floating, with its container at (x, y) and of width x height."""
        con = self.view(app_id)["id"]
        self.command("[con_id=%d] floating enable, resize set width %d px height %d px, move absolute position %d px %d px"
                     % (con, width, height, x, y))
        wait_until("%s floating at its place" % app_id,
                   lambda: self.view(app_id)["floating"] and self.view(app_id)["rect"]["width"] == width)
        self.settle()

    # --- the program -------------------------------------------------------
    def run(self, *args, env=None, stderr_ok=False):
        """Runs the program; (exit code, standard output). Anything on
        standard error fails the case unless stderr_ok."""
        full = dict(self.env)
        full.update(env or {})
        full = {k: v for k, v in full.items() if v is not None}
        done = subprocess.run([self.program] + [os.fsencode(a) if isinstance(a, str) else a for a in args], env=full,
                              capture_output=True, timeout=60)
        if done.stderr and not stderr_ok:
            raise Fault("%s wrote to standard error: %r" % (args, done.stderr))
        return done.returncode, done.stdout

    def expect(self, args, code, out, env=None):
        got_code, got_out = self.run(*args, env=env)
        if (got_code, got_out) != (code, out):
            raise Fault("tembrial %s\nexpected exit %d and:\n%s\ngot exit %d and:\n%s" %
                        (" ".join(str(a) for a in args), code, out.decode(errors="replace"), got_code,
                         got_out.decode(errors="replace")))

    def stop(self):
        for proc in self.processes + ([self.sway] if self.sway else []):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()


class PhocDesk(Desk):
    """One headless phoc: windows seen through our foreign-toplevel lister."""

    def start(self):
        if shutil.which("phoc") is None:
            raise Skip("phoc is not installed")
        # phoc maximizes every window unless told not to in its settings;
        # its headless seat, which activation needs, comes with Xwayland.
        os.makedirs("/tmp/config/glib-2.0/settings")
        with open("/tmp/config/glib-2.0/settings/keyfile", "w") as f:
            f.write("[sm/puri/phoc]\nauto-maximize=false\n")
        with open("/tmp/phoc.ini", "w") as f:
            f.write("[core]\nxwayland=true\n[output:HEADLESS-1]\nmode=1280x800\n")
        env = dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                   GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME="/tmp/config")
        log = open("/tmp/phoc.log", "w")
        self.sway = subprocess.Popen(["phoc", "-C", "/tmp/phoc.ini"], env=env, stdout=log, stderr=log,
                                     stdin=subprocess.DEVNULL)

        def display():
            if self.sway.poll() is not None:
                raise Fault("phoc ended at its start: " + open("/tmp/phoc.log", errors="replace").read()[-2000:])
            return next((n for n in sorted(os.listdir(RUNTIME)) if n.startswith("wayland-") and not n.endswith(".lock")),
                        None)
        self.env["WAYLAND_DISPLAY"] = wait_until("phoc's Wayland socket", display, 30)
        wait_until("phoc's answer", lambda: self.list_raw()[0] == 0, 30)

    def list_raw(self):
        done = subprocess.run([self.lister_program], env=self.env, capture_output=True, timeout=30)
        return done.returncode, done.stdout

    def views(self):
        """The toplevels in the order announced, as dicts: index, app_id,
        name (the title's bytes), states (a set), parent (an index or None)."""
        code, out = self.list_raw()
        if code != 0:
            raise Fault("the lister failed: %r" % out)
        found = []
        for line in out.splitlines():
            words = line.decode().split(" ")
            fields = dict(w.split("=", 1) for w in words[2:])
            found.append(dict(index=int(words[1]), app_id=fields["app_id"], name=bytes.fromhex(fields["title"]),
                              states=set(filter(None, fields["states"].split(","))),
                              parent=None if fields["parent"] == "-" else int(fields["parent"])))
        return found

    def settle(self):
        last = [None]

        def same():
            time.sleep(0.2)
            now = self.views()
            unchanged, last[0] = now == last[0], now
            return unchanged
        wait_until("phoc's toplevels to settle", same)


def expect_close_sent(code, out):
    """CLOSE on our client's Alpha and Beta and foot's Terminal: exit 0, one line each."""
    if code != 0 or sorted(out.splitlines()) != [b'CLOSE sent to "Alpha"', b'CLOSE sent to "Beta"',
                                                 b'CLOSE sent to "Terminal"']:
        raise Fault("CLOSE gave exit %d and %r" % (code, out))


def closed_on_request(desk, client, term, gone):
    """After CLOSE: every window gone (gone names the wait), our client asked
    to close alpha and beta and living on, foot ended by itself with exit 0."""
    wait_until(gone, lambda: desk.views() == [])
    log = desk.client_log()
    if b"close alpha" not in log or b"close beta" not in log:
        raise Fault("the client got no close request: %r" % log)
    if client.poll() is not None:
        raise Fault("our client ended (exit %s): it was killed, not asked to close" % client.returncode)
    wait_until("foot ended", lambda: term.poll() is not None)
    if term.returncode != 0:
        raise Fault("foot ended with %s: it was killed, not asked to close" % term.returncode)


def sent(desk, action):
    """The announcement lines of an action on every window, in sway's focus order."""
    return b"".join(b'%s sent to "%s"\n' % (action, pm_title(v["name"].encode())) for v in desk.views())


def dump_lines(views, plus):
    """The dump that the views must give, from sway's own tree."""
    out = b""
    by_x_window = {v.get("window"): v["id"] for v in views if v.get("window")}
    for v in views:
        owner = by_x_window.get((v.get("window_properties") or {}).get("transient_for"))
        out += b'Window (0x%08X, %s): "%s"\n' % (0x10000 + v["id"], b"    owned" if owner else b"Not owned",
                                                 pm_title(v["name"].encode("utf-8", "surrogateescape")))
        if plus:
            if owner:
                out += b"\t* Owner  : 0x%08X\n\t* F.Owner: 0x%08X\n" % (0x10000 + owner, 0x10000 + owner)
            x, y, cx, cy = v["pm"]
            size = b", MINIMIZED" if v["scratch"] and any(m.startswith("_tembrial_hidden:") for m in v["marks"]) else b""
            if v["fullscreen_mode"]:
                size = b", MAXIMIZED"
            out += b"\t* Parent : 0x00000001\n\t* Posn   : (%d,%d), Size: (%d,%d)%s%s.\n" % (
                x, y, cx, cy, size, b"" if v["focused"] else b", DEACTIVE")
    return out


# --- the cases --------------------------------------------------------------

@case
def dump(desk):
    """Every window with its handle, title (any bytes), place, size and state,
    in sway's focus order; found through SWAYSOCK and by asking the compositor."""
    desk.client(("alpha", b"Alpha"), ("beta", b"Beta\r\nsecond line"), ("odd", b"odd \x01 \xff\xfe \xe2\x82\xac"))
    desk.foot("term", "Terminal")
    desk.float("alpha", 100, 50, 320, 240)
    views = desk.views()
    if len(views) != 4:
        raise Fault("expected 4 views, sway has %d" % len(views))
    # sway passes the bytes that are not UTF-8 on; the program shows each as U+FFFD.
    odd = next(v for v in views if v["app_id"] == "odd")
    odd["name"] = "odd \x01 \ufffd\ufffd \u20ac"
    expected = dump_lines(views, True)
    desk.expect(["!DUMP+", "*"], 0, expected)
    desk.expect(["!DUMP+", "*"], 0, expected, env={"SWAYSOCK": desk.socket})
    desk.expect(["!DUMP+", "*"], 0, expected, env={"SWAYSOCK": "/tmp/run/no-such.sock"})
    desk.expect(["DUMP", "Beta*"], 0, dump_lines([v for v in views if v["app_id"] == "beta"], False))


@case
def move_size(desk):
    """MOVE and SIZE of a floating window set its own area in PM's
    coordinates (SIZE keeps the bottom-left corner); a tiled one is refused."""
    desk.client(("alpha", b"Alpha"), ("beta", b"Beta"))
    desk.float("alpha", 100, 50, 320, 240)
    tiled = desk.view("beta")
    desk.expect(["MOVE", "Alpha", "40", "30"], 0, b'MOVE sent to "Alpha"\n')
    size = desk.view("alpha")["pm"][2:]
    wait_until("Alpha at (40,30)", lambda: desk.view("alpha")["pm"] == (40, 30) + size)
    desk.expect(["SIZE", "Alpha", "300", "200"], 0, b'SIZE sent to "Alpha"\n')
    wait_until("Alpha 300x200 at (40,30)", lambda: desk.view("alpha")["pm"] == (40, 30, 300, 200))
    desk.expect(["MOVE", "Beta", "10", "10"], 100, b'MOVE sent to "Beta", FAILED ((0x4006)sway\'s layout places tiled '
                b'windows: only floating ones can be moved or sized)\n')
    if desk.view("beta")["pm"] != tiled["pm"]:
        raise Fault("the tiled window moved: %s, was %s" % (desk.view("beta")["pm"], tiled["pm"]))


@case
def hide_show(desk):
    """HIDE puts windows in the scratchpad with our mark (the dump says
    MINIMIZED); SHOW and RESTORE put them back, tiled or floating, in place."""
    desk.client(("alpha", b"Alpha"), ("beta", b"Beta"))
    desk.float("alpha", 100, 50, 320, 240)
    before = {a: desk.view(a) for a in ("alpha", "beta")}
    for action in ("SHOW", "RESTORE"):
        desk.expect(["HIDE", "*"], 0, sent(desk, b"HIDE"))
        wait_until("both in the scratchpad", lambda: all(desk.view(a)["scratch"] for a in before))
        for a in before:
            if not any(m.startswith("_tembrial_hidden:%d:" % before[a]["id"]) for m in desk.view(a)["marks"]):
                raise Fault("%s has no mark of ours: %s" % (a, desk.view(a)["marks"]))
        desk.expect(["DUMP+", "*"], 0, dump_lines(desk.views(), True))
        if b"MINIMIZED" not in desk.run("DUMP+", "Alpha")[1]:
            raise Fault("a hidden window is not shown MINIMIZED")
        desk.expect([action, "*"], 0, sent(desk, action.encode()))

        def back():
            now = {a: desk.view(a) for a in before}
            return all(not v["scratch"] and v["marks"] == [] and v["workspace"] == "1" for v in now.values()) and \
                now["alpha"]["floating"] and now["alpha"]["pm"] == before["alpha"]["pm"] and not now["beta"]["floating"]
        wait_until("both back after %s, Alpha floating where it was and Beta tiled" % action, back)


@case
def focus_flash(desk):
    """SETFOCUS focuses; FLASH sets and takes off urgency, and is refused for
    the focused window, whose urgency sway ignores."""
    desk.client(("alpha", b"Alpha"), ("beta", b"Beta"))
    desk.expect(["SETFOCUS", "Alpha"], 0, b'SETFOCUS sent to "Alpha"\n')
    wait_until("Alpha focused", lambda: desk.view("alpha")["focused"])
    desk.expect(["FLASH", "Beta", "ON"], 0, b'FLASH sent to "Beta"\n')
    wait_until("Beta urgent", lambda: desk.view("beta")["urgent"])
    desk.expect(["FLASH", "Alpha", "ON"], 100, b'FLASH sent to "Alpha", FAILED ((0x400E)sway ignores urgency on the '
                b'focused window)\n')
    desk.expect(["FLASH", "Beta", "OFF"], 0, b'FLASH sent to "Beta"\n')
    wait_until("Beta no longer urgent", lambda: not desk.view("beta")["urgent"])


@case
def close(desk):
    """CLOSE is each window's close request, sent for all windows in one
    message: our client closes its windows and lives on, foot ends by itself."""
    client = desk.client(("alpha", b"Alpha"), ("beta", b"Beta"))
    term = desk.foot("term", "Terminal")
    code, out = desk.run("CLOSE", "*", env={"PMSIM_JOURNAL": "/tmp/calls.log"})
    expect_close_sent(code, out)
    notes = [line for line in open("/tmp/calls.log", "rb").read().splitlines() if line.startswith(b"! wayland:")]
    if notes != [b"! wayland: 3 commands in one message"]:
        raise Fault("the journal's notes: %r" % notes)
    closed_on_request(desk, client, term, "the windows gone")


@case
def refusals(desk):
    """What sway cannot do fails with its reason and exit code 100 (the menu
    dump with 198), and changes nothing."""
    desk.client(("alpha", b"Alpha"))
    before = desk.view("alpha")
    sent = b'%s sent to "Alpha", FAILED (%s)\n'
    table = [
        (["MINIMIZE", "Alpha"], 100, sent % (b"MINIMIZE", b"(0x4004)sway has no minimized windows")),
        (["MAXIMIZE", "Alpha"], 100, sent % (b"MAXIMIZE", b"(0x4005)sway has no maximized windows, only fullscreen ones")),
        (["SYSMODAL", "Alpha", "ON"], 100, sent % (b"SYSMODAL", b"(0x4007)sway has no system-modal windows")),
        (["NEWTITLE", "Alpha", "x"], 100, sent % (b"NEWTITLE", b"(0x400C)Only its own program can set a Wayland window's title")),
        (["REFRESH", "Alpha"], 100, sent % (b"REFRESH", b"(0x400D)Wayland lets no program ask another to repaint its window")),
        (["SETSYSVALUE", "Alpha", "1", "2"], 100, sent % (b"SETSYSVALUE", b"(0x400A)Wayland has no PM system values")),
        (["SPECIFIEDID", "Alpha", "NOFID", "0x7A", "0", "0"], 100,
         b'MsgId 0x7A (MP1=0x00, MP2=0x00) sent to "Alpha", FAILED ((0x400B)Wayland windows take no PM messages, only '
         b"CLOSE's close request)\n"),
        (["SPECIFIEDID", "Alpha", "0x10", "0x7A", "0", "0"], 100, b", FAILED ((0x4009)Wayland windows have no window ids)\n"),
    ]
    for args, code, out in table:
        desk.expect(args, code, out)
    # A syntax error shows no message box on Wayland: the usage text as with TEMBRIAL_NO_POPUPS.
    quiet = desk.run("Frobnicate", "Alpha", env={"TEMBRIAL_NO_POPUPS": ""})
    if quiet[0] != 249 or desk.run("Frobnicate", "Alpha") != quiet:
        raise Fault("a syntax error without TEMBRIAL_NO_POPUPS gave other output or exit than with it: %r" % (quiet,))
    code, out = desk.run("DUMPMENU", "Alpha")
    if code != 198 or b"(0x4008)Wayland windows have no menu bar or system menu" not in out:
        raise Fault("DUMPMENU gave exit %d and %r" % (code, out))
    after = desk.view("alpha")
    for field in ("pm", "focused", "urgent", "fullscreen_mode", "marks", "name", "scratch"):
        if after[field] != before[field]:
            raise Fault("a refused action changed %s: %r, was %r" % (field, after[field], before[field]))


@case
def fullscreen(desk):
    """A fullscreen window is MAXIMIZED in the dump; RESTORE takes fullscreen off."""
    desk.client(("alpha", b"Alpha"), ("beta", b"Beta"))
    desk.command("[con_id=%d] fullscreen enable" % desk.view("alpha")["id"])
    wait_until("Alpha fullscreen", lambda: desk.view("alpha")["fullscreen_mode"] == 1)
    out = desk.run("DUMP+", "Alpha")[1]
    if b", MAXIMIZED" not in out:
        raise Fault("a fullscreen window's dump: %r" % out)
    desk.expect(["RESTORE", "*"], 0, sent(desk, b"RESTORE"))
    wait_until("Alpha no longer fullscreen", lambda: desk.view("alpha")["fullscreen_mode"] == 0)


@case
def rules(desk):
    """The backend rule: PMSIM_DESKTOP leaves sway alone; a display without a
    compositor, and a compositor without sway's IPC, end with exit 200 and
    the reason; with DISPLAY set the latter runs on X11 through Xwayland."""
    desk.client(("alpha", b"Alpha"))
    before = desk.views()
    shutil.copy(desk.sample, "/tmp/desk.json")
    desk.expect(["HIDE", "Notes"], 0, b'HIDE sent to "Notes"\n', env={"PMSIM_DESKTOP": "/tmp/desk.json"})
    desk.expect(["DUMP", "Alpha"], 1, b'No windows matching "Alpha" were found.\n', env={"TEMBRIAL_BACKEND": "sim"})
    if desk.views() != before:
        raise Fault("a simulated run changed sway's windows: %r, was %r" % (desk.views(), before))
    start = b"WinCreateMsgQueue() returned (0x4001)Cannot connect to the Wayland display "
    desk.expect(["DUMP", "*"], 200, start + b'"wayland-9": no compositor\'s socket is there\n',
                env={"WAYLAND_DISPLAY": "wayland-9", "DISPLAY": ":5"})
    desk.expect(["DUMP", "*"], 200, start + b'"": WAYLAND_DISPLAY is not set\n',
                env={"WAYLAND_DISPLAY": None, "TEMBRIAL_BACKEND": "wayland"})
    # A compositor that answers the registry and offers nothing: our fake one.
    fake_display = "/tmp/run/fake-0"
    server = subprocess.Popen([sys.executable, desk.fake, fake_display], stdout=subprocess.PIPE)
    desk.processes.append(server)
    if desk_case.read_line(server.stdout, "the fake compositor").strip() != b"listening":
        raise Fault("the fake compositor did not start")
    lacks = (b"(0x4002)The Wayland compositor lets no program see other programs' windows: the compositor at \"%s\" "
             b"has no sway IPC and no wlr-foreign-toplevel-management" % fake_display.encode())
    desk.expect(["DUMP", "*"], 200, b"WinCreateMsgQueue() returned " + lacks + b"\n", env={"WAYLAND_DISPLAY": fake_display})
    desk.expect(["DUMP", "*"], 200, b"WinCreateMsgQueue() returned " + lacks + b"\n",
                env={"WAYLAND_DISPLAY": fake_display, "TEMBRIAL_BACKEND": "wayland", "DISPLAY": ":5"})
    # With DISPLAY: the X11 backend, here on an empty Xvfb of this namespace.
    if shutil.which("Xvfb") is None:
        raise Skip("Xvfb is not installed")
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp"], pass_fds=[write_fd],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    desk.processes.append(xvfb)
    os.close(write_fd)
    number = os.read(read_fd, 32).strip().decode()
    if not number.isdigit():
        raise Fault("Xvfb did not start")
    x_env = {"WAYLAND_DISPLAY": fake_display, "DISPLAY": ":" + number}
    desk.expect(["DUMP", "*"], 1, b'No windows matching "*" were found.\n', env=x_env)
    # On a terminal, one line on standard error says what is not seen.
    if shutil.which("script") is None:
        raise Skip("script is not installed")
    env = dict(desk.env, **x_env)
    done = subprocess.run(["script", "-qec", "%s DUMP '*'" % desk.program, "/dev/null"], env=env, capture_output=True,
                          timeout=60)
    said = [line for line in done.stdout.splitlines() if line.startswith(b"tembrial:")]
    want = (b"tembrial: " + lacks.split(b")", 1)[1] +
            b"; acting on X11 programs through Xwayland, Wayland programs' windows are not seen")
    if said != [want]:
        raise Fault("on a terminal: %r, wanted %r" % (done.stdout, want))


def rehearsals(desk, commands, warning=b""):
    """The commands rehearsed on a capture of the compositor's windows (whose
    standard error must be warning) and run on it (desk_case.rehearsals); the
    rehearsal runs without WAYLAND_DISPLAY."""
    desk_case.rehearsals(desk.program, commands, desk.env, desk.facts,
                         lambda command, env: desk.run(*command, env=env), {"WAYLAND_DISPLAY": None}, {}, warning,
                         refusals_known=True, settle=desk.settle)

@case
def capture(desk):
    """tembrial-capture writes sway's windows: a dump of the capture is the
    dump of sway, and a rehearsal on it makes the calls of the real run."""
    desk.client(("alpha", b"Alpha"), ("beta", b"Beta \xe2\x82\xac"))
    desk.foot("term", "Terminal")
    desk.float("alpha", 100, 50, 320, 240)
    rehearsals(desk, [(["HIDE", "Beta*"], 0)])
    # The hidden window keeps its state in the capture: MINIMIZED.
    real = desk.run("!DUMP+", "*")
    subprocess.run([os.path.join(os.path.dirname(desk.program), "tembrial-capture"), "/tmp/captured.json"],
                   env=desk.env, check=True, timeout=60)
    rehearsed = desk.run("!DUMP+", "*", env={"PMSIM_DESKTOP": "/tmp/captured.json", "WAYLAND_DISPLAY": None})
    if rehearsed != real:
        raise Fault("the dumps differ:\nsway:\n%s\nthe capture:\n%s" % (real[1].decode(errors="replace"),
                                                                           rehearsed[1].decode(errors="replace")))
    rehearsals(desk, [(["SHOW", "*"], 0), (["MOVE", "Alpha", "40", "30"], 0), (["MINIMIZE", "*"], 100),
                      (["SETFOCUS", "Terminal"], 0), (["CLOSE", "*"], 0)])


@case
def x11_programs(desk):
    """X11 programs through sway's Xwayland: our X11 test client (an owned
    window, one that takes no close request) and xterm, beside a GTK3
    program on Wayland; their dump, a syntax error's message box, a new
    title, a repaint and a message through Xwayland, and CLOSE,
    which asks each to close and
    refuses the X11 window that sway could only cut off (and every X11
    window when DISPLAY does not reach sway's Xwayland)."""
    display = desk.x_display()
    if shutil.which("xterm") is None or desk.x11_client is None:
        raise Skip("xterm or our X11 test client is missing")
    client = subprocess.Popen([desk.x11_client, "--log", "/tmp/x11-client.log", "M title=Main x=10 y=10 w=200 h=120",
                               "D owner=M title=Dialog x=30 y=30 w=150 h=80",
                               "S title=Stubborn delete=no x=50 y=50 w=150 h=80"],
                              env=dict(desk.env, DISPLAY=display), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    desk.processes.append(client)
    desk_case.wait_line(client, b"ready", "the X11 client")
    for title in ("Main", "Dialog", "Stubborn"):
        wait_until("the window " + title, lambda: any(v["name"] == title for v in desk.views()))
    term, _ = desk.launch(["xterm", "-T", "XTerm", "-e", "sleep", "600"], {"DISPLAY": display})
    gtk, gtk_title = None, None
    if shutil.which("gtk3-demo"):
        gtk, gtk_title = desk.launch(["gtk3-demo"], {"GDK_BACKEND": "wayland"})
    desk.settle()
    views = desk.views()
    desk.expect(["!DUMP+", "*"], 0, dump_lines(views, True))
    # A syntax error's message box comes up through sway's Xwayland; closed
    # there, it leaves the output of a run without a box.
    quiet = desk.run("Frobnicate", "Main", env={"TEMBRIAL_NO_POPUPS": ""})
    known = {v["id"] for v in views}
    full = dict(desk.env, DISPLAY=display)
    boxed = subprocess.Popen([desk.program, "Frobnicate", "Main"], env=full, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    desk.processes.append(boxed)
    box = wait_until("the message box", lambda: next(
        (v for v in desk.views() if v["id"] not in known and v.get("shell") == "xwayland"), None))
    if boxed.poll() is not None:
        raise Fault("the program did not wait for its message box")
    desk.command("[con_id=%d] kill" % box["id"])
    out, err = boxed.communicate(timeout=30)
    if (boxed.returncode, out) != quiet or err:
        raise Fault("with the box: exit %d, %r, %r; without: %r" % (boxed.returncode, out, err, quiet))
    desk.settle()
    # What Wayland cannot do to its own windows reaches an X11 window
    # through sway's Xwayland: a new title, a repaint, a posted message.
    x_env = {"DISPLAY": display}
    x_log = lambda: open("/tmp/x11-client.log", "rb").read().splitlines()
    desk.expect(["NEWTITLE", "Stubborn", "Stubborn \u20ac"], 0, b'NEWTITLE sent to "Stubborn"\n', env=x_env)
    wait_until("the new title", lambda: any(v["name"] == "Stubborn \u20ac" for v in desk.views()))
    desk.expect(["REFRESH", "Main"], 0, b'REFRESH sent to "Main"\n', env=x_env)
    wait_until("Main repainted", lambda: b"expose M" in x_log())
    desk.expect(["SPECIFIEDID", "Main", "NOFID", "0x7A", "0x12", "0x34"], 0,
                b'MsgId 0x7A (MP1=0x12, MP2=0x34) sent to "Main"\n', env=x_env)
    wait_until("the message at Main", lambda: any(
        line.startswith(b"client-message M _TEMBRIAL_PM_MESSAGE 0x0000007A 0x00000012 0x00000034 ") for line in x_log()))
    # Without DISPLAY no X11 window can be asked whether it takes a close request: each is refused.
    x11_refused = b"CLOSE sent to \"%s\", FAILED ((0x400F)sway would cut an X11 program's connection rather than ask it to close)"
    code, out = desk.run("CLOSE", "Main")
    if (code, out) != (100, x11_refused % b"Main" + b"\n"):
        raise Fault("CLOSE without DISPLAY gave exit %d and %r" % (code, out))
    code, out = desk.run("CLOSE", "*", env={"DISPLAY": display})
    want = sorted([b'CLOSE sent to "Main"', b'CLOSE sent to "XTerm"',
                   b'CLOSE sent to "Stubborn \xe2\x82\xac", FAILED ((0x400F)sway would cut an X11 program\'s connection rather '
                   b'than ask it to close)'] + ([b'CLOSE sent to "%s"' % gtk_title.encode()] if gtk else []))
    if code != 100 or sorted(out.splitlines()) != want:
        raise Fault("CLOSE gave exit %d and %r" % (code, out))
    wait_until("xterm ended", lambda: term.poll() is not None)
    if gtk:
        wait_until("gtk3-demo ended", lambda: gtk.poll() is not None)
    wait_until("Main closed", lambda: b"close M" in open("/tmp/x11-client.log", "rb").read().splitlines())
    if client.poll() is not None or not any(v["name"] == "Stubborn \u20ac" for v in desk.views()):
        raise Fault("the X11 client was cut off or its window that takes no close request went")
    for name, proc in (("xterm", term), ("gtk3-demo", gtk)):
        if proc and proc.returncode != 0:
            raise Fault("%s ended with %s: it was killed, not asked to close" % (name, proc.returncode))


# --- the cases on phoc (wlr-foreign-toplevel-management) --------------------

def toplevel_dump(views, plus):
    """The dump that the lister's toplevels must give under the all-windows
    flag: handles numbered from 0x101 in the order announced, owners from
    the parents, and no place or size."""
    out = b""
    for v in views:
        owner = b"" if v["parent"] is None else b"0x%08X" % (0x101 + v["parent"])
        out += b'Window (0x%08X, %s): "%s"\n' % (0x101 + v["index"], b"    owned" if owner else b"Not owned",
                                                 pm_title(v["name"]))
        if plus:
            if owner:
                out += b"\t* Owner  : %s\n\t* F.Owner: %s\n" % (owner, owner)
            out += (b"\t* Parent : 0x00000001\n\tSORRY : WinQueryWindowPos() failed ((0x4012)The compositor tells "
                    b"other programs no window's place or size)\n")
    return out


@phoc_case
def dump(desk):
    """Every toplevel in the order announced, with its title (any bytes) and
    its parent as owner; the place fails with its reason and the run goes on."""
    desk.client(("alpha", b"Alpha"), ("beta", b"Beta\r\nsecond line"), ("odd", b"odd \x01 \xff\xfe \xe2\x82\xac"),
                parents=[("beta", "alpha")])
    desk.foot("term", "Terminal")
    views = desk.views()
    if len(views) != 4 or desk.view("beta")["parent"] != desk.view("alpha")["index"]:
        raise Fault("the toplevels are not as made: %r" % views)
    # The bytes that are not UTF-8 come out as U+FFFD.
    shown = [dict(v, name="odd \x01 \ufffd\ufffd \u20ac".encode()) if v["app_id"] == "odd" else v for v in views]
    desk.expect(["!DUMP+", "*"], 0, toplevel_dump(shown, True))
    desk.expect(["DUMP", "*"], 0, toplevel_dump([v for v in shown if v["parent"] is None], False))
    # An owned window does not qualify without the all-windows flag.
    desk.expect(["MAXIMIZE", "Beta*"], 1, b'No windows matching "Beta*" were found.\n')
    if desk.views() != views:
        raise Fault("a dump changed the toplevels: %r, were %r" % (desk.views(), views))


@phoc_case
def states(desk):
    """MAXIMIZE, RESTORE and SETFOCUS change the states that the compositor
    announces and configures our client with; MINIMIZE, which phoc ignores,
    fails with its reason."""
    desk.client(("alpha", b"Alpha"), ("beta", b"Beta"))
    desk.expect(["MAXIMIZE", "Alpha"], 0, b'MAXIMIZE sent to "Alpha"\n')
    wait_until("Alpha maximized", lambda: "maximized" in desk.view("alpha")["states"])
    wait_until("the client configured maximized", lambda: any(
        line.startswith(b"configure alpha ") and line.endswith(b" maximized") for line in desk.client_log()))
    desk.expect(["RESTORE", "Alpha"], 0, b'RESTORE sent to "Alpha"\n')
    wait_until("Alpha no longer maximized", lambda: "maximized" not in desk.view("alpha")["states"])
    focused = "beta" if "activated" in desk.view("alpha")["states"] else "alpha"
    other = "alpha" if focused == "beta" else "beta"
    title = focused.capitalize()
    desk.expect(["SETFOCUS", title], 0, b'SETFOCUS sent to "%s"\n' % title.encode())
    wait_until(focused + " activated", lambda: "activated" in desk.view(focused)["states"] and
               "activated" not in desk.view(other)["states"])
    before = desk.views()
    desk.expect(["MINIMIZE", "*"], 100, b"".join(
        b'MINIMIZE sent to "%s", FAILED ((0x4015)The compositor did not carry the request out)\n' % v["name"]
        for v in before))
    if desk.views() != before:
        raise Fault("an ignored MINIMIZE changed the toplevels: %r, were %r" % (desk.views(), before))


@phoc_case
def close(desk):
    """CLOSE is each toplevel's close request: our client closes its windows
    and lives on, foot ends by itself."""
    client = desk.client(("alpha", b"Alpha"), ("beta", b"Beta"))
    term = desk.foot("term", "Terminal")
    code, out = desk.run("CLOSE", "*")
    expect_close_sent(code, out)
    closed_on_request(desk, client, term, "the toplevels gone")


@phoc_case
def capture(desk):
    """tembrial-capture writes phoc's toplevels, without place or size (said
    on standard error); a rehearsal on the capture makes the real run's calls."""
    desk.client(("alpha", b"Alpha"), ("beta", b"Beta"), parents=[("beta", "alpha")])
    desk.foot("term", "Terminal")
    warning = (b"tembrial-capture: warning: 3 windows without a place or size (The compositor tells other "
               b"programs no window's place or size (error 0x00004012)): written at (0,0) of size (0,0)\n")
    # phoc ignores a minimize request, which is learnt only by asking: the copy minimizes.
    rehearsals(desk, [(["!DUMP", "*"], 0), (["MAXIMIZE", "Alpha"], 0), (["!RESTORE", "*"], 0),
                      (["MINIMIZE", "Terminal"], 100, 0), (["SETFOCUS", "Terminal"], 0), (["!CLOSE", "*"], 0)], warning)


@phoc_case
def refusals(desk):
    """What the protocol has no request for fails with its reason and exit
    code 100 (the menu dump with 198), and changes nothing."""
    desk.client(("alpha", b"Alpha"))
    before = desk.views()
    log = desk.client_log()
    sent = b'%s sent to "Alpha", FAILED (%s)\n'
    cannot = b"(0x4013)The compositor lets other programs only activate, minimize, maximize, restore and close its windows"
    table = [
        (["MOVE", "Alpha", "10", "10"], 100, sent % (b"MOVE", cannot)),
        (["SIZE", "Alpha", "300", "200"], 100, sent % (b"SIZE", cannot)),
        (["HIDE", "Alpha"], 100, sent % (b"HIDE", cannot)),
        (["SHOW", "Alpha"], 100, sent % (b"SHOW", cannot)),
        (["FLASH", "Alpha", "ON"], 100, sent % (b"FLASH", cannot)),
        (["SYSMODAL", "Alpha", "ON"], 100, sent % (b"SYSMODAL", cannot)),
        (["NEWTITLE", "Alpha", "x"], 100, sent % (b"NEWTITLE", b"(0x400C)Only its own program can set a Wayland window's title")),
        (["REFRESH", "Alpha"], 100, sent % (b"REFRESH", b"(0x400D)Wayland lets no program ask another to repaint its window")),
        (["SPECIFIEDID", "Alpha", "NOFID", "0x7A", "0", "0"], 100,
         b'MsgId 0x7A (MP1=0x00, MP2=0x00) sent to "Alpha", FAILED ((0x400B)Wayland windows take no PM messages, only '
         b"CLOSE's close request)\n"),
    ]
    for args, code, out in table:
        desk.expect(args, code, out)
    code, out = desk.run("DUMPMENU", "Alpha")
    if code != 198 or b"(0x4008)Wayland windows have no menu bar or system menu" not in out:
        raise Fault("DUMPMENU gave exit %d and %r" % (code, out))
    if desk.views() != before or desk.client_log() != log:
        raise Fault("a refused action changed the toplevel: %r, was %r; the client's log %r, was %r" %
                    (desk.views(), before, desk.client_log(), log))



def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--program")
    parser.add_argument("--client")
    parser.add_argument("--lister")
    parser.add_argument("--x11-client")
    parser.add_argument("--fake-compositor")
    parser.add_argument("--sample")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    desk = (PhocDesk if args.case.startswith("phoc.") else Desk)(args.program, args.client, args.lister)
    desk.fake = args.fake_compositor
    desk.x11_client = args.x11_client
    desk.sample = args.sample

    def body():
        if args.case == "sway.x11_programs":
            desk.start(xwayland=True)
        else:
            desk.start()
        CASES[args.case](desk)
    return run_case(body, desk.stop, ["/tmp/sway.log", "/tmp/phoc.log", "/tmp/client.log"])


if __name__ == "__main__":
    sys.exit(main())
