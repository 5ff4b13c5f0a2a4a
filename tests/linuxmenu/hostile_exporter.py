#!/usr/bin/env python3
"""Menus exported the way a broken or hostile program might, for the
reader's tests: one object per case on the session bus, org.gtk.Menus or
com.canonical.dbusmenu. Prints "ready UNIQUE_NAME" once they are exported
and runs until it is stopped or its bus goes.

Cases (object paths):
  /dbusmenu/odd     values of the wrong types, a child that is no item,
                    duplicated ids, ids above 16 bits, long UTF-8 labels
  /dbusmenu/huge    more items than the reader takes
  /dbusmenu/silent  GetLayout is never answered
  /gtk/cycle        sub-menus that open each other and the bar itself
  /gtk/sections     a section that contains itself
  /gtk/deep         sub-menus nested 40 levels deep
  /gtk/wrongform    Start answers a string
  /gtk/states       actions: checked, disabled, hidden and missing ones
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBUSMENU = "com.canonical.dbusmenu"
MENUS = "org.gtk.Menus"
ACTIONS = "org.gtk.Actions"
LONG_LABEL = "\u00dcber-l\u00e4nge Beschriftung mit Umlauten \u00e4\u00f6\u00fc \u00e4\u00f6\u00fc \u00e4\u00f6\u00fc"


def node(item_id, props, children=()):
    return dbus.Struct(
        (dbus.Int32(item_id), dbus.Dictionary(props, signature="sv"),
         dbus.Array([dbus.Struct(c, signature=None) if isinstance(c, tuple) else c for c in children], signature="v")),
        signature=None)


def label(text):
    return {"label": dbus.String(text)}


class DbusMenu(dbus.service.Object):
    def __init__(self, bus, path, layout):
        super().__init__(bus, path)
        self.layout = layout

    @dbus.service.method(DBUSMENU, in_signature="iias", out_signature="u(ia{sv}av)", async_callbacks=("ok", "err"))
    def GetLayout(self, parent, depth, names, ok, err):
        if self.layout is None:
            return  # never answered
        ok(dbus.UInt32(1), self.layout)


class GtkMenus(dbus.service.Object):
    def __init__(self, bus, path, menus, actions=None):
        super().__init__(bus, path)
        self.menus = menus
        self.actions = actions or {}

    @dbus.service.method(MENUS, in_signature="au", out_signature="a(uuaa{sv})")
    def Start(self, groups):
        answer = []
        for (group, menu), items in sorted(self.menus.items()):
            if group in groups:
                answer.append(dbus.Struct((dbus.UInt32(group), dbus.UInt32(menu),
                                           dbus.Array([dbus.Dictionary(i, signature="sv") for i in items],
                                                      signature="a{sv}")), signature=None))
        return dbus.Array(answer, signature="(uuaa{sv})")

    @dbus.service.method(MENUS, in_signature="au", out_signature="")
    def End(self, groups):
        pass

    @dbus.service.method(ACTIONS, in_signature="", out_signature="a{s(bgav)}")
    def DescribeAll(self):
        return dbus.Dictionary({name: dbus.Struct((dbus.Boolean(enabled), dbus.Signature(""),
                                                   dbus.Array(state, signature="v")), signature=None)
                                for name, (enabled, state) in self.actions.items()}, signature="s(bgav)")


class GtkMenusWrong(GtkMenus):
    @dbus.service.method(MENUS, in_signature="au", out_signature="s")
    def Start(self, groups):
        return "not a menu"


def sub(group, menu=0):
    return {":submenu": dbus.Struct((dbus.UInt32(group), dbus.UInt32(menu)), signature=None)}


def section(group, menu):
    return {":section": dbus.Struct((dbus.UInt32(group), dbus.UInt32(menu)), signature=None)}


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    bus.set_exit_on_disconnect(True)
    keep = []
    odd = node(0, {}, [
        node(1, {"label": dbus.String("_Odd types"), "enabled": dbus.String("no"), "visible": dbus.Int32(0),
                 "children-display": dbus.String("submenu")},
             [dbus.String("not an item"),
              node(2, {"label": dbus.Int32(7)}),
              node(3, {"type": dbus.String("separator")}),
              node(4, {"label": dbus.String("Off"), "enabled": dbus.Boolean(False)}),
              node(5, {"label": dbus.String("On"), "toggle-type": dbus.String("checkmark"),
                       "toggle-state": dbus.Int32(1)})]),
        node(6, label(LONG_LABEL)),
        node(7, label("First seven")),
        node(7, label("Second seven")),
        node(0x10008, label("Wide id")),
        node(9, {"label": dbus.String("Hidden"), "visible": dbus.Boolean(False)}),
    ])
    keep.append(DbusMenu(bus, "/dbusmenu/odd", odd))
    keep.append(DbusMenu(bus, "/dbusmenu/huge", node(0, {}, [node(i, label("x")) for i in range(1, 10003)])))
    keep.append(DbusMenu(bus, "/dbusmenu/silent", None))
    cycle = {(0, 0): [dict(label("_Loop"), **sub(1))],
             (1, 0): [dict(label("_Self"), **sub(1)), dict(label("_Bar"), **sub(0)), dict(label("_Deeper"), **sub(2))],
             (2, 0): [dict(label("_Back"), **sub(1))]}
    keep.append(GtkMenus(bus, "/gtk/cycle", cycle))
    sections = {(0, 0): [label("a"), section(0, 1)], (0, 1): [label("b"), section(0, 2)], (0, 2): [section(0, 1)]}
    keep.append(GtkMenus(bus, "/gtk/sections", sections))
    deep = {(g, 0): [dict(label("Level %d" % g), **sub(g + 1))] for g in range(40)}
    keep.append(GtkMenus(bus, "/gtk/deep", deep))
    keep.append(GtkMenusWrong(bus, "/gtk/wrongform", {}))
    states = {(0, 0): [section(0, 1), section(0, 2)],
              (0, 1): [{"label": dbus.String("_Wrap"), "action": dbus.String("win.wrap")},
                       {"label": dbus.String("_Off"), "action": dbus.String("win.off")},
                       {"label": dbus.String("Hidden"), "action": dbus.String("win.off"),
                        "hidden-when": dbus.String("action-disabled")}],
              (0, 2): [{"label": dbus.String("_Unix"), "action": dbus.String("win.eol"), "target": dbus.String("unix")},
                       {"label": dbus.String("_DOS"), "action": dbus.String("win.eol"), "target": dbus.String("dos")},
                       {"label": dbus.String("_Gone"), "action": dbus.String("win.gone")}]}
    actions = {"wrap": (True, [dbus.Boolean(True)]), "off": (False, []), "eol": (True, [dbus.String("unix")])}
    keep.append(GtkMenus(bus, "/gtk/states", states, actions))
    print("ready", bus.get_unique_name(), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    sys.exit(main())
