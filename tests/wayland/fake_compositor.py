#!/usr/bin/env python3
"""A Wayland compositor that offers no globals at all, for the backend rule's
case of a compositor without an interface to other programs' windows. It
speaks just enough of the wire protocol for a client to list the registry:
wl_display.sync is answered with wl_callback.done and delete_id.

    fake_compositor.py SOCKET_PATH      prints "listening", serves until ended
"""

import os
import socket
import struct
import sys
import threading


def serve(conn):
    buffer = b""
    serial = 1
    while True:
        data = conn.recv(4096)
        if not data:
            return
        buffer += data
        while len(buffer) >= 8:
            obj, word = struct.unpack("=II", buffer[:8])
            size, opcode = word >> 16, word & 0xFFFF
            if size < 8 or len(buffer) < size:
                break
            args, buffer = buffer[8:size], buffer[size:]
            if obj == 1 and opcode == 0:  # wl_display.sync(new_id callback)
                (callback,) = struct.unpack("=I", args[:4])
                conn.sendall(struct.pack("=III", callback, (12 << 16) | 0, serial) +
                             struct.pack("=III", 1, (12 << 16) | 1, callback))
                serial += 1


def main():
    path = sys.argv[1]
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(8)
    print("listening", flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
