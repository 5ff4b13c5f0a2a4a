#!/usr/bin/env bash
# A private X server for an X11 case: an Xvfb on a free display, with a
# window manager or none. A case runs in a namespace of its own
# (tests/support/in-namespace.sh), where "run" starts its server, runs it and
# stops the server again.
#
#   xserver.sh start STATE_DIR WM CLIENT   WM: openbox, icewm, twm, fvwm,
#                                          awesome, i3, metacity or none;
#                                          CLIENT: the test client, which
#                                          tells when the manager has started
#   xserver.sh stop STATE_DIR
#   xserver.sh run STATE_DIR WM CLIENT COMMAND [ARGS...]
#                                          start, COMMAND, stop; the exit
#                                          code is COMMAND's
#
# STATE_DIR receives "display" (":N"), the pids and the logs. The display
# comes from Xvfb itself (-displayfd), so no number is guessed and the
# environment's own DISPLAY is never looked at. The server and the manager
# run in sessions of their own with every descriptor redirected, so that
# nothing waits for them that should not.
set -euo pipefail

usage="usage: xserver.sh start|stop|run STATE_DIR [WM CLIENT [COMMAND...]]"
action=${1:?$usage}
state=${2:?$usage}

# Ends a process that this script started, by its recorded pid, and waits for it.
stop_pid() {
  local file=$1 pid
  [ -f "$file" ] || return 0
  pid=$(cat "$file")
  rm -f "$file"
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

case $action in
stop)
  stop_pid "$state/wm.pid"
  stop_pid "$state/xvfb.pid"
  rm -f "$state/display"
  exit 0
  ;;
start) ;;
run)
  wm=${3:?$usage}
  client=${4:?$usage}
  shift 4
  [ $# -gt 0 ] || { echo "$usage" >&2; exit 2; }
  "$0" start "$state" "$wm" "$client" || exit 1
  status=0
  "$@" || status=$?
  "$0" stop "$state"
  exit "$status"
  ;;
*)
  echo "xserver.sh: unknown action $action" >&2
  exit 2
  ;;
esac

wm=${3:?usage: xserver.sh start STATE_DIR WM CLIENT}
client=${4:?usage: xserver.sh start STATE_DIR WM CLIENT}
case $wm in openbox | icewm | twm | fvwm | awesome | i3 | metacity | none) ;; *)
  echo "xserver.sh: unknown window manager $wm" >&2
  exit 2
  ;;
esac

# A server left over from an interrupted start in this folder is stopped first.
"$0" stop "$state"
rm -rf "$state"
mkdir -p "$state/home"

# Xvfb writes its display number to the descriptor once it accepts clients.
# The file is made first: the background start would make it only when it runs.
: >"$state/displayfd"
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$state/displayfd" >"$state/xvfb.log" 2>&1 </dev/null &
echo $! >"$state/xvfb.pid"
number=""
for _ in $(seq 600); do
  number=$(tr -dc 0-9 <"$state/displayfd")
  [ -n "$number" ] && break
  kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$number" ]; then
  echo "xserver.sh: Xvfb did not start; its log:" >&2
  cat "$state/xvfb.log" >&2
  "$0" stop "$state"
  exit 1
fi
display=":$number"

if [ "$wm" != none ]; then
  # The manager gets a home of its own: no developer's settings reach it.
  # icewm is kept to plain frames: no task bar that could take a window's place.
  mkdir -p "$state/home/.icewm"
  printf 'ShowTaskBar=0\nTaskBarAutoHide=0\n' >"$state/home/.icewm/preferences"
  # openbox does not animate iconifying: a window read during the animation
  # would be somewhere on its way to the icon.
  mkdir -p "$state/home/.config/openbox"
  if [ -f /etc/xdg/openbox/rc.xml ]; then
    sed 's|<animateIconify>yes</animateIconify>|<animateIconify>no</animateIconify>|' /etc/xdg/openbox/rc.xml \
      >"$state/home/.config/openbox/rc.xml"
  fi
  # fvwm runs with a configuration of ours: its own default one starts a
  # pager and an icon manager, which are windows of their own, and leaves
  # the focus to the pointer; ours gives a new window the focus, as the
  # others do.
  mkdir -p "$state/home/.fvwm"
  printf '%s\n' 'Style * ClickToFocus' >"$state/home/.fvwm/config"
  # i3 runs with a configuration of ours: no bar, no status program, its
  # control socket in the state folder, and every window floating, so that
  # places and sizes are the clients' own to change as under the others.
  mkdir -p "$state/home/.config/i3"
  printf '%s\n' '# i3 config file (v4)' 'font pango:monospace 8' "ipc-socket $state/i3-ipc" \
    'for_window [class=".*"] floating enable' >"$state/home/.config/i3/config"
  args=()
  case $wm in
  i3) args=(-c "$state/home/.config/i3/config") ;;
  # metacity without a session manager to register with.
  metacity) args=(--sm-disable) ;;
  esac
  HOME="$state/home" XDG_CONFIG_HOME="$state/home/.config" DISPLAY="$display" \
    setsid "$wm" "${args[@]}" >"$state/wm.log" 2>&1 </dev/null &
  echo $! >"$state/wm.pid"
  # Ready when the manager takes a newly mapped window into its frame. A
  # probe mapped while the manager starts may slip past its start, so a fresh
  # one comes every 5 seconds, while the manager runs, up to a generous
  # deadline: under a loaded CI machine a manager's start can take long.
  managed=no
  for _ in $(seq 12); do
    if DISPLAY="$display" "$client" --wait-manager 5; then
      managed=yes
      break
    fi
    kill -0 "$(cat "$state/wm.pid")" 2>/dev/null || break
  done
  if [ "$managed" != yes ]; then
    running="it ended"
    kill -0 "$(cat "$state/wm.pid")" 2>/dev/null && running="it runs on"
    echo "xserver.sh: $wm did not start managing windows ($running); its log:" >&2
    cat "$state/wm.log" >&2
    "$0" stop "$state"
    exit 1
  fi
fi
echo "$display" >"$state/display"
echo "xserver.sh: $wm on $display"
