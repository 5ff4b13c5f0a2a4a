#!/usr/bin/env python3
"""Runs one GNOME case against fake_shell.py, a stand-in for GNOME Shell
with TEMBRIAL's extension, on a private session bus: the dump, each
action's call and read-back, every refusal's reason, the rule that hands a
Wayland session with GNOME Shell to the backend, and the faults (no bus, no
shell, no extension, another version, a shell that does not answer, hostile
and huge lists). The stand-in logs every call it takes, and the case checks
that log beside the program's output and exit code.

    gnome_case.py --list                               the case names
    gnome_case.py --program TEMBRIAL CASE

Run inside tests/support/in-namespace.sh: /tmp and XDG_RUNTIME_DIR are the case's own.
Exit 0 when the case holds, 1 with the faults on stderr, 77 when the machine
lacks a program that the case needs.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import desk_case  # noqa: E402
from desk_case import RUNTIME, Fault, Skip, registrar, run_case, wait_until  # noqa: E402

CASES = {}
case = registrar(CASES)
LOG = "/tmp/shell-calls.log"
IDS = {"Notes - Editor": 0x100000003, "Save changes?": 0x100000004, "xterm": 0x100000007}
NO_EXTENSION = ("GNOME Shell runs without TEMBRIAL's extension, so Wayland programs' windows are not seen (install "
                "tembrial-windows@tembrial.org, enable it with \"gnome-extensions enable tembrial-windows@tembrial.org\" "
                "and log in again)")

DUMP = """Window (0x40000003, Not owned): "Notes - Editor"
\t* Parent : 0x00000001
\t* Posn   : (100,494), Size: (640,480).
Window (0x40000004,     owned): "Save changes?"
\t* Owner  : 0x40000003
\t* F.Owner: 0x40000003
\t* Parent : 0x00000001
\t* Posn   : (300,664), Size: (320,160), DEACTIVE.
Window (0x40000007, Not owned): "xterm"
\t* Parent : 0x00000001
\t* Posn   : (700,308), Size: (484,316), DEACTIVE.
"""


class Desk:
    """A private session bus, the stand-in shell on it, and the program's runs."""

    def __init__(self, program):
        self.program = program
        self.processes = []
        self.shell = None
        self.env = {k: os.environ[k] for k in ("PATH", "HOME", "XDG_RUNTIME_DIR", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS")
                    if k in os.environ}
        # The launcher passes both, in the case's private /tmp; else these, there too.
        self.env.setdefault("XDG_RUNTIME_DIR", RUNTIME)
        self.env.setdefault("HOME", "/tmp")
        self.env["TEMBRIAL_BACKEND"] = "gnome"

    def start_bus(self):
        os.makedirs(RUNTIME, mode=0o700, exist_ok=True)
        config = "/tmp/bus.conf"
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" '
                    '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    '<busconfig><type>session</type><listen>unix:path=%s/bus</listen>'
                    '<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n' % RUNTIME)
        bus = self.spawn(["dbus-daemon", "--nofork", "--config-file=" + config, "--print-address"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = desk_case.read_line(bus.stdout, "the private bus").decode().strip()
        if not address:
            raise Fault("the private bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def start_shell(self, mode, **extra):
        """The stand-in in mode, once it owns org.gnome.Shell."""
        if self.shell:
            self.shell.terminate()
            self.shell.wait(timeout=10)
        if os.path.exists(LOG):
            os.unlink(LOG)
        self.shell = self.spawn([sys.executable, os.path.join(HERE, "fake_shell.py"), mode, LOG],
                                env=dict(self.env, **extra), stdout=subprocess.PIPE)
        if desk_case.read_line(self.shell.stdout, "the stand-in shell").decode().strip() != "ready":
            raise Fault("the stand-in shell did not start")

    def spawn(self, argv, env=None, **kw):
        p = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, **kw)
        self.processes.append(p)
        return p

    def stop(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
        for p in self.processes:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()

    def run(self, *argv, env=None):
        """One run of the program: exit code, stdout, stderr, seconds taken."""
        start = time.monotonic()
        done = subprocess.run([self.program] + list(argv), env=env or self.env, capture_output=True, timeout=60)
        return (done.returncode, done.stdout.decode(errors="surrogateescape"),
                done.stderr.decode(errors="surrogateescape"), time.monotonic() - start)

    @staticmethod
    def calls():
        """The calls that the stand-in took since it started, List's aside."""
        with open(LOG) as f:
            return [line.rstrip("\n") for line in f if line.strip() != "List"]


def expect(what, got, wanted):
    if got != wanted:
        raise Fault("%s:\n  expected %r\n  got      %r" % (what, wanted, got))


def started(program, mode="windows", **extra):
    desk = Desk(program)
    desk.start_bus()
    desk.start_shell(mode, **extra)
    return desk


@case
def dump(program):
    """The dump: handles from the ids (the same in a second run), titles, owners, PM's places, states."""
    desk = started(program)
    try:
        for _ in range(2):
            code, out, err, _ = desk.run("!DUMP+", "*")
            expect("the dump's exit and stderr", (code, err), (0, ""))
            expect("the dump", out, DUMP)
        desk.run("MINIMIZE", "Notes*")
        desk.run("MAXIMIZE", "xterm")
        code, out, _, _ = desk.run("!DUMP+", "*")
        expect("the states", [line for line in out.splitlines() if "Posn" in line],
               ["\t* Posn   : (100,494), Size: (640,480), MINIMIZED.",
                "\t* Posn   : (300,664), Size: (320,160), DEACTIVE.",
                "\t* Posn   : (700,308), Size: (484,316), MAXIMIZED, DEACTIVE."])
    finally:
        desk.stop()


# (command, its output, its exit code, the calls that the stand-in took), on a fresh stand-in each.
N, S, X = IDS["Notes - Editor"], IDS["Save changes?"], IDS["xterm"]
ACTIONS = [
    (["MINIMIZE", "Notes*"], 'MINIMIZE sent to "Notes - Editor"\n', 0, ["Minimize %d" % N]),
    (["MAXIMIZE", "Notes*"], 'MAXIMIZE sent to "Notes - Editor"\n', 0, ["Maximize %d" % N]),
    (["RESTORE", "Notes*"], 'RESTORE sent to "Notes - Editor"\n', 0, []),
    # The dialog's state bits say that mutter would refuse both: refused without a call.
    (["!MINIMIZE", "Save*"],
     'MINIMIZE sent to "Save changes?", FAILED ((0x600D)GNOME Shell did not carry the change out: the window was not '
     'minimized)\n', 100, []),
    (["!MAXIMIZE", "Save*"],
     'MAXIMIZE sent to "Save changes?", FAILED ((0x600D)GNOME Shell did not carry the change out: the window cannot '
     'be maximized)\n', 100, []),
    (["MOVE", "Notes*", "10", "20"], 'MOVE sent to "Notes - Editor"\n', 0, ["MoveResize %d 10 524 640 480 2000" % N]),
    (["SIZE", "Notes*", "300", "200"], 'SIZE sent to "Notes - Editor"\n', 0, ["MoveResize %d 100 330 300 200 2000" % N]),
    (["SIZE", "xterm", "300", "200"],
     'SIZE sent to "xterm", FAILED ((0x600D)GNOME Shell did not carry the change out: the window took 700,308 484x200 '
     'for 700,308 300x200 within 2 s)\n', 100, ["MoveResize %d 700 516 300 200 2000" % X]),
    (["SETFOCUS", "xterm"], 'SETFOCUS sent to "xterm"\n', 0, ["Activate %d" % X]),
    (["FLASH", "Notes*", "ON"],
     'FLASH sent to "Notes - Editor", FAILED ((0x600B)GNOME Shell draws no attention to a window that no other window '
     'covers, the focused one among them)\n', 100, ["DemandAttention %d True" % N]),
    (["!FLASH", "Save*", "ON"], 'FLASH sent to "Save changes?"\n', 0, ["DemandAttention %d True" % S]),
    (["!FLASH", "Save*", "OFF"], 'FLASH sent to "Save changes?"\n', 0, ["DemandAttention %d False" % S]),
    (["SYSMODAL", "xterm", "ON"], 'SYSMODAL sent to "xterm"\n', 0, ["SetAbove %d True" % X]),
    (["HIDE", "Notes*"], 'HIDE sent to "Notes - Editor", FAILED ((0x6006)GNOME Shell cannot hide or show a window)\n',
     100, []),
    (["NEWTITLE", "Notes*", "x"],
     'NEWTITLE sent to "Notes - Editor", FAILED ((0x6007)GNOME Shell cannot change a Wayland window\'s title)\n', 100, []),
    (["NEWTITLE", "xterm", "x"],
     'NEWTITLE sent to "xterm", FAILED ((0x6010)That X11 window is reached only on GNOME Shell\'s Xwayland, and '
     'DISPLAY is not it)\n', 100, []),
    (["REFRESH", "Notes*"],
     'REFRESH sent to "Notes - Editor", FAILED ((0x600A)GNOME Shell cannot pass messages to a Wayland window)\n', 100, []),
    (["SPECIFIEDID", "Notes*", "NOFID", "0x1234", "1", "2"],
     'MsgId 0x1234 (MP1=0x01, MP2=0x02) sent to "Notes - Editor", FAILED ((0x600A)GNOME Shell cannot pass messages to a '
     'Wayland window)\n', 100, []),
    (["SPECIFIEDID", "Notes*", "5", "0x1234", "1", "2"],
     # No child with the id: the program prints no line of its own for the message, only the failure.
     ', FAILED ((0x6008)GNOME windows have no window ids)\n', 100, []),
    (["CLOSE", "xterm"],
     'CLOSE sent to "xterm", FAILED ((0x600C)The X11 window takes no close request, and GNOME Shell would kill it: its '
     'protocols cannot be read: DISPLAY is not the shell\'s Xwayland)\n', 100, []),
    (["CLOSE", "Notes*"], 'CLOSE sent to "Notes - Editor"\n', 0, ["Close %d False" % N]),
    (["DUMPMENU", "xterm"],
     'DUMPMENU sent to "xterm", Can\'t get menu handle for Menu=0x8005 ((0x6012)The window exports no menu bar)\n\a\n',
     198, ["MenuPaths %d" % X]),
    (["SETSYSVALUE", "xterm", "20", "5"],
     'SETSYSVALUE sent to "xterm", FAILED ((0x6009)GNOME has no PM system values)\n', 100, []),
]


@case
def actions(program):
    """Each action's one call and its read-back, and every refusal's reason and exit code."""
    desk = started(program)
    try:
        for command, output, exit_code, calls in ACTIONS:
            desk.start_shell("windows")
            code, out, err, _ = desk.run(*command)
            expect(" ".join(command), (out, code, err), (output, exit_code, ""))
            expect(" ".join(command) + ": the calls", desk.calls(), calls)
        # SYSMODAL OFF ends keep-above on every window that has it, in one pass.
        desk.start_shell("windows")
        desk.run("SYSMODAL", "xterm", "ON")
        desk.run("SYSMODAL", "Notes*", "ON")
        code, out, _, _ = desk.run("SYSMODAL", "xterm", "OFF")
        expect("SYSMODAL OFF", (out, code), ('SYSMODAL sent to "xterm"\n', 0))
        expect("SYSMODAL OFF: the calls", sorted(desk.calls()[2:]), sorted(["SetAbove %d False" % N, "SetAbove %d False" % X]))
    finally:
        desk.stop()


@case
def faults(program):
    """No bus, no shell, no extension, another version, a shell that does not answer: exit 200 (or the
    operation's error) with the reason, within the bounded wait."""
    desk = Desk(program)
    desk.start_bus()
    try:
        prefix = "WinCreateMsgQueue() returned "
        code, out, _, _ = desk.run("!DUMP+", "*", env=dict(desk.env, DBUS_SESSION_BUS_ADDRESS=""))
        expect("no bus", (code, out), (200, prefix + "(0x6001)The session bus cannot be reached: DBUS_SESSION_BUS_ADDRESS "
                                                      "is not set\n"))
        code, out, _, _ = desk.run("!DUMP+", "*")
        expect("no shell", (code, out), (200, prefix + "(0x6002)GNOME Shell is not on the session bus\n"))
        for mode, text in [("noext", "(0x6003)" + NO_EXTENSION),
                           ("version2", "(0x6004)TEMBRIAL's extension in GNOME Shell speaks another version of its "
                                        "interface: it speaks version 2, this TEMBRIAL 1 (install the extension that came "
                                        "with this TEMBRIAL)"),
                           ("silent", "(0x6005)GNOME Shell did not answer in time: List was not answered within 2 s")]:
            desk.start_shell(mode)
            code, out, _, seconds = desk.run("!DUMP+", "*")
            expect(mode, (code, out), (200, prefix + text + "\n"))
            if seconds > 5:
                raise Fault("%s: the run took %.1f s" % (mode, seconds))
        # A shell that lists and then stops answering: the first action fails with the reason, the next at once.
        desk.start_shell("stall")
        code, out, _, seconds = desk.run("!MINIMIZE", "*")
        expect("a shell that stops answering", (code, out.splitlines()),
               (100, ['MINIMIZE sent to "Notes - Editor", FAILED ((0x6005)GNOME Shell did not answer in time: Minimize '
                      'was not answered within its wait)',
                      # The dialog's refusal is known from its state bits: no call.
                      'MINIMIZE sent to "Save changes?", FAILED ((0x600D)GNOME Shell did not carry the change out: '
                      'the window was not minimized)',
                      'MINIMIZE sent to "xterm", FAILED ((0x6005)GNOME Shell did not answer in time: it stopped '
                      'answering earlier in this run)']))
        if seconds > 5:
            raise Fault("the stalled run took %.1f s" % seconds)
    finally:
        desk.stop()


@case
def hostile(program):
    """Titles with control bytes and a huge one, repeated and zero ids, odd numbers; a list over the limit."""
    desk = started(program, "hostile")
    try:
        code, out, err, _ = desk.run("!DUMP+", "*")
        lines = out.splitlines()
        titles = [line for line in lines if line.startswith("Window (")]
        expect("hostile: exit, stderr", (code, err), (0, ""))
        # The title's bytes reach the program as the shell held them (the program shows them safely on a terminal).
        if not titles or not titles[0].startswith('Window (0x40000001, Not owned): "evil \x1b[31mred'):
            raise Fault("the hostile title: %r" % out[:300])
        expect("hostile: the windows", [t.split(")")[0] for t in titles],
               ["Window (0x40000001, Not owned", "Window (0x40000002, Not owned", "Window (0x40000003, Not owned"])
        desk.start_shell("huge")
        code, out, err, _ = desk.run("!DUMP", "*")
        expect("huge: exit, stderr", (code, err), (0, ""))
        # The program takes the first thousand of a snapshot.
        expect("huge: the windows taken", sum(1 for line in out.splitlines() if line.startswith("Window (")), 1000)
    finally:
        desk.stop()


@case
def menu(program):
    """DUMPMENU through the paths that the shell gives, read from the exporter that they name."""
    desk = Desk(program)
    desk.start_bus()
    try:
        exporter = desk.spawn(["/usr/bin/python3", os.path.join(HERE, "..", "linuxmenu", "hostile_exporter.py")],
                              stdout=subprocess.PIPE)
        ready = desk_case.read_line(exporter.stdout, "the menu exporter").decode().split()
        if len(ready) != 2 or ready[0] != "ready":
            raise Fault("the menu exporter did not start")
        desk.start_shell("windows", FAKE_MENU_OWNER=ready[1], FAKE_MENU_PATH="/gtk/states")
        code, out, err, _ = desk.run("DUMPMENU", "Notes*")
        expect("DUMPMENU", (code, err, out.count("~Wrap"), out.count("Hidden")), (0, "", 1, 0))
        # A menu of the wrong form, and paths that name nothing a bus takes: the reason, never a call with them.
        for owner, path, why in [(ready[1], "/gtk/wrongform", ""), ("not a name!", "/gtk/states", "not a valid bus name"),
                                 (ready[1], "no/path\x1b[31m", "not a valid bus name or object path")]:
            desk.start_shell("windows", FAKE_MENU_OWNER=owner, FAKE_MENU_PATH=path)
            code, out, _, _ = desk.run("DUMPMENU", "Notes*")
            if code != 198 or "(0x6013)The window's exported menu cannot be read" not in out or why not in out:
                raise Fault("an unreadable menu at %r %r: exit %d, %r" % (owner, path, code, out))
    finally:
        desk.stop()


@case
def rule(program):
    """A Wayland session whose compositor offers neither of the Wayland backend's interfaces and whose bus has
    GNOME Shell: the GNOME backend serves it; the shell without the extension and no DISPLAY: exit 200."""
    desk = started(program)
    socket_path = os.path.join(RUNTIME, "wl-gnome")
    try:
        fake = desk.spawn([sys.executable, os.path.join(HERE, "..", "wayland", "fake_compositor.py"), socket_path],
                          stdout=subprocess.PIPE)
        if desk_case.read_line(fake.stdout, "the fake compositor").decode().strip() != "listening":
            raise Fault("the fake compositor did not start")
        env = dict(desk.env, WAYLAND_DISPLAY="wl-gnome")
        del env["TEMBRIAL_BACKEND"]
        code, out, err, _ = desk.run("!DUMP+", "*", env=env)
        expect("the rule's dump", (code, out, err), (0, DUMP, ""))
        # The dynamic loader's record: the GNOME module is loaded by this run, and by no run on the simulation.
        loaded = desk.run("DUMP", "*", env=dict(env, LD_DEBUG="files"))[2]
        sim = desk.run("DUMP", "*", env=dict(LD_DEBUG="files", PATH=env["PATH"]))[2]
        if "tembrial-gnome.so" not in loaded or "tembrial-gnome.so" in sim or "libsystemd" in sim:
            raise Fault("the GNOME module's loading: on GNOME %s, on the simulation %s" %
                        ("tembrial-gnome.so" in loaded, "tembrial-gnome.so" in sim))
        desk.start_shell("noext")
        code, out, err, _ = desk.run("!DUMP+", "*", env=env)
        expect("the rule without the extension", (code, out),
               (200, "WinCreateMsgQueue() returned (0x6003)" + NO_EXTENSION + "\n"))
    finally:
        desk.stop()


@case
def x11_fallback(program):
    """The shell without the extension, DISPLAY set: the X11 backend serves the run (no line, as stderr is
    no terminal here), and a named backend takes no such turn."""
    if shutil.which("Xvfb") is None:
        raise Skip("Xvfb is not installed")
    desk = started(program, "noext")
    try:
        read_fd, write_fd = os.pipe()
        desk.spawn(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp"], pass_fds=[write_fd],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = os.read(read_fd, 32).strip().decode()
        if not number.isdigit():
            raise Fault("Xvfb did not start")
        socket_path = os.path.join(RUNTIME, "wl-gnome")
        fake = desk.spawn([sys.executable, os.path.join(HERE, "..", "wayland", "fake_compositor.py"), socket_path],
                          stdout=subprocess.PIPE)
        desk_case.read_line(fake.stdout, "the fake compositor")
        env = dict(desk.env, WAYLAND_DISPLAY="wl-gnome", DISPLAY=":" + number)
        del env["TEMBRIAL_BACKEND"]
        code, out, err, _ = desk.run("!DUMP", "*", env=env)
        expect("X11 through DISPLAY", (code, out, err), (1, 'No windows matching "*" were found.\n', ""))
        # On a terminal, one line on standard error says what is not seen and how to see it.
        if shutil.which("script") is None:
            raise Skip("script is not installed")
        done = subprocess.run(["script", "-qec", "%s DUMP '*'" % program, "/dev/null"], env=env, capture_output=True,
                              timeout=60)
        said = [line for line in done.stdout.decode(errors="replace").splitlines() if line.startswith("tembrial:")]
        expect("on a terminal", said, ["tembrial: " + NO_EXTENSION + "; acting on X11 programs through Xwayland"])
        code, out, _, _ = desk.run("!DUMP", "*", env=dict(env, TEMBRIAL_BACKEND="gnome"))
        expect("named", (code, out), (200, "WinCreateMsgQueue() returned (0x6003)" + NO_EXTENSION + "\n"))
    finally:
        desk.stop()


@case
def capture(program):
    """tembrial-capture on GNOME: a rehearsal on the capture makes the real run's calls, with the same results,
    and asks the shell nothing."""
    desk = started(program)
    try:
        def run(command, env):
            code, out, _, _ = desk.run(*command, env=env)
            return code, out
        sim = {k: v for k, v in desk.env.items() if k not in ("TEMBRIAL_BACKEND", "DBUS_SESSION_BUS_ADDRESS")}
        commands = [(["!DUMP+", "*"], 0), (["MOVE", "Notes*", "40", "30"], 0), (["HIDE", "Notes*"], 100),
                    (["NEWTITLE", "*", "x"], 100), (["!REFRESH", "*"], 100), (["CLOSE", "xterm"], 100),
                    (["DUMPMENU", "xterm"], 198), (["SETSYSVALUE", "xterm", "1", "5"], 100),
                    (["!MINIMIZE", "*"], 100), (["!MAXIMIZE", "Save*"], 100), (["MINIMIZE", "Notes*"], 0)]
        desk_case.rehearsals(program, commands, desk.env, lambda: len(desk.calls()), run, sim, desk.env, refusals_known=True)
    finally:
        desk.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--program")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if args.case not in CASES:
        print("no such case: %s" % args.case, file=sys.stderr)
        return 2
    for tool in ("dbus-daemon",):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool, file=sys.stderr)
            return 77
    return run_case(lambda: CASES[args.case](args.program), lambda: None)


if __name__ == "__main__":
    sys.exit(main())
