#!/usr/bin/env python3
"""Writes desktops of one shape each, as large as a desktop file may be
(32 MiB) or a given size, for the memory benchmark of the simulated PM.

  gen-shapes.py SHAPE FILE [BYTES]

The first window is titled "First" so that a run can select it. Shapes:
  children   one window with empty children
  chain      chains of windows, each the only child of the one before, 256 deep
  subitems   menus of 32,767 items, each with an empty inline sub-menu
  subchain   chains of sub-menus, each the sub-menu of the only item of the one before, 256 deep
  moved      windows with a position ({"x":1})
  titled     windows with a one-letter text
  process    one window of process 2 with empty children (which inherit it)
  named      windows that name their handles
  menus      menu windows of one empty item each
  posted     windows with one posted message each
"""
import sys

LIMIT = 32 * 1024 * 1024


def chunks(shape, budget):
    head = '{"windows":[{"text":"First"}'
    if shape == "children":
        n = (budget - 64) // 3
        return head + ',{"children":[' + ",".join(["{}"] * n) + "]}]}\n"
    if shape == "process":
        n = (budget - 64) // 3
        return head + ',{"pid":2,"children":[' + ",".join(["{}"] * n) + "]}]}\n"
    if shape == "chain":
        one = '{"children":[' * 255 + "{}" + "]}" * 255
        n = (budget - 64) // (len(one) + 1)
        return head + "," + ",".join([one] * n) + "]}\n"
    if shape == "subchain":
        one = '{"items":[{"submenu":' * 255 + "{}" + "}]}" * 255
        n = (budget - 64) // (len(one) + 1)
        return head + "," + ",".join([one] * n) + "]}\n"
    if shape == "subitems":
        item = '{"submenu":{}}'
        total = (budget - 64) // (len(item) + 1)
        menus = []
        while total > 0:
            k = min(total, 32767)
            menus.append('{"items":[' + ",".join([item] * k) + "]}")
            total -= k + 1
        return head + "," + ",".join(menus) + "]}\n"
    if shape in ("menus", "posted"):
        one = '{"items":[{}]}' if shape == "menus" else '{"posted":[[1,2,3]]}'
        n = (budget - 64) // (len(one) + 1)
        return head + "," + ",".join([one] * n) + "]}\n"
    if shape in ("moved", "titled", "named"):
        if shape == "named":
            parts, size, h = [], len(head) + 4, 6
            while True:
                p = '{"hwnd":%d}' % h
                if size + len(p) + 1 > budget:
                    break
                parts.append(p)
                size += len(p) + 1
                h += 1
            return head + "," + ",".join(parts) + "]}\n"
        one = '{"x":1}' if shape == "moved" else '{"text":"A"}'
        n = (budget - 64) // (len(one) + 1)
        return head + "," + ",".join([one] * n) + "]}\n"
    raise SystemExit(__doc__)


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    text = chunks(argv[1], int(argv[3]) if len(argv) == 4 else LIMIT)
    assert len(text) <= LIMIT
    with open(argv[2], "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
