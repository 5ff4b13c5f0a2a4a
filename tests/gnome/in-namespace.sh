#!/bin/sh
# Runs a command of the GNOME tests in a mount, network and PID namespace of
# its own, with a private /tmp (the shell's Wayland socket, Xwayland's X
# socket, both private buses and the session's HOME and XDG folders stay in
# there) and a clean environment, so that no case sees another's nor the
# developer's desktop. When the command ends, whatever it left in the
# namespace ends with it.
#
#   in-namespace.sh COMMAND [ARGS...]
#
# The launcher of a GNOME session, with a command to run inside it (see
# gnome_desk.py for the helpers that start clients and read windows back):
#
#   in-namespace.sh /usr/bin/python3 tests/gnome/gnome_desk.py \
#       --extensions BUILD/gnome-shell [--xwayland] [--without-ours] -- COMMAND [ARGS...]
#
# Exit 77 (a skipped test) when it cannot be done here: not root.
set -eu
if [ "$(id -u)" != 0 ]; then
  echo "in-namespace.sh: the GNOME cases need root, to make the namespace" >&2
  exit 77
fi
exec unshare --mount --net --pid --fork --kill-child --mount-proc --propagation private -- sh -c '
  set -eu
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  mkdir -m 1777 /tmp/.X11-unix
  exec env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "$@"
' sh "$@"
