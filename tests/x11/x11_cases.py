"""The table of X11 cases: the windows that the test client makes, the
command, the exact output and exit code, and what is read back from the
server afterwards (x11_case.py runs them).

A case: its name, the window managers it applies to, the clients (each a list
of window description lines of the test client), real programs, and steps.
A step: the arguments, the exit code, the expected stdout (a template: {NAME}
is a window's handle, {NAME.posn} its PM position and size read with
xwininfo, {NAME.state} its size-state and activity words read with xprop,
{desktop} the handle of the desktop) and the checks. Any field may be a dict
from window manager to value, with "default" for the rest.
"""

import os
import re

# Managers that carry out EWMH requests (each lacks some of it: see the cases).
EWMH = ("openbox", "icewm", "fvwm", "awesome", "i3", "metacity")
MANAGED = EWMH + ("twm",)
ALL = MANAGED + ("none",)
# i3 keeps no icons, maximizes nothing and keeps nothing above; fvwm lists
# _NET_WM_STATE_ABOVE but does not keep a window above, and maximizes
# without saying so in _NET_WM_STATE.
ICONS = tuple(w for w in MANAGED if w != "i3")
MAXIMIZES = tuple(w for w in EWMH if w != "i3")
KEEPS_ABOVE = tuple(w for w in EWMH if w not in ("i3", "fvwm"))
# The managers that set _NET_WM_STATE_DEMANDS_ATTENTION for the urgency hint.
ATTENTION = ("openbox", "icewm", "awesome")

# What the X11 backend hands out and says, as it documents it.
DESKTOP_IS_ROOT = False         # QW_PARENT of a top-level window: HWND_DESKTOP (1), not the root's id
MESSAGE_TYPE = "_TEMBRIAL_PM_MESSAGE"  # the ClientMessage type of a posted PM message
NO_MENUS = "(0x2003)X11 windows have no menu bar or system menu"
# Built with the reader of exported menus, a case (which has no session bus)
# gets these in place of NO_MENUS.
if os.environ.get("TEMBRIAL_TEST_EXPORTED_MENUS") == "1":
    NO_MENU_BAR = "(0x2020)No session bus to read the window's menu from (DBUS_SESSION_BUS_ADDRESS is not set)"
    NO_SYSTEM_MENU = "(0x2023)The window manager's window menu cannot be read or changed from outside"
else:
    NO_MENU_BAR = NO_SYSTEM_MENU = NO_MENUS
NO_IDS = "(0x2004)X11 windows have no window ids"
NO_SYSVALUES = "(0x2005)X11 has no PM system values"
NO_WM = "(0x2007)No window manager runs on this X display to do that"
NO_MAXIMIZE = "(0x2008)The window manager cannot maximize windows (no EWMH)"
NO_MAXIMIZE_EWMH = "(0x2008)The window manager cannot maximize windows (_NET_SUPPORTED lacks _NET_WM_STATE_MAXIMIZED_VERT)"
NO_CLOSE = "(0x2009)The window takes no close request (no WM_DELETE_WINDOW)"
NO_MINIMIZE = "(0x2010)The window manager cannot minimize windows (_NET_SUPPORTED lacks _NET_WM_ACTION_MINIMIZE)"
NO_ABOVE = "(0x2011)The window manager cannot keep windows above the others (_NET_SUPPORTED lacks _NET_WM_STATE_ABOVE)"
NOT_ABOVE = "(0x2011)The window manager does not keep windows above the others (it sets no _NET_WM_STATE_ABOVE)"
NOT_RESTORED = "(0x2014)The window manager keeps the window maximized (_NET_WM_STATE still says so)"
NO_FOCUS = "(0x2012)The window takes no input focus (WM_HINTS input False, no WM_TAKE_FOCUS)"
NO_DISPLAY = "(0x2001)Cannot connect to the X display"
BOX_CAPTION = "SYNTAX ERROR IN TEMBRIAL.EXE"


def desktop_handle(run):
    if DESKTOP_IS_ROOT:
        return run.server.tree_root()
    return 1


def pick(value, wm):
    """A field's value for a window manager."""
    if isinstance(value, dict):
        return value.get(wm, value.get("default"))
    return value


def esc(text):
    """A title as the test client's description writes it: bytes outside
    the printable ASCII range, blanks and backslashes as \\xNN. A str is
    written in UTF-8, bytes as they are."""
    out = ""
    for b in text if isinstance(text, bytes) else text.encode("utf-8"):
        out += chr(b) if 0x20 < b < 0x7F and b != 0x5C else "\\x%02X" % b
    return out


def win(name, title=None, **fields):
    """One description line of the test client."""
    parts = [name]
    if title is not None:
        parts.append("title=" + esc(title))
    for key, value in fields.items():
        parts.append("%s=%s" % (key, esc(value) if isinstance(value, (str, bytes)) else value))
    return " ".join(parts)


class Case:
    def __init__(self, name, wms, steps, clients=None, programs=None, title_flags=None, later=None, same_id=None,
                 program_env=None, program_titles=None, focus_settles=True, own_server=False):
        self.name = name
        self.wms = wms
        self.steps = steps
        self.clients = clients or {}
        self.programs = programs or {}
        self.title_flags = title_flags or {}
        self.program_env = program_env or {}  # a program's environment, beyond the display and a home of its own
        # A program's title where no flag gives it; None: the window of its process.
        self.program_titles = program_titles or {}
        # Whether the manager's active window settles on a window of the case
        # (not when none takes the focus, nor for GTK's focus proxy).
        self.focus_settles = focus_settles
        self.later = later or {}  # clients that a step starts (before=[("start", name)])
        # A window of a later client -> the window of an ended client whose id it must get.
        self.same_id = same_id or {}
        # The case gets an Xvfb of its own (no window manager), which its steps may stop or kill.
        self.own_server = own_server


class Step:
    def __init__(self, args, exit, stdout=None, checks=(), env=None, unchanged=False, files=None, box=None,
                 before=(), parallel=None, output=None, proxy=None, server_signal=None, kill_when_held=False,
                 tool=None):
        self.args = args
        self.exit = exit
        self.stdout = stdout
        self.checks = checks
        self.env = env or {}
        self.unchanged = unchanged  # the X server's state of the case's windows and the root stays as it was
        self.files = files or {}
        # The run shows its message box; closed by "key", "delete" or "wm-close",
        # or left open while the case's own server is stopped ("stop-server").
        self.box = box
        # Done before the run, in order: ("stop", client), ("start", client), and
        # ("property", window, name, type, values): a hostile client's property
        # (window "root" or a template, values as x11_test_client --set-property takes them).
        self.before = before
        self.parallel = parallel  # (args, stdout) of runs started all at once, in place of args and stdout
        self.output = output  # a Check of stdout that a template cannot say: test(run, text) -> (ok, seen)
        # The run goes through our faulty proxy (x11_proxy.py): {"cut_after_requests": N}
        # or {"hold_after_replies": N}; {display} in a template is then the proxy's.
        self.proxy = proxy
        self.server_signal = server_signal  # "STOP": the case's own server is stopped during the run
        self.kill_when_held = kill_when_held  # the case's own server is killed once the proxy holds its answers
        self.tool = tool  # a test program beside the built one (x11_direct_move) that runs in its place


class Check:
    """A named test of the server's state: test(run, journal) -> (ok, seen)."""

    def __init__(self, what, test, at_once=False, settled=False):
        self.what = what
        self.test = test
        self.at_once = at_once  # a state that must hold already, not one to wait for
        # That nothing happened: it must hold once everything sent before has arrived.
        self.settled = settled


def settled(check):
    """A check that a state stayed as it was, made once all that the run
    sent has been carried out."""
    return Check(check.what, check.test, at_once=True, settled=True)


