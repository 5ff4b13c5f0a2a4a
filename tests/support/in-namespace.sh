#!/bin/sh
# Runs one test case in namespaces of its own, so that nothing it starts meets
# the desktop of the developer who runs the tests, nor another case:
#
#  - a mount namespace with a private /tmp: the X sockets and lock files,
#    Wine's server folder, the case's files; a server started there picks its
#    own display, the first free one of this /tmp (and has a /var/lib/xkb of
#    its own, where it compiles its keymap);
#  - a network namespace with only its loopback up: the host's abstract X and
#    D-Bus sockets and its TCP ports are out of reach;
#  - a process-id namespace: when the case ends, or is killed by any signal,
#    the kernel ends every process that it started (its servers too);
#  - a clean environment: PATH=/usr/bin:/bin (the system's programs, not a
#    python or a server of the developer's own), LANG=C.UTF-8, the
#    sanitizers' options, HOME=/tmp/home, XDG_RUNTIME_DIR=/tmp/run (both of
#    mode 0700), TMPDIR=/tmp and the NAME=VALUE settings given; nothing else,
#    so neither DISPLAY, WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS, XAUTHORITY
#    nor any other variable of the developer's desktop.
#
#   in-namespace.sh [--user USER] [--overlay DIR]... [NAME=VALUE]... COMMAND [ARGS...]
#
# --user USER runs the command as USER (who owns HOME and XDG_RUNTIME_DIR;
# sway refuses to run as root); --overlay DIR leaves DIR as it is outside:
# the case sees it and may change it, but its changes stay in the namespace
# and go with it (a Wine prefix that each case starts from). Without root a user namespace stands in, where the kernel allows one.
# Exit 77 (a skipped test) when the namespaces cannot be made here, or the
# test user cannot read the programs under test: a case never runs outside.
set -eu
usage="usage: in-namespace.sh [--user USER] [--overlay DIR]... [NAME=VALUE]... COMMAND [ARGS...]"
user=""
overlays=""
while [ $# -gt 0 ]; do
  case $1 in
  --user)
    user=${2:?$usage}
    shift 2
    ;;
  --overlay)
    # Newline-separated: a folder's name with spaces stays one.
    [ -d "${2:?$usage}" ] || { echo "in-namespace.sh: no folder $2 to overlay" >&2; exit 1; }
    overlays="$overlays$2
"
    shift 2
    ;;
  *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }

# The case's /tmp hides the host's: a build or a source tree there would be gone.
for place in "$0" "$PWD"; do
  case $(realpath "$place") in /tmp/*)
    echo "in-namespace.sh: $place lies in /tmp, which each case replaces with its own: build outside /tmp" >&2
    exit 1
    ;;
  esac
done

spaces="--mount --net --pid --fork --kill-child --mount-proc --propagation private"
if [ "$(id -u)" != 0 ]; then
  # The user namespace maps this user to its root, who may make the others.
  # shellcheck disable=SC2086 # $spaces: options, one word each
  if [ -n "$user" ] || ! unshare --user --map-root-user $spaces -- true 2>/dev/null; then
    echo "in-namespace.sh: cannot make the namespaces of a case here (not root, no user namespaces${user:+, or the user $user asked for}): skipped" >&2
    exit 77
  fi
  spaces="--user --map-root-user $spaces"
fi
if [ -n "$user" ]; then
  if ! id "$user" >/dev/null 2>&1; then
    echo "in-namespace.sh: there is no user $user" >&2
    exit 1
  fi
  for arg in "$@"; do
    case $arg in /*)
      if [ -e "$arg" ] && ! setpriv --reuid="$user" --regid="$user" --clear-groups -- test -r "$arg"; then
        echo "in-namespace.sh: the user $user cannot read $arg" >&2
        exit 77
      fi
      ;;
    esac
  done
fi

# The namespace's first process: it sets the namespace up, runs the case and
# waits for it; as the namespace's init it also reaps the servers whose
# starters have gone, so that a look for a server's end by its pid sees it.
# shellcheck disable=SC2016 # expanded by the inner shell
inner='
set -eu
user=$1 overlays=$2
shift 2
mount -t tmpfs -o mode=1777 tmpfs /tmp
# The X sockets folder, as the system makes it: a server run as the test user could not.
mkdir -m 1777 /tmp/.X11-unix
# An X server run as root compiles its keymap into a file of this folder,
# named by its display: the same display in every case, so a folder of its own.
if [ -d /var/lib/xkb ]; then
  mount -t tmpfs -o mode=0755 tmpfs /var/lib/xkb
fi
PATH=/usr/sbin:/usr/bin:/sbin:/bin ip link set lo up
count=0
printf "%s" "$overlays" | while IFS= read -r folder; do
  count=$((count + 1))
  mkdir -p "/tmp/.overlay/$count/changes" "/tmp/.overlay/$count/work"
  mount -t overlay overlay -o "lowerdir=$folder,upperdir=/tmp/.overlay/$count/changes,workdir=/tmp/.overlay/$count/work" "$folder"
done
mkdir -m 0700 /tmp/home /tmp/run
as=""
if [ -n "$user" ]; then
  chown "$user": /tmp/home /tmp/run
  as="setpriv --reuid=$user --regid=$user --clear-groups --"
fi
# The case gets every signal as the default has it, not as a background job
# of a shell has it (SIGINT and SIGQUIT ignored), nor as ctest left it.
$as env -i --default-signal PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/run TMPDIR=/tmp \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" LSAN_OPTIONS="${LSAN_OPTIONS:-}" "$@" <&0 &
wait $!
'
# The namespace dies with this shell: unshare gets SIGKILL when its parent
# ends, by any signal too, and takes the namespace's first process, and so
# every process of the case, with it. Started in the background (with this
# shell's input), since a shell would put off its end on SIGINT until a
# command in the foreground has ended, and unshare ignores SIGINT and SIGTERM.
# shellcheck disable=SC2086 # $spaces: options, one word each
setpriv --pdeathsig KILL -- unshare $spaces -- sh -c "$inner" sh "$user" "$overlays" "$@" <&0 &
wait $!
