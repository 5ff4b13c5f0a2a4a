#!/usr/bin/env python3
"""The menu actions on X11 against the menus that real programs export.

    menu_tests.py --program TEMBRIAL --client X11_TEST_CLIENT CASE

Each case starts its own Xvfb (on the display it picks itself) and its own
session bus (a private dbus-daemon that activates no service), the programs
of the case, runs tembrial on them, and stops all of it by pid. Every dump is
read back through GDBus, independently of the program: the menu is fetched
over the bus here and laid out by the rules of the manual page, and the
program's output must be that layout, byte for byte. Exit code 77: a program
that the case needs is not installed.
"""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

SKIP = 77
DEADLINE = 30  # seconds for a program's window or export to appear


class Failure(Exception):
    pass


# --- The private desktop ---------------------------------------------------

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Desktop:
    """An Xvfb and a session bus of the case's own, and the programs started on them."""

    def __init__(self, folder):
        self.folder = folder
        self.procs = []
        self.bus_pid = None
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        home = os.path.join(folder, "home")
        os.makedirs(home)
        # No developer's settings or runtime folder reach the programs.
        self.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_RUNTIME_DIR=os.path.join(folder, "runtime"), NO_AT_BRIDGE="1", TEMBRIAL_NO_POPUPS="1",
                        GSETTINGS_BACKEND="memory")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)

    def start(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten",
                                 "tcp", "-noreset"], pass_fds=[write_end], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.folder, "xvfb.log"), "w"),
                                start_new_session=True)
        self.procs.append(xvfb)
        os.close(write_end)
        number = self.read_line(read_end, "Xvfb's display number")
        self.env["DISPLAY"] = ":" + number
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(folder=self.folder))
        address_r, address_w = os.pipe()
        pid_r, pid_w = os.pipe()
        subprocess.run(["dbus-daemon", "--config-file=" + config, "--fork", "--print-address=%d" % address_w,
                        "--print-pid=%d" % pid_w], pass_fds=[address_w, pid_w], check=True, timeout=DEADLINE,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, env=self.env)
        os.close(address_w)
        os.close(pid_w)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.read_line(address_r, "the bus address")
        self.bus_pid = int(self.read_line(pid_r, "the bus's pid"))
        self.bus = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    @staticmethod
    def read_line(fd, what):
        data = b""
        deadline = time.monotonic() + DEADLINE
        with os.fdopen(fd, "rb", buffering=0) as f:
            while not data.endswith(b"\n") and time.monotonic() < deadline:
                chunk = f.read(1)
                if not chunk:
                    break
                data += chunk
        if not data.strip():
            raise Failure("no " + what)
        return data.decode().strip()

    def spawn(self, name, argv, env=None):
        log = open(os.path.join(self.folder, name + ".log"), "w")
        proc = subprocess.Popen(argv, env=dict(self.env, **(env or {})), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=log, start_new_session=True, text=True)
        self.procs.append(proc)
        return proc

    def call(self, dest, path, interface, method, args=None, reply=None):
        return self.bus.call_sync(dest, path, interface, method, args, GLib.VariantType(reply) if reply else None,
                                  Gio.DBusCallFlags.NO_AUTO_START, 10000, None).unpack()

    def stop(self):
        # Whatever still holds a connection to the bus (a program of ours, or
        # one the bus started) is stopped by its pid before the bus itself.
        pids = set()
        try:
            for name in self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "ListNames")[0]:
                if name.startswith(":"):
                    pids.add(self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0])
            self.bus.close_sync(None)
        except (GLib.Error, AttributeError):
            pass
        pids.discard(os.getpid())
        for proc in reversed(self.procs):
            stop_pid(proc.pid, proc)
        for pid in pids:
            stop_pid(pid)
        if self.bus_pid:
            stop_pid(self.bus_pid)


def stop_pid(pid, proc=None):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        if proc is not None:
            if proc.poll() is not None:
                return
        else:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return
        time.sleep(0.05)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    if proc is not None:
        proc.wait(timeout=5)


