#!/usr/bin/env python3
"""Writes benchmark desktops for the simulated PM.

  gen-desktop.py windows N FILE   a desktop of N windows
  gen-desktop.py menu FILE        one frame whose menu bar holds 1000 items in 3 levels
  gen-desktop.py submenus N FILE  one frame whose menu bar holds N items, each with a sub-menu
  gen-desktop.py empty N FILE     N top-level windows with nothing in them ("{}"; the first is
                                  titled "First"): the most windows, and so model, per byte
  gen-desktop.py items N FILE     a window titled "First" and menus of 32,767 empty items,
                                  N items in all

The window desktop is made of N/2 top-level frames, each with one untitled
client child, so that half of the windows have a text (as on a real desktop,
where clients and other controls usually have none). Every tenth frame is
owned by the frame before it, so the owner rule has work to do. Frame k is
titled "Window k"; the pattern 'Window 7' therefore matches exactly one
window at every size. The files are deterministic: the same arguments give
the same bytes.
"""
import json
import sys


def window_desktop(count):
    frames = []
    for k in range(count // 2):
        frame = {
            "hwnd": "0x%08X" % (0x81000000 + 2 * k),
            "text": "Window %d" % k,
            "pid": 1 + k % 7,
            "x": (k * 13) % 800,
            "y": (k * 7) % 600,
            "cx": 320,
            "cy": 200,
            "children": [{"hwnd": "0x%08X" % (0x81000001 + 2 * k), "id": "0x8008",
                          "x": 4, "y": 4, "cx": 312, "cy": 170}],
        }
        if k % 10 == 9:
            frame["owner"] = "0x%08X" % (0x81000000 + 2 * (k - 1))
        if k % 3 == 0:
            frame["state"] = ["deactivated"]
        frames.append(frame)
    if count % 2:
        # An odd count: one more titled window without children.
        frames.append({"hwnd": "0x%08X" % (0x81000000 + count - 1), "text": "Odd window"})
    return {"windows": frames}


def menu_desktop():
    # 10 top-level items, each opening a sub-menu of 9 items, each of which
    # opens a sub-menu of 10 items: 10 + 90 + 900 = 1000 items.
    next_id = [0x100]

    def new_id():
        next_id[0] += 1
        return next_id[0]

    def item(text, submenu=None):
        entry = {"id": new_id(), "text": text}
        if submenu is not None:
            entry["submenu"] = {"items": submenu}
        return entry

    bar = []
    for a in range(10):
        level2 = []
        for b in range(9):
            level3 = [item("Item %d.%d.%d\tCtrl+%d" % (a, b, c, c)) for c in range(10)]
            level2.append(item("Group %d.%d" % (a, b), level3))
        bar.append(item("Menu ~%d" % a, level2))
    frame = {
        "hwnd": "0x90000001",
        "text": "Menu Owner",
        "pid": 2,
        "cx": 640,
        "cy": 480,
        "children": [{"hwnd": "0x90000002", "id": "0x8005", "items": bar}],
    }
    return {"windows": [frame]}


def submenu_desktop(count):
    bar = [{"id": 1 + k, "text": "Item %d" % k,
            "submenu": {"items": [{"id": 40001 + k % 20000, "text": "Sub %d" % k}]}}
           for k in range(count)]
    frame = {"hwnd": "0x90000001", "text": "Menu Owner", "cx": 640, "cy": 480,
             "children": [{"hwnd": "0x90000002", "id": "0x8005", "items": bar}]}
    return {"windows": [frame]}


def write_empty(count, path):
    # Written directly: a tree of ten million objects would not fit in a small machine.
    with open(path, "w", encoding="utf-8") as out:
        # The first is titled, so that a run can select it and change the desktop.
        out.write('{"windows":[{"text":"First"}')
        out.write(",{}" * (count - 1))
        out.write("]}\n")


def write_items(count, path):
    with open(path, "w", encoding="utf-8") as out:
        menus = []
        while count > 0:
            n = min(count, 32767)
            menus.append('{"items":[' + ",".join(["{}"] * n) + "]}")
            count -= n
        out.write('{"windows":[{"text":"First"},' + ",".join(menus) + "]}\n")


def main(argv):
    if len(argv) == 4 and argv[1] == "windows":
        desktop = window_desktop(int(argv[2]))
        path = argv[3]
    elif len(argv) == 3 and argv[1] == "menu":
        desktop = menu_desktop()
        path = argv[2]
    elif len(argv) == 4 and argv[1] == "submenus":
        desktop = submenu_desktop(int(argv[2]))
        path = argv[3]
    elif len(argv) == 4 and argv[1] == "empty":
        write_empty(int(argv[2]), argv[3])
        return 0
    elif len(argv) == 4 and argv[1] == "items":
        write_items(int(argv[2]), argv[3])
        return 0
    else:
        sys.stderr.write(__doc__)
        return 2
    with open(path, "w", encoding="utf-8") as out:
        json.dump(desktop, out, indent=1)
        out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
