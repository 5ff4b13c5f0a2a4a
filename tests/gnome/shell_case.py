#!/usr/bin/env python3
"""Runs one GNOME case on a real headless GNOME Shell (the test bed of
gnome_desk.py, with TEMBRIAL's extension or without it): the dump against
the shell's own facts, each action's effect, the reasons of what GNOME
cannot do, X11 windows through Xwayland, a GTK program's menu, the shell
without our extension, and a capture rehearsed. Every result is read back
through the shell's Eval (which the test bed's extension opens), never
through our extension.

    shell_case.py --list
    shell_case.py --program TEMBRIAL --extensions BUILD/gnome-shell --wayland-client C --x11-client C CASE

Run inside tests/support/in-namespace.sh. Exit 0 when the case holds, 1 with the faults on
stderr, 77 when the machine lacks a program that the case needs.
"""

import argparse
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)
import desk_case  # noqa: E402
from desk_case import Fault, Skip, registrar, run_case, wait_until  # noqa: E402
import gnome_desk  # noqa: E402

SCREEN = gnome_desk.SCREEN
CASES = {}
case = registrar(CASES)
# Meta.WindowType's normal window, dialog and modal dialog: the windows that PM sees.
LISTED_TYPES = (0, 3, 4)


def expect(what, got, wanted):
    if got != wanted:
        raise Fault("%s:\n  expected %r\n  got      %r" % (what, wanted, got))


def handle(window_id):
    return 0x40000000 | (int(window_id) & 0x3FFFFFFF)


def pm_place(w):
    return (w["x"], SCREEN[1] - w["y"] - w["h"], w["w"], w["h"])


def parse_dump(text):
    """The dump's windows: handle -> (title, owner handle or 0, (x, y, cx, cy), states)."""
    found, current = {}, None
    for line in text.splitlines():
        m = re.match(r'Window \((0x[0-9A-F]+), +(?:Not owned|owned)\): "(.*)"$', line)
        if m:
            current = int(m.group(1), 16)
            found[current] = [m.group(2), 0, None, ()]
            continue
        m = re.match(r"\t\* Owner  : (0x[0-9A-F]+)$", line)
        if m:
            found[current][1] = int(m.group(1), 16)
        m = re.match(r"\t\* Posn   : \((-?\d+),(-?\d+)\), Size: \((\d+),(\d+)\)(.*)\.$", line)
        if m:
            found[current][2] = tuple(int(m.group(i)) for i in range(1, 5))
            found[current][3] = tuple(s.strip() for s in m.group(5).split(",") if s.strip())
    return {h: tuple(v) for h, v in found.items()}


class Session:
    def __init__(self, args, xwayland=False, ours=True):
        self.program = args.program
        self.desk = gnome_desk.Desk(args.extensions, args.wayland_client, args.x11_client)
        self.desk.start(xwayland=xwayland, ours=ours)

    def run(self, *argv, env=None):
        return self.desk.run([self.program] + list(argv), env=dict({"TEMBRIAL_BACKEND": None}, **(env or {})))

    def ok(self, *argv):
        code, out, err = self.run(*argv)
        if code != 0 or err:
            raise Fault("%s: exit %d, %r, stderr %r" % (" ".join(argv), code, out, err))
        return out

    def window(self, title):
        w = self.desk.window(title)
        if w is None:
            raise Fault("no window %r in the shell" % title)
        return w


def session_case(xwayland=False, ours=True):
    def wrap(function):
        def body(args):
            s = Session(args, xwayland, ours)
            try:
                function(s)
            finally:
                s.desk.stop()
        body.__name__ = function.__name__
        body.__doc__ = function.__doc__
        return case(body)
    return wrap


@session_case(xwayland=True)
def shell_dump(s):
    """The dump of Wayland windows (one owned) and an X11 one: handles from the ids, the same in a second run,
    titles, owners, places in PM's coordinates and the focus as the shell has them."""
    s.desk.wayland_client(("main", "GN Main", "gn.main"), ("dialog", "GN Dialog", "gn.main"),
                          parents=[("dialog", "main")])
    s.desk.x11_client("A title=GN\\x20X11 x=40 y=50 w=300 h=200")
    wait_until("the X11 window", lambda: s.desk.window("GN X11"))
    first = s.ok("!DUMP+", "*")
    expect("the second run's dump", s.ok("!DUMP+", "*"), first)
    dump = parse_dump(first)
    shell = [w for w in s.desk.windows() if w["type"] in LISTED_TYPES and not w["override"]]
    by_id = {w["id"]: w for w in shell}
    wanted = {}
    for w in shell:
        states = ()
        if w["minimized"]:
            states += ("MINIMIZED",)
        if w["maximized"] == 3:
            states += ("MAXIMIZED",)
        if not w["focus"]:
            states += ("DEACTIVE",)
        owner = handle(w["owner"]) if w["owner"] in by_id else 0
        wanted[handle(w["id"])] = (w["title"], owner, pm_place(w), states)
    expect("the dump against the shell's windows", dump, wanted)
    expect("the windows top first", [v[0] for v in dump.values()], [w["title"] for w in shell])
    if dump[handle(s.window("GN Dialog")["id"])][1] != handle(s.window("GN Main")["id"]):
        raise Fault("the dialog's owner is not its main window")


