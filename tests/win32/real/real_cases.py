"""The real-desktop cases: the program against windows of our test program and
of Wine's notepad, regedit and winemine, each effect read back independently.
Each case is a function of a fresh desktop (real_case.Desktop); CASES lists
them by name."""

import os
import re
import subprocess
import time

from real_case import CaseError, Skip, read_line

NOTEPAD = "Untitled - Notepad"
REGEDIT = "Registry Editor"
WINEMINE = "WineMine"
# The bytes of the menu dump: frame lines, rules and the tab marker.
V, TOP, BOTTOM, H, RULE = b"\xba", b"\xc9", b"\xc8", b"\xcd", b"\xc4"
TAB = b" \xcd\x10"
SEPARATOR_LINE = RULE * 45


def expect(what, got, wanted):
    if got != wanted:
        raise CaseError(f"{what}:\n  got    {got!r}\n  wanted {wanted!r}")


def run(desktop, *args, code=0, out=None):
    """Runs the program; checks its exit code and, when given, its output."""
    got_code, got_out = desktop.tembrial(*args)
    if got_code != code:
        raise CaseError(f"tembrial {' '.join(args)}: exit code {got_code}, wanted {code}; output {got_out!r}; "
                        f"standard error {desktop.last_stderr!r}")
    if out is not None:
        expect(f"output of tembrial {' '.join(args)}", got_out, out)
    return got_out


def post_order(windows):
    """The probe's windows (parents before children) in the window table's
    order: every window after its descendants, siblings in their order."""
    out, stack = [], []
    for w in windows:
        while stack and stack[-1].depth >= w.depth:
            out.append(stack.pop())
        stack.append(w)
    out.extend(reversed(stack))
    return out


def title(w):
    return w.text.replace(b"\n", b"\x19").replace(b"\r", b"\x1b")


def dump_line(w):
    return b'Window (0x%08X, %s): "%s"\n' % (w.hwnd, b"    owned" if w.owner else b"Not owned", title(w))


def dump_plus(w):
    """What DUMP+ prints for a window, from what the probe says of it."""
    lines = dump_line(w)
    if w.owner:
        lines += b"\t* Owner  : 0x%08X\n" % w.owner
        lines += b"\t* F.Owner: 0x%08X\n" % w.owner  # all top-level: the owner has the same parent
    lines += b"\t* Parent : 0x%08X\n" % w.parent
    x, y, cx, cy = w.pm_position()
    state = b", MAXIMIZED" if w.zoomed else b", MINIMIZED" if w.iconic else b""
    active = b", DEACTIVE" if w.depth == 0 and not w.foreground else b""
    return lines + b"\t* Posn   : (%d,%d), Size: (%d,%d)%s%s.\n" % (x, y, cx, cy, state, active)


# --- The whole desktop -------------------------------------------------------


def dump_everything(d):
    """!DUMP of "*" lists every titled window of the desktop, children first,
    exactly as the system has them: ours, notepad's, regedit's, winemine's."""
    d.start_app()
    for program, name in (("notepad", NOTEPAD), ("regedit", REGEDIT), ("winemine", WINEMINE)):
        d.start(program, name)
    before = d.windows()
    got = run(d, "!DUMP", "*")
    wanted = b"".join(dump_line(w) for w in post_order(before) if w.text)
    expect("!DUMP *", got, wanted)
    # Without "!" the owned window (Beta) is passed over.
    got = run(d, "DUMP", "TB*")
    expect("DUMP TB*", got, b"".join(dump_line(w) for w in post_order(before) if w.text.startswith(b"TB")
                                     and not w.owner))