# --- Windows ---------------------------------------------------------------

def x_tool(desk, argv):
    return subprocess.run(argv, env=desk.env, capture_output=True, text=True, timeout=DEADLINE).stdout


def viewable(desk, window):
    """Whether the window is mapped and seen: a program names its window
    before it maps it, and a run sees only what is mapped."""
    return "Map State: IsViewable" in x_tool(desk, ["xwininfo", "-id", hex(window)])


def window_by_title(desk, title):
    """The id of the top-level window with that title, waited for until it is mapped."""
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        for line in x_tool(desk, ["xwininfo", "-root", "-children"]).splitlines():
            parts = line.split(None, 1)
            if len(parts) == 2 and parts[1].startswith('"%s": (' % title) and viewable(desk, int(parts[0], 16)):
                return int(parts[0], 16)
        time.sleep(0.1)
    raise Failure("no window titled %r" % title)


def wait_title(desk, ending):
    """The id and title of the first mapped top-level window whose title ends so."""
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        for line in x_tool(desk, ["xwininfo", "-root", "-children"]).splitlines():
            parts = line.split(None, 1)
            if len(parts) == 2 and parts[1].startswith('"') and '": (' in parts[1]:
                title = parts[1][1:parts[1].index('": (')]
                if title.endswith(ending) and viewable(desk, int(parts[0], 16)):
                    return int(parts[0], 16), title
        time.sleep(0.1)
    raise Failure("no window whose title ends in %r" % ending)


def text_property(desk, window, name):
    out = x_tool(desk, ["xprop", "-id", hex(window), "-notype", name])
    if "=" not in out:
        return None
    return out.split("=", 1)[1].strip().strip('"')


def set_text_property(desk, window, name, value):
    subprocess.run(["xprop", "-id", hex(window), "-f", name, "8u", "-set", name, value], env=desk.env, check=True,
                   timeout=DEADLINE)


def wait_property(desk, window, name):
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        value = text_property(desk, window, name)
        if value:
            return value
        time.sleep(0.1)
    raise Failure("window 0x%x never got %s" % (window, name))


# --- The menu as read back here, and the dump it must give ------------------

class Item:
    def __init__(self, item_id, text="", separator=False, sub=None, checked=False, disabled=False):
        self.id, self.text, self.separator, self.sub = item_id, text, separator, sub
        self.checked, self.disabled = checked, disabled


def pm_text(label):
    """GTK's and dbusmenu's mnemonic ('_x', '__') in PM's form ('~x'), as the manual page says."""
    out, marked, i = "", False, 0
    while i < len(label):
        if label[i] == "_" and i + 1 < len(label):
            if label[i + 1] == "_":
                out += "_"
                i += 2
                continue
            if not marked:
                out += "~"
                marked = True
            i += 1
            continue
        out += label[i]
        i += 1
    return out


