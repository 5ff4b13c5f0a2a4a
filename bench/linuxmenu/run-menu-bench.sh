#!/usr/bin/env bash
# Benchmark of DUMPMENU on a menu that a program exports (not a test: run it by hand).
#
#   bench/linuxmenu/run-menu-bench.sh [BUILD_DIR]   (default: build)
#
# It starts its own Xvfb and session bus, and mousepad on them, then times
# side by side in one hyperfine run:
#   dumpmenu   tembrial DumpMenu '* - Mousepad'   (X, the bus, the layout, the dump)
#   reader     the minimal reader of bench/linuxmenu: the same menu and
#              action groups fetched over the bus in one pass, nothing more
#   dump       tembrial DUMP '* - Mousepad': what the start and X cost alone
# The target: the dump within 1.5 times the reader. Every process it starts
# is stopped by its pid at the end.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
build=$(cd "${1:-$root/build}" && pwd)
bin=$build/tembrial
[ -x "$bin" ] || { echo "run-menu-bench: no $bin; build it first" >&2; exit 2; }
bench_install run-menu-bench hyperfine:hyperfine Xvfb:xvfb dbus-daemon:dbus-daemon mousepad:mousepad \
  xprop:x11-utils pkg-config:pkg-config g++:g++
pkg-config --exists libsystemd 2>/dev/null || bench_install_packages run-menu-bench libsystemd-dev

work=$(mktemp -d "${TMPDIR:-/tmp}/tembrial-menu-bench.XXXXXX")
xvfb_pid="" bus_pid="" app_pid=""
cleanup() {
  for pid in $app_pid $bus_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Linked as the program is (the C++ runtime inside), so that the start costs the same.
g++ -O2 -std=c++20 -Wall -Wextra -static-libstdc++ -static-libgcc -o "$work/menu_reader" "$here/menu_reader.cc" \
  $(pkg-config --cflags --libs libsystemd)

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$work/displayfd" ] && break
  sleep 0.05
done
export DISPLAY=":$(tr -dc 0-9 <"$work/displayfd")"
# A bus of our own that starts no service; the programs get a home of their own.
cat >"$work/bus.conf" <<CONF
<busconfig><type>session</type><listen>unix:dir=$work</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --fork --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid"
bus_pid=$(cat "$work/bus.pid")
export DBUS_SESSION_BUS_ADDRESS=$(cat "$work/bus.address")
mkdir -m 700 "$work/runtime"
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory TEMBRIAL_BACKEND=x11
unset PMSIM_DESKTOP PMSIM_JOURNAL
mousepad --disable-server >"$work/mousepad.log" 2>&1 </dev/null &
app_pid=$!

window=""
for _ in $(seq 300); do
  window=$(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) ".* - Mousepad": (.*/\1/p' | head -1)
  [ -n "$window" ] && xprop -id "$window" _GTK_UNIQUE_BUS_NAME | grep -q '"' && break
  sleep 0.1
done
[ -n "$window" ] || { echo "run-menu-bench: mousepad's window did not come up" >&2; exit 1; }
prop() { xprop -id "$window" "$1" | sed -n 's/.* = "\(.*\)"$/\1/p'; }
name=$(prop _GTK_UNIQUE_BUS_NAME) bar=$(prop _GTK_MENUBAR_OBJECT_PATH)
app=$(prop _GTK_APPLICATION_OBJECT_PATH) win=$(prop _GTK_WINDOW_OBJECT_PATH)
[ -n "$name" ] && [ -n "$bar" ] || { echo "run-menu-bench: mousepad's window exports no menu bar" >&2; exit 1; }

items=$("$work/menu_reader" "$name" "$bar" "$app" "$win")
lines=$("$bin" DumpMenu '* - Mousepad' | grep -c ' : ' || true)
hyperfine --warmup 5 --runs "${BENCH_RUNS:-50}" -N --export-json "$work/times.json" \
  -n dumpmenu "$bin DumpMenu '* - Mousepad'" \
  -n reader "$work/menu_reader $name $bar $app $win" \
  -n dump "$bin DUMP '* - Mousepad'" >"$work/hyperfine.txt"
python3 - "$work/times.json" "$items" "$lines" <<'PY'
import json, sys
times = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ratio = times["dumpmenu"] / times["reader"]
print("mousepad's menu: the reader got %s, the dump printed %s item lines" % (sys.argv[2], sys.argv[3]))
print("%-10s %8.2f ms" % ("dumpmenu", times["dumpmenu"] * 1000))
print("%-10s %8.2f ms" % ("reader", times["reader"] * 1000))
print("%-10s %8.2f ms   (the same window listed: the start and X alone)" % ("dump", times["dump"] * 1000))
print("ratio %.2f (target: at most 1.5) %s" % (ratio, "met" if ratio <= 1.5 else "NOT met"))
PY
