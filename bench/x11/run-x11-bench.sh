#!/usr/bin/env bash
# Benchmark of the program on a real X11 desktop (not a test: run it by hand).
#
#   bench/x11/run-x11-bench.sh [BUILD_DIR] [SIZES]   (default: build, "10 100 1000 5000")
#
# It starts its own Xvfb with openbox, and for each size makes that many
# windows with the X11 test client, then times side by side in one hyperfine
# run:
#   dump       tembrial '!DUMP+' '*'
#   wmctrl     wmctrl -lG
#   lister     the minimal xcb lister of bench/x11 (one pipelined pass)
#   minimize   tembrial MINIMIZE '*'
#   xdotool    xdotool search --name . windowminimize %@
# and counts the waits on the server of one dump (the X11 backend's journal
# note at the end of a run). Above 1,000 windows (more than the window table
# keeps) only the dump, the lister and the minimizing run are timed: the
# target there is the dump within 1.2 times the dump of 1,000 windows, which
# asks about as many windows. The report is a table of the mean times, the
# ratios that the targets name, and the waits. The minimizing commands leave
# the windows iconic, and later runs minimize them again: the same requests
# for both tools.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=bench/lib.sh
. "$root/bench/lib.sh"
build=$(cd "${1:-$root/build}" && pwd)
sizes=${2:-10 100 1000 5000}
bin=$build/tembrial
client=$build/tests/x11/client/x11_test_client
for f in "$bin" "$client"; do
  [ -x "$f" ] || { echo "run-x11-bench: no $f; build with the X11 backend first" >&2; exit 2; }
done

# What the benchmark needs, from Debian's packages; wmctrl and xdotool are
# for the comparison only.
bench_install run-x11-bench hyperfine:hyperfine Xvfb:xvfb openbox:openbox wmctrl:wmctrl xdotool:xdotool \
  python3:python3 pkg-config:pkg-config g++:g++
pkg-config --exists xcb 2>/dev/null || bench_install_packages run-x11-bench libxcb1-dev

work=$(mktemp -d "${TMPDIR:-/tmp}/tembrial-x11-bench.XXXXXX")
xvfb_pid="" wm_pid="" client_pid=""
cleanup() {
  for pid in $client_pid $wm_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Linked as the program is (the C++ runtime inside), so that the start costs the same.
g++ -O2 -std=c++20 -Wall -Wextra -static-libstdc++ -static-libgcc -o "$work/x11_lister" "$here/x11_lister.cc" \
  $(pkg-config --cflags --libs xcb)

bench_start_openbox run-x11-bench "$work" "$client"
xvfb_pid=$bench_xvfb_pid wm_pid=$bench_wm_pid
export DISPLAY=$bench_display
export TEMBRIAL_BACKEND=x11
unset PMSIM_DESKTOP PMSIM_JOURNAL

report="$work/report.txt"
: >"$report"
for n in $sizes; do
  # n windows, in one client, spread over the screen.
  python3 - "$n" >"$work/windows.txt" <<'EOF'
import sys
n = int(sys.argv[1])
for i in range(n):
    print("W%d title=bench\\x20window\\x20%d x=%d y=%d w=120 h=60" % (i, i, (i * 37) % 1100, (i * 23) % 900))
EOF
  "$client" --managed --file "$work/windows.txt" >"$work/client.out" 2>"$work/client.err" &
  client_pid=$!
  # Openbox takes a while to manage thousands of windows: up to a minute and a second per 100.
  for _ in $(seq $((1200 + n / 5))); do
    grep -qx ready "$work/client.out" && break
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -qx ready "$work/client.out" || { echo "run-x11-bench: the $n windows did not come up" >&2; exit 1; }
  # The client is ready before openbox has managed all its windows: a run
  # timed while it still works on thousands would time openbox. Timing
  # starts once its client list holds them all, and it has had a moment more.
  for _ in $(seq 600); do
    [ "$("$work/x11_lister" 2>/dev/null | wc -l)" -ge "$n" ] && break
    sleep 0.1
  done
  sleep 2

  # The waits on the server of one dump, from the backend's journal note.
  TEMBRIAL_X11_WAITS=1 PMSIM_JOURNAL="$work/dump.journal" "$bin" '!DUMP+' '*' >"$work/dump.out"
  waits=$(sed -n 's/^! x11: \([0-9]*\) waits on the server$/\1/p' "$work/dump.journal" | tail -1)
  listed=$(grep -c '^Window ' "$work/dump.out" || true)

  others=(-n wmctrl "wmctrl -lG" -n xdotool "xdotool search --name . windowminimize %@")
  [ "$n" -le 1000 ] || others=()
  hyperfine --style none --warmup 2 --min-runs 10 -N --export-json "$work/times-$n.json" \
    -n dump "$bin '!DUMP+' '*'" \
    -n lister "$work/x11_lister" \
    -n minimize "$bin MINIMIZE '*'" \
    "${others[@]}" >"$work/hyperfine-$n.log" 2>&1 ||
    { cat "$work/hyperfine-$n.log" >&2; exit 1; }
  echo "$n ${waits:-?} $listed $work/times-$n.json" >>"$report"

  kill "$client_pid"
  wait "$client_pid" 2>/dev/null || true
  client_pid=""
done

python3 - "$report" <<'EOF'
import json, sys
rows = [line.split() for line in open(sys.argv[1])]
print("| windows | listed | dump ms | wmctrl ms | lister ms | minimize ms | xdotool ms "
      "| wmctrl/dump (>= 10) | dump/lister (<= 1.5) | xdotool/minimize (>= 10 at 1,000) "
      "| dump/dump of 1,000 (<= 1.2 above) | waits of a dump |")
print("|---|---|---|---|---|---|---|---|---|---|---|---|")
times = {}
for n, waits, listed, path in rows:
    times[int(n)] = {r["command"]: r["mean"] * 1000 for r in json.load(open(path))["results"]}
def ms(t, name):
    return "%.2f" % t[name] if name in t else "-"
def ratio(a, b, digits):
    return "%.*fx" % (digits, a / b) if a is not None and b is not None else "-"
for n, waits, listed, path in rows:
    t = times[int(n)]
    at1000 = times.get(1000, {}).get("dump") if int(n) > 1000 else None
    print("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
        n, listed, ms(t, "dump"), ms(t, "wmctrl"), ms(t, "lister"), ms(t, "minimize"), ms(t, "xdotool"),
        ratio(t.get("wmctrl"), t["dump"], 1), ratio(t["dump"], t["lister"], 2),
        ratio(t.get("xdotool"), t["minimize"], 1), ratio(t["dump"], at1000, 2), waits or "?"))
EOF