def wm_state(name, expected):
    """WM_STATE; "Withdrawn" also holds when the manager took the property
    away, as ICCCM lets it."""
    def test(r, j):
        state = r.server.wm_state(r.windows[name])
        return state == expected or (expected == "Withdrawn" and state is None), state
    return Check("WM_STATE of %s is %s" % (name, expected), test)


def net_state(name, has=(), lacks=()):
    def test(r, j):
        atoms = r.server.atoms(r.windows[name], "_NET_WM_STATE") or []
        return all(a in atoms for a in has) and not any(a in atoms for a in lacks), atoms
    return Check("_NET_WM_STATE of %s has %s and lacks %s" % (name, list(has), list(lacks)), test)


def map_state(name, expected):
    return Check("%s is %s" % (name, expected),
                 lambda r, j: ((g := r.server.geometry(r.windows[name])) is not None and g[6] == expected, g))


def rect(name, expected):
    return Check("%s has the PM position and size %s" % (name, expected),
                 lambda r, j: ((v := r.rect(name)) == expected, v))


def visible(name, expected):
    """The part of the window that the user sees (without a GTK window's
    invisible shadow, _GTK_FRAME_EXTENTS) has the PM position and size."""
    def test(r, j):
        v = r.rect(name)
        e = r.server.numbers(r.windows[name], "_GTK_FRAME_EXTENTS") or [0, 0, 0, 0]
        if v is None or len(e) != 4:
            return False, (v, e)
        seen = (v[0] + e[0], v[1] + e[3], v[2] - e[0] - e[1], v[3] - e[2] - e[3])
        return seen == expected, (seen, e)
    return Check("the visible part of %s has the PM position and size %s" % (name, expected), test)


def corner_and_size_within(name, corner, low, high):
    """The window's PM corner is corner and its size between low and high
    (a size that the client's increments round)."""
    def test(r, j):
        v = r.rect(name)
        return v is not None and v[:2] == corner and all(l <= s <= h for l, s, h in zip(low, v[2:], high)), v
    return Check("%s is at %s with a size from %s to %s" % (name, corner, low, high), test)


def grown(name, least):
    return Check("%s is at least %s in size" % (name, least),
                 lambda r, j: ((v := r.rect(name)) is not None and v[2] >= least[0] and v[3] >= least[1], v))


def size(name, expected):
    return Check("%s has the size %s" % (name, expected),
                 lambda r, j: ((v := r.rect(name)) is not None and v[2:] == expected, v))


def title(name, expected):
    data = expected.encode("utf-8")

    def test(r, j):
        seen = (r.server.text(r.windows[name], "WM_NAME"), r.server.text(r.windows[name], "_NET_WM_NAME"))
        return seen == (data, data), seen
    return Check("WM_NAME and _NET_WM_NAME of %s are %r" % (name, data), test)


def urgent(name, expected):
    def test(r, j):
        hints = r.server.numbers(r.windows[name], "WM_HINTS") or [0]
        return bool(hints[0] & 0x100) == expected, hints
    return Check("the urgency hint of %s is %s" % (name, "set" if expected else "clear"), test)


def active(name):
    def test(r, j):
        if r.server.wm in EWMH:
            value = r.server.numbers("root", "_NET_ACTIVE_WINDOW")
            return value == [r.windows[name]], value
        lines = [l for c in r.logs for l in r.log_since_mark(c) if l.startswith("focus ")]
        return bool(lines) and lines[-1] == "focus " + name, lines
    return Check("%s is the active window" % name, test)


def root_lists(hidden, kept):
    """Our two lists on the root, by window name ([] when the property is gone)."""
    def test(r, j):
        names = {v: k for k, v in r.windows.items()}
        seen = [[names.get(w, w) for w in r.server.numbers("root", p) or []]
                for p in ("_TEMBRIAL_HIDDEN", "_TEMBRIAL_SYSMODAL")]
        return seen == [hidden, kept], seen
    return Check("the root lists hidden %s and kept above %s" % (hidden, kept), test)


def logged(client, expected):
    """The requests that reached the client since the step began are exactly
    these lines (a delete request, a posted message: nothing more); its
    exposures and focus changes are the window manager's business and left
    out, and so are the test's own markers. {run_pid} stands for the
    program's process id. An empty log is a check that nothing came."""
    def test(r, j):
        lines = [l for l in r.log_since_mark(client) if not l.startswith(("expose ", "focus ")) and l != "mark"]
        return lines == [l.replace("{run_pid}", "0x%08X" % r.run_pid) for l in expected], lines
    check = Check("the log of %s since the run is %s" % (client, expected), test)
    return check if expected else settled(check)


def logged_line(client, line):
    """The line is among those logged since the step began (an exposure may
    come with others of the window manager's own)."""
    return Check("the log of %s has %r" % (client, line), lambda r, j: (line in (v := r.log_since_mark(client)), v))


def alive(client):
    return settled(Check("the client %s still runs" % client,
                         lambda r, j: ((v := r.processes[client].poll()) is None, v)))


def gone(name):
    return Check("%s is gone" % name, lambda r, j: ((v := r.server.geometry(r.windows[name])) is None, v))


def exists(name):
    return settled(Check("%s still exists" % name,
                         lambda r, j: ((v := r.server.geometry(r.windows[name])) is not None, v)))


def stacking(*names, wait=False):
    """The top-level windows are in this order from the top: in the EWMH
    manager's stacking list, else as the server stacks them."""
    def test(r, j):
        if r.server.wm in EWMH:
            order = list(reversed(r.server.numbers("root", "_NET_CLIENT_LIST_STACKING") or []))
        else:
            order = [w for _, w, _ in r.server.tree()]
        wanted = [r.windows[n] for n in names]
        found = [w for w in order if w in wanted]
        return found == wanted, ["0x%X" % w for w in found]
    return Check("the server stacks %s in this order from the top" % (names,), test, at_once=not wait)


# A run's environment for the dynamic loader's record of what it loads
# (written to loaded.PID in the case's folder, where the run starts).
LOADER_RECORD = {"LD_DEBUG": "files", "LD_DEBUG_OUTPUT": "loaded"}


def loads_xcb(expected):
    """Whether the run loaded xcb, from the dynamic loader's record of a run
    with LOADER_RECORD (the record is taken away, for the next step's). A run
    that loads no xcb loads no library of the Wayland backend either."""
    def test(r, j):
        names = [n for n in os.listdir(r.folder) if n.startswith("loaded.")]
        if len(names) != 1:
            return False, "records %r" % names
        path = os.path.join(r.folder, names[0])
        with open(path, errors="replace") as f:
            loaded = sorted(set(re.findall(r"file=(libxcb[^ ]*|libwayland[^ ]*) ", f.read())))
        os.unlink(path)
        # Loading libxcb.so.1 brings the helpers; any of them (or Wayland's) at all is a load.
        return ("libxcb.so.1" in loaded) if expected else not loaded, loaded
    return Check("the run %s xcb" % ("loads" if expected else "loads no"), test, at_once=True)


def journal_has(line):
    """The run's journal has the line ({NAME} a window's handle): the journal
    is the seam's, over whichever backend served the run."""
    def test(r, j):
        with open(j, errors="replace") as f:
            lines = f.read().splitlines()
        return r.expand(line) in lines, lines[-4:]
    return Check("the journal has %r" % line, test, at_once=True)


def asked_about(record, asked, never):
    """The run's requests, as our proxy recorded them (a step's proxy
    {"record_windows": record}), name each window of asked and none of
    never."""
    # Every request counts, the marks of our root lists' windows too: a case
    # has a server of its own, where no list of another case names a window.
    def test(r, j):
        with open(os.path.join(r.folder, record)) as f:
            named = {int(line.split()[1], 16) for line in f if line.strip()}
        found = {n: r.windows[n] in named for n in asked + never}
        return all(found[n] for n in asked) and not any(found[n] for n in never), found
    return Check("the run asks about %s and never about %s" % (asked, never), test, at_once=True)


def sent(word, t):
    return '%s sent to "%s"\n' % (word, t)


