#!/usr/bin/env python3
"""Runs one case of TEMBRIAL's GNOME Shell extension on the GNOME test bed
(gnome_desk.py): its calls made through gdbus and busctl, as any program on
the session bus makes them, and every answer compared with what the shell
itself says through Eval (the test bed's reader, which shares no code with
the extension).

    extension_case.py --list                 the case names
    extension_case.py --extensions BUILD/gnome-shell --wayland-client CLIENT --x11-client CLIENT CASE

Run inside tests/support/in-namespace.sh. Exit 0 when the case holds, 1 with the fault on
stderr, 77 when the machine lacks a program that the case needs.
"""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from desk_case import Fault, registrar, run_case, wait_until  # noqa: E402
from gnome_desk import SCREEN, Desk  # noqa: E402

CASES = {}
case = registrar(CASES)
PATH = "/org/tembrial/Windows"
IFACE = "org.tembrial.Windows"
LISTED_TYPES = (0, 3, 4)  # Meta.WindowType NORMAL, DIALOG, MODAL_DIALOG
# A title that would break out of a script's string, were it ever written into one.
HOSTILE = "X11 \"');global.x=1;// \\ `${x}` \u00e9"


def expect(what, got, wanted):
    if got != wanted:
        raise Fault("%s: wanted %r, got %r" % (what, wanted, got))


def call(desk, method, *args):
    """Our method through gdbus: ("ok", its out arguments) or ("error", name, message)."""
    code, out, err = desk.gdbus(PATH, IFACE + "." + method, *args)
    if code == 0:
        from gi.repository import GLib
        return ("ok", GLib.Variant.parse(None, out.strip(), None, None).unpack())
    m = re.search(r"GDBus\.Error:([\w.]+): (.+)", err)
    if not m:
        raise Fault("%s%r: gdbus failed without a D-Bus error: %s" % (method, args, err))
    return ("error", m.group(1), m.group(2).strip())


def ok(desk, method, *args):
    answer = call(desk, method, *args)
    if answer[0] != "ok":
        raise Fault("%s%r: %s" % (method, args, answer))
    return answer[1]


def busctl(desk, method, signature, *args):
    """Our method through busctl with any signature: (exit code, stderr)."""
    done = subprocess.run(["busctl", "--address=" + desk.env["DBUS_SESSION_BUS_ADDRESS"], "call", "org.gnome.Shell",
                           PATH, IFACE, method, signature] + [str(a) for a in args],
                          env=desk.env, capture_output=True, timeout=30)
    return done.returncode, done.stderr.decode(errors="replace")


def bits_of(w):
    """The state bits of the interface, from the test bed's reading of a window."""
    return ((1 if w["minimized"] else 0) | (2 if w["maximized"] & 1 else 0) | (4 if w["maximized"] & 2 else 0) |
            (8 if w["focus"] else 0) | (16 if w["above"] else 0) | (32 if w["fullscreen"] else 0) |
            (64 if w["x11"] else 0) | (128 if w["attention"] or w["urgent"] else 0) |
            (0 if w["can_minimize"] else 256) | (0 if w["can_maximize"] else 512))


def expected_list(desk):
    """List's windows as the shell's own facts give them: normal windows and dialogs, top first."""
    out = []
    for w in desk.windows():
        if w["override"] or w["type"] not in LISTED_TYPES:
            continue
        xid = int(w["description"], 16) if w["x11"] else 0
        out.append((int(w["id"]), w["title"] or "", w["wm_class"] or "", max(w["pid"], 0), int(w["owner"]), xid,
                    w["x"], w["y"], w["w"], w["h"], bits_of(w)))
    return out


def listed(desk):
    version, width, height, windows = ok(desk, "List")
    expect("List's version", version, 1)
    expect("List's bounding box", (width, height), SCREEN)
    return windows


def by_title(desk, title):
    w = desk.window(title)
    if w is None:
        raise Fault("no window %r" % title)
    return w


# --- cases -------------------------------------------------------------------