def dump_plus_states(d):
    """DUMP+ reads owner, frame owner, parent, position, size and state as the
    probe sees them, for plain, maximized, minimized and owned windows."""
    app = d.start_app()
    d.start("regedit", REGEDIT)
    run(d, "MAXIMIZE", "TB Gamma")
    run(d, "MINIMIZE", "TB Alpha")
    windows = d.windows()
    for pattern, names in (("!DUMP+", [b"TB Alpha", b"TB Beta", b"TB Gamma"]), ("DUMP+", [b"Registry Editor"])):
        got = run(d, pattern, "TB*" if names[0].startswith(b"TB") else "Registry Editor")
        wanted = b"".join(dump_plus(w) for w in post_order(windows) if w.text in names)
        expect(f"{pattern} output", got, wanted)
    app.sync()


# --- Window actions on the test program ---------------------------------------


def state_case(steps, check):
    """A case that runs the actions of steps on the test program, then checks the probe's view of Alpha."""

    def case(d):
        app = d.start_app()
        for action, *rest in steps:
            run(d, action, "TB Alpha", *rest, out=b'%s sent to "TB Alpha"\n' % action.encode())
        app.sync()
        alpha = d.window("TB Alpha")
        for field, wanted in check.items():
            got = alpha.pm_position() if field == "pm" else getattr(alpha, field)
            expect(f"Alpha's {field} after {steps}", got, wanted)

    return case


def busy_owner(d):
    """MINIMIZE of a window whose program is busy (it handles no message, but is
    not taken for hung) does not wait for it: the run ends while the program is
    still busy, and the window is minimized once its program goes on."""
    app = d.start_app()
    # Busy two minutes at most, so that a case stopped half-way leaves no program waiting.
    d.probe("post", "%X" % app.handles["Alpha"], "8003", "%X" % 120000, "0")
    expect("test program's line", next_line(app, "busy line"), "busy 120000")
    run(d, "MINIMIZE", "TB Alpha", out=b'MINIMIZE sent to "TB Alpha"\n')
    expect("Alpha's minimized state while its program is busy", d.window("TB Alpha").iconic, False)
    d.probe("set-event", "tembrial-test-app-release")
    # The program was busy until now: the run ended without waiting for it.
    expect("test program's line once set free", next_line(app, "line of release"), "released")
    app.sync()
    expect("Alpha minimized once its program went on", d.window("TB Alpha").iconic, True)


def next_line(app, what):
    """The test program's next line, activation aside."""
    while True:
        line = read_line(app.process.stdout, time.monotonic() + 30, what).decode()
        if " WM_NCACTIVATE " not in line:
            return line


def close_app(d):
    """CLOSE posts what the close button would: the program gets one WM_CLOSE and
    ends through it (a posted quit message would have ended it without one)."""
    app = d.start_app()
    run(d, "CLOSE", "TB Alpha", out=b'CLOSE sent to "TB Alpha"\n')
    expect("test program's report after CLOSE", app.wait_exit(), ["Alpha WM_CLOSE 0x10 0x0 0x0", "exit"])


def close_notepad(d):
    """CLOSE ends an unchanged notepad the way its close button does."""
    pid = d.start("notepad", NOTEPAD)
    run(d, "CLOSE", NOTEPAD)
    d.probe("wait-exit", str(pid))
    expect("notepad windows after CLOSE", [w for w in d.windows() if w.text == NOTEPAD.encode()], [])


def set_focus(d):
    """SETFOCUS makes the window the foreground window."""
    d.start_app()
    run(d, "SETFOCUS", "TB Gamma")
    expect("Gamma in the foreground", d.window("TB Gamma").foreground, True)
    expect("Alpha in the foreground", d.window("TB Alpha").foreground, False)


def new_title(d):
    """NEWTITLE gives every selected window the UTF-8 title, owned ones with "!"."""
    d.start_app()
    run(d, "!NEWTITLE", "TB*", "TB Grüße", out=b'NEWTITLE sent to "TB Alpha"\nNEWTITLE sent to "TB Beta"\n'
        b'NEWTITLE sent to "TB Gamma"\n')
    expect("titles", sorted(w.text for w in d.windows() if w.depth == 0 and w.text.startswith(b"TB")),
           ["TB Grüße".encode()] * 3)


