#!/usr/bin/env python3
"""A faulty connection between one X client and a test X server, for the
X11 cases of a connection that breaks or a server that stops answering.

    x11_proxy.py --server SOCKET (--cut-after-requests N | --hold-after-replies N | --record-windows FILE)

It listens on a free TCP port of 127.0.0.1 (display 127.0.0.1:D, port
6000+D), prints "display 127.0.0.1:D", and relays one client's connection to
the server's Unix socket SOCKET. It reads the X protocol's framing (the
connection setup, then each request's and reply's length), so that a fault
falls at the same place of a run every time:

  --cut-after-requests N   after the client's N-th request (the setup not
                           counted) has been relayed, both sides are closed:
                           "cut" is printed;
  --hold-after-replies N   after the server's N-th reply (or error, or
                           event) has been relayed, nothing more reaches the
                           client, as from a stopped server: "held" is
                           printed; the client's requests still go through,
                           and when the server ends, the client's connection
                           is closed ("server-gone");
  --record-windows FILE    no fault: everything is relayed, and each request
                           is written to FILE as its opcode and the two 32-bit
                           fields that follow its header (the window of
                           every core request that asks about one, and
                           GetProperty's property), in hex,
                           so that a case can tell which windows a run asked
                           about. "recorded" is printed at the end.

It ends when either side closes, or after 60 seconds in any case.
"""

import argparse
import select
import socket
import struct
import sys
import time

LIFETIME = 60.0


class Framer:
    """Counts the whole messages of one direction of the X protocol."""

    def __init__(self, from_client, on_request=None):
        self.from_client = from_client
        self.on_request = on_request  # called with each whole request after the setup
        self.buffer = b""
        self.setup_done = False
        self.order = "<"  # the client's byte order, from its setup's first byte
        self.count = 0

    def feed(self, data, limit):
        """Takes data; returns how many of its bytes end at or before the
        limit-th message (all of them while the limit is not reached)."""
        start = len(self.buffer)
        self.buffer += data
        at = 0
        while True:
            size = self.message_size(self.buffer[at:])
            if size is None or at + size > len(self.buffer):
                break
            at += size
            if not self.setup_done:
                self.setup_done = True
            else:
                if self.on_request:
                    self.on_request(self.buffer[at - size:at])
                self.count += 1
                if limit is not None and self.count >= limit:
                    self.buffer = b""
                    return at - start
        self.buffer = self.buffer[at:]
        return len(data)

    def message_size(self, b):
        if not self.setup_done:
            if self.from_client:
                if len(b) < 12:
                    return None
                self.order = "<" if b[0:1] == b"l" else ">"
                name_len, data_len = struct.unpack(self.order + "HH", b[6:10])
                return 12 + name_len + (-name_len % 4) + data_len + (-data_len % 4)
            if len(b) < 8:
                return None
            return 8 + 4 * struct.unpack(self.order + "H", b[6:8])[0]
        if self.from_client:
            if len(b) < 4:
                return None
            length = struct.unpack(self.order + "H", b[2:4])[0]
            if length == 0:  # a big request: the length follows
                if len(b) < 8:
                    return None
                return 4 * struct.unpack(self.order + "I", b[4:8])[0]
            return 4 * length
        if len(b) < 32:
            return None
        if b[0] == 1 or (b[0] & 0x7F) == 35:  # a reply, or a generic event: more follows
            return 32 + 4 * struct.unpack(self.order + "I", b[4:8])[0]
        return 32


def write_request(record, order, request):
    """One line of --record-windows: the opcode, the field after the header
    (after the extended length of a big request) and the field after that
    (GetProperty's property)."""
    at = 8 if struct.unpack(order + "H", request[2:4])[0] == 0 else 4
    field = struct.unpack(order + "I", request[at:at + 4])[0] if len(request) >= at + 4 else 0
    second = struct.unpack(order + "I", request[at + 4:at + 8])[0] if len(request) >= at + 8 else 0
    record.write("%d 0x%08X 0x%08X\n" % (request[0], field, second))


def listen():
    for number in range(100, 500):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            s.bind(("127.0.0.1", 6000 + number))
        except OSError:
            s.close()
            continue
        s.listen(1)
        return s, number
    raise SystemExit("x11_proxy: no free port")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    fault = parser.add_mutually_exclusive_group(required=True)
    fault.add_argument("--cut-after-requests", type=int)
    fault.add_argument("--hold-after-replies", type=int)
    fault.add_argument("--record-windows")
    opts = parser.parse_args()
    listener, number = listen()
    print("display 127.0.0.1:%d" % number, flush=True)
    deadline = time.monotonic() + LIFETIME
    listener.settimeout(LIFETIME)
    try:
        client, _ = listener.accept()
    except socket.timeout:
        return 1
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.connect(opts.server)
    record = open(opts.record_windows, "w") if opts.record_windows else None
    requests = Framer(True, (lambda request: write_request(record, requests.order, request)) if record else None)
    replies = Framer(False)
    # The client's setup is read with the client's byte order before any reply.
    held = False
    while time.monotonic() < deadline:
        ready, _, _ = select.select([client, server], [], [], max(0.0, deadline - time.monotonic()))
        if client in ready:
            data = client.recv(65536)
            if not data:
                break
            n = requests.feed(data, opts.cut_after_requests)
            replies.order = requests.order
            server.sendall(data[:n])
            if n < len(data) or (opts.cut_after_requests is not None and requests.count >= opts.cut_after_requests):
                print("cut", flush=True)
                break
        if server in ready:
            data = server.recv(65536)
            if not data:
                if held:
                    print("server-gone", flush=True)
                break
            if held:
                continue
            n = replies.feed(data, opts.hold_after_replies)
            client.sendall(data[:n])
            if opts.hold_after_replies is not None and replies.count >= opts.hold_after_replies:
                held = True
                print("held", flush=True)
    if record:
        record.close()
        print("recorded", flush=True)
    for s in (client, server, listener):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