@case
def listing(desk):
    """List: ids, titles (a hostile one too), classes, pids, owners (Wayland
    parent, X11 transient), X window ids, frame rectangles, states and the
    stacking order, top first, the same as the shell's own facts; the shell's
    own window is not listed. Version gives the interface's number."""
    desk.start(xwayland=True)
    desk.wayland_client(("a", "Alpha", "alpha"), ("b", "Beta", "beta"), parents=[("b", "a")])
    desk.foot("Foot Term")
    desk.x11_client("A title=X11\\x20Owner x=40 y=50 w=300 h=200", "B owner=A title=X11\\x20Owned w=150 h=90",
                    "C title=X11\\x20\"');global.x=1;//\\x20\\\\\\x20`${x}`\\x20\u00e9 x=500 y=500 w=100 h=50")
    wait_until("the X11 windows", lambda: desk.window("X11 Owned") and desk.window(HOSTILE))
    desk.eval("(() => { const w = global.display.focus_window; if (w) w.minimize(); return true; })()")
    expect("Version", ok(desk, "Version"), (1,))
    got, wanted = listed(desk), expected_list(desk)
    expect("List's windows", got, wanted)
    titles = [w[1] for w in got]
    for title in ("Alpha", "Beta", "Foot Term", "X11 Owner", "X11 Owned", HOSTILE):
        if title not in titles:
            raise Fault("List lacks %r: %r" % (title, titles))
    ids = {w[1]: w[0] for w in got}
    owners = {w[1]: w[4] for w in got}
    expect("Beta's owner", owners["Beta"], ids["Alpha"])
    expect("the X11 dialog's owner", owners["X11 Owned"], ids["X11 Owner"])
    if any(w["override"] and str(w["id"]) in {str(i) for i in ids.values()} for w in desk.windows()):
        raise Fault("List lists an override-redirect window")
    if not any(w[10] & 1 for w in got):
        raise Fault("no window listed as minimized: %r" % got)
    # A second List gives the same ids: they last while the windows live.
    expect("the ids of a second List", [w[0] for w in listed(desk)], [w[0] for w in got])


@case
def states(desk):
    """Minimize, Unminimize, Maximize, Unmaximize, Activate and SetAbove on a
    Wayland and an X11 window: each answer's state bits and the shell's own
    facts after it."""
    desk.start(xwayland=True)
    desk.wayland_client(("a", "Wayland States", "states"))
    desk.x11_client("A title=X11\\x20States x=40 y=50 w=300 h=200")
    wait_until("the X11 window", lambda: desk.window("X11 States"))
    for title in ("Wayland States", "X11 States"):
        wid = by_title(desk, title)["id"]
        steps = (("Minimize", (), lambda w: w["minimized"]),
                 ("Unminimize", (), lambda w: not w["minimized"]),
                 ("Maximize", (), lambda w: w["maximized"] == 3),
                 ("Unmaximize", (), lambda w: w["maximized"] == 0),
                 ("Activate", (), lambda w: w["focus"]),
                 ("SetAbove", ("true",), lambda w: w["above"]),
                 ("SetAbove", ("false",), lambda w: not w["above"]))
        for method, args, holds in steps:
            (state,) = ok(desk, method, wid, *args)
            w = wait_until("%s of %r in the shell" % (method, title),
                           lambda: (lambda w: w if holds(w) else None)(by_title(desk, title)))
            # The answer's bits are the window's right after the call: the
            # bits that the call itself set are there already.
            mask = {"Minimize": 1, "Unminimize": 1, "Maximize": 6, "Unmaximize": 6, "Activate": 0,
                    "SetAbove": 16}[method]
            expect("%s%r's state bits" % (method, args), state & mask, bits_of(w) & mask)
            expect("the X11 bit of %r" % title, bool(state & 64), title.startswith("X11"))


@case
def state_bits(desk):
    """The bits of what mutter would refuse, in List and in a state change's
    answer, as the shell's can_minimize() and can_maximize() say: an X11
    dialog (transient for another window) can be neither minimized nor
    maximized, a window of a fixed size cannot be maximized, a Wayland
    window and an X11 main window can be both; and
    mutter leaves the dialog as it was when asked to minimize it."""
    desk.start(xwayland=True)
    desk.wayland_client(("a", "Wayland Bits", "bits"))
    desk.x11_client("M title=X11\\x20Main x=10 y=10 w=200 h=120", "D owner=M title=X11\\x20Dialog x=30 y=30 w=150 h=80",
                    "F title=X11\\x20Fixed fixed=yes x=300 y=300 w=100 h=60")
    wait_until("the X11 windows", lambda: desk.window("X11 Dialog") and desk.window("X11 Fixed"))
    wanted = {"Wayland Bits": 0, "X11 Main": 0, "X11 Dialog": 256 | 512, "X11 Fixed": 512}
    facts = {w["title"]: w for w in desk.windows()}
    # The test bed's own reading first: the desktop is the one that the case means.
    expect("what the shell says it can do", {t: bits_of(facts[t]) & 768 for t in wanted}, wanted)
    got = {w[1]: w[10] & 768 for w in listed(desk)}
    expect("List's bits of what mutter would refuse", {t: got.get(t) for t in wanted}, wanted)
    for title, bits in wanted.items():
        (state,) = ok(desk, "Unminimize", facts[title]["id"])
        expect("the answer's bits of %r" % title, state & 768, bits)
    (state,) = ok(desk, "Minimize", facts["X11 Dialog"]["id"])
    expect("the X11 dialog after Minimize", (state & 1, by_title(desk, "X11 Dialog")["minimized"]), (0, False))