def read_gtk(desk, name, bar, app_path, win_path):
    """org.gtk.Menus read back: the levels (lists of Item), level 0 the bar."""
    menus, asked, wanted = {}, set(), {0}
    while wanted - asked:
        groups = sorted(wanted - asked)
        asked |= set(groups)
        for group, menu, items in desk.call(name, bar, "org.gtk.Menus", "Start", GLib.Variant("(au)", (groups,)),
                                            "(a(uuaa{sv}))")[0]:
            menus[(group, menu)] = items
            for item in items:
                for link in (":section", ":submenu"):
                    if link in item:
                        wanted.add(item[link][0])
    desk.call(name, bar, "org.gtk.Menus", "End", GLib.Variant("(au)", (sorted(asked),)))
    actions, read_prefixes = {}, set()
    paths = {"app": app_path, "win": win_path}
    prefixes = {i["action"].split(".")[0] for items in menus.values() for i in items if "." in i.get("action", "")}
    for prefix in prefixes:
        path = paths.get(prefix, bar)
        if not path:
            continue
        try:
            described = desk.call(name, path, "org.gtk.Actions", "DescribeAll", None, "(a{s(bgav)})")[0]
        except GLib.Error:
            continue
        read_prefixes.add(prefix)
        for action, (enabled, _, state) in described.items():
            actions[prefix + "." + action] = (enabled, state[0] if state else None)
    levels, level_of, counter = [], {}, [0]

    def shown(item):
        """Whether the item shows, and its check and disabled states."""
        action = item.get("action")
        if not action or action.split(".")[0] not in read_prefixes:
            return True, False, False
        if action not in actions:
            return item.get("hidden-when") not in ("action-missing", "action-disabled"), False, True
        enabled, state = actions[action]
        if not enabled and item.get("hidden-when") == "action-disabled":
            return False, False, True
        target = item.get("target")
        checked = (state is True and target is None) or (isinstance(state, str) and state == target)
        return True, checked, not enabled

    def level_for(key):
        if key in level_of:
            return level_of[key]
        level_of[key] = len(levels)
        levels.append([])
        fill(level_of[key], key, [False])
        return level_of[key]

    def fill(level, key, rule_due):
        for item in menus.get(key, []):
            if ":section" in item:
                rule_due[0] = rule_due[0] or bool(levels[level])
                fill(level, tuple(item[":section"]), rule_due)
                rule_due[0] = False
                continue
            show, checked, disabled = shown(item)
            if not show:
                continue
            if rule_due[0] and levels[level]:
                counter[0] += 1
                levels[level].append(Item(counter[0], separator=True))
            rule_due[0] = False
            counter[0] += 1
            entry = Item(counter[0], pm_text(item.get("label", "")), checked=checked, disabled=disabled)
            levels[level].append(entry)
            if ":submenu" in item:
                entry.sub = level_for(tuple(item[":submenu"]))

    level_for((0, 0))
    return levels


def read_dbusmenu(desk, service, path):
    """com.canonical.dbusmenu read back: the levels, level 0 the bar."""
    _, root = desk.call(service, path, "com.canonical.dbusmenu", "GetLayout", GLib.Variant("(iias)", (0, -1, [])),
                        "(u(ia{sv}av))")
    levels = []

    def prop(props, key, kind, default):
        """A property of the type that dbusmenu gives it; one of another type counts as absent."""
        value = props.get(key, default)
        return value if type(value) is kind else default

    def fill(node):
        level = len(levels)
        levels.append([])
        for child in node[2]:
            # A child that is no layout node is no item.
            if not isinstance(child, tuple) or len(child) != 3:
                continue
            child_id, props, children = child
            if not prop(props, "visible", bool, True):
                continue
            if prop(props, "type", str, "") == "separator":
                levels[level].append(Item(child_id & 0xFFFF, separator=True))
                continue
            entry = Item(child_id & 0xFFFF, pm_text(prop(props, "label", str, "")),
                         disabled=not prop(props, "enabled", bool, True),
                         checked=bool(prop(props, "toggle-type", str, "")) and prop(props, "toggle-state", int, 0) == 1)
            levels[level].append(entry)
            if children or prop(props, "children-display", str, "") == "submenu":
                entry.sub = fill(child)
        return level

    fill(root)
    return levels


def utf8_cut(text, limit):
    data = text.encode()
    if len(data) <= limit:
        return data
    cut = limit
    while cut > 0 and (data[cut] & 0xC0) == 0x80:
        cut -= 1
    return data[:cut]


