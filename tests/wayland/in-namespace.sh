#!/bin/sh
# Runs a command of the Wayland tests in a mount and network namespace of its
# own, with a private /tmp, as the test user (sway refuses to run as root),
# whose XDG_RUNTIME_DIR is a fresh folder of mode 0700 in that /tmp. The
# compositor, its sockets and every X display it makes stay in there, so no
# case sees another's, nor the desktop of the developer who runs the tests.
#
#   in-namespace.sh USER COMMAND [ARGS...]
#
# Exit 77 (a skipped test) when it cannot be done here: not root, or the
# test user cannot read the programs under test.
set -eu
user=${1:?usage: in-namespace.sh USER COMMAND [ARGS...]}
shift
if [ "$(id -u)" != 0 ]; then
  echo "in-namespace.sh: the Wayland cases need root, to make the namespace and run sway as the user $user" >&2
  exit 77
fi
if ! id "$user" >/dev/null 2>&1; then
  echo "in-namespace.sh: there is no user $user (the fixture wayland.user makes it)" >&2
  exit 1
fi
for path in "$@"; do
  case $path in /*)
    if [ -e "$path" ] && ! setpriv --reuid="$user" --regid="$user" --clear-groups -- test -r "$path"; then
      echo "in-namespace.sh: the user $user cannot read $path" >&2
      exit 77
    fi
    ;;
  esac
done
exec unshare --mount --net --propagation private -- sh -c '
  set -eu
  user=$1
  shift
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  mkdir -m 0700 /tmp/run
  chown "$user": /tmp/run
  exec setpriv --reuid="$user" --regid="$user" --clear-groups -- env -i PATH=/usr/bin:/bin HOME=/tmp \
    XDG_RUNTIME_DIR=/tmp/run LANG=C.UTF-8 ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "$@"
' sh "$user" "$@"