def failed(word, t, error):
    return '%s sent to "%s", FAILED (%s)\n' % (word, t, error)


# The dump of the windows of the dump_plus case, one window each.
PLUS_B = ('Window ({B},     owned): "x11 plus B"\n'
          '\t* Owner  : {A}\n'
          '\t* F.Owner: {A}\n'
          '\t* Parent : {desktop}\n'
          '\t* Posn   : {B.posn}{B.state}.\n')
PLUS_A = ('Window ({A.1}, Not owned): "x11 plus child"\n'
          '\t* Parent : {A}\n'
          '\t* Posn   : (10,150), Size: (50,30){A.1.state}.\n'
          'Window ({A}, Not owned): "x11 plus A"\n'
          '\t* Parent : {desktop}\n'
          '\t* Posn   : {A.posn}{A.state}.\n')
PLUS_C = ('Window ({C}, Not owned): "x11 plus iconic"\n'
          '\t* Parent : {desktop}\n'
          '\t* Posn   : {C.posn}{C.state}.\n')

CASES = [
    # --- the dump ---------------------------------------------------------
    # Titles in UTF-8 and an untitled child; the owned window is listed with
    # '!' only; children come before their parent, the top window first.
    Case("dump_titles", ALL, clients={"c": [
        win("A", "x11 dump A", x=40, y=40, w=300, h=200),
        win("A.1", "x11 dump child", parent="A", x=10, y=10, w=60, h=30),
        win("A.2", parent="A", x=80, y=10, w=60, h=30),
        win("B", "x11 dump B", owner="A", x=60, y=60, w=200, h=100),
        win("C", "x11 dump Grüße ✓", x=80, y=80, w=200, h=100),
        win("D", "", x=100, y=100, w=100, h=50),
    ]}, steps=[
        Step(["!DUMP", "x11 dump*"], 0,
             'Window ({C}, Not owned): "x11 dump Grüße ✓"\n'
             'Window ({B},     owned): "x11 dump B"\n'
             'Window ({A.1}, Not owned): "x11 dump child"\n'
             'Window ({A}, Not owned): "x11 dump A"\n',
             [stacking("C", "B", "A")]),
        Step(["DUMP", "x11 dump*"], 0,
             'Window ({C}, Not owned): "x11 dump Grüße ✓"\n'
             'Window ({A.1}, Not owned): "x11 dump child"\n'
             'Window ({A}, Not owned): "x11 dump A"\n'),
        Step(["DUMP", "*Grüße ✓"], 0, 'Window ({C}, Not owned): "x11 dump Grüße ✓"\n'),
    ]),
    # _NET_WM_NAME wins over WM_NAME; a window with WM_NAME alone is listed by it.
    Case("dump_name_sources", ALL, clients={"c": [
        win("A", wmname="x11 names legacy", netname="x11 names utf8 é", x=40, y=40),
        win("B", wmname="x11 names only wm", x=60, y=60),
        # WM_NAME of type STRING is Latin-1: the terminal gets it in UTF-8.
        win("C", wmname=b"x11 names latin \xe9", x=80, y=80),
    ]}, steps=[
        Step(["DUMP", "x11 names*"], 0,
             'Window ({C}, Not owned): "x11 names latin é"\n'
             'Window ({B}, Not owned): "x11 names only wm"\n'
             'Window ({A}, Not owned): "x11 names utf8 é"\n'),
    ]),
    # Titles that a client sets only as compound text, as xterm does: each
    # script is shown as xprop shows it, and a pattern matches it.
    Case("dump_compound_text", ("openbox", "none"), clients={"c": [
        win("A", wmname=b"x11 ct \x1b-L\xbf\xe0\xd8\xd2\xd5\xe2 \xdc\xd8\xe0", wmtype="COMPOUND_TEXT", x=40, y=40),
        win("B", wmname=b"x11 ct \x1b-F\xca\xe1\xeb\xe7\xec\xdd\xf1\xe1 \x1b-b\xa4", wmtype="COMPOUND_TEXT",
            x=60, y=60),
        win("C", wmname=b"x11 ct Gr\xfc\xdfe \x1b$(BF|K\\\x1b(B", wmtype="COMPOUND_TEXT", x=80, y=80),
        win("D", wmname=b"x11 ct \x1b$)C\xc7\xd1\xb1\xb9\x1b$)A\xd6\xd0\xce\xc4", wmtype="COMPOUND_TEXT",
            x=100, y=100),
    ]}, steps=[
        Step(["DUMP", "x11 ct*"], 0,
             'Window ({D}, Not owned): "x11 ct 한국中文"\n'
             'Window ({C}, Not owned): "x11 ct Grüße 日本"\n'
             'Window ({B}, Not owned): "x11 ct Καλημέρα €"\n'
             'Window ({A}, Not owned): "x11 ct Привет мир"\n'),
        Step(["DUMP", "*мир"], 0, 'Window ({A}, Not owned): "x11 ct Привет мир"\n'),
        Step(["DUMP", "*日本"], 0, 'Window ({C}, Not owned): "x11 ct Grüße 日本"\n'),
    ]),
    # Handles, owners, parents, positions, sizes and states, as xprop and xwininfo see them.
    Case("dump_plus", ALL, clients={"c": [
        win("C", "x11 plus iconic", x=100, y=100, w=150, h=80, iconic="yes"),
        win("A", "x11 plus A", x=40, y=50, w=300, h=200),
        win("A.1", "x11 plus child", parent="A", x=10, y=20, w=50, h=30),
        win("B", "x11 plus B", owner="A", x=70, y=90, w=200, h=120),
    ]}, steps=[
        # The active window is settled first: a manager may still be handing
        # the focus to the new windows.
        Step(["SETFOCUS", "x11 plus A"], 0, sent("SETFOCUS", "x11 plus A"), [active("A")]),
        # Activating A raises it; an EWMH manager keeps B, its transient, above it.
        Step(["!DUMP+", "x11 plus*"], 0,
             # awesome and i3 do not keep a transient above its owner.
             {"default": PLUS_B + PLUS_A + PLUS_C, "twm": PLUS_A + PLUS_B + PLUS_C, "none": PLUS_A + PLUS_B + PLUS_C,
              "awesome": PLUS_A + PLUS_B + PLUS_C, "i3": PLUS_A + PLUS_B + PLUS_C},
             {"default": [wm_state("C", "Iconic"), size("A", (300, 200)), size("B", (200, 120)),
                          stacking("B", "A", "C")],
              "twm": [wm_state("C", "Iconic"), stacking("A", "B", "C")],
              # awesome and i3 map a window that asks to start iconic.
              "awesome": [stacking("A", "B", "C")], "i3": [stacking("A", "B", "C")],
              "none": [size("A", (300, 200)), rect("A", (40, 774, 300, 200))]}),
    ]),

    # --- state and place ---------------------------------------------------
    # Without a window manager nobody keeps icons, maximizes or stacks above.
    Case("no_manager", ("none",), clients={"c": [win("A", "x11 nowm A", x=40, y=40)]}, steps=[
        Step(["MINIMIZE", "x11 nowm A"], 100, failed("MINIMIZE", "x11 nowm A", NO_WM),
             [map_state("A", "IsViewable")]),
        Step(["MAXIMIZE", "x11 nowm A"], 100, failed("MAXIMIZE", "x11 nowm A", NO_WM)),
    ]),
    # Without EWMH, system-modal raises the window once; OFF has nothing to undo.
    Case("sysmodal_raise", ("twm", "none"), clients={"c": [
        win("A", "x11 raise A", x=40, y=40, w=200, h=100),
        win("B", "x11 raise B", x=60, y=60, w=200, h=100),
    ]}, steps=[
        Step(["DUMP", "x11 raise*"], 0,
             'Window ({B}, Not owned): "x11 raise B"\n'
             'Window ({A}, Not owned): "x11 raise A"\n', [stacking("B", "A")]),
        Step(["SYSMODAL", "x11 raise A", "ON"], 0, sent("SYSMODAL", "x11 raise A"),
             [stacking("A", "B", wait=True)]),
        Step(["SYSMODAL", "x11 raise A", "OFF"], 0, sent("SYSMODAL", "x11 raise A"), [stacking("A", "B")]),
    ]),
    Case("no_ewmh_maximize", ("twm",), clients={"c": [win("A", "x11 twm max A", x=40, y=40)]}, steps=[
        Step(["MAXIMIZE", "x11 twm max A"], 100, failed("MAXIMIZE", "x11 twm max A", NO_MAXIMIZE)),
    ]),
    Case("minimize", ICONS, clients={"c": [win("A", "x11 minimize A", x=40, y=40, w=300, h=200)]}, steps=[
        Step(["MINIMIZE", "x11 minimize A"], 0, sent("MINIMIZE", "x11 minimize A"),
             {"default": [wm_state("A", "Iconic"), net_state("A", has=["_NET_WM_STATE_HIDDEN"]),
                          journal_has("WinSetWindowPos({A}, 0x00000003, 0, 0, 0, 0, 0x00000400) = 1")],
              "twm": [wm_state("A", "Iconic")]}),
        Step(["DUMP+", "x11 minimize A"], 0,
             'Window ({A}, Not owned): "x11 minimize A"\n'
             '\t* Parent : {desktop}\n'
             '\t* Posn   : {A.posn}, MINIMIZED{A.deactive}.\n'),
        # Restore also brings an iconic window back.
        Step(["RESTORE", "x11 minimize A"], 0, sent("RESTORE", "x11 minimize A"),
             [wm_state("A", "Normal"), map_state("A", "IsViewable")]),
    ]),
    # fvwm maximizes without saying so: RESTORE asks all the same.
    Case("maximize", MAXIMIZES, clients={"c": [win("A", "x11 maximize A", x=40, y=40, w=300, h=200)]}, steps=[
        Step(["MAXIMIZE", "x11 maximize A"], 0, sent("MAXIMIZE", "x11 maximize A"),
             {"default": [net_state("A", has=["_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"])],
              "fvwm": [grown("A", (1000, 800))]}),
        Step(["DUMP+", "x11 maximize A"], 0,
             'Window ({A}, Not owned): "x11 maximize A"\n'
             '\t* Parent : {desktop}\n'
             '\t* Posn   : {A.posn}{A.state}.\n'),
        # awesome keeps a window maximized that is asked to be no longer.
        Step(["RESTORE", "x11 maximize A"], {"default": 0, "awesome": 100},
             {"default": sent("RESTORE", "x11 maximize A"), "awesome": failed("RESTORE", "x11 maximize A", NOT_RESTORED)},
             {"default": [net_state("A", lacks=["_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"]),
                          size("A", (300, 200))],
              "awesome": [net_state("A", has=["_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"])]}),
    ]),
    # RESTORE after MINIMIZE: the manager's state agrees with the map (no stale _NET_WM_STATE_HIDDEN).
    Case("restore_iconic", ICONS, clients={"c": [win("A", "x11 restore A", x=40, y=40, w=300, h=200)]}, steps=[
        Step(["MINIMIZE", "x11 restore A"], 0, sent("MINIMIZE", "x11 restore A"), [wm_state("A", "Iconic")]),
        Step(["RESTORE", "x11 restore A"], 0, sent("RESTORE", "x11 restore A"),
             [wm_state("A", "Normal"), map_state("A", "IsViewable"), net_state("A", lacks=["_NET_WM_STATE_HIDDEN"])]),
        Step(["DUMP+", "x11 restore A"], 0,
             'Window ({A}, Not owned): "x11 restore A"\n'
             '\t* Parent : {desktop}\n'
             '\t* Posn   : {A.posn}{A.state}.\n'),
    ]),
    # What a manager lacks fails with a reason that names it, and changes nothing.
    Case("manager_lacks", ("i3", "fvwm"), clients={"c": [win("A", "x11 lacks A", x=40, y=40, w=300, h=200)]},
         steps=[
        Step(["SYSMODAL", "x11 lacks A", "ON"], 100,
             {"i3": failed("SYSMODAL", "x11 lacks A", NO_ABOVE), "fvwm": failed("SYSMODAL", "x11 lacks A", NOT_ABOVE)},
             [net_state("A", lacks=["_NET_WM_STATE_ABOVE"]), root_lists([], [])]),
        Step(["MINIMIZE", "x11 lacks A"], {"i3": 100, "fvwm": 0},
             {"i3": failed("MINIMIZE", "x11 lacks A", NO_MINIMIZE), "fvwm": sent("MINIMIZE", "x11 lacks A")},
             {"i3": [settled(wm_state("A", "Normal"))], "fvwm": [wm_state("A", "Iconic")]}),
        Step(["MAXIMIZE", "x11 lacks A"], {"i3": 100, "fvwm": 0},
             {"i3": failed("MAXIMIZE", "x11 lacks A", NO_MAXIMIZE_EWMH), "fvwm": sent("MAXIMIZE", "x11 lacks A")},
             {"i3": [settled(size("A", (300, 200)))], "fvwm": [map_state("A", "IsViewable"), grown("A", (1000, 800))]}),
    ]),
    Case("hide_show", ALL, clients={"c": [win("A", "x11 hide A", x=40, y=40, w=300, h=200)]}, steps=[
        Step(["HIDE", "x11 hide A"], 0, sent("HIDE", "x11 hide A"),
             {"default": [map_state("A", "IsUnMapped"), wm_state("A", "Withdrawn")],
              "none": [map_state("A", "IsUnMapped")]}),
        # A window that the program hid stays on its desktop, so that a later run can show it.
        Step(["DUMP", "x11 hide A"], 0, 'Window ({A}, Not owned): "x11 hide A"\n'),
        Step(["SHOW", "x11 hide A"], 0, sent("SHOW", "x11 hide A"),
             {"default": [map_state("A", "IsViewable"), wm_state("A", "Normal")],
              "none": [map_state("A", "IsViewable")]}),
    ]),
    Case("size", ALL, clients={"c": [win("A", "x11 size A", x=40, y=40, w=300, h=200)]}, steps=[
        Step(["SIZE", "x11 size A", "320", "240"], 0, sent("SIZE", "x11 size A"), [size("A", (320, 240))]),
    ]),
    # PM's coordinates: from the bottom left of the parent, for a child too;
    # SIZE keeps the bottom-left corner where it is.
    Case("move", ALL, clients={"c": [
        win("A", "x11 move A", x=40, y=40, w=300, h=200),
        win("A.1", "x11 move child", parent="A", x=10, y=10, w=50, h=30),
    ]}, steps=[
        Step(["MOVE", "x11 move A", "150", "300"], 0, sent("MOVE", "x11 move A"),
             [rect("A", (150, 300, 300, 200))]),
        Step(["MOVE", "x11 move child", "20", "5"], 0, sent("MOVE", "x11 move child"),
             [rect("A.1", (20, 5, 50, 30)), rect("A", (150, 300, 300, 200))]),
        Step(["SIZE", "x11 move A", "320", "240"], 0, sent("SIZE", "x11 move A"),
             [rect("A", (150, 300, 320, 240))]),
        Step(["MOVE", "x11 move A", "40000", "0"], 100,
             failed("MOVE", "x11 move A", "(0x1003)Parameter out of range"), [rect("A", (150, 300, 320, 240))]),
        # X keeps a child where it was from its parent's top: the parent grew by 40.
        Step(["DUMP+", "x11 move*"], 0,
             'Window ({A.1}, Not owned): "x11 move child"\n'
             '\t* Parent : {A}\n'
             '\t* Posn   : (20,45), Size: (50,30), DEACTIVE.\n'
             'Window ({A}, Not owned): "x11 move A"\n'
             '\t* Parent : {desktop}\n'
             '\t* Posn   : (150,300), Size: (320,240){A.deactive}.\n'),
    ]),
    # A caller that met the child in no enumeration (it had the handle from
    # elsewhere) moves it in PM's coordinates of its parent, not of the screen.
    Case("move_unlisted_child", ALL, clients={"c": [
        win("A", "x11 unlisted A", x=40, y=40, w=300, h=200),
        win("A.1", "x11 unlisted child", parent="A", x=10, y=10, w=50, h=30),
    ]}, steps=[
        Step(["{A.1}", "20", "5"], 0, "", [rect("A.1", (20, 5, 50, 30))], tool="x11_direct_move"),
    ]),
    # A window's gravity and size hints: a MOVE changes only the place and a
    # SIZE only the size (keeping the bottom-left corner), under each manager.
    Case("place_hints", ALL, clients={"c": [
        win("S", "x11 static S", x=40, y=40, w=300, h=200, gravity=10),
        win("F", "x11 fixed F", x=400, y=40, w=200, h=100, fixed="yes"),
    ]}, steps=[
        Step(["MOVE", "x11 static S", "150", "300"], 0, sent("MOVE", "x11 static S"), [rect("S", (150, 300, 300, 200))]),
        Step(["DUMP+", "x11 static S"], 0,
             'Window ({S}, Not owned): "x11 static S"\n'
             '\t* Parent : {desktop}\n'
             '\t* Posn   : (150,300), Size: (300,200){S.deactive}.\n'),
        Step(["SIZE", "x11 static S", "320", "240"], 0, sent("SIZE", "x11 static S"), [rect("S", (150, 300, 320, 240))]),
        Step(["MOVE", "x11 fixed F", "600", "100"], 0, sent("MOVE", "x11 fixed F"), [rect("F", (600, 100, 200, 100))]),
        # The hints allow no other size: the window stays as it is.
        Step(["SIZE", "x11 fixed F", "400", "300"], 0, sent("SIZE", "x11 fixed F"),
             [settled(rect("F", (600, 100, 200, 100)))]),
    ]),
    # SHOW brings a window back where HIDE found it, with its size.
    Case("hide_show_place", MANAGED, clients={"c": [win("A", "x11 hideplace A", x=40, y=40, w=300, h=200)]}, steps=[
        Step(["MOVE", "x11 hideplace A", "150", "300"], 0, sent("MOVE", "x11 hideplace A"),
             [rect("A", (150, 300, 300, 200))]),
        Step(["HIDE", "x11 hideplace A"], 0, sent("HIDE", "x11 hideplace A"), [map_state("A", "IsUnMapped")]),
        Step(["SHOW", "x11 hideplace A"], 0, sent("SHOW", "x11 hideplace A"),
             [map_state("A", "IsViewable"), rect("A", (150, 300, 300, 200))]),
    ]),
    # A window that takes no focus cannot be given one, under any manager.
    Case("setfocus_noinput", ALL, clients={"c": [win("A", "x11 noinput A", x=40, y=40, input="no")]},
         focus_settles=False, steps=[
        Step(["SETFOCUS", "x11 noinput A"], 100, failed("SETFOCUS", "x11 noinput A", NO_FOCUS)),
    ]),
    Case("setfocus", ALL, clients={"c": [
        win("A", "x11 focus A", x=40, y=40, w=200, h=100),
        win("B", "x11 focus B", x=300, y=40, w=200, h=100),
    ]}, steps=[
        Step(["SETFOCUS", "x11 focus A"], 0, sent("SETFOCUS", "x11 focus A"), [active("A")]),
        Step(["SETFOCUS", "x11 focus B"], 0, sent("SETFOCUS", "x11 focus B"), [active("B")]),
    ]),
    Case("rename", ALL, clients={"c": [win("A", "x11 rename A", x=40, y=40)]}, steps=[
        Step(["RENAME", "x11 rename A", "x11 renamed Ä ✓"], 0, sent("RENAME", "x11 rename A"),
             [title("A", "x11 renamed Ä ✓")]),
        Step(["DUMP", "x11 renamed*"], 0, 'Window ({A}, Not owned): "x11 renamed Ä ✓"\n'),
    ]),
    # A is not the active window (B came later): a manager may clear the
    # attention state of the window that has the focus.
    Case("flash", ALL, clients={"c": [win("A", "x11 flash A", x=40, y=40), win("B", "x11 flash B", x=300, y=40)]},
         steps=[
        Step(["FLASH", "x11 flash A", "ON"], 0, sent("FLASH", "x11 flash A"),
             {w: [urgent("A", True), net_state("A", has=["_NET_WM_STATE_DEMANDS_ATTENTION"])] for w in ATTENTION} |
             {"default": [urgent("A", True)]}),
        Step(["FLASH", "x11 flash A", "OFF"], 0, sent("FLASH", "x11 flash A"),
             {"default": [urgent("A", False), net_state("A", lacks=["_NET_WM_STATE_DEMANDS_ATTENTION"])]}),
    ]),
    # OFF, in a later run, takes the state off the window that ON put it on,
    # and off no window that had it of its own.
    Case("sysmodal", KEEPS_ABOVE, clients={"c": [
        win("A", "x11 modal A", x=40, y=40),
        win("B", "x11 modal B", x=300, y=40, above="yes"),
        win("C", "x11 modal C", x=40, y=300),
    ]}, steps=[
        Step(["SYSMODAL", "x11 modal A", "ON"], 0, sent("SYSMODAL", "x11 modal A"),
             [net_state("A", has=["_NET_WM_STATE_ABOVE"]), net_state("B", has=["_NET_WM_STATE_ABOVE"])]),
        Step(["SYSMODAL", "x11 modal C", "ON"], 0, sent("SYSMODAL", "x11 modal C"),
             [net_state("C", has=["_NET_WM_STATE_ABOVE"]), net_state("A", has=["_NET_WM_STATE_ABOVE"])]),
        Step(["SYSMODAL", "x11 modal A", "OFF"], 0, sent("SYSMODAL", "x11 modal A"),
             [net_state("A", lacks=["_NET_WM_STATE_ABOVE"]), net_state("C", lacks=["_NET_WM_STATE_ABOVE"]),
              net_state("B", has=["_NET_WM_STATE_ABOVE"])]),
    ]),
    Case("refresh", ALL, clients={"c": [
        win("A", "x11 refresh A", x=40, y=40, w=200, h=100),
        win("A.1", "x11 refresh child", parent="A", x=10, y=10, w=50, h=30),
    ]}, steps=[
        Step(["REFRESH", "x11 refresh A"], 0, sent("REFRESH", "x11 refresh A"),
             [logged_line("c", "expose A"), logged_line("c", "expose A.1")]),
    ]),
    # A posted message reaches the client as a ClientMessage of our own type
    # with the message and both parameters; a child id finds nothing on X11.
    Case("specifiedid", ALL, clients={"c": [win("A", "x11 msg A", x=40, y=40)]}, steps=[
        Step(["SPECIFIEDID", "x11 msg A", "NOFID", "0x20", "0x2c1", "0x10002"], 0,
             'MsgId 0x20 (MP1=0x2C1, MP2=0x10002) sent to "x11 msg A"\n',
             [logged("c", ["client-message A %s 0x00000020 0x000002C1 0x00010002 {run_pid} 0x00000000"
                           % MESSAGE_TYPE])]),
        Step(["SPECIFIEDID", "x11 msg A", "5", "0x20", "0", "0"], 100, ", FAILED (%s)\n" % NO_IDS,
             [logged("c", [])]),
    ]),

    # --- close ----------------------------------------------------------------
    # One delete request, whatever the three messages of CLOSE; the client
    # closes its window itself and goes on running.
    Case("close_delete", ALL, clients={"c": [
        win("A", "x11 close A", x=40, y=40),
        win("B", "x11 close keep", x=300, y=40),
    ]}, steps=[
        Step(["CLOSE", "x11 close A"], 0, sent("CLOSE", "x11 close A"),
             [gone("A"), logged("c", ["client-message A WM_PROTOCOLS WM_DELETE_WINDOW 0x00000000 0x00000000 "
                                      "0x00000000 0x00000000", "close A"]),
              alive("c"), exists("B")]),
    ]),
    # A client that does not take WM_DELETE_WINDOW is refused: asked to close
    # it, openbox, fvwm and awesome would end the client's connection.
    Case("close_nodelete", ALL, clients={"c": [win("A", "x11 nodelete A", x=40, y=40, delete="no")]}, steps=[
        Step(["CLOSE", "x11 nodelete A"], 100, failed("CLOSE", "x11 nodelete A", NO_CLOSE),
             [logged("c", []), exists("A"), alive("c")]),
    ]),

    # A child window has no close button to stand for.
    Case("close_child", ALL, clients={"c": [
        win("A", "x11 close parent", x=40, y=40),
        win("A.1", "x11 close child", parent="A", x=5, y=5, w=50, h=20),
    ]}, steps=[
        Step(["CLOSE", "x11 close child"], 100, failed("CLOSE", "x11 close child", NO_CLOSE),
             [logged("c", []), exists("A.1"), exists("A")]),
    ]),

    # --- the window table's limit ----------------------------------------------
    # 1,003 titled windows: the 1,000 topmost are listed, the next one finds
    # the table full (a beep), and the two below it are never asked about.
    Case("table_limit", ("openbox", "none"), clients={"c": [
        win("X%d" % i, "x11 many beyond %d" % i, x=10 * i, y=10, w=60, h=30) for i in range(2)
    ] + [
        win("W%d" % i, "x11 many %04d" % i, x=(i * 7) % 900, y=(i * 5) % 700, w=60, h=30) for i in range(1001)
    ]}, steps=[
        Step(["DUMP", "x11 many*"], 0,
             "".join('Window ({W%d}, Not owned): "x11 many %04d"\n' % (i, i) for i in range(1000, 0, -1)),
             [journal_has("DosBeep(3000, 80) = 0"), asked_about("requests.txt", ["W1", "W0"], ["X1", "X0"])],
             proxy={"record_windows": "requests.txt"}),
        # An action over the whole table sends its requests without waiting on
        # each; the window left out of the table is left alone.
        Step(["MINIMIZE", "x11 many*"], {"default": 0, "none": 100},
             {"default": "".join(sent("MINIMIZE", "x11 many %04d" % i) for i in range(1000, 0, -1)),
              "none": "".join(failed("MINIMIZE", "x11 many %04d" % i, NO_WM) for i in range(1000, 0, -1))},
             {"default": [wm_state("W1000", "Iconic"), wm_state("W500", "Iconic"), wm_state("W1", "Iconic"),
                          wm_state("W0", "Normal")],
              "none": [map_state("W1", "IsViewable")]}),
    ]),

    # --- what X11 does not have ---------------------------------------------
    Case("unsupported", ("openbox", "none"), clients={"c": [win("A", "x11 nomenu A", x=40, y=40)]}, steps=[
        Step(["DUMPMENU", "x11 nomenu A"], 198,
             'DUMPMENU sent to "x11 nomenu A", Can\'t get menu handle for Menu=0x8005 (%s)\n\a\n' % NO_MENU_BAR),
        Step(["DUMPSYSMENU", "x11 nomenu A"], 198,
             'DUMPSYSMENU sent to "x11 nomenu A", Can\'t get menu handle for Menu=0x8002 (%s)\n\a\n' % NO_SYSTEM_MENU),
        Step(["REMOVEMENU", "x11 nomenu A"], 0,
             'REMOVEMENU sent to "x11 nomenu A"Can\'t get menu handle for ID 0x8005 (%s)\n\a\n' % NO_MENU_BAR),
        Step(["REMOVESYSMENU1", "x11 nomenu A", "0x8004"], 0, sent("REMOVESYSMENU1", "x11 nomenu A")),
        Step(["SETSYSVALUE", "x11 nomenu A", "1", "2"], 100, failed("SETSYSVALUE", "x11 nomenu A", NO_SYSVALUES)),
    ]),

    # --- real programs ---------------------------------------------------------
    Case("real_programs", ALL, programs={
        "xlogo": ["xlogo", "-title", "x11 real xlogo", "-geometry", "120x120+40+40"],
        "xclock": ["xclock", "-title", "x11 real xclock", "-geometry", "120x120+200+40"],
        "xterm": ["xterm", "-T", "x11 real xterm", "-geometry", "40x10+360+40"],
    }, title_flags={"xterm": "-T"}, steps=[
        # i3 stacks floating windows in an order of its own.
        Step(["DUMP", "x11 real*"], 0,
             {"default": 'Window ({xterm}, Not owned): "x11 real xterm"\n'
                         'Window ({xclock}, Not owned): "x11 real xclock"\n'
                         'Window ({xlogo}, Not owned): "x11 real xlogo"\n', "i3": None},
             {"default": [stacking("xterm", "xclock", "xlogo")], "i3": []}),
        Step(["DUMP+", "x11 real xterm"], 0,
             'Window ({xterm}, Not owned): "x11 real xterm"\n'
             '\t* Parent : {desktop}\n'
             '\t* Posn   : {xterm.posn}{xterm.state}.\n'),
        Step(["MINIMIZE", "x11 real xlogo"], {"default": 0, "none": 100, "i3": 100},
             {"default": sent("MINIMIZE", "x11 real xlogo"), "none": failed("MINIMIZE", "x11 real xlogo", NO_WM),
              "i3": failed("MINIMIZE", "x11 real xlogo", NO_MINIMIZE)},
             {"default": [wm_state("xlogo", "Iconic")], "none": [], "i3": []}),
        # xclock takes no input focus (WM_HINTS input False, no WM_TAKE_FOCUS).
        Step(["SETFOCUS", "x11 real xclock"], 100, failed("SETFOCUS", "x11 real xclock", NO_FOCUS)),
    ]),
    # xterm sets a title in other scripts as compound text only; a size
    # that its character cells round keeps the bottom-left corner.
    Case("xterm_scripts", ALL, programs={
        "ru": ["xterm", "-T", "x11 xt Привет мир", "-geometry", "40x10+40+40"],
        "mix": ["xterm", "-T", "x11 xt Καλημέρα € Grüße 日本 한국", "-geometry", "40x10+400+40"],
    }, program_env={"ru": {"LANG": "C.UTF-8"}, "mix": {"LANG": "C.UTF-8"}},
         program_titles={"ru": None, "mix": None}, steps=[
        Step(["DUMP", "*мир"], 0, 'Window ({ru}, Not owned): "x11 xt Привет мир"\n'),
        Step(["DUMP", "x11 xt Καλημέρα*"], 0, 'Window ({mix}, Not owned): "x11 xt Καλημέρα € Grüße 日本 한국"\n'),
        Step(["MOVE", "*мир", "100", "100"], 0, sent("MOVE", "x11 xt Привет мир"),
             [corner_and_size_within("ru", (100, 100), (1, 1), (2000, 2000))]),
        Step(["SIZE", "*мир", "300", "200"], 0, sent("SIZE", "x11 xt Привет мир"),
             [corner_and_size_within("ru", (100, 100), (280, 180), (300, 200))]),
    ]),
    # GTK with and without client-side decorations: under a manager that
    # takes them (metacity), a GTK window draws an invisible shadow around
    # itself, which places and sizes leave out. (twm asks the user to place
    # a window that names no position, as mousepad's does not.)
    *[Case(name, EWMH, programs={"mp": ["mousepad"]}, program_env={"mp": {"GTK_CSD": csd}},
           program_titles={"mp": "Untitled 1 - Mousepad"}, focus_settles=False, steps=[
        Step(["MOVE", "Untitled 1 - Mousepad", "0", "0"], 0, sent("MOVE", "Untitled 1 - Mousepad")),
        Step(["SIZE", "Untitled 1 - Mousepad", "500", "400"], 0, sent("SIZE", "Untitled 1 - Mousepad"),
             [visible("mp", (0, 0, 500, 400))]),
        Step(["DUMP+", "Untitled 1 - Mousepad"], 0,
             'Window ({mp}, Not owned): "Untitled 1 - Mousepad"\n'
             '\t* Parent : {desktop}\n'
             '\t* Posn   : (0,0), Size: (500,400){mp.deactive}.\n'),
      ]) for name, csd in (("mousepad", "0"), ("mousepad_csd", "1"))],

    # --- marks of an earlier run -----------------------------------------------
    # What a run marked (a window it hid, a window it keeps above) belongs to
    # that window only: once the window is gone, a new window that the server
    # gives the same id is not taken for it.
    Case("stale_marks", EWMH, clients={"c1": [win("A", "x11 stale A", x=40, y=40)]}, later={"c2": [
        win("W", "x11 stale unmapped", x=60, y=60, map="no"),
        win("B", "x11 stale B", x=80, y=80, above="yes"),
    ]}, same_id={"W": "A"}, steps=[
        Step(["HIDE", "x11 stale A"], 0, sent("HIDE", "x11 stale A"), [map_state("A", "IsUnMapped")]),
        Step(["DUMP", "x11 stale*"], 0, 'Window ({B}, Not owned): "x11 stale B"\n',
             before=[("stop", "c1"), ("start", "c2")]),
        Step(["SHOW", "*"], 0, sent("SHOW", "x11 stale B"), [map_state("W", "IsUnMapped")]),
    ]),
    # Runs started at the same time keep each other's marks: every window
    # hidden by one of them can be shown again by a later run.
    Case("hide_together", ALL, clients={"c": [
        win("R%d" % i, "x11 together %02d" % i, x=20 + 30 * i, y=40, w=100, h=60) for i in range(12)
    ]}, steps=[
        Step(None, 0, parallel=[(["HIDE", "x11 together %02d" % i], sent("HIDE", "x11 together %02d" % i))
                                for i in range(12)],
             checks=[map_state("R%d" % i, "IsUnMapped") for i in range(12)]),
    ] + [
        # Which of them withdrew its window first is the servers' race, and so
        # is the order of withdrawn windows: each is shown by a run of its own.
        Step(["SHOW", "x11 together %02d" % i], 0, sent("SHOW", "x11 together %02d" % i),
             [map_state("R%d" % i, "IsViewable")]) for i in range(12)
    ] + [
        # The run that showed the last one leaves no entry behind on the root.
        Step(["DUMP", "x11 together 00"], 0, 'Window ({R0}, Not owned): "x11 together 00"\n',
             [root_lists([], [])]),
    ]),
    Case("stale_sysmodal", KEEPS_ABOVE, clients={"c1": [win("A", "x11 stale A", x=40, y=40)]}, later={"c2": [
        win("B", "x11 stale B", x=80, y=80, above="yes"),
    ]}, same_id={"B": "A"}, steps=[
        Step(["SYSMODAL", "x11 stale A", "ON"], 0, sent("SYSMODAL", "x11 stale A"),
             [net_state("A", has=["_NET_WM_STATE_ABOVE"])]),
        Step(["SYSMODAL", "x11 stale B", "OFF"], 0, sent("SYSMODAL", "x11 stale B"),
             [settled(net_state("B", has=["_NET_WM_STATE_ABOVE"]))], before=[("stop", "c1"), ("start", "c2")]),
    ]),

    # --- the message box of a syntax error ------------------------------------
    # A real window captioned as PM's box; the program waits until a key, the
    # window manager's close or a delete request closes it, then prints as
    # it would without the box.
    Case("message_box", ALL, steps=[
        Step(["DUMP"], 254, None, box="key"),
        Step(["BOGUS", "*"], 249, None, box={"default": "wm-close", "twm": "delete", "none": "delete"}),
    ]),

    # --- titles as bytes ------------------------------------------------------
    # A title cut to the 299 bytes of the title buffer is never cut inside a
    # UTF-8 character; line breaks print as the bytes that stand for them; an
    # owner that does not exist is no owner.
    Case("title_bytes", ALL, clients={"c": [
        win("A", "x11 long " + "a" * 289 + "é tail", x=40, y=40),
        win("B", "x11 lines 1\r\n2", x=60, y=60),
        win("C", "x11 dead owner", x=80, y=80, transient="7fffff0"),
        # A four-byte character across the cut; a character that ends at the last byte stays.
        win("D", "x11 four " + "b" * 288 + "😀", x=100, y=100),
        win("E", "x11 fits " + "c" * 288 + "é", x=120, y=120),
        # Printf's conversions in a title are only bytes.
        win("F", 'x11 pct %s%n%d "q"', x=140, y=140),
    ]}, steps=[
        Step(["!DUMP", "x11 *"], 0,
             'Window ({F}, Not owned): "x11 pct %s%n%d "q""\n'
             'Window ({E}, Not owned): "x11 fits ' + "c" * 288 + 'é"\n'
             'Window ({D}, Not owned): "x11 four ' + "b" * 288 + '"\n'
             'Window ({C}, Not owned): "x11 dead owner"\n'
             'Window ({B}, Not owned): "x11 lines 1\x1b\x192"\n'
             'Window ({A}, Not owned): "x11 long ' + "a" * 289 + '"\n'),
    ]),

    # --- the choice of backend -------------------------------------------------
    # A desktop file names the simulation, whatever else is set: the server
    # is left exactly as it was.
    # A run that the simulation serves never loads the X11 backend's module,
    # nor xcb with it, a display being at hand or not (nor the Wayland
    # backend's libraries); an X11 run does.
    Case("simulation_untouched", ("openbox", "none"), clients={"c": [win("A", "x11 sim A", x=40, y=40)]}, steps=[
        Step(["MINIMIZE", "*"], 0, sent("MINIMIZE", "x11 sim window"), [loads_xcb(False)],
             env={"PMSIM_DESKTOP": "desk.json", **LOADER_RECORD}, unchanged=True,
             files={"desk.json": '{"windows": [{"hwnd": "0x80000001", "text": "x11 sim window"}]}\n'}),
        Step(["CLOSE", "*"], 0, sent("CLOSE", "x11 sim window"), env={"PMSIM_DESKTOP": "desk.json"}, unchanged=True),
        # The sample desktop when asked for, with a display at hand all the same.
        Step(["DUMP", "x11 sim*"], 1, 'No windows matching "x11 sim*" were found.\n', [loads_xcb(False)],
             env={"TEMBRIAL_BACKEND": "sim", **LOADER_RECORD}, unchanged=True),
        # The sample desktop because nothing chose another (no display).
        Step(["DUMP", "Notes"], 0, 'Window (0x80000001, Not owned): "Notes"\n', [loads_xcb(False)],
             env={"TEMBRIAL_BACKEND": None, "DISPLAY": None, **LOADER_RECORD}, unchanged=True),
        # Nothing named: DISPLAY chooses X11.
        Step(["DUMP", "x11 sim*"], 0, 'Window ({A}, Not owned): "x11 sim A"\n', [loads_xcb(True)],
             env={"TEMBRIAL_BACKEND": None, **LOADER_RECORD}),
    ]),
    # Faults staged by TEMBRIAL_FAULTS fail the calls they name on X11 as in
    # the simulation, and the window is left as it was; a faults file that
    # cannot be used ends the run before anything is asked of the server.
    Case("staged_faults", ("openbox", "none"), clients={"c": [win("A", "x11 fault A", x=40, y=40)]}, steps=[
        Step(["RENAME", "x11 fault A", "x11 fault renamed"], 100,
             failed("RENAME", "x11 fault A", "(0x3201)Window is locked"),
             [journal_has('WinSetWindowText({A}, "x11 fault renamed") = 0')],
             env={"TEMBRIAL_FAULTS": "faults.json"}, unchanged=True,
             files={"faults.json": '{"faults": [{"call": "WinSetWindowText", "error": "0x3201", '
                                   '"message": "Window is locked"}]}\n'}),
        Step(["RENAME", "x11 fault A", "x11 fault renamed"], 200,
             'WinCreateMsgQueue() returned (0x1F01)Faults file "bad.json", faults[0].error: '
             'missing: a failing PM call needs its error id\n',
             env={"TEMBRIAL_FAULTS": "bad.json"}, unchanged=True,
             files={"bad.json": '{"faults": [{"call": "WinSetWindowText"}]}\n'}),
    ]),
    Case("missing_server", ("none",), steps=[
        Step(["DUMP", "*"], 200,
             'WinCreateMsgQueue() returned %s "{free_display}": no X server answers there '
             '(Connection refused)\n' % NO_DISPLAY, env={"DISPLAY": "{free_display}"}),
        Step(["DUMP", "*"], 200, "WinCreateMsgQueue() returned %s: DISPLAY is not set\n" % NO_DISPLAY,
             env={"DISPLAY": None}),
        # A host name that cannot be looked up is no server that refused: a
        # label longer than 63 bytes fails in the resolver itself, with no
        # name server asked.
        Step(["DUMP", "*"], 200,
             'WinCreateMsgQueue() returned %s "%s:0": the host name "%s" cannot be looked up '
             '(Name or service not known)\n' % (NO_DISPLAY, "n" * 64, "n" * 64), env={"DISPLAY": "n" * 64 + ":0"}),
        # A display name too long for the message gives up its middle, between
        # characters, and the reason stays whole.
        Step(["DUMP", "*"], 200,
             'WinCreateMsgQueue() returned %s "%s...%s": not a display name that X understands\n'
             % (NO_DISPLAY, "é" * 35, "é" * 70), env={"DISPLAY": "é" * 150}),
        # A wait bound that is no number of seconds is said, not taken for another.
        Step(["DUMP", "*"], 200,
             'WinCreateMsgQueue() returned %s: TEMBRIAL_X11_TIMEOUT="soon" is not a number of seconds from 0.05 '
             'to 3600\n' % NO_DISPLAY, env={"TEMBRIAL_X11_TIMEOUT": "soon"}),
    ]),
]