def dump_lines(levels, first_handle=0x80000000):
    """The dump of the levels as the menu tree dump prints it (bytes, CP850 frames)."""
    out, shown = [], {0}

    def prefix(depth, tail):
        if depth == 0:
            return b""
        return bytes(0xBA if c and c % 4 == 0 else 0x20 for c in range(4 * depth)) + tail

    def frame(depth, corner):
        p = prefix(depth, corner)
        out.append(p + b"\xCD" * (79 - len(p)))

    def level(index, depth):
        items = levels[index]
        p = prefix(depth, b"\xBA ")
        if not items:
            out.append(p + b"<<No Menu Items!>>")
        if depth:
            frame(depth, b"\xC9")
        for position, item in enumerate(items):
            first = next(i for i, other in enumerate(items) if other.id == item.id)
            sub = item.sub
            if item.separator:
                desc = b"\xC4" * 45
            elif first != position:
                desc, sub = b"#### Duplicated ID ####", None
            else:
                text = utf8_cut(item.text, 45).replace(b"\t", b" \xCD\x10")
                desc = b'"' + text + b'"' if text else b""
            out.append(p + b"0x%04X : " % item.id + desc)
            if sub is None:
                continue
            handle = first_handle + sub
            if sub in shown:
                out.append(p + b"<<Sub-menu 0x%08X is shown above, not followed>>" % handle)
            elif depth + 1 > 19:
                out.append(p + b"<<Sub-menu 0x%08X nested too deep, not followed>>" % handle)
            else:
                shown.add(sub)
                level(sub, depth + 1)
        if depth:
            frame(depth, b"\xC8")

    level(0, 0)
    return out


# --- Runs of the program -----------------------------------------------------

class Runner:
    def __init__(self, desk, program, capture):
        self.desk, self.program, self.capture_program = desk, program, capture

    def capture(self):
        """The desktop captured by tembrial-capture, as its file and as JSON."""
        path = os.path.join(self.desk.folder, "captured.json")
        done = subprocess.run([self.capture_program, path], env=self.desk.env, capture_output=True, timeout=120)
        if done.returncode != 0:
            raise Failure("tembrial-capture ended with %d: %r" % (done.returncode, done.stderr))
        with open(path, encoding="utf-8") as f:
            return path, json.load(f)

    def expect_rehearsal(self, title, levels):
        """The dump rehearsed on a capture is the live one. The capture read
        every window's menu in one run, so its menus' handles begin where the
        handles of the menus before it ended."""
        path, captured = self.capture()
        frame = next(w for w in captured["windows"] if w.get("text") == title)
        bar = next(c for c in frame.get("children", []) if int(str(c.get("id", 0)), 0) == 0x8005)
        self.desk.env["PMSIM_DESKTOP"] = path
        try:
            self.expect_dump(title, levels, int(str(bar["hwnd"]), 0))
            # The copy refuses deletions as the exported menu does: a
            # rehearsed removal prints what the live one prints and leaves the
            # menu whole.
            for argv in (["RemoveMenu", title], ["RemoveMenu1", title, "1", "0x2"]):
                self.expect(argv, 0, b'%s sent to "%s"\n' % (argv[0].encode(), title.encode()))
            self.expect_dump(title, levels, int(str(bar["hwnd"]), 0))
        finally:
            del self.desk.env["PMSIM_DESKTOP"]

    def run(self, argv, env=None):
        journal = os.path.join(self.desk.folder, "journal.log")
        if os.path.exists(journal):
            os.unlink(journal)
        run_env = dict(self.desk.env, PMSIM_JOURNAL=journal, **(env or {}))
        for name in [k for k, v in run_env.items() if v is None]:
            del run_env[name]
        done = subprocess.run([self.program] + argv, env=run_env, capture_output=True, timeout=60)
        if done.stderr:
            raise Failure("%s wrote to stderr: %r" % (argv, done.stderr))
        with open(journal, errors="replace") as f:
            self.journal = f.read()
        return done.returncode, done.stdout

    def expect(self, argv, code, stdout, env=None):
        got_code, got = self.run(argv, env)
        if got_code != code or got != stdout:
            raise Failure("%s: expected exit %d and\n%s\ngot exit %d and\n%s\njournal:\n%s" % (
                argv, code, stdout.decode("cp850"), got_code, got.decode("cp850"), self.journal))

    def expect_dump(self, title, levels, first_handle=0x80000000):
        body = b"\n".join(dump_lines(levels, first_handle))
        self.expect(["DumpMenu", title], 0, b'DumpMenu sent to "' + title.encode() + b'"\n\n' + body + b"\n\n")

    def expect_failed_dump(self, action, title, frame_id, message):
        self.expect([action, title], 198, b'%s sent to "%s", Can\'t get menu handle for Menu=0x%04X (%s)\n\a\n' % (
            action.encode(), title.encode(), frame_id, message.encode()))