def specified_id(d):
    """SPECIFIEDID posts PM's messages as their Win32 counterparts, to the
    window itself or to its child with the id; the rest fail and say why."""
    app = d.start_app()
    rows = [
        # arguments, MsgId line, what the test program reports
        (["10", "0x1005", "7", "9"], b"MsgId 0x1005 (MP1=0x07, MP2=0x09)", "Ten WM_USER 0x405 0x7 0x9"),
        (["11", "0x1000", "0", "0"], b"MsgId 0x1000 (MP1=0x00, MP2=0x00)", "Eleven WM_USER 0x400 0x0 0x0"),
        (["NOFID", "0x20", "0x65", "0"], b"MsgId 0x20 (MP1=0x65, MP2=0x00)", "Alpha WM_COMMAND 0x111 0x65 0x0"),
        (["NOFID", "0x20", "0x66", "3"], b"MsgId 0x20 (MP1=0x66, MP2=0x03)", "Alpha WM_COMMAND 0x111 0x10066 0x0"),
        (["0x12349871", "0x7A", "0x10001", "0x41"], b"MsgId 0x7A (MP1=0x10001, MP2=0x41)",
         "Alpha WM_CHAR 0x102 0x41 0x1"),
        (["NOFID", "0x24", "5", "0"], b"MsgId 0x24 (MP1=0x05, MP2=0x00)", "Alpha WM_TIMER 0x113 0x5 0x0"),
        (["NOFID", "0x71", "0x00640014", "0"], b"MsgId 0x71 (MP1=0x640014, MP2=0x00)",
         None),  # the position is checked below: it depends on the client area's height
    ]
    for args, msgid, report in rows:
        run(d, "SPECIFIEDID", "TB Alpha", *args, out=msgid + b' sent to "TB Alpha"\n')
        lines, _ = app.sync()
        if report is not None:
            expect(f"report of SPECIFIEDID {args}", lines, [report])
        else:
            expect(f"messages of SPECIFIEDID {args}", [l.split()[1] for l in lines], ["WM_LBUTTONDOWN"])
            lparam = int(lines[0].split()[4], 16)
            # A child's line tells the height of Alpha's client area.
            client = next(w.area for w in d.windows() if w.text == b"Child Ten")
            # PM's y counts up from the bottom, Win32's down from the top of the client area.
            expect("position of the click", (lparam & 0xFFFF, lparam >> 16), (0x14, client - 1 - 0x64))
    # A message without a Win32 counterpart (PM's WM_PAINT) is not posted.
    got = run(d, "SPECIFIEDID", "TB Alpha", "NOFID", "0x23", "0", "0", code=100)
    expect("SPECIFIEDID 0x23", got.startswith(b'MsgId 0x23 (MP1=0x00, MP2=0x00) sent to "TB Alpha", FAILED ('), True)
    if b"Win32 has no counterpart of this PM message" not in got:
        raise CaseError(f"SPECIFIEDID 0x23 does not say why: {got!r}")
    # The system command: PM's SC_MINIMIZE arrives as Win32's and is carried out.
    run(d, "SPECIFIEDID", "TB Alpha", "NOFID", "0x21", "0x8002", "0")
    lines, _ = app.sync()
    expect("report of WM_SYSCOMMAND", [l for l in lines if "SYSCOMMAND" in l], ["Alpha WM_SYSCOMMAND 0x112 0xF020 0x0"])
    expect("Alpha minimized by its system command", d.window("TB Alpha").iconic, True)


def paints(sync_line):
    return dict((k, int(v)) for k, v in (p.split(":") for p in sync_line.split("paints=")[1].split(",")))