# --- a lost connection, a server that stops answering ----------------------
LOST = "(0x2002)The connection to the X server was lost"
BROKE = LOST + ": the server closed it, or it broke"
NO_ANSWER = LOST + ": the X server did not answer within 0.5 seconds"
LOST_TITLES = ["x11 lost %02d" % i for i in range(59, -1, -1)]  # the table's order: the topmost first


def lost_part_way(word, titles, error):
    """A run whose connection broke during its actions: the windows before
    the break are sent (requests that went out before the break was seen
    count as sent, up to all of them), the one that met it failed, none
    after it is sent (their titles cannot be read), and the run's end says
    that the connection was lost."""
    def test(r, text):
        lines = text.splitlines(keepends=True)
        end = "WinTerminate() returned %s\n" % error
        if not lines or lines[-1] != end:
            return False, lines[-2:]
        body = lines[:-1]
        k = len(body)
        expected = [sent(word, t) for t in titles[:k]]
        if body and body[-1].endswith("FAILED (%s)\n" % error):
            expected[-1] = failed(word, titles[k - 1], error)
        return body == expected and k > 0, lines[:2] + ["..."] + lines[-2:]
    return Check("%s lines up to the break, then the lost connection at the end" % word, test)


def syntax_error_then(error):
    """The syntax error's help and reason (the runner compares them with a
    run without the box), then the run's end with error."""
    def test(r, text):
        end = "\n\nWinTerminate() returned %s\n" % error
        return text.startswith("[]---") and text.endswith(end), text[-160:]
    return Check("the syntax error, then %s at the end" % error, test)