@session_case()
def shell_actions(s):
    """Each action's effect, read back through Eval, and the reasons of what GNOME cannot do."""
    log = "/tmp/gnome/client.log"
    s.desk.wayland_client(("one", "GN One", "gn.one"), ("two", "GN Two", "gn.two"), log=log)
    s.ok("MOVE", "GN One", "100", "200")
    w = s.window("GN One")
    expect("MOVE", pm_place(w)[:2], (100, 200))
    s.ok("SIZE", "GN One", "400", "300")
    expect("SIZE keeps the bottom left corner", pm_place(s.window("GN One")), (100, 200, 400, 300))
    s.ok("MINIMIZE", "GN One")
    expect("MINIMIZE", s.window("GN One")["minimized"], True)
    s.ok("RESTORE", "GN One")
    expect("RESTORE of a minimized window", s.window("GN One")["minimized"], False)
    s.ok("MAXIMIZE", "GN One")
    expect("MAXIMIZE", s.window("GN One")["maximized"], 3)
    s.ok("RESTORE", "GN One")
    expect("RESTORE of a maximized window", s.window("GN One")["maximized"], 0)
    s.ok("SETFOCUS", "GN Two")
    expect("SETFOCUS", s.window("GN Two")["focus"], True)
    s.ok("SYSMODAL", "GN Two", "ON")
    expect("SYSMODAL ON", s.window("GN Two")["above"], True)
    s.ok("SYSMODAL", "GN Two", "OFF")
    expect("SYSMODAL OFF", s.window("GN Two")["above"], False)
    code, out, _ = s.run("FLASH", "GN Two", "ON")
    expect("FLASH of the focused window", (code, out),
           (100, 'FLASH sent to "GN Two", FAILED ((0x600B)GNOME Shell draws no attention to a window that no other '
                 'window covers, the focused one among them)\n'))
    # GN One under GN Two, where it is covered: mutter takes the demand.
    two = s.window("GN Two")
    s.ok("MOVE", "GN One", str(pm_place(two)[0]), str(pm_place(two)[1]))
    s.ok("SETFOCUS", "GN Two")
    s.ok("FLASH", "GN One", "ON")
    expect("FLASH ON of a covered window", s.window("GN One")["attention"], True)
    s.ok("FLASH", "GN One", "OFF")
    expect("FLASH OFF", s.window("GN One")["attention"], False)
    for command, text in [(["HIDE", "GN One"], "(0x6006)GNOME Shell cannot hide or show a window"),
                          (["NEWTITLE", "GN One", "x"], "(0x6007)GNOME Shell cannot change a Wayland window's title"),
                          (["REFRESH", "GN One"], "(0x600A)GNOME Shell cannot pass messages to a Wayland window"),
                          (["SETSYSVALUE", "GN One", "1", "5"], "(0x6009)GNOME has no PM system values")]:
        code, out, _ = s.run(*command)
        expect(" ".join(command), (code, out),
               (100, '%s sent to "GN One", FAILED (%s)\n' % (command[0], text)))
    s.ok("CLOSE", "GN One")
    wait_until("the close request in the client's log", lambda: "close one" in open(log).read())


@session_case(xwayland=True)
def shell_x11(s):
    """X11 windows through the shell's Xwayland: CLOSE only of one that takes the close request, NEWTITLE
    and REFRESH through the X11 backend."""
    log = "/tmp/gnome/x11client.log"
    s.desk.x11_client("A title=GN\\x20Closes x=40 y=50 w=300 h=200", "B title=GN\\x20Stays delete=no", log=log)
    wait_until("the X11 windows", lambda: s.desk.window("GN Closes") and s.desk.window("GN Stays"))
    code, out, _ = s.run("CLOSE", "GN Stays")
    expect("CLOSE of a window without WM_DELETE_WINDOW", (code, out),
           (100, 'CLOSE sent to "GN Stays", FAILED ((0x600C)The X11 window takes no close request, and GNOME Shell '
                 'would kill it)\n'))
    s.ok("NEWTITLE", "GN Closes", "GN Renamed")
    wait_until("the new title", lambda: s.desk.window("GN Renamed"))
    s.ok("REFRESH", "GN Renamed")
    s.ok("MOVE", "GN Renamed", "60", "70")
    expect("MOVE of an X11 window", pm_place(s.window("GN Renamed"))[:2], (60, 70))
    s.ok("SIZE", "GN Renamed", "200", "100")
    expect("SIZE of an X11 window (its frame)", pm_place(s.window("GN Renamed")), (60, 70, 200, 100))
    # The focus of an X11 window lands a moment after the activation: read back all the same.
    s.ok("SETFOCUS", "GN Renamed")
    expect("SETFOCUS of an X11 window", s.window("GN Renamed")["focus"], True)
    s.ok("MAXIMIZE", "GN Renamed")
    expect("MAXIMIZE of an X11 window", s.window("GN Renamed")["maximized"], 3)
    s.ok("RESTORE", "GN Renamed")
    # A posted message reaches the X11 window through the X11 backend, as on X11.
    code, out, _ = s.run("SPECIFIEDID", "GN Renamed", "NOFID", "0x1234", "1", "2")
    expect("SPECIFIEDID of an X11 window", code, 0)
    wait_until("the message in the client's log", lambda: "client-message A" in open(log).read())
    s.ok("CLOSE", "GN Renamed")
    wait_until("the close in the client's log", lambda: "close A" in open(log).read())
    if s.desk.window("GN Stays") is None:
        raise Fault("the window without WM_DELETE_WINDOW was closed")