def refresh(d):
    """REFRESH has the whole window painted again."""
    app = d.start_app()
    before = paints(app.sync()[1])
    run(d, "REFRESH", "TB Gamma", out=b'REFRESH sent to "TB Gamma"\n')
    expect("Gamma's paints after REFRESH", paints(app.sync()[1])["Gamma"], before["Gamma"] + 1)


def flash(d):
    """FLASH ON and OFF reach the window (under Wine through its own process)."""
    app = d.start_app()
    run(d, "SETFOCUS", "TB Gamma")
    app.sync()
    for state in ("ON", "OFF"):
        run(d, "FLASH", "TB Alpha", state, out=b'FLASH sent to "TB Alpha"\n')
        # A flash turns the caption over without a change of activation: no other window named.
        lines, _ = app.sync(activation=True)
        if not any(l.startswith("Alpha WM_NCACTIVATE 0x86 ") and l.endswith(" 0x0") for l in lines):
            raise CaseError(f"Alpha's caption was not flashed by FLASH {state}: {lines}")


def many_frames(d):
    """The actions on many frames of one program in one run, as a script over
    all of a program's windows does: each frame is reached and reports its own
    success, FLASH OFF on a frame that is not flashing included. The frames
    are first sent far more messages than a pipe holds lines of them, which
    their program must take without a report that no one reads."""
    count = 20
    app = d.start_app("extra", str(count))
    names = ["TB Extra %03d" % i for i in range(1, count + 1)]
    d.probe("post", "%X" % d.window(names[0]).hwnd, "400", "0", "0", "%X" % 3000)
    for args in (["FLASH", "TB Extra*", "OFF"], ["FLASH", "TB Extra*", "ON"], ["FLASH", "TB Extra*", "OFF"],
                 ["NEWTITLE", "TB Extra*", "TB Extra renamed"]):
        # The frames come in their order on the screen, which the window manager has a say in.
        expect(f"lines of tembrial {' '.join(args)}", sorted(run(d, *args).decode().splitlines()),
               [f'{args[0]} sent to "{n}"' for n in names])
    expect("titles after NEWTITLE", [w.text for w in d.windows() if w.depth == 0 and w.text.startswith(b"TB Extra")],
           [b"TB Extra renamed"] * count)
    out = run(d, "DUMPSYSMENU", "TB Extra*")
    expect("frames without a system menu", [l for l in out.splitlines() if b"Can't get menu handle" in l], [])
    expect("system menus dumped", out.count(b"DUMPSYSMENU sent to "), count)
    app.sync()


def sys_modal(d):
    """Win32 has no system-modal windows: ON fails and says so, OFF has nothing to end."""
    d.start_app()
    got = run(d, "SYSMODAL", "TB Alpha", "ON", code=100)
    expect("SYSMODAL ON", got.startswith(b'SYSMODAL sent to "TB Alpha", FAILED ('), True)
    if b"Win32 has no system-modal windows" not in got:
        raise CaseError(f"SYSMODAL ON does not say why: {got!r}")
    run(d, "SYSMODAL", "TB Alpha", "OFF", out=b'SYSMODAL sent to "TB Alpha"\n')


def set_sys_value(d):
    """SETSYSVALUE of PM's double-click time sets Windows' own."""
    d.start_app()
    run(d, "SETSYSVALUE", "TB Alpha", "1", "432", out=b'SETSYSVALUE sent to "TB Alpha"\n')
    expect("double-click time", d.probe("doubleclick"), ["432"])
    got = run(d, "SETSYSVALUE", "TB Alpha", "77", "1", code=100)
    if b"Win32 has no counterpart of this PM system value" not in got:
        raise CaseError(f"SETSYSVALUE 77 does not say why: {got!r}")