def check_removals(runner, title, read_again, before):
    """Every removal action on an exported menu: its reason, its exit code, and nothing removed."""
    reasons = {
        "RemoveMenu": None,  # the menu is reached: every deletion is refused, silently as PM's are
        "RemoveMenu1": None,
        "RemoveSysMenu": "(0x2023)The window manager's window menu cannot be read or changed from outside",
        "RemoveSysMenu1": None,
    }
    for action, reason in reasons.items():
        frame = 0x8002 if "Sys" in action else 0x8005
        line = b"Can't get menu handle for ID 0x%04X (%s)\n\a" % (frame, reason.encode()) if reason else b""
        args = [action, title] + (["1", "0x2"] if action.endswith("1") else [])
        runner.expect(args, 0, b'%s sent to "%s"' % (action.encode(), title.encode()) + line + b"\n")
        # The deletions that reach the menu are refused, each with a note in the journal.
        refused = "not removed: The exported menu cannot be changed from outside"
        if frame == 0x8005 and refused not in runner.journal:
            raise Failure("%s: no refused deletion in the journal:\n%s" % (action, runner.journal))
    runner.expect_failed_dump("DumpSysMenu", title, 0x8002,
                              "(0x2023)The window manager's window menu cannot be read or changed from outside")
    after = read_again()
    if dump_lines(after) != dump_lines(before):
        raise Failure("the menu changed after the removals")


# --- The cases -----------------------------------------------------------------

def need(*programs):
    missing = [p for p in programs if not shutil.which(p)]
    if missing:
        print("skipped: not installed:", " ".join(missing))
        sys.exit(SKIP)


def case_gtk_application(desk, runner, args):
    """mousepad: a GtkApplication's menu bar, org.gtk.Menus with app. and win. actions."""
    need("mousepad")
    desk.spawn("mousepad", ["mousepad", "--disable-server"])
    window, title = wait_title(desk, " - Mousepad")
    name = wait_property(desk, window, "_GTK_UNIQUE_BUS_NAME")
    # GTK sets the window's properties one by one, and exports the menu on the
    # bus around then: wait for each, and for the whole menu.
    props = [wait_property(desk, window, p) for p in
             ("_GTK_MENUBAR_OBJECT_PATH", "_GTK_APPLICATION_OBJECT_PATH", "_GTK_WINDOW_OBJECT_PATH")]

    def read():
        return read_gtk(desk, name, *props)

    deadline = time.monotonic() + DEADLINE
    while True:
        try:
            levels = read()
        except GLib.Error:
            levels = []
        if sum(len(level) for level in levels) >= 100:
            break
        if time.monotonic() > deadline:
            raise Failure("mousepad's menu was read back with only %d items" % sum(map(len, levels)))
        time.sleep(0.1)
    runner.expect_dump(title, levels)
    if "read through org.gtk.Menus of %s at %s" % (name, props[0]) not in runner.journal:
        raise Failure("the journal does not say which export was read:\n" + runner.journal)
    check_removals(runner, title, read, levels)
    runner.expect_rehearsal(title, levels)