@case
def places(desk):
    """MoveResize sets the frame rectangle and answers with it once it has
    landed: our client takes any size, foot keeps whole cells (the answer
    is what it took), an X11 window's frame holds its title bar; a maximized
    window is unmaximized first."""
    desk.start(xwayland=True)
    desk.wayland_client(("a", "Wayland Places", "places"))
    desk.foot("Foot Places")
    desk.x11_client("A title=X11\\x20Places x=40 y=50 w=300 h=200")
    wait_until("the X11 window", lambda: desk.window("X11 Places"))
    for title, rect in (("Wayland Places", (100, 120, 400, 300)), ("X11 Places", (300, 200, 420, 260)),
                        ("Foot Places", (50, 60, 503, 311))):
        wid = by_title(desk, title)["id"]
        answer = ok(desk, "MoveResize", wid, *rect, 3000)
        w = by_title(desk, title)
        expect("the answer of MoveResize%r of %r and the shell's frame" % (rect, title), answer,
               (w["x"], w["y"], w["w"], w["h"]))
        if title == "Foot Places":
            # Whole cells: the size nearest below or above, the corner where asked.
            if answer[:2] != rect[:2] or abs(answer[2] - rect[2]) > 30 or abs(answer[3] - rect[3]) > 40:
                raise Fault("foot after MoveResize%r: %r" % (rect, answer))
        else:
            expect("%r after MoveResize" % title, answer, rect)
    wid = by_title(desk, "Wayland Places")["id"]
    ok(desk, "Maximize", wid)
    wait_until("Wayland Places maximized", lambda: by_title(desk, "Wayland Places")["maximized"] == 3)
    expect("MoveResize of a maximized window", ok(desk, "MoveResize", wid, 10, 20, 200, 150, 3000), (10, 20, 200, 150))
    expect("maximized after MoveResize", by_title(desk, "Wayland Places")["maximized"], 0)
    # A timeout of 0: the answer comes at once, with the rectangle of that moment.
    answer = ok(desk, "MoveResize", wid, 700, 500, 250, 180, 0)
    if len(answer) != 4:
        raise Fault("MoveResize with no wait: %r" % (answer,))
    wait_until("the move without a wait to land", lambda: (lambda w: (w["x"], w["y"], w["w"], w["h"]) ==
                                                             (700, 500, 250, 180))(by_title(desk, "Wayland Places")))


@case
def attention(desk):
    """DemandAttention on a window that another covers takes and is read back;
    off again clears it; on the focused window mutter ignores it, and the
    answer says it did not take."""
    desk.start()
    desk.wayland_client(("a", "Covered", "covered"))
    desk.wayland_client(("b", "On Top", "top"), log="/tmp/gnome/client2.log")
    covered, top = by_title(desk, "Covered")["id"], by_title(desk, "On Top")["id"]
    ok(desk, "MoveResize", covered, 100, 100, 300, 300, 3000)
    ok(desk, "MoveResize", top, 50, 50, 500, 500, 3000)
    ok(desk, "Activate", top)
    wait_until("On Top focused", lambda: by_title(desk, "On Top")["focus"])
    expect("DemandAttention on of a covered window", ok(desk, "DemandAttention", covered, "true"), (True,))
    expect("the covered window demands attention", by_title(desk, "Covered")["attention"], True)
    expect("its state bit in List", [w[10] & 128 for w in listed(desk) if w[0] == int(covered)], [128])
    expect("DemandAttention off", ok(desk, "DemandAttention", covered, "false"), (True,))
    expect("no longer demands attention", by_title(desk, "Covered")["attention"], False)
    expect("DemandAttention on of the focused window", ok(desk, "DemandAttention", top, "true"), (False,))
    expect("the focused window demands none", by_title(desk, "On Top")["attention"], False)


