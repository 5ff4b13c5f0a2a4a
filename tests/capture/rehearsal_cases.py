"""The rehearsal's measure: one table of commands, each tried on a capture of
a real desktop and then for real on that desktop, which must print the same
standard output, end with the same exit code and journal the same calls with
the same results (rehearsal.py runs it on each backend).

A case is (name, arguments); the desktop of a backend is the same for every
case and made afresh for each one, so that no case sees another's changes.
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
    ("hide", ["HIDE", "TB Editor"]),
    ("show", ["!SHOW", "TB*"]),
    ("size", ["!SIZE", "TB*", "120", "90"]),
    ("move", ["!MOVE", "TB*", "30", "40"]),
    ("close", ["!CLOSE", "TB*"]),
    ("setfocus", ["SETFOCUS", "TB Editor"]),
    ("newtitle", ["!NEWTITLE", "TB*", "Renamed"]),
    ("rename", ["RENAME", "TB Editor", "Other name"]),
    ("specifiedid-child", ["SPECIFIEDID", "TB Editor", "5", "0x1234", "1", "2"]),
    ("specifiedid-nofid", ["SPECIFIEDID", "TB Editor", "NOFID", "0x1234", "1", "2"]),
    ("flash-on", ["!FLASH", "TB*", "ON"]),
    ("flash-off", ["FLASH", "TB Editor", "OFF"]),
    ("refresh", ["!REFRESH", "TB*"]),
    ("sysmodal-on", ["SYSMODAL", "TB Editor", "ON"]),
    ("sysmodal-off", ["SYSMODAL", "TB Editor", "OFF"]),
    ("setsysvalue", ["SETSYSVALUE", "TB Editor", "1", "2"]),
    ("dumpmenu", ["!DUMPMENU", "TB*"]),
    ("dumpsysmenu", ["!DUMPSYSMENU", "TB*"]),
    ("removemenu", ["REMOVEMENU", "TB Editor"]),
    ("removesysmenu", ["REMOVESYSMENU", "TB Editor"]),
    ("removemenu1", ["REMOVEMENU1", "TB Editor", "0x8004"]),
    ("removesysmenu1", ["REMOVESYSMENU1", "TB Editor", "0x8004"]),
    ("none-selected", ["MINIMIZE", "No such window"]),
]