def message_box(d):
    """A syntax error shows its message box, and the run ends only once the box is closed."""
    env = dict(d.env)
    del env["TEMBRIAL_NO_POPUPS"]
    run_ = subprocess.Popen(["wine", os.path.join(d.program, "tembrial.exe"), "NOSUCHACTION", "x"], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    d.processes.append(run_)
    box = "SYNTAX ERROR IN TEMBRIAL.EXE"
    d.wait_window(box)
    expect("run still waiting for the box", run_.poll(), None)
    d.probe("post", "%X" % d.window(box).hwnd, "111", "1", "0")  # WM_COMMAND IDOK: its OK button
    try:
        out, _ = run_.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        raise CaseError("the run did not end when its message box was closed")
    expect("exit code after the box", run_.returncode, 249)
    if b'Invalid action of "NOSUCHACTION" specified.' not in out:
        raise CaseError(f"no reason after the box: {out!r}")


# --- Menus ---------------------------------------------------------------------


def frame(depth, corner):
    return b"    " + (V + b"   ") * (depth - 1) + corner + H * (78 - 4 * depth) + b"\n"


def item(depth, text):
    return (b"    " + (V + b"   ") * (depth - 1) + V + b" " if depth else b"") + text + b"\n"


def dump_menu_test_app(d):
    """DUMPMENU of the test program: sub-menus framed, the separator as a rule,
    items that open a sub-menu under the ids 0xFF00 + position, the bitmap item
    with its handle."""
    app = d.start_app()
    wanted = b'DUMPMENU sent to "TB Alpha"\n\n' + b"".join([
        item(0, b'0xFF00 : "~File"'),
        frame(1, TOP),
        item(1, b'0x0065 : "~Open' + TAB + b'Ctrl+O"'),
        item(1, b"0x0000 : " + SEPARATOR_LINE),
        item(1, b'0xFF02 : "~Recent"'),
        frame(2, TOP),
        item(2, b'0x006F : "One"'),
        item(2, b'0x0070 : "Two"'),
        frame(2, BOTTOM),
        item(1, b'0x0066 : "E~xit"'),
        frame(1, BOTTOM),
        item(0, b'0x00C9 : "~Help"'),
        item(0, b"0x00CA : hBitmap? = 0x%08X" % app.handles["bitmap"]),
    ]) + b"\n"
    run(d, "DUMPMENU", "TB Alpha", out=wanted)
    run(d, "DUMPSYSMENU", "TB Gamma", code=198)


def parse_dump(out):
    """(depth, id, text) of each item line of a menu dump."""
    items = []
    for line in out.split(b"\n"):
        depth = line.count(V)
        body = line.replace(V, b"").lstrip(b" ")
        m = re.fullmatch(rb"0x([0-9A-F]{4}) : (.*)", body)
        if m:
            items.append((depth, int(m.group(1), 16), m.group(2)))
    return items


def pm_items(probe_lines, system=False):
    """The probe's menu lines as the dump must show them: PM's ids, "~" marks,
    tab markers, texts cut to 45 bytes, item bitmaps."""
    sc = {0xF000: 0x8000, 0xF010: 0x8001, 0xF020: 0x8002, 0xF030: 0x8003, 0xF060: 0x8004, 0xF040: 0x8005,
          0xF120: 0x8008}
    items, positions = [], {}
    for line in probe_lines:
        _, depth, ident, kind, bitmap, text = line.split(" ")
        depth, ident, bitmap = int(depth), int(ident, 16), int(bitmap, 16)
        positions[depth] = positions.get(depth, -1) + 1
        for deeper in [k for k in positions if k > depth]:
            del positions[deeper]
        text = b"" if text == "-" else bytes.fromhex(text)
        text = text.replace(b"&&", b"\0").replace(b"&", b"~").replace(b"\0", b"&").replace(b"\t", TAB)
        if kind == "popup":
            ident = 0xFF00 + positions[depth]
        elif system:
            ident = sc.get(ident, ident)
        if kind == "separator":
            description = SEPARATOR_LINE
        else:
            parts = [b'"%s"' % text[:45]] if text else []
            parts += [b"hBitmap? = 0x%08X" % bitmap] if bitmap else []
            description = b", ".join(parts)
        items.append((depth, ident & 0xFFFF, description))
    return items


def false_menu_answers(d):
    """An owner's answer is kept within the query's bounds whatever length it
    claims, and an answer in the name of a window that was not asked is
    dropped: every text of the dump is the owner's over-long text cut to the
    45 bytes that the dump asks for."""
    app = d.start_app("false-answers")
    cut = b'"Overlong answer text, far beyond the room of "'
    wanted = [(0, 0xFF00, cut), (1, 0x0065, cut), (1, 0x0000, SEPARATOR_LINE), (1, 0xFF02, cut), (2, 0x006F, cut),
              (2, 0x0070, cut), (1, 0x0066, cut), (0, 0x00C9, cut)]
    got = parse_dump(run(d, "DUMPMENU", "TB Alpha"))
    expect("dump of the menu with false answers", got[:-1], wanted)
    expect("the bitmap item's text", got[-1][2].startswith(cut[:-1]), True)
    app.sync()


def dump_menu_notepad(d):
    """DUMPMENU of notepad's menu bar shows what its menu resource holds, read
    by the probe from notepad.exe itself."""
    d.start("notepad", NOTEPAD)
    got = parse_dump(run(d, "DUMPMENU", NOTEPAD))
    expect("notepad's menu bar", got, pm_items(d.probe("resource-menu", r"C:\windows\system32\notepad.exe")))


def dump_sys_menu_notepad(d):
    """DUMPSYSMENU of notepad shows Wine's system menu with PM's command ids."""
    d.start("notepad", NOTEPAD)
    got = parse_dump(run(d, "DUMPSYSMENU", NOTEPAD))
    expect("notepad's system menu", got, pm_items(d.probe("system-menu"), system=True))


def dump_menu_winemine(d):
    """DUMPMENU of winemine's menu bar matches its menu resource."""
    d.start("winemine", WINEMINE)
    got = parse_dump(run(d, "DUMPMENU", "WineMine"))
    expect("winemine's menu bar", got, pm_items(d.probe("resource-menu", r"C:\windows\system32\winemine.exe")))


def remove_menu_items(d):
    """REMOVEMENU1 deletes the listed items (in sub-menus too), REMOVESYSMENU1
    PM's SC_CLOSE, REMOVEMENU and REMOVESYSMENU every item: the test program
    sees its menus so."""
    app = d.start_app()
    bar, system = app.menus()
    run(d, "REMOVEMENU1", "TB Alpha", "0x6F", "201", out=b'REMOVEMENU1 sent to "TB Alpha"\n')
    run(d, "REMOVESYSMENU1", "TB Alpha", "0x8004", out=b'REMOVESYSMENU1 sent to "TB Alpha"\n')
    got_bar, got_system = app.menus()
    expect("menu bar after REMOVEMENU1", got_bar, [l for l in bar if " 0x6F " not in l and " 0xC9 " not in l])
    expect("system menu after REMOVESYSMENU1", got_system, [l for l in system if " 0xF060 " not in l])
    run(d, "REMOVEMENU", "TB Alpha", out=b'REMOVEMENU sent to "TB Alpha"\n')
    run(d, "REMOVESYSMENU", "TB Alpha", out=b'REMOVESYSMENU sent to "TB Alpha"\n')
    expect("menus after REMOVEMENU and REMOVESYSMENU", app.menus(), ([], []))
    run(d, "REMOVEMENU", "TB Gamma", out=b'REMOVEMENU sent to "TB Gamma"Can\'t get menu handle (assuming OK)\n\a\n')


def remove_menu_notepad(d):
    """REMOVEMENU1 of one notepad item: a later DUMPMENU lacks it and only it."""
    d.start("notepad", NOTEPAD)
    before = parse_dump(run(d, "DUMPMENU", NOTEPAD))
    run(d, "REMOVEMENU1", NOTEPAD, "0x103", out=b'REMOVEMENU1 sent to "%s"\n' % NOTEPAD.encode())
    after = parse_dump(run(d, "DUMPMENU", NOTEPAD))
    expect("notepad's menu after REMOVEMENU1 0x103", after, [i for i in before if i[1] != 0x103])
    if len(after) != len(before) - 1:
        raise CaseError("REMOVEMENU1 0x103 did not remove exactly one item")


def moves_winemine(d):
    """MOVE places winemine's bottom left corner in PM's coordinates."""
    d.start("winemine", WINEMINE)
    run(d, "MOVE", "WineMine", "40", "30")
    x, y, _, _ = d.window("WineMine").pm_position()
    expect("winemine's corner", (x, y), (40, 30))


def direct_menus(d):
    """The menu messages on menus that the program reaches with the ordinary
    calls, as on Windows: here a frame of the check's own process."""
    exe = os.path.join(d.program, "win32_direct_menus.exe")
    if not os.path.exists(exe):
        raise Skip(f"{exe} is not built")
    code, out = d.wine(exe)
    expect("exit code of the direct menu check", code, 0)
    expect("answers of the direct menu check", out.decode().splitlines(), [
        "menu bar found",
        "count 2",
        '0xFF00 found=1 position=0 style=0x0011 sub=yes text="~File" (5)',
        "  count 3",
        '  0x0065 found=1 position=0 style=0x0001 sub=no text="~Open\tCtrl+O" (12)',
        '  0x0000 found=1 position=1 style=0x0004 sub=no text="" (0)',
        '  0xFF02 found=1 position=2 style=0x0011 sub=yes text="~Recent" (7)',
        "    count 1",
        '    0x006F found=1 position=0 style=0x0001 sub=no text="One" (3)',
        '0x00C9 found=1 position=1 style=0x0001 sub=no text="~Help & more" (12)',
        'text of 0x006F from the bar "One" (3)',
        "item into memory not given 0",
        "delete 0x006F, left 0",
        "item 0x006F after the deletion 0",
        "system menu found",
        "close in the system menu after deleting 0x8004: no",
    ])


CASES = {
    "dump_everything": dump_everything,
    "dump_plus_states": dump_plus_states,
    "minimize": state_case([("MINIMIZE",)], {"iconic": True}),
    "maximize": state_case([("MAXIMIZE",)], {"zoomed": True, "iconic": False}),
    "restore": state_case([("MAXIMIZE",), ("RESTORE",)], {"zoomed": False, "pm": (100, 624, 400, 300)}),
    "hide": state_case([("HIDE",)], {"visible": False}),
    "show": state_case([("HIDE",), ("SHOW",)], {"visible": True}),
    # PM keeps the bottom left corner when it sizes: the top edge moves.
    "size": state_case([("SIZE", "300", "200")], {"pm": (100, 624, 300, 200)}),
    "move": state_case([("MOVE", "50", "60")], {"pm": (50, 60, 400, 300)}),
    "busy_owner": busy_owner,
    "close_app": close_app,
    "close_notepad": close_notepad,
    "set_focus": set_focus,
    "new_title": new_title,
    "specified_id": specified_id,
    "refresh": refresh,
    "flash": flash,
    "many_frames": many_frames,
    "sys_modal": sys_modal,
    "message_box": message_box,
    "set_sys_value": set_sys_value,
    "dump_menu_test_app": dump_menu_test_app,
    "false_menu_answers": false_menu_answers,
    "dump_menu_notepad": dump_menu_notepad,
    "dump_sys_menu_notepad": dump_sys_menu_notepad,
    "dump_menu_winemine": dump_menu_winemine,
    "remove_menu_items": remove_menu_items,
    "remove_menu_notepad": remove_menu_notepad,
    "moves_winemine": moves_winemine,
    "direct_menus": direct_menus,
}
