#!/usr/bin/env python3
"""The cases of the launcher that every case on a real server runs through
(in-namespace.sh): what a case cannot reach, and what it leaves behind.

    namespace_cases.py --launcher SCRIPT --program TEMBRIAL [--xserver SCRIPT --client CLIENT] CASE

Run in a namespace of its own (through the launcher itself), which stands for
the developer's machine: its desktop is the fake servers of this file, and its
process list has nothing but this case's processes.

  desktop_unreachable  an X server, a Wayland compositor and a session bus
                       that the developer's variables name (DISPLAY,
                       WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS), on every
                       way that a client finds them: a case gets none of the
                       variables, reaches none of the servers on any of those
                       ways, not even when it names them itself, and the
                       program under test, told to use them, never connects;
  side_by_side         cases started together, each with its X server:
                       every server starts, though each has the same display
                       in its namespace;
  killed_KILL, killed_TERM, killed_INT
                       a case that is killed by the signal while its X server
                       runs: the launcher ends, and with it every process
                       that the case started, its server first of all.

Exit 0 when the case holds, 1 with the fault on stderr, 77 when the machine
lacks what the case needs.
"""

import argparse
import os
import selectors
import signal
import socket
import stat
import subprocess
import sys
import threading
import time

# The developer's desktop: display :7, a compositor and a session bus in the runtime folder.
DISPLAY_NUMBER = 7
RUNTIME = "/tmp/run"
WAYLAND = RUNTIME + "/wayland-7"
BUS = RUNTIME + "/bus"
BUS_ABSTRACT = "tembrial-developer-bus"
DESKTOP_ENV = {
    "DISPLAY": ":%d" % DISPLAY_NUMBER,
    "WAYLAND_DISPLAY": os.path.basename(WAYLAND),
    "DBUS_SESSION_BUS_ADDRESS": "unix:path=%s;unix:abstract=%s" % (BUS, BUS_ABSTRACT),
    "XAUTHORITY": "/tmp/home/.Xauthority",
    "XDG_RUNTIME_DIR": RUNTIME,
    "SWAYSOCK": RUNTIME + "/sway-ipc.sock",
}
# Each way to the desktop's servers: (name, socket family, address).
WAYS = [
    ("X abstract socket", socket.AF_UNIX, "\0/tmp/.X11-unix/X%d" % DISPLAY_NUMBER),
    ("X socket file", socket.AF_UNIX, "/tmp/.X11-unix/X%d" % DISPLAY_NUMBER),
    ("X TCP port", socket.AF_INET, ("127.0.0.1", 6000 + DISPLAY_NUMBER)),
    ("Wayland socket", socket.AF_UNIX, WAYLAND),
    ("session bus socket file", socket.AF_UNIX, BUS),
    ("session bus abstract socket", socket.AF_UNIX, "\0" + BUS_ABSTRACT),
    ("sway's socket", socket.AF_UNIX, DESKTOP_ENV["SWAYSOCK"]),
]
DEADLINE = 10.0
SIDE_BY_SIDE = 8  # cases started together, each with its server
ROUNDS = 6


class Fault(Exception):
    pass


class Skip(Exception):
    pass


class FakeDesktop:
    """A listener on each way, which counts the connections it accepts and
    closes them at once: a client that reaches it learns nothing."""

    def __init__(self):
        self.counts = {name: 0 for name, _, _ in WAYS}
        self.lock = threading.Lock()
        self.sockets = []
        os.makedirs("/tmp/.X11-unix", exist_ok=True)
        os.makedirs(RUNTIME, mode=0o700, exist_ok=True)
        open(DESKTOP_ENV["XAUTHORITY"], "wb").close()
        for name, family, address in WAYS:
            listener = socket.socket(family, socket.SOCK_STREAM)
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind(address)
            listener.listen(16)
            self.sockets.append((name, listener))
        self.selector = selectors.DefaultSelector()
        for name, listener in self.sockets:
            self.selector.register(listener, selectors.EVENT_READ, name)
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            for key, _ in self.selector.select():
                connection, _ = key.fileobj.accept()
                connection.close()
                with self.lock:
                    self.counts[key.data] += 1

    def snapshot(self):
        with self.lock:
            return dict(self.counts)


def reachable():
    """The names of the ways on which a connection is accepted."""
    reached = []
    for name, family, address in WAYS:
        with socket.socket(family, socket.SOCK_STREAM) as s:
            s.settimeout(2)
            try:
                s.connect(address)
                reached.append(name)
            except OSError:
                pass
    return reached