def case_appmenu_module(desk, runner, args):
    """gvim: a classic GTK menu bar exported by appmenu-gtk-module, its actions beside the bar."""
    need("gvim")
    module = [p for p in ("/usr/lib/x86_64-linux-gnu/gtk-3.0/modules/libappmenu-gtk-module.so",)
              if os.path.exists(p)] or [m for m in subprocess.run(
                  ["sh", "-c", "ls /usr/lib/*/gtk-3.0/modules/libappmenu-gtk-module.so 2>/dev/null"],
                  capture_output=True, text=True).stdout.split()]
    if not module:
        print("skipped: appmenu-gtk-module is not installed")
        sys.exit(SKIP)
    desk.spawn("gvim", ["gvim", "-f", "-u", "NONE", "-U", "NONE", "-i", "NONE"], env={"GTK_MODULES": "appmenu-gtk-module"})
    window, title = wait_title(desk, " - VIM")
    name = wait_property(desk, window, "_GTK_UNIQUE_BUS_NAME")
    bar = wait_property(desk, window, "_GTK_MENUBAR_OBJECT_PATH")
    levels = read_gtk(desk, name, bar, None, None)
    if sum(len(level) for level in levels) < 100:
        raise Failure("gvim's menu was read back with only %d items" % sum(map(len, levels)))
    runner.expect_dump(title, levels)


def case_qt_registrar(desk, runner, args):
    """featherpad: a Qt menu bar as com.canonical.dbusmenu, found through our menu registrar."""
    need("featherpad")
    registrar = desk.spawn("registrar", ["/usr/bin/python3", os.path.join(args.here, "registrar.py")])
    if registrar.stdout.readline().strip() != "ready":
        raise Failure("the registrar did not start")
    desk.spawn("featherpad", ["featherpad"], env={"QT_QPA_PLATFORMTHEME": "gnome"})
    window = window_by_title(desk, "Untitled")
    deadline = time.monotonic() + DEADLINE
    while True:
        try:
            service, path = desk.call("com.canonical.AppMenu.Registrar", "/com/canonical/AppMenu/Registrar",
                                      "com.canonical.AppMenu.Registrar", "GetMenuForWindow",
                                      GLib.Variant("(u)", (window,)), "(so)")
            break
        except GLib.Error:
            if time.monotonic() > deadline:
                raise Failure("featherpad never registered its menu")
            time.sleep(0.1)
    levels = read_dbusmenu(desk, service, path)
    runner.expect_dump("Untitled", levels)
    if "read through com.canonical.dbusmenu of %s at %s" % (service, path) not in runner.journal:
        raise Failure("the journal does not say which export was read:\n" + runner.journal)
    check_removals(runner, "Untitled", lambda: read_dbusmenu(desk, service, path), levels)
    runner.expect_rehearsal("Untitled", levels)


def case_no_menu(desk, runner, args):
    """A window that exports nothing, no bus, a bus that never answers, and runs that ask for no menu."""
    need("xterm")
    desk.spawn("xterm", ["xterm", "-T", "Plain terminal"])
    window_by_title(desk, "Plain terminal")
    none = "(0x2021)The window exports no menu bar"
    runner.expect_failed_dump("DumpMenu", "Plain terminal", 0x8005, none)
    runner.expect_failed_dump("DumpSysMenu", "Plain terminal", 0x8002,
                              "(0x2023)The window manager's window menu cannot be read or changed from outside")
    for action, frame in (("RemoveMenu", 0x8005), ("RemoveSysMenu", 0x8002)):
        reason = none if frame == 0x8005 else \
            "(0x2023)The window manager's window menu cannot be read or changed from outside"
        runner.expect([action, "Plain terminal"], 0, b'%s sent to "Plain terminal"Can\'t get menu handle for ID 0x%04X'
                      b' (%s)\n\a\n' % (action.encode(), frame, reason.encode()))
    for action in ("RemoveMenu1", "RemoveSysMenu1"):
        runner.expect([action, "Plain terminal", "5"], 0, b'%s sent to "Plain terminal"\n' % action.encode())
    runner.expect(["DumpMenu", "Plain terminal"], 198, b'DumpMenu sent to "Plain terminal", Can\'t get menu handle '
                  b"for Menu=0x8005 ((0x2020)No session bus to read the window's menu from "
                  b"(DBUS_SESSION_BUS_ADDRESS is not set))\n\a\n", env={"DBUS_SESSION_BUS_ADDRESS": None})
    # sd-bus is loaded by the first menu of a run, never at the start: the
    # dynamic loader's own record of what it loads says so.
    for argv, loads in ((["DUMP", "Plain terminal"], False), (["DumpMenu", "Plain terminal"], True)):
        record = os.path.join(desk.folder, "loaded")
        runner.run(argv, {"LD_DEBUG": "files", "LD_DEBUG_OUTPUT": record})
        names = [n for n in os.listdir(desk.folder) if n.startswith("loaded.")]
        if len(names) != 1:
            raise Failure("the loader's record of %s is missing: %r" % (argv, names))
        with open(os.path.join(desk.folder, names[0]), errors="replace") as f:
            loaded = "file=libsystemd.so.0 " in f.read()
        os.unlink(os.path.join(desk.folder, names[0]))
        if loaded != loads:
            raise Failure("%s %s libsystemd" % (argv, "did not load" if loads else "loaded"))
    # A bus that takes the connection and never says a word: the run waits
    # for it a bounded time. A run that asks for no menu never connects.
    path = os.path.join(desk.folder, "mute-bus")
    mute = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    mute.bind(path)
    mute.listen(4)
    mute.setblocking(False)
    mute_env = {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + path}
    code, _ = runner.run(["DUMP", "Plain terminal"], mute_env)
    try:
        mute.accept()
        raise Failure("a run without a menu action connected to the session bus")
    except BlockingIOError:
        pass
    runner.expect(["DumpMenu", "Plain terminal"], 198, b'DumpMenu sent to "Plain terminal", Can\'t get menu handle '
                  b"for Menu=0x8005 ((0x2020)No session bus to read the window's menu from (the bus that "
                  b"DBUS_SESSION_BUS_ADDRESS names cannot be reached: Connection timed out))\n\a\n", env=mute_env)
    mute.close()


