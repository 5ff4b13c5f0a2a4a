#!/usr/bin/env python3
"""A stand-in for GNOME Shell with TEMBRIAL's extension, for the backend's
tests without a shell: it owns org.gnome.Shell on the session bus and serves
/org/tembrial/Windows as the interface says, over windows of its own that
its calls change as mutter would (the focused or uncovered window takes no
demand for attention; a move lands at once). Each call is written to the
log, one line "Member arguments...", so that a case sees what was asked.

    fake_shell.py MODE LOG      prints "ready" once it owns the name

Modes: windows (a Wayland editor, its dialog and an X11 terminal), noext
(the shell without the extension), version2 (an extension of another
version), silent (List is never answered), stall (List answers, nothing
else does), hostile (titles with control bytes and escapes, a huge
title, ids repeated or 0, odd numbers), huge (more windows than a run
takes).
"""

import os
import sys

from gi.repository import Gio, GLib

XML = """<node><interface name="org.tembrial.Windows">
<method name="Version"><arg type="u" direction="out"/></method>
<method name="List"><arg type="u" direction="out"/><arg type="i" direction="out"/><arg type="i" direction="out"/>
  <arg type="a(tssuttiiiiu)" direction="out"/></method>
<method name="MenuPaths"><arg type="t" direction="in"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
  <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/></method>
<method name="Minimize"><arg type="t" direction="in"/><arg type="u" direction="out"/></method>
<method name="Unminimize"><arg type="t" direction="in"/><arg type="u" direction="out"/></method>
<method name="Maximize"><arg type="t" direction="in"/><arg type="u" direction="out"/></method>
<method name="Unmaximize"><arg type="t" direction="in"/><arg type="u" direction="out"/></method>
<method name="Activate"><arg type="t" direction="in"/><arg type="u" direction="out"/></method>
<method name="SetAbove"><arg type="t" direction="in"/><arg type="b" direction="in"/><arg type="u" direction="out"/></method>
<method name="MoveResize"><arg type="t" direction="in"/><arg type="i" direction="in"/><arg type="i" direction="in"/>
  <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="in"/>
  <arg type="i" direction="out"/><arg type="i" direction="out"/><arg type="i" direction="out"/><arg type="i" direction="out"/></method>
<method name="DemandAttention"><arg type="t" direction="in"/><arg type="b" direction="in"/><arg type="b" direction="out"/></method>
<method name="Close"><arg type="t" direction="in"/><arg type="b" direction="in"/></method>
</interface></node>"""

W, H = 1280, 1024
BASE = 0x100000000
MINIMIZED, MAX_H, MAX_V, FOCUS, ABOVE, FULL, X11, ATTENTION = 1, 2, 4, 8, 16, 32, 64, 128
NO_MINIMIZE, NO_MAXIMIZE = 256, 512


def window(n, title, wm_class, pid, owner, xid, rect, state):
    return {"id": BASE + n, "title": title, "cls": wm_class, "pid": pid, "owner": owner, "xid": xid,
            "rect": list(rect), "state": state}


def desktop(mode):
    if mode == "huge":
        return [window(i, "w%d" % i, "c", 100, 0, 0, (0, 0, 10, 10), 0) for i in range(70000)]
    if mode == "hostile":
        return [window(1, "evil \x1b[31mred\x1b[0m \x07bell\r\nnext", "c", 7, 0, 0, (0, 0, 100, 100), 0),
                window(2, "long " + "\u00e4" * 60000, "c", 7, 0, 0, (5, 5, -3, -4), 0),
                window(1, "a second window with the same id", "c", 7, 0, 0, (0, 0, 1, 1), 0),
                window(-BASE, "id zero", "c", 7, 0, 0, (0, 0, 1, 1), 0),
                window(3, "far", "c", 2 ** 32 - 1, 2 ** 64 - 1, 2 ** 40, (-2 ** 31, 2 ** 31 - 1, 2 ** 31 - 1, 0),
                       0xFFFFFFFF)]
    return [window(3, "Notes - Editor", "mousepad", 4242, 0, 0, (100, 50, 640, 480), FOCUS),
            window(4, "Save changes?", "mousepad", 4242, BASE + 3, 0, (300, 200, 320, 160), NO_MINIMIZE | NO_MAXIMIZE),
            window(7, "xterm", "XTerm", 4343, 0, 0x600007, (700, 400, 484, 316), X11)]


