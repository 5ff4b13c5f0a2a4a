#!/bin/sh
# Runs one exported-menu case in a mount and network namespace of its own,
# with a private /tmp: its Xvfb picks its display there, so no case meets
# another's server, nor the desktop of the developer who runs the tests.
# Without the right to make a namespace (not root) the case runs as it is:
# it still starts its own server and never reads the inherited DISPLAY.
#
#   in-namespace.sh COMMAND [ARGS...]
set -eu
if [ "$(id -u)" = 0 ] && unshare --mount --net --propagation private -- true 2>/dev/null; then
  exec unshare --mount --net --propagation private -- sh -c 'mount -t tmpfs -o mode=1777 tmpfs /tmp && exec "$@"' sh "$@"
fi
exec "$@"