@case
def close(desk):
    """Close asks a Wayland window to close (our client gets the request and
    lives on); an X11 window is refused unless the caller checked its
    WM_PROTOCOLS, and then closed through WM_DELETE_WINDOW."""
    desk.start(xwayland=True)
    client = desk.wayland_client(("a", "Wayland Close", "close"), ("b", "Wayland Stays", "stays"))
    x11 = desk.x11_client("A title=X11\\x20Close")
    wait_until("the X11 window", lambda: desk.window("X11 Close"))
    expect("Close of a Wayland window", ok(desk, "Close", by_title(desk, "Wayland Close")["id"], "false"), ())
    wait_until("the Wayland window gone", lambda: desk.window("Wayland Close") is None)
    expect("the client after the close request", client.poll(), None)
    wid = by_title(desk, "X11 Close")["id"]
    answer = call(desk, "Close", wid, "false")
    expect("Close of an X11 window unchecked", answer[:2], ("error", "org.tembrial.Windows.Error.NotPossible"))
    if "WM_PROTOCOLS" not in answer[2]:
        raise Fault("the reason of the refusal: %r" % answer[2])
    expect("the X11 window after the refusal", desk.window("X11 Close") is not None, True)
    expect("Close of an X11 window checked", ok(desk, "Close", wid, "true"), ())
    wait_until("the close request in the X11 client's log",
               lambda: "close A" in open("/tmp/gnome/x11client.log").read())
    wait_until("the X11 window gone", lambda: desk.window("X11 Close") is None)
    if "connection-lost" in open("/tmp/gnome/x11client.log").read() or x11.poll() is not None:
        raise Fault("the X11 client was killed, not asked to close")


@case
def refusals(desk):
    """Bad arguments, unknown ids, windows that List does not list, wrong
    signatures and methods that are not there: each a D-Bus error with a
    reason, and no window changed."""
    desk.start()
    desk.wayland_client(("a", "Refusals", "refusals"))
    wid = by_title(desk, "Refusals")["id"]
    unlisted = desk.eval("String(global.get_window_actors().map(a => a.meta_window)"
                         ".find(w => w.is_override_redirect() || w.get_window_type() > 4)?.get_id() ?? 0)")
    before = expected_list(desk)
    error = "org.tembrial.Windows.Error."
    table = [
        (("Minimize", "123456789"), error + "NoSuchWindow"),
        (("Minimize", "0"), error + "InvalidArgument"),
        (("Minimize", str(2 ** 64 - 1)), error + "InvalidArgument"),
        (("MenuPaths", "123456789"), error + "NoSuchWindow"),
        (("SetAbove", "123456789", "true"), error + "NoSuchWindow"),
        (("MoveResize", wid, 10, 10, 0, 100, 100), error + "InvalidArgument"),
        (("MoveResize", wid, 10, 10, 100, -5, 100), error + "InvalidArgument"),
        (("MoveResize", wid, 10, 10, 100, 100, 5001), error + "InvalidArgument"),
        (("MoveResize", wid, 2000000, 10, 100, 100, 100), error + "InvalidArgument"),
        (("MoveResize", wid, 10, -2000000, 100, 100, 100), error + "InvalidArgument"),
        (("DemandAttention", "123456789", "true"), error + "NoSuchWindow"),
        (("Close", "123456789", "true"), error + "NoSuchWindow"),
    ]
    if unlisted != "0":
        table.append((("Minimize", unlisted), error + "NoSuchWindow"))
        table.append((("Close", unlisted, "true"), error + "NoSuchWindow"))
    for args, name in table:
        answer = call(desk, *args)
        expect("%r" % (args,), answer[:2], ("error", name))
        if len(answer[2]) < 10:
            raise Fault("%r: a D-Bus error without a reason: %r" % (args, answer))
    # Through busctl: a string for a window id, a missing argument, a method
    # that is not there (nothing is evaluated).
    for method, signature, args in (("Minimize", "s", ["1"]), ("MoveResize", "tiiii", [wid, 1, 2, 3, 4]),
                                    ("Eval", "s", ["global.x = 1"])):
        code, err = busctl(desk, method, signature, *args)
        if code == 0 or not re.search(r"(does not match expected type|Unknown method|UnknownMethod|No such method)", err):
            raise Fault("busctl %s %s: exit %d, %r" % (method, signature, code, err))
    expect("the windows after the refusals", expected_list(desk), before)
    expect("nothing was evaluated", desk.eval("global.x === undefined"), True)