class Shell:
    def __init__(self, mode, log):
        self.mode = mode
        self.log = open(log, "a", buffering=1)
        self.windows = desktop(mode)
        # The answer is made once: a huge list takes the stand-in longer to build than the program waits.
        items = [(w["id"], w["title"], w["cls"], w["pid"], w["owner"], w["xid"], *w["rect"], w["state"])
                 for w in self.windows]
        self.huge_list = GLib.Variant("(uiia(tssuttiiiiu))", (1, W, H, items)) if mode == "huge" else None

    def find(self, invocation, wid):
        for w in self.windows:
            if w["id"] == wid:
                return w
        invocation.return_dbus_error("org.tembrial.Windows.Error.NoSuchWindow", "no window %d is listed" % wid)
        return None

    def call(self, connection, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        self.log.write(" ".join([method] + [str(a) for a in args]) + "\n")
        if self.mode == "silent" and method == "List":
            return  # never answered
        if self.mode == "stall" and method != "List":
            return
        if method == "Version":
            invocation.return_value(GLib.Variant("(u)", (2 if self.mode == "version2" else 1,)))
        elif method == "List" and self.huge_list is not None:
            invocation.return_value(self.huge_list)
        elif method == "List":
            items = [(w["id"], w["title"], w["cls"], w["pid"], w["owner"], w["xid"], *w["rect"], w["state"])
                     for w in self.windows]
            version = 2 if self.mode == "version2" else 1
            invocation.return_value(GLib.Variant("(uiia(tssuttiiiiu))", (version, W, H, items)))
        elif method == "MenuPaths":
            w = self.find(invocation, args[0])
            if w:
                paths = ("", "", "", "", "")
                if w["cls"] == "mousepad" and w["owner"] == 0:
                    # The exporter that the case started, or a name that no one owns.
                    # (its actions at the same path, as the exporter serves them).
                    owner = os.environ.get("FAKE_MENU_OWNER", ":1.999")
                    menus = os.environ.get("FAKE_MENU_PATH", "/org/example/menus/menubar")
                    paths = (owner, menus, menus, menus, "")
                invocation.return_value(GLib.Variant("(sssss)", paths))
        elif method in ("Minimize", "Unminimize", "Maximize", "Unmaximize", "Activate", "SetAbove"):
            w = self.find(invocation, args[0])
            if not w:
                return
            s = w["state"]
            # As mutter: a window that cannot be minimized or maximized stays as it was.
            if method == "Minimize" and not s & NO_MINIMIZE:
                s |= MINIMIZED
            elif method == "Unminimize":
                s &= ~MINIMIZED
            elif method == "Maximize" and not s & NO_MAXIMIZE:
                s |= MAX_H | MAX_V
            elif method == "Unmaximize":
                s &= ~(MAX_H | MAX_V)
            elif method == "Activate":
                for other in self.windows:
                    other["state"] &= ~FOCUS
                s |= FOCUS
            elif method == "SetAbove":
                s = s | ABOVE if args[1] else s & ~ABOVE
            w["state"] = s
            invocation.return_value(GLib.Variant("(u)", (s,)))
        elif method == "MoveResize":
            w = self.find(invocation, args[0])
            if not w:
                return
            if args[3] < 1 or args[4] < 1:
                invocation.return_dbus_error("org.tembrial.Windows.Error.InvalidArgument", "w or h below 1")
                return
            # The X11 terminal keeps its width: its program sizes it in whole cells.
            width = w["rect"][2] if w["state"] & X11 and args[3] != w["rect"][2] else args[3]
            w["rect"] = [args[1], args[2], width, args[4]]
            w["state"] &= ~(MAX_H | MAX_V | FULL)
            invocation.return_value(GLib.Variant("(iiii)", tuple(w["rect"])))
        elif method == "DemandAttention":
            w = self.find(invocation, args[0])
            if not w:
                return
            # As mutter: no demand of the focused window, which nothing covers.
            took = not (args[1] and w["state"] & FOCUS)
            if took:
                w["state"] = w["state"] | ATTENTION if args[1] else w["state"] & ~ATTENTION
            invocation.return_value(GLib.Variant("(b)", (took,)))
        elif method == "Close":
            w = self.find(invocation, args[0])
            if not w:
                return
            if w["state"] & X11 and not args[1]:
                invocation.return_dbus_error("org.tembrial.Windows.Error.NotPossible",
                                             "an X11 window is closed only when its protocols were checked")
                return
            self.windows.remove(w)
            invocation.return_value(None)


def main():
    mode, log = sys.argv[1], sys.argv[2]
    shell = Shell(mode, log)
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    if mode != "noext":
        info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
        bus.register_object("/org/tembrial/Windows", info, shell.call, None, None)
    loop = GLib.MainLoop()

    def acquired(*_):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(bus, "org.gnome.Shell", Gio.BusNameOwnerFlags.NONE, acquired, lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