def case_hostile(desk, runner, args):
    """Our exporter's broken and hostile menus, on windows of our test client."""
    exporter = desk.spawn("exporter", ["/usr/bin/python3", os.path.join(args.here, "hostile_exporter.py")])
    ready = exporter.stdout.readline().split()
    if len(ready) != 2 or ready[0] != "ready":
        raise Failure("the exporter did not start")
    name = ready[1]
    cases = ["odd", "huge", "silent", "cycle", "sections", "deep", "wrongform", "states", "badname", "gone"]
    client = desk.spawn("client", [args.client] + ["%s title=Case-%s" % (c, c) for c in cases])
    windows = {}
    for line in iter(client.stdout.readline, ""):
        words = line.split()
        if words[:1] == ["window"]:
            windows[words[1]] = int(words[2], 16)
        if words == ["ready"]:
            break
    if len(windows) != len(cases):
        raise Failure("the test client made %d of its windows" % len(windows))
    for case in ("odd", "huge", "silent"):
        set_text_property(desk, windows[case], "_KDE_NET_WM_APPMENU_SERVICE_NAME", name)
        set_text_property(desk, windows[case], "_KDE_NET_WM_APPMENU_OBJECT_PATH", "/dbusmenu/" + case)
    for case in ("cycle", "sections", "deep", "wrongform", "states"):
        set_text_property(desk, windows[case], "_GTK_UNIQUE_BUS_NAME", name)
        set_text_property(desk, windows[case], "_GTK_MENUBAR_OBJECT_PATH", "/gtk/" + case)
        set_text_property(desk, windows[case], "_GTK_WINDOW_OBJECT_PATH", "/gtk/" + case)
    set_text_property(desk, windows["badname"], "_GTK_UNIQUE_BUS_NAME", "not a bus name")
    set_text_property(desk, windows["badname"], "_GTK_MENUBAR_OBJECT_PATH", "/gtk/cycle")
    set_text_property(desk, windows["gone"], "_KDE_NET_WM_APPMENU_SERVICE_NAME", ":1.9999")
    set_text_property(desk, windows["gone"], "_KDE_NET_WM_APPMENU_OBJECT_PATH", "/MenuBar/1")

    # Odd values are passed over; a child that is no item is left out;
    # duplicated ids show as such; ids are cut to 16 bits; a long UTF-8
    # label is cut on a character boundary.
    odd = read_dbusmenu(desk, name, "/dbusmenu/odd")
    if [i.id for i in odd[0]] != [1, 6, 7, 7, 8] or [i.id for i in odd[1]] != [2, 3, 4, 5]:
        raise Failure("the odd menu was read back differently: %r" % [[i.id for i in level] for level in odd])
    runner.expect_dump("Case-odd", odd)
    # Sub-menus that open each other and the bar are dumped once each.
    cycle = read_gtk(desk, name, "/gtk/cycle", None, "/gtk/cycle")
    runner.expect_dump("Case-cycle", cycle)
    if b"shown above, not followed" not in b"\n".join(dump_lines(cycle)):
        raise Failure("the cycle case has no sub-menu shown above")
    # Checked, disabled, hidden and missing actions; the records carry them.
    states = read_gtk(desk, name, "/gtk/states", None, "/gtk/states")
    runner.expect_dump("Case-states", states)
    # The records carry the checked and disabled states: the capture keeps them.
    _, captured = runner.capture()
    frame = next(w for w in captured["windows"] if w.get("text") == "Case-states")
    bar = next(c for c in frame["children"] if int(str(c.get("id", 0)), 0) == 0x8005)
    marks = [(i.get("text", ""), int(str(i.get("attribute", 0)), 0)) for i in bar["items"]]
    expected = [(i.text, (0x2000 if i.checked else 0) | (0x4000 if i.disabled else 0)) for i in states[0]]
    if marks != expected or expected[:3] != [("~Wrap", 0x2000), ("~Off", 0x4000), ("", 0)]:
        raise Failure("the states were captured as %r, read back as %r" % (marks, expected))
    # Sub-menus that open each other are kept by handle, and rehearse the same.
    runner.expect_rehearsal("Case-cycle", cycle)

    unreadable = "(0x2022)The window's exported menu cannot be read (%s)"
    refusals = {
        "huge": "the menu has more than 10000 items",
        "silent": "com.canonical.dbusmenu.GetLayout of %s at /dbusmenu/silent: no answer in time" % name,
        "sections": "a section of the menu contains itself",
        "deep": "the menu is nested deeper than 32 levels",
        "wrongform": "org.gtk.Menus.Start gave an answer of the wrong form",
        "badname": "org.gtk.Menus.Start of not a bus name at /gtk/cycle: not a valid bus name or object path",
    }
    for case, reason in refusals.items():
        message = unreadable % reason
        # The dump's own error text holds 199 bytes.
        message = message.encode()[:199].decode(errors="ignore").rstrip()
        runner.expect_failed_dump("DumpMenu", "Case-" + case, 0x8005, message)
    code, out = runner.run(["DumpMenu", "Case-gone"])
    if code != 198 or b"(0x2022)The window's exported menu cannot be read (com.canonical.dbusmenu.GetLayout of " \
                      b":1.9999 at /MenuBar/1: " not in out:
        raise Failure("a gone exporter gave exit %d and %r" % (code, out))


CASES = {
    "gtk_application": case_gtk_application,
    "appmenu_module": case_appmenu_module,
    "qt_registrar": case_qt_registrar,
    "no_menu": case_no_menu,
    "hostile": case_hostile,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--client", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    args.here = os.path.dirname(os.path.abspath(__file__))
    need("Xvfb", "dbus-daemon", "xprop", "xwininfo")
    folder = tempfile.mkdtemp(prefix="tembrial-menus-")
    desk = Desktop(folder)
    try:
        desk.start()
        CASES[args.case](desk, Runner(desk, args.program, args.capture), args)
    except Failure as failure:
        print("FAILED:", failure)
        for log in sorted(os.listdir(folder)):
            if log.endswith(".log") and log != "journal.log":
                with open(os.path.join(folder, log), errors="replace") as f:
                    print("--- %s:\n%s" % (log, f.read()[-3000:]))
        return 1
    finally:
        desk.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