@case
def menu_paths(desk):
    """MenuPaths gives the paths of a GTK program's exported menus as the
    shell holds them, "" for each it lacks."""
    desk.start()
    _, title = desk.mousepad("menus.txt")
    wid = by_title(desk, title)["id"]
    wanted = desk.eval("(() => { const w = global.get_window_actors().map(a => a.meta_window)"
                       ".find(w => String(w.get_id()) === '%s'); return [w.get_gtk_unique_bus_name(), "
                       "w.get_gtk_menubar_object_path(), w.get_gtk_application_object_path(), "
                       "w.get_gtk_window_object_path(), w.get_gtk_app_menu_object_path()].map(s => s || ''); })()"
                       % wid)
    got = ok(desk, "MenuPaths", wid)
    expect("MenuPaths of mousepad", list(got), wanted)
    if not got[0].startswith(":") or not got[2]:
        raise Fault("mousepad's bus name and application path: %r" % (got,))
    desk.wayland_client(("a", "No Menus", "nomenus"))
    expect("MenuPaths of a window without menus", ok(desk, "MenuPaths", by_title(desk, "No Menus")["id"]),
           ("", "", "", "", ""))


@case
def disable(desk):
    """Disabling the extension takes its object off the bus (a call is then
    an error of the bus); enabling it again puts it back."""
    desk.start()
    uuid = "tembrial-windows@tembrial.org"
    ext = ("/org/gnome/Shell", "org.gnome.Shell.Extensions.")

    def answers():
        return desk.gdbus(PATH, IFACE + ".Version")[0] == 0
    expect("our object before", answers(), True)
    desk.gdbus(ext[0], ext[1] + "DisableExtension", uuid)
    wait_until("our object off the bus", lambda: not answers())
    code, out, err = desk.gdbus(PATH, IFACE + ".List")
    if code == 0 or "UnknownMethod" not in err and "UnknownObject" not in err:
        raise Fault("List after disable(): %d %r %r" % (code, out, err))
    desk.gdbus(ext[0], ext[1] + "EnableExtension", uuid)
    wait_until("our object back on the bus", answers)


@case
def without_ours(desk):
    """The test bed without our extension: the shell answers Eval, our object is not there."""
    desk.start(ours=False)
    expect("Eval", desk.eval("1 + 1"), 2)
    code, _, err = desk.gdbus(PATH, IFACE + ".Version")
    if code == 0 or not re.search(r"Unknown(Method|Object)", err):
        raise Fault("Version without our extension: %d %r" % (code, err))


@case
def teardown(desk):
    """The test bed's end stops by pid every process that the session
    started: the clients, the shell and its Xwayland, the services that the
    buses activated (dconf-service for gsettings among them), the buses."""
    import gnome_desk
    desk.start(xwayland=True)
    desk.mousepad("teardown.txt")
    desk.foot("Foot Teardown")
    desk.x11_client("A title=X11\\x20Teardown")
    running = {pid: gnome_desk.command_of(pid) for pid in gnome_desk.descendants(os.getpid())}
    if not any("dconf-service" in c for c in running.values()):
        raise Fault("no dconf-service among the session's processes: %r" % running)
    desk.stop()
    left = gnome_desk.descendants(os.getpid())
    if left:
        raise Fault("left after the end: %r" % {pid: gnome_desk.command_of(pid) for pid in left})
    stopped = {pid for pid, _ in desk.stopped}
    expect("the processes not stopped by pid", {p: c for p, c in running.items() if p not in stopped}, {})


def check_log(desk):
    """Our extension wrote no error or warning into the shell's log (its
    file names are in every stack that passes through it)."""
    try:
        lines = open(desk.shell_log, errors="replace").read().splitlines()
    except OSError:
        return
    ours = [line for line in lines if "tembrial-windows@tembrial.org" in line]
    if ours:
        raise Fault("the shell's log names our extension:\n" + "\n".join(ours[:20]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--extensions")
    parser.add_argument("--wayland-client")
    parser.add_argument("--x11-client")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(sorted(CASES)))
        return 0
    desk = Desk(args.extensions, args.wayland_client, args.x11_client)

    def body():
        CASES[args.case](desk)
        check_log(desk)
    return run_case(body, desk.stop, [desk.shell_log])


if __name__ == "__main__":
    sys.exit(main())