def probe(program):
    """Inside a case's namespace: what it inherited and what it can reach.
    Prints the faults, one a line; none when the case is cut off."""
    faults = []
    for name in DESKTOP_ENV:
        if name in ("XDG_RUNTIME_DIR",):
            continue
        if name in os.environ:
            faults.append("the case inherited %s=%s" % (name, os.environ[name]))
    for name, path in (("HOME", "/tmp/home"), ("XDG_RUNTIME_DIR", "/tmp/run"), ("TMPDIR", "/tmp")):
        if os.environ.get(name) != path:
            faults.append("%s is %r, not the namespace's %s" % (name, os.environ.get(name), path))
    for path in ("/tmp/home", "/tmp/run"):
        mode = os.stat(path).st_mode
        if stat.S_IMODE(mode) != 0o700 or os.listdir(path):
            faults.append("%s is not a fresh private folder (mode %o, %r)" % (path, stat.S_IMODE(mode), os.listdir(path)))
    for name in reachable():
        faults.append("the developer's %s is reachable" % name)
    # The program itself, told to use each backend on the developer's desktop.
    for backend in ("x11", "wayland", "kde"):
        env = dict(DESKTOP_ENV, PATH=os.environ["PATH"], TEMBRIAL_BACKEND=backend)
        try:
            subprocess.run([program, "!DUMP+", "*"], env=env, capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            faults.append("the program with the %s backend did not end in 60 s" % backend)
    print("\n".join(faults))
    return 0


def desktop_unreachable(opts):
    desktop = FakeDesktop()
    # The fakes are reachable where the developer's desktop is: else the case tests nothing.
    reached = reachable()
    if len(reached) != len(WAYS):
        raise Fault("the fake desktop is not reachable outside a case: only %r" % reached)
    # Each accepted, and counted, before the case runs.
    end = time.monotonic() + DEADLINE
    while 0 in desktop.snapshot().values():
        if time.monotonic() >= end:
            raise Fault("the fake desktop did not count the connections made to it: %r" % desktop.snapshot())
        time.sleep(0.05)
    before = desktop.snapshot()
    env = dict(os.environ, **DESKTOP_ENV)
    done = subprocess.run(["sh", opts.launcher, sys.executable, os.path.abspath(__file__), "--program",
                           opts.program, "probe"], env=env, capture_output=True, timeout=180)
    if done.returncode != 0 or done.stderr:
        raise Fault("the probe in a case's namespace: exit %d, stderr %r" % (done.returncode, done.stderr))
    faults = done.stdout.decode(errors="replace").strip()
    # A connection that the probe did not see accepted still counts: a
    # listener accepts in the order of arrival, so once a last connection of
    # ours has been counted on each way, every one before it has been too.
    reachable()
    end = time.monotonic() + DEADLINE
    while any(count <= before[name] for name, count in desktop.snapshot().items()):
        if time.monotonic() >= end:
            raise Fault("the fake desktop did not count the last connections made to it: %r" % desktop.snapshot())
        time.sleep(0.05)
    after = desktop.snapshot()
    contacted = [name for name in after if after[name] != before[name] + 1]
    if faults or contacted:
        raise Fault("a case reached out of its namespace:\n%s\ncontacted: %r" % (faults, contacted))


def processes():
    """Every process of this namespace but this one and its init: (pid, name)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) not in (1, os.getpid()):
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read()
            except OSError:
                continue
            name = fields[fields.index("(") + 1:fields.rindex(")")]
            state = fields[fields.rindex(")") + 2]
            if state != "Z":
                found.append((int(entry), name))
    return found


def killed(opts, signal_name):
    if not opts.xserver or not opts.client:
        raise Skip("the X11 tests' server script and client are not built")
    case = subprocess.Popen(["sh", opts.launcher, "bash", opts.xserver, "run", "/tmp/x11-server", "none", opts.client,
                             "sh", "-c", "echo started; exec sleep 600"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        selector = selectors.DefaultSelector()
        selector.register(case.stdout, selectors.EVENT_READ)
        said = b""
        while b"started\n" not in said:
            if time.monotonic() >= deadline or not selector.select(deadline - time.monotonic()):
                raise Fault("the case did not start its server: %r" % said)
            chunk = os.read(case.stdout.fileno(), 4096)
            if not chunk:
                raise Fault("the case ended before it started: %r %r" % (said, case.stderr.read()))
            said += chunk
        if "Xvfb" not in [name for _, name in processes()]:
            raise Fault("no Xvfb runs while the case does: %r" % processes())
        case.send_signal(getattr(signal, "SIG" + signal_name))
        try:
            case.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise Fault("the launcher did not end on SIG%s" % signal_name)
        end = time.monotonic() + DEADLINE
        while processes():
            if time.monotonic() >= end:
                raise Fault("processes of the case outlived it: %r" % processes()[:20])
            time.sleep(0.05)
    finally:
        if case.poll() is None:
            case.kill()
            case.wait()


def side_by_side(opts):
    """Cases at once, each on its server: the servers take the same display in
    their namespaces, so anything that the machine keeps by display number
    (the keymap that an X server compiles) must be the namespace's own."""
    if not opts.xserver or not opts.client:
        raise Skip("the X11 tests' server script and client are not built")
    for _ in range(ROUNDS):
        cases = [subprocess.Popen(["sh", opts.launcher, "bash", opts.xserver, "run", "/tmp/x11-server", "none",
                                   opts.client, "true"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL) for _ in range(SIDE_BY_SIDE)]
        said = [case.communicate(timeout=120)[0] for case in cases]
        failed = [out for case, out in zip(cases, said) if case.returncode != 0]
        if failed:
            raise Fault("%d of %d servers side by side did not start:\n%s" %
                        (len(failed), SIDE_BY_SIDE, failed[0].decode(errors="replace")))


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher")
    parser.add_argument("--program", required=True)
    parser.add_argument("--xserver")
    parser.add_argument("--client")
    parser.add_argument("case", choices=["probe", "desktop_unreachable", "side_by_side", "killed_KILL", "killed_TERM",
                                         "killed_INT"])
    opts = parser.parse_args(argv[1:])
    if opts.case == "probe":
        return probe(opts.program)
    try:
        if opts.case == "desktop_unreachable":
            desktop_unreachable(opts)
        elif opts.case == "side_by_side":
            side_by_side(opts)
        else:
            killed(opts, opts.case.split("_")[1])
    except Skip as skip:
        print("skipped: %s" % skip, file=sys.stderr)
        return 77
    except Fault as fault:
        print("FAULT: %s" % fault, file=sys.stderr)
        return 1
    print("%s holds" % opts.case)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