CASES += [
    # A server of the case's own: stopped, answering through our proxy only
    # in part, cut off, and killed by its pid while a run waits for it.
    Case("lost_connection", ("none",), own_server=True, clients={"c": [
        win("W%02d" % i, "x11 lost %02d" % i, x=10 + 7 * i, y=10 + 5 * i, w=80, h=40) for i in range(60)
    ]}, steps=[
        # A stopped server: the greeting never comes, and the run gives up at its bound.
        Step(["DUMP", "x11 lost*"], 200,
             'WinCreateMsgQueue() returned %s "{display}": the X server did not answer within 0.5 seconds\n'
             % NO_DISPLAY, env={"TEMBRIAL_X11_TIMEOUT": "0.5"}, server_signal="STOP"),
        # A server that stops while the box of a syntax error waits for its user.
        Step(["DUMP"], 200, output=syntax_error_then(NO_ANSWER), box="stop-server",
             env={"TEMBRIAL_X11_TIMEOUT": "0.5"}),
        # Answers that stop coming half way: no question is taken as answered empty.
        Step(["DUMP", "x11 lost*"], 200, "WinBeginEnumWindows() returned %s\n" % NO_ANSWER,
             env={"TEMBRIAL_X11_TIMEOUT": "0.5"}, proxy={"hold_after_replies": 150}),
        # The connection cut among the HIDE requests: the run does not end as
        # if every window had been hidden, and what was cut off never happened.
        Step(["HIDE", "x11 lost*"], 200, output=lost_part_way("HIDE", LOST_TITLES, BROKE),
             proxy={"cut_after_requests": 600}, checks=[map_state("W00", "IsViewable")]),
        # The server dies while the run waits for it: the run ends at once.
        Step(["DUMP", "x11 lost*"], 200, "WinBeginEnumWindows() returned %s\n" % BROKE,
             proxy={"hold_after_replies": 150}, kill_when_held=True),
    ]),
    # Any client may write the root's properties: entries that are 0, the
    # root, or a handle that PM keeps for itself are no windows, a window
    # is listed once, and a list of ours too long to read whole is ignored
    # (a read-only run then leaves it, and the server, alone).
    Case("forged_root_lists", ("openbox",), clients={"c": [
        win("A", "x11 forged A", x=40, y=40), win("B", "x11 forged B", x=300, y=40), win("C", "x11 forged C", x=40, y=300),
    ]}, steps=[
        Step(["!DUMP", "x11 forged*"], 0,
             'Window ({C}, Not owned): "x11 forged C"\n'
             'Window ({A}, Not owned): "x11 forged A"\n'
             'Window ({B}, Not owned): "x11 forged B"\n',
             before=[("property", "root", "_NET_CLIENT_LIST_STACKING", "WINDOW", "0,{root},{A},1,3,{B},{A},{C}"),
                     ("property", "root", "_TEMBRIAL_HIDDEN", "WINDOW", "{root},1,0,{B}"),
                     ("property", "root", "_TEMBRIAL_SYSMODAL", "WINDOW", "{root},1")]),
        Step(["MINIMIZE", "x11 forged A"], 0, sent("MINIMIZE", "x11 forged A"), [wm_state("A", "Iconic")],
             before=[("property", "root", "_NET_CLIENT_LIST_STACKING", "WINDOW", "{root},{A},1,{A},{C},{B}")]),
        Step(["!DUMP", "x11 forged B"], 0, 'Window ({B}, Not owned): "x11 forged B"\n', unchanged=True,
             before=[("property", "root", "_TEMBRIAL_HIDDEN", "WINDOW", "{B}*65537")],
             checks=[journal_has("! x11: _TEMBRIAL_HIDDEN on the root lists more than 65536 windows: it is ignored")]),
        # The next cases find our lists as a run of ours leaves them.
        Step(["!DUMP", "x11 forged B"], 0, 'Window ({B}, Not owned): "x11 forged B"\n',
             before=[("property", "root", "_TEMBRIAL_HIDDEN", "WINDOW", ""),
                     ("property", "root", "_TEMBRIAL_SYSMODAL", "WINDOW", "")]),
    ]),
]
