#!/usr/bin/env bash
# Benchmark of the program on a headless KWin (not a test: run it by hand, as
# root, since it makes a mount and network namespace of its own with a
# private /tmp and a private session bus, as the KDE tests do).
#
#   bench/kde/run-kde-bench.sh [BUILD_DIR] [SIZES]   (default: build, "10 100")
#
# For each size it makes that many X11 windows (the X11 test client, through
# KWin's Xwayland) and times side by side in one hyperfine run, with the
# backend named (TEMBRIAL_BACKEND=kde):
#   forced     tembrial '!DUMP+' '*'
#   lister     the minimal client of bench/kde: one script run with the same
#              facts and one pipelined pass of getWindowInfo
#   minimize   tembrial MINIMIZE 'bench*'   (one script run for all windows)
# and in a second one, as a user runs the program (no backend named: the
# Wayland backend's start finds KWin and hands the session over):
#   default    tembrial '!DUMP+' '*'
#   lister     as above
# With TEMBRIAL_BENCH_BASELINE set to another build's tembrial, its dump runs
# in each of the two beside ours (a before and after in one run);
# TEMBRIAL_BENCH_RUNS sets the runs of each command (default 20).
# The report is a table of the medians, each with its range (min-max), and
# the ratios to the lister of the same run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
sizes=${2:-10 100}
bin=$build/tembrial
client=$build/tests/x11/client/x11_test_client
for f in "$bin" "$client"; do
  [ -x "$f" ] || { echo "run-kde-bench: no $f; build with the KDE and X11 backends first" >&2; exit 2; }
done
for tool in hyperfine kwin_wayland dbus-daemon unshare g++ pkg-config python3; do
  command -v "$tool" >/dev/null || { echo "run-kde-bench: $tool is missing (tools/install-deps --tests; hyperfine)" >&2; exit 2; }
done

if [ -z "${TEMBRIAL_KDE_BENCH_INSIDE:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "run-kde-bench: needs root for its namespace" >&2; exit 2; }
  # Outside /tmp, which the namespace replaces.
  out=$(mktemp -d "$build/kde-bench.XXXXXX")
  # Linked as the program is (the C++ runtime inside), so that the start costs the same.
  g++ -O2 -std=c++20 -Wall -Wextra -static-libstdc++ -static-libgcc -o "$out/kwin_lister" "$here/kwin_lister.cc" \
    $(pkg-config --cflags --libs libsystemd)
  TEMBRIAL_KDE_BENCH_INSIDE=1 TEMBRIAL_KDE_BENCH_OUT=$out unshare --mount --net --propagation private -- \
    bash -c 'mount -t tmpfs -o mode=1777 tmpfs /tmp && exec "$@"' bash "$0" "$build" "$sizes"
  cat "$out/report.txt"
  rm -rf "$out"
  exit 0
fi

out=$TEMBRIAL_KDE_BENCH_OUT
mkdir -m 0700 /tmp/run /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
export XDG_RUNTIME_DIR=/tmp/run HOME=/tmp
cat >/tmp/bus.conf <<'CONF'
<busconfig><type>session</type><listen>unix:path=/tmp/run/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>
CONF
pids=""
cleanup() { for pid in $pids; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
dbus-daemon --nofork --config-file=/tmp/bus.conf 2>/dev/null & pids="$pids $!"
export DBUS_SESSION_BUS_ADDRESS=unix:path=/tmp/run/bus
cp /usr/bin/kwin_wayland /tmp/kwin_wayland
/tmp/kwin_wayland --virtual --width 1280 --height 1024 --socket wl-bench --xwayland >/tmp/kwin.log 2>&1 & pids="$pids $!"
for _ in $(seq 200); do
  gdbus call --session -d org.kde.KWin -o /KWin -m org.kde.KWin.currentDesktop >/dev/null 2>&1 && break
  sleep 0.05
done
for _ in $(seq 200); do ls /tmp/.X11-unix | grep -q '^X' && break; sleep 0.05; done
export WAYLAND_DISPLAY=wl-bench DISPLAY=:$(ls /tmp/.X11-unix | sed -n 's/^X//p' | head -1)
baseline=${TEMBRIAL_BENCH_BASELINE:-}
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "run-kde-bench: no $baseline" >&2; exit 2; }
: >"$out/report.txt"
runs=${TEMBRIAL_BENCH_RUNS:-20}
for n in $sizes; do
  python3 - "$n" >/tmp/windows.txt <<'PY'
import sys
for i in range(int(sys.argv[1])):
    print("W%d title=bench\\x20window\\x20%d x=%d y=%d w=120 h=60" % (i, i, (i * 37) % 1100, (i * 23) % 900))
PY
  "$client" --file /tmp/windows.txt >/tmp/client.out 2>/dev/null & cpid=$!
  pids="$pids $cpid"
  for _ in $(seq 1200); do grep -qx ready /tmp/client.out && break; sleep 0.05; done
  for _ in $(seq 200); do
    [ "$("$out/kwin_lister" | tail -1)" = "$n windows" ] && break
    sleep 0.05
  done
  [ -n "${TEMBRIAL_KDE_BENCH_EXTRA:-}" ] && TEMBRIAL_BACKEND=kde hyperfine -i -N -w 3 -r 20 "$bin DUMP nomatch" \
    "$bin !DUMP *" "$bin !DUMP+ *" "$out/kwin_lister" >&2
  # The baseline's dump, when one is given, comes last in each run.
  extra=()
  [ -n "$baseline" ] && extra=("$baseline !DUMP+ *")
  TEMBRIAL_BACKEND=kde hyperfine -N -w 3 -r "$runs" --export-json "/tmp/f$n.json" "$bin !DUMP+ *" "$out/kwin_lister" \
    "$bin MINIMIZE bench*" "${extra[@]}" >/dev/null 2>&1
  env -u TEMBRIAL_BACKEND hyperfine -N -w 3 -r "$runs" --export-json "/tmp/d$n.json" "$bin !DUMP+ *" "$out/kwin_lister" \
    "${extra[@]}" >/dev/null 2>&1
  TEMBRIAL_BENCH_BASELINE=$baseline python3 "$root/bench/desktop-report.py" "$n" "named (TEMBRIAL_BACKEND=kde)=/tmp/f$n.json" \
    "default (no backend named)=/tmp/d$n.json" >>"$out/report.txt"
  kill "$cpid" 2>/dev/null || true
  wait "$cpid" 2>/dev/null || true
done
