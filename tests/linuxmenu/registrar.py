#!/usr/bin/env python3
"""A small menu registrar for the tests: owns com.canonical.AppMenu.Registrar
on the session bus, so that Qt programs export their menu bars, and tells
where a window's menu is (GetMenuForWindow). Prints "ready" once it owns the
name and runs until it is stopped or its bus goes."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "com.canonical.AppMenu.Registrar"
PATH = "/com/canonical/AppMenu/Registrar"


class Registrar(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.menus = {}

    @dbus.service.method(NAME, in_signature="uo", sender_keyword="sender")
    def RegisterWindow(self, window, path, sender=None):
        self.menus[int(window)] = (sender, path)

    @dbus.service.method(NAME, in_signature="u")
    def UnregisterWindow(self, window):
        self.menus.pop(int(window), None)

    @dbus.service.method(NAME, in_signature="u", out_signature="so")
    def GetMenuForWindow(self, window):
        if int(window) not in self.menus:
            raise dbus.exceptions.DBusException("no menu for that window", name=NAME + ".Error.NoMenu")
        return self.menus[int(window)]


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    bus.set_exit_on_disconnect(True)
    registrar = Registrar(bus)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, registrar


if __name__ == "__main__":
    sys.exit(main())
