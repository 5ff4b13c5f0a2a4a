#!/bin/sh
# Runs a command of the GNOME tests in a mount and network namespace of its
# own, with a private /tmp (the shell's Wayland socket, Xwayland's X socket, the
# private buses stay in there) and a clean
# environment, so that no case sees another's nor the developer's desktop.
#
#   in-namespace.sh COMMAND [ARGS...]
#
# Exit 77 (a skipped test) when it cannot be done here: not root.
set -eu
if [ "$(id -u)" != 0 ]; then
  echo "in-namespace.sh: the GNOME cases need root, to make the namespace" >&2
  exit 77
fi
exec unshare --mount --net --propagation private -- sh -c '
  set -eu
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  mkdir -m 0700 /tmp/run
  mkdir -m 1777 /tmp/.X11-unix
  exec env -i PATH=/usr/bin:/bin HOME=/tmp XDG_RUNTIME_DIR=/tmp/run LANG=C.UTF-8 \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "$@"
' sh "$@"