@session_case()
def shell_menu(s):
    """DUMPMENU of a GTK3 program on Wayland through the paths that the shell knows."""
    _, title = s.desk.mousepad("menu.txt")
    code, out, err = s.run("DUMPMENU", title)
    if code != 0 or "~File" not in out or err:
        raise Fault("DUMPMENU of mousepad: exit %d, %r, %r" % (code, out[:600], err))


@session_case(xwayland=True, ours=False)
def shell_without_extension(s):
    """The shell without our extension: the X11 backend through Xwayland (Wayland windows unseen); without
    DISPLAY, or with the backend named, exit 200 with how to install and enable the extension."""
    s.desk.wayland_client(("w", "GN Wayland", "gn.w"))
    s.desk.x11_client("A title=GN\\x20Seen")
    wait_until("the X11 window", lambda: s.desk.window("GN Seen"))
    code, out, err = s.run("DUMP", "GN*")
    expect("through Xwayland", (code, err, [l for l in out.splitlines() if l.startswith("Window")]),
           (0, "", [l for l in out.splitlines() if l.startswith("Window") and "GN Seen" in l]))
    if "GN Seen" not in out or "GN Wayland" in out:
        raise Fault("the X11 backend's dump: %r" % out)
    text = ("WinCreateMsgQueue() returned (0x6003)GNOME Shell runs without TEMBRIAL's extension, so Wayland "
            "programs' windows are not seen (install tembrial-windows@tembrial.org, enable it with \"gnome-extensions "
            "enable tembrial-windows@tembrial.org\" and log in again)\n")
    expect("without DISPLAY", s.run("DUMP", "GN*", env={"DISPLAY": None})[:2], (200, text))
    expect("named", s.run("DUMP", "GN*", env={"TEMBRIAL_BACKEND": "gnome"})[:2], (200, text))


@session_case(xwayland=True)
def shell_capture(s):
    """tembrial-capture of the shell's windows; a rehearsal on it makes the real run's calls."""
    s.desk.wayland_client(("one", "GN One", "gn.one"))
    s.desk.x11_client("A title=GN\\x20X11 x=40 y=50 w=300 h=200", "B title=GN\\x20Stays delete=no")
    wait_until("the X11 windows", lambda: s.desk.window("GN X11") and s.desk.window("GN Stays"))
    env = {k: v for k, v in s.desk.env.items()}
    sim = {k: v for k, v in env.items() if k not in ("WAYLAND_DISPLAY", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}

    def run(command, use):
        code, out, _ = s.desk.run([s.program] + command, env=dict(use, TEMBRIAL_BACKEND=None))
        return code, out

    def facts():
        return [(w["title"], w["x"], w["y"], w["w"], w["h"], w["minimized"], w["maximized"], w["above"])
                for w in s.desk.windows()]
    commands = [(["!DUMP+", "GN*"], 0), (["MOVE", "GN One", "40", "30"], 0), (["HIDE", "GN One"], 100),
                (["NEWTITLE", "GN One", "x"], 100), (["CLOSE", "GN Stays"], 100), (["MINIMIZE", "GN X11"], 0)]
    desk_case.rehearsals(s.program, commands, env, facts, run, sim, env, refusals_known=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--program")
    parser.add_argument("--extensions")
    parser.add_argument("--wayland-client")
    parser.add_argument("--x11-client")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if args.case not in CASES:
        print("no such case: %s" % args.case, file=sys.stderr)
        return 2
    return run_case(lambda: CASES[args.case](args), lambda: None, logs=[os.path.join(gnome_desk.ROOT, "shell.log")])


if __name__ == "__main__":
    sys.exit(main())
