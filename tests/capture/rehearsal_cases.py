"""The rehearsal's measure: one table of commands, each tried on a capture of
a real desktop and then for real on that desktop, which must print the same
standard output, end with the same exit code and journal the same calls with
the same results (rehearsal.py runs it on each backend).

A case is (name, arguments); the desktop of a backend is the same for every
case and made afresh for each one, so that no case sees another's changes.
Windows are named by the backend's desktop (PLACES): {main} is a frame of
the test program's, {menu} a program with a menu bar and {item} one of its
menu items; "TB*" selects every window of the test program and none else.
"""

# Every action of the manual page, on windows that take it and on windows
# that the real backend refuses it for: a child window, an owned one, a
# window that takes no close request, an iconic one.
CASES = [
    ("dump", ["DUMP", "TB*"]),
    ("dump-plus-all", ["!DUMP+", "TB*"]),
    ("minimize", ["MINIMIZE", "TB*"]),
    ("minimize-all", ["!MINIMIZE", "TB*"]),
    ("maximize", ["MAXIMIZE", "TB*"]),
    ("restore", ["!RESTORE", "TB*"]),
    ("hide", ["HIDE", "{main}"]),
    ("show", ["!SHOW", "TB*"]),
    ("size", ["!SIZE", "TB*", "120", "90"]),
    ("move", ["!MOVE", "TB*", "30", "40"]),
    ("close", ["!CLOSE", "TB*"]),
    ("setfocus", ["SETFOCUS", "{main}"]),
    ("newtitle", ["!NEWTITLE", "TB*", "Renamed"]),
    ("rename", ["RENAME", "{main}", "Other name"]),
    ("specifiedid-child", ["SPECIFIEDID", "{main}", "5", "0x1234", "1", "2"]),
    ("specifiedid-known-child", ["SPECIFIEDID", "{main}", "10", "0x1234", "1", "2"]),
    ("specifiedid-nofid", ["SPECIFIEDID", "{main}", "NOFID", "0x1234", "1", "2"]),
    ("flash-on", ["!FLASH", "TB*", "ON"]),
    ("flash-off", ["FLASH", "{main}", "OFF"]),
    ("refresh", ["!REFRESH", "TB*"]),
    ("sysmodal-on", ["SYSMODAL", "{main}", "ON"]),
    ("sysmodal-off", ["SYSMODAL", "{main}", "OFF"]),
    ("setsysvalue", ["SETSYSVALUE", "{main}", "1", "500"]),
    ("setsysvalue-other", ["SETSYSVALUE", "{main}", "50", "2"]),
    ("dumpmenu", ["!DUMPMENU", "TB*"]),
    ("dumpsysmenu", ["!DUMPSYSMENU", "TB*"]),
    ("dumpmenu-program", ["DUMPMENU", "{menu}"]),
    ("dumpsysmenu-program", ["DUMPSYSMENU", "{menu}"]),
    ("removemenu", ["REMOVEMENU", "{menu}"]),
    ("removesysmenu", ["REMOVESYSMENU", "{menu}"]),
    ("removemenu1", ["REMOVEMENU1", "{menu}", "{item}"]),
    ("removesysmenu1", ["REMOVESYSMENU1", "{menu}", "0x8004"]),
    ("none-selected", ["MINIMIZE", "No such window"]),
]

# The windows of each backend's desktop that the cases name.
PLACES = {
    "x11": {"main": "TB Editor", "menu": "TB Editor", "item": "0x8004"},
    "wine": {"main": "TB Alpha", "menu": "Untitled - Notepad", "item": "0x103"},
    # A floating window that is not focused: MOVE and SIZE take it, FLASH OFF too.
    "sway": {"main": "TB Editor", "menu": "TB Editor", "item": "0x8004"},
    "phoc": {"main": "TB Editor", "menu": "TB Editor", "item": "0x8004"},
    "kde": {"main": "TB Editor", "menu": "TB Editor", "item": "0x8004"},
    "gnome": {"main": "TB Editor", "menu": "TB Editor", "item": "0x8004"},
}

# The cases whose rehearsal still differs from the real run on a backend,
# each with why: a capture cannot hold it. They are run and reported, and do
# not fail the measure.
KNOWN_DIFFERENCES = {
    "phoc": {
        "minimize": "phoc has no minimized state and ignores the protocol's minimize request, which the "
                    "Wayland backend learns only by asking and waiting in vain for the state (0x4015); "
                    "a capture asks no change",
        "minimize-all": "as minimize",
    },
    # Under one window manager only: "backend manager".
    "x11 fvwm": {
        "sysmodal-on": "fvwm lists _NET_WM_STATE_ABOVE but does not set it when asked, which the X11 "
                       "backend learns only by asking (and then refuses SYSMODAL); a capture asks no change",
    },
    "wine": {
        "setsysvalue-other": "Win32 sets four of PM's system values and refuses the others by their "
                             "index, which a fault cannot name, so the copy sets every one",
        "removemenu": "Win32 numbers the items that have no id of their own (those that open a "
                      "sub-menu) by their position, which changes as items go; the copy keeps the "
                      "numbers of the capture, so after the first deletion its journal names other "
                      "ids (its output and exit code are the real ones)",
    },
}


def command(case_args, backend):
    """The arguments of a case with the backend's windows put in."""
    return [a.format(**PLACES[backend]) for a in case_args]
